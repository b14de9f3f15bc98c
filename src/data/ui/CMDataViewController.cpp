/*
 * Runs the SELECT behind a data screen and keeps the grid, the record count and the filter and
 * limit buttons in step with it. Filter, limit, sort and refresh change one part of the query
 * state and then reach loadData, which checks the text and passes it to runLoad; loadCompleted
 * stores the rows in manager_ and reloads the grid. A try that meets a lock is repeated until a
 * deadline, with loadGeneration_ telling the newest load from older ones. The table has to be set
 * before viewDidLoad, where the query runner is made: without either, loadData does nothing.
 */
#include "data/ui/CMDataViewController.h"

#include <utility>

#include "foundation/ui/AppRoutes.h"

namespace cobblemere {

namespace {

// How long a load that meets another connection's lock keeps trying before it says the database
// is locked. A script of many statements, each a transaction of its own, takes the lock again
// right after each one and leaves the file free only for moments (see runScriptFile): each try
// waits for the lock for a while itself, and the next follows at once.
constexpr std::chrono::milliseconds kLoadTriesWhenLocked{4000};

// SQLite's extended codes keep the primary code in their low byte, so 261 (5 + 256) masks to 5 and
// counts as busy. Negative codes are turned away first, because the mask would also make 5 out of
// -251.
bool metALock(const std::optional<SQLiteError>& error) {
    if (!error || error->code < 0) return false;
    const int primary = error->code & 0xff;
    return primary == 5 /* SQLITE_BUSY */ || primary == 6 /* SQLITE_LOCKED */;
}

}  // namespace

std::string localizedSingleStatementRequired() {
    return localizedString("The rows can only be read by a single SELECT statement; nothing was run.");
}

void presentDataExportSheet(ViewController& from, ExportDataProtocol& source) {
    if (appRoutes().dataExportSheet) {
        appRoutes().dataExportSheet(from, source);
    } else {
        from.showAlert(localizedToolNotAvailable());
    }
}

std::string filterDisplayName(const std::filesystem::path& url) {
    if (urlIsInsideTemporaryDirectory(url)) return localizedString("Untitled");
    std::error_code error;
    // A folder keeps its whole name, since a dot in it starts no extension: "Sales.v2" stays as it
    // is for a folder and becomes "Sales" for a file. With the error_code overload a path that
    // can't be examined counts as a file instead of throwing.
    return (std::filesystem::is_directory(url, error) ? url.filename() : url.stem()).string();
}

void showFilterApplied(BarButtonItem* button, bool applied) {
    if (!button) return;
    // The action has to be checkable to show a checked state. That also makes a click flip the
    // state by itself, which is why the button's handler in loadView calls this function again.
    button->setCheckable(true);
    button->setChecked(applied);
    QFont font = button->font();
    font.setBold(applied);
    button->setFont(font);
}

CMDataViewControllerBase::CMDataViewControllerBase(QObject* parent)
    : ViewController(parent), limitRowsStyle_(Preferences::dataEditor().limitRowsStyle()) {}

CMDataViewControllerBase::~CMDataViewControllerBase() {
    // Only the application's own unsaved filter files are removed, never a file of the user's.
    if (filterURL) removeTemporaryFilterFile(*filterURL);
    // The grid holds plain pointers to this object from setSpreadsheetView and may outlive it, so
    // it is detached here. If the grid went first, the QPointer is already null.
    if (spreadsheetView) {
        spreadsheetView->setDataSource(nullptr);
        spreadsheetView->setDelegate(nullptr);
    }
}

void CMDataViewControllerBase::setFilterURL(std::optional<std::filesystem::path> url) {
    // The comparison matters when an unsaved filter is edited and applied again under the same
    // path: without it the file still in use would be deleted.
    if (filterURL && filterURL != url) removeTemporaryFilterFile(*filterURL);
    filterURL = std::move(url);
    showFilterApplied(filterBarButtonItem, filterURL.has_value());
}

void CMDataViewControllerBase::setLimitRowsStyle(PreferencesLimitRowsStyle style) {
    // Stored before the two calls below, as the button's title and the query text are both made
    // from it.
    limitRowsStyle_ = style;
    updateLimitBarButtonItem();
    loadData();
}

void CMDataViewControllerBase::loadData() {
    // No table, or a table without a database, leaves nothing to query; the grid then stays as it
    // is.
    if (!tableKind_ || !queryRunner_) return;
    const std::string sql = querySQL();
    if (!isSingleStatement(sql)) {
        // A condition that smuggles in a second statement: nothing runs, the rows stay.
        showAlert(localizedString("Error"), localizedSingleStatementRequired());
        return;
    }
    showProgressHUD();
    // Counted once for the whole load, not for each try; the end of the load, in runLoad or
    // loadCompleted, takes it down again.
    ++loadsInFlight_;
    // The new number marks any load still retrying as outdated. The deadline is fixed here, once,
    // so all tries of this load share the same four seconds.
    runLoad(sql, ++loadGeneration_, std::chrono::steady_clock::now() + kLoadTriesWhenLocked);
}

// Calls itself from the query's completion while the database is locked, passing on the same
// generation and deadline. Any other outcome goes to loadCompleted, including a lock met after the
// deadline, which is then shown as an error.
void CMDataViewControllerBase::runLoad(std::string sql, std::uint64_t generation,
                                       std::chrono::steady_clock::time_point giveUpAt) {
    QPointer<CMDataViewControllerBase> self(this);
    queryRunner_->run(sql, [self, sql, generation, giveUpAt](std::optional<CMDatabaseProtocol::Results> results,
                                                             std::optional<SQLiteError> error) mutable {
        if (!self) return;
        // The clock is read only after a try has ended: a lock reported 3.9 seconds into the load
        // starts one more try, however long that takes, and one reported at 4.1 seconds ends the
        // load.
        if (metALock(error) && self->queryRunner_ && std::chrono::steady_clock::now() < giveUpAt) {
            if (generation == self->loadGeneration_) {
                self->runLoad(std::move(sql), generation, giveUpAt);
                return;
            }
            // A newer load shows its own rows: this one goes without a word.
            if (self->loadsInFlight_ > 0) --self->loadsInFlight_;
            // The newer load is normally still counted at this point (2 has become 1), so the HUD
            // stays up for it.
            if (self->loadsInFlight_ == 0) self->hideProgressHUD();
            return;
        }
        self->loadCompleted(std::move(results), std::move(error));
    });
}

// Counts the rows of the result, not of the table, plus the row being added, as numberOfRows does:
// 10 stored rows and a new one show 11.
void CMDataViewControllerBase::updateRecordsCount() {
    if (!recordsCountLabel) return;
    recordsCountLabel->setText(QString::fromStdString(
        localizedFormat("%d record(s)", {std::to_string(storedRowCount() + (manager_.isAddingRow ? 1 : 0))})));
}

void CMDataViewControllerBase::updateLimitBarButtonItem() {
    // The style can be set before the view and its button exist; setLimitBarButtonItem calls this
    // method again once there is a button, which starts out with an empty title.
    if (!limitBarButtonItem) return;
    limitBarButtonItem->setTitle(localizedString(displayName(limitRowsStyle_)));
    limitBarButtonItem->setStyle(limitRowsStyle_ == PreferencesLimitRowsStyle::limit1000 ? BarButtonItem::Style::done
                                                                                         : BarButtonItem::Style::plain);
    QFont font = limitBarButtonItem->font();
    font.setBold(limitRowsStyle_ == PreferencesLimitRowsStyle::limit1000);
    limitBarButtonItem->setFont(font);
}

void CMDataViewControllerBase::filterPressed() {
    if (!filterURL) {
        openFilterEditor(std::nullopt);
        return;
    }
    // The sheet's message is the condition in force. It is left out when the filter is applied but
    // all its conditions are off.
    auto* sheet = new AlertController(localizedString("Filter: ") + filterDisplayName(*filterURL),
                                      whereCondition.empty() ? std::nullopt : std::optional(whereCondition),
                                      AlertController::Style::actionSheet);
    QPointer<CMDataViewControllerBase> self(this);
    // Copied, so that Edit Filter opens the file this menu was made for even if filterURL changes
    // while the menu is open.
    const std::filesystem::path url = *filterURL;
    sheet->addAction({localizedString("Edit Filter"), AlertAction::Style::defaultStyle, [self, url] {
                          if (self) self->openFilterEditor(url);
                      }});
    sheet->addAction({localizedString("Remove Filter"), AlertAction::Style::defaultStyle, [self] {
                          if (self) self->removeFilter();
                      }});
    sheet->addAction({localizedString("Choose Another Filter") + "...", AlertAction::Style::defaultStyle, [self] {
                          if (self) self->chooseFilterFile();
                      }});
    sheet->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
    sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
    sheet->popoverPresentation().barButtonItem = filterBarButtonItem;
    // Qualified because the three-argument present declared in this class hides the one of
    // ViewController, which can be called without a completion.
    ViewController::present(sheet, true);
}

void CMDataViewControllerBase::chooseFilterFile() {
    // This screen is the picker's delegate, so the choice comes back through didPickURLs.
    BrowseFileListTabBarController* picker = BrowsePickerSheet::make(BrowseGoal::pickFilter, this);
    if (!picker) return;
    picker->setTitle(localizedString("Filters"));
    ViewController::present(picker, true);
}

void CMDataViewControllerBase::openFilterEditor(const std::optional<std::filesystem::path>& url) {
    if (!appRoutes().filterEditor) {
        showAlert(localizedToolNotAvailable());
        return;
    }
    std::vector<std::string> fields;
    if (tableKind_) {
        for (const auto& field : tableKind_->tableInfo())
            if (field) fields.push_back(field->name);
    }
    QPointer<CMDataViewControllerBase> self(this);
    // The expression travels as std::any. The pointer form of any_cast yields null for another
    // type instead of throwing, so a wrong type, an empty root or a screen already gone all end
    // without any change.
    auto applied = [self](const std::filesystem::path& file, const std::any& expression) {
        const auto* root = std::any_cast<std::shared_ptr<FilterExpression>>(&expression);
        if (self && root && *root) self->applyFilter(file, **root);
    };
    auto open = [self] {
        if (!self) return;
        // The picker is opened from the dismissal's completion, once the editor is out of the way.
        // The screen is checked a second time because it may go while the dismissal runs.
        self->ViewController::dismiss(true, [self] {
            if (self) self->chooseFilterFile();
        });
    };
    if (!url) {
        if (!presentNewFilterEditor(*this, std::move(fields), applied, open))
            showAlert(localizedString("Error"), localizedString("The filter file could not be created."));
        return;
    }
    // Only an existing file needs this check: the picker's choice arrives here without one. A
    // refused file leaves the applied filter untouched.
    const auto type = urlFileTypeIdentifier(*url);
    if (!type || *type != CobblemereConstants::filterTypeIdentifier()) {
        showAlert(localizedString("Error"), localizedString("Invalid File Format."));
        return;
    }
    FilterEditorRequest request;
    request.fileURL = *url;
    request.fields = std::move(fields);
    request.expressionDidApplied = applied;
    request.openDidPressed = open;
    presentFilterEditor(*this, std::move(request));
}

void CMDataViewControllerBase::applyFilter(const std::filesystem::path& url, const FilterExpression& expression) {
    setFilterURL(url);
    const std::string condition = expression.whereClause(true);
    // The keyword is added only to a condition with text, since a lone WHERE would be a syntax
    // error: "age > 3" becomes "WHERE age > 3" and an empty condition stays empty. It has to be
    // set before loadData, which builds the query from it.
    whereCondition = condition.empty() ? std::string() : "WHERE " + condition;
    loadData();
}

void CMDataViewControllerBase::didPickURLs(BrowseFileListTabBarController&,
                                           const std::vector<std::filesystem::path>& urls) {
    // Only the first pick counts and an empty list does nothing. The filter in force stays until
    // the editor applies the new one.
    if (!urls.empty()) openFilterEditor(urls.front());
}

void CMDataViewControllerBase::removeFilter() {
    // The URL and the condition are cleared together: the button and menu go by the URL, the query
    // only by the condition.
    setFilterURL(std::nullopt);
    whereCondition.clear();
    loadData();
}

void CMDataViewControllerBase::limitBarButtonItemPressed() {
    auto* sheet = new AlertController(localizedString("Limit Rows"), std::nullopt, AlertController::Style::actionSheet);
    QPointer<CMDataViewControllerBase> self(this);
    sheet->addAction({localizedString("LIMIT 1000"), AlertAction::Style::defaultStyle, [self] {
                          if (self) self->setLimitRowsStyle(PreferencesLimitRowsStyle::limit1000);
                      }});
    sheet->addAction({localizedString("NO LIMIT"), AlertAction::Style::defaultStyle, [self] {
                          if (self) self->setLimitRowsStyle(PreferencesLimitRowsStyle::noLimit);
                      }});
    sheet->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
    sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
    sheet->popoverPresentation().barButtonItem = limitBarButtonItem;
    ViewController::present(sheet, true);
}

void CMDataViewControllerBase::refreshPressed() {
    if (!spreadsheetView) return;
    // One load: clearing a sort reloads through sortDescriptorDidChange (the grid reports every
    // set, also of no sort over no sort), so only a list without a sort loads here.
    if (!spreadsheetView->sortDescriptor()) {
        loadData();
        return;
    }
    // The flag lets sortDescriptorDidChange past its check for pending changes, because a refresh
    // is meant to drop them. It works as the grid reports the change within the call below; the
    // flag is down again right after.
    refreshing_ = true;
    spreadsheetView->setSortDescriptor(std::nullopt);
    refreshing_ = false;
}

void CMDataViewControllerBase::morePressed() {
    auto* sheet = new AlertController("", std::nullopt, AlertController::Style::actionSheet);
    QPointer<CMDataViewControllerBase> self(this);
    // The screen is passed twice, as the presenter of the sheet and as the source of the data to
    // export.
    sheet->addAction({localizedString("Export") + "...", AlertAction::Style::defaultStyle, [self] {
                          if (self) presentDataExportSheet(*self, *self);
                      }});
    sheet->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
    sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
    sheet->popoverPresentation().barButtonItem = moreButton;
    ViewController::present(sheet, true);
}

bool CMDataViewControllerBase::isCellEdited(SpreadsheetView&, std::int64_t column, std::int64_t row) {
    // Edits are looked up by row and column name. A negative row has to be stopped here, as the
    // cast to size_t below would turn it into a huge index.
    if (!manager_.sqliteResult || !manager_.editedResult() || row < 0) return false;
    const std::string name = columnName(column);
    if (name.empty()) return false;
    return manager_.editedResult()->editedValue(static_cast<std::size_t>(row), name).has_value();
}

void CMDataViewControllerBase::sortDescriptorDidChange(SpreadsheetView& view,
                                                       const std::optional<SortDescriptor>& previous) {
    // Putting the old sort back makes the grid report once more. Without this return that report
    // would be refused in turn, and the two calls would repeat without end.
    if (revertingSort_) return;
    if (!refreshing_ && hasPendingChanges()) {
        // Sorting would reload and lose what was typed: refused like the limit and filter.
        revertingSort_ = true;
        view.setSortDescriptor(previous);
        revertingSort_ = false;
        return;
    }
    // Sets the ORDER BY text first, because loadData builds its query from it.
    setSortDescriptor(view.sortDescriptor());
    loadData();
}

void CMDataViewControllerBase::exportText(const ExportDataProtocolExportType& exportType,
                                          ExportTextCompletion completion) {
    // The column count passed on is the visible one, which leaves a hidden row-id alias out of the
    // export.
    auto snapshot = std::make_shared<DataExportSnapshot>(
        DataExportSnapshot::take(manager_, spreadsheetView ? spreadsheetView->selection() : std::nullopt,
                                 static_cast<std::size_t>(visibleColumnCount())));
    auto queue = std::make_shared<DispatchQueue>("Generating Export Text");
    // Expires when the screen's members are destroyed. It can be tested from the export queue,
    // whereas a QPointer belongs to the thread of its object.
    std::weak_ptr<int> alive = alive_;
    // The work item holds a share of its own queue, which keeps the queue alive after this method
    // has returned.
    queue->async([queue, alive, snapshot, exportType, completion = std::move(completion)]() mutable {
        if (!alive.expired()) completion(snapshot->exportText(exportType));
        // The queue is let go on the main queue, after this work item has finished.
        DispatchQueue::main().async([queue = std::move(queue)]() mutable { queue.reset(); });
    });
}

std::int64_t CMDataViewControllerBase::visibleColumnCount() const {
    if (!manager_.sqliteResult) return 0;
    auto count = static_cast<std::int64_t>(manager_.sqliteResult->columns.size());
    // The alias is the last column, so lowering the count is enough to hide it: of four columns
    // the grid asks for 0 to 2, while the fourth stays in the result. The test for more than zero
    // keeps an empty result from giving -1.
    if (hidesRowIDAliasColumn() && count > 0) --count;
    return count;
}

QWidget* CMDataViewControllerBase::loadView() {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* grid = new SpreadsheetView(root);
    layout->addWidget(grid, 1);
    // The grid is called after the table or view it shows.
    auto nameGrid = [this, grid] {
        if (!title().empty()) grid->setAccessibleName(QString::fromStdString(title()));
    };
    // Run once for a title already set, then again on each titleChanged. With the grid as the
    // context object, the connection ends when either side is destroyed.
    nameGrid();
    connect(this, &ViewController::titleChanged, grid, nameGrid);
    auto* bar = new QToolBar(root);
    auto* label = new QLabel(bar);
    bar->addWidget(label);
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    QPointer<CMDataViewControllerBase> self(this);
    // The items are children of the screen, not of the bar: adding an action to a toolbar does not
    // hand over its ownership.
    auto* limit = new BarButtonItem(
        "",
        [self] {
            if (self) self->limitBarButtonItemPressed();
        },
        this);
    auto* filter = new BarButtonItem(
        localizedString("Filter"),
        [self] {
            if (!self) return;
            showFilterApplied(self->filterBarButtonItem, self->filterURL.has_value());  // a click toggles it
            self->filterPressed();
        },
        this);
    bar->addAction(limit);
    bar->addAction(filter);
    // A toolbar's buttons take no focus of their own; these two are the screen's only way to
    // the row limit and the filter, so Tab reaches them and Space presses them.
    for (QAction* action : {static_cast<QAction*>(limit), static_cast<QAction*>(filter)}) {
        if (QWidget* button = bar->widgetForAction(action)) button->setFocusPolicy(Qt::TabFocus);
    }
    layout->addWidget(bar);
    toolBar = bar;
    // These setters do more than store a pointer: they make the screen the grid's data source and
    // delegate, empty the label and give the limit button its first title.
    setSpreadsheetView(grid);
    setRecordsCountLabel(label);
    setLimitBarButtonItem(limit);
    filterBarButtonItem = filter;
    // A filter may have been set before the view was built, so the new button has to take on its
    // state.
    showFilterApplied(filter, filterURL.has_value());
    return root;
}

void CMDataViewControllerBase::viewDidLoad() {
    ViewController::viewDidLoad();
    if (!tableKind_) return;
    setTitle(tableKind_->name());
    std::shared_ptr<CMDatabaseProtocol> database = database_;
    // The pointer is built from an empty shared_ptr, so it refers to the table's database without
    // owning it and never deletes it. That is why the database must outlive the screen in this
    // case.
    if (!database && tableKind_->database())
        database = std::shared_ptr<CMDatabaseProtocol>(std::shared_ptr<void>(),
                                                       const_cast<CMDatabaseProtocol*>(tableKind_->database()));
    if (database) {
        queryRunner_ = CMDatabaseQueryRunner::create(std::move(database));
        queryRunner_->setEnableCMCSVModule(false);
    }
    loadData();
}

std::pair<BarButtonItem*, BarButtonItem*> CMDataViewControllerBase::makeRefreshAndMoreItems() {
    QPointer<CMDataViewControllerBase> self(this);
    auto* refresh = new BarButtonItem(
        BarButtonItem::SystemItem::refresh,
        [self] {
            if (self) self->refreshPressed();
        },
        this);
    auto* more = new BarButtonItem(
        localizedString("More"),
        [self] {
            if (self) self->morePressed();
        },
        this);
    // Kept because morePressed anchors its popover to this button. Placing both items is left to
    // the caller.
    moreButton = more;
    return {refresh, more};
}

std::string CMDataViewControllerBase::columnName(std::int64_t column) const {
    const auto& result = manager_.sqliteResult;
    // An index outside the result gives an empty name, which isCellEdited takes to mean that there
    // is no such column.
    if (!result || column < 0 || static_cast<std::size_t>(column) >= result->columns.size()) return {};
    return result->columns[static_cast<std::size_t>(column)];
}

void CMDataViewControllerBase::loadCompleted(std::optional<CMDatabaseProtocol::Results> results,
                                             std::optional<SQLiteError> error) {
    if (loadsInFlight_ > 0) --loadsInFlight_;
    // A failed load may bring no results, an empty list or a null first entry. The old rows, the
    // edits and the count then stay, and only the error is shown.
    if (results && !results->empty() && results->front()) {
        auto fresh = results->front();
        const auto& previous = manager_.sqliteResult;
        // Worked out before the move below, as "previous" refers to the very member that is
        // overwritten. The first result, or one with other column names or another order, resets
        // the layout.
        const bool resetLayout = !previous || previous->columns != fresh->columns;
        manager_.sqliteResult = std::move(fresh);
        // Edits belong to row positions of the old result and would mark the wrong cells in the
        // new one, so they go before the grid is reloaded.
        manager_.resetEditedResult();
        if (spreadsheetView) {
            // Same columns: keep the layout, but let a column grow to its new rows' widest value.
            if (!resetLayout) spreadsheetView->layout().growColumnsToFitNextPreparation();
            spreadsheetView->reloadData(resetLayout);
            spreadsheetView->setFocus();
        }
        updateRecordsCount();
    }
    // Called after a failed load too, so an override can't count on new rows.
    didLoadData();
    hideProgressHUD();
    if (error) showAlert(localizedString("Error"), error->errorDescription);
}

}  // namespace cobblemere
