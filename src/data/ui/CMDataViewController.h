#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <any>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "browser/ui/BrowseFileListTabBarControllerDelegate.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowsePickerSheet.h"
#include "data/CMSQLiteResultManager.h"
#include "data/DataExportSnapshot.h"
#include "data/DataQuerySQL.h"
#include "data/FilterExpression.h"
#include "data/TemporaryFilterFile.h"
#include "database/CMDatabaseQueryRunner.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "foundation/FileUtilities.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/ui/AppRoutes.h"
#include "grid/ui/SpreadsheetViewDataSource.h"
#include "grid/ui/SpreadsheetViewDelegate.h"
#include "grid/ui/SpreadsheetView.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "transfer/ExportDataProtocol.h"

namespace cobblemere {

// The text of the alert that refuses a SELECT carrying a second statement.
std::string localizedSingleStatementRequired();
// Presents the export sheet for a data screen through the application's route.
void presentDataExportSheet(ViewController& from, ExportDataProtocol& source);
// The name a filter menu shows for a filter file: "Untitled" for the application's own unsaved
// filters (in the temporary folder), else the file's name without its extension.
std::string filterDisplayName(const std::filesystem::path& url);
// Shows whether a filter is applied on the filter button (checked while one is).
void showFilterApplied(BarButtonItem* button, bool applied);

// The common base of the screens that show the rows of one table or view in the grid: builds and
// runs the SELECT (select-all text, filter condition, the header's sort, the row limit), feeds
// the grid from its result manager, shows the record count and answers the export sheet.
// Editing belongs to the table screen; the hooks for it do nothing here.
template <typename T>
class CMDataViewController : public ViewController,
                             public SpreadsheetViewDataSource,
                             public SpreadsheetViewDelegate,
                             public ExportDataProtocol,
                             public BrowseFileListTabBarControllerDelegate {
    static_assert(std::is_base_of_v<CMDatabaseTableKindProtocol, T>);

public:
    explicit CMDataViewController(QObject* parent = nullptr)
        : ViewController(parent), limitRowsStyle_(Preferences::dataEditor().limitRowsStyle()) {}
    ~CMDataViewController() override {
        // Only the application's own unsaved filter files are removed, never a file of the user's.
        if (filterURL) removeTemporaryFilterFile(*filterURL);
        if (spreadsheetView) {
            spreadsheetView->setDataSource(nullptr);
            spreadsheetView->setDelegate(nullptr);
        }
    }

    // The table or view shown, and the document it belongs to; set before the view loads.
    // Without a document the table's own one is used (it must then outlive the screen).
    const std::shared_ptr<T>& table() const { return table_; }
    void setTable(std::shared_ptr<T> table, std::shared_ptr<CMDatabaseProtocol> database = nullptr) {
        table_ = std::move(table);
        database_ = std::move(database);
    }

    QPointer<BarButtonItem> moreButton;
    QPointer<SpreadsheetView> spreadsheetView;
    QPointer<QLabel> recordsCountLabel;
    QPointer<BarButtonItem> limitBarButtonItem;
    QPointer<BarButtonItem> filterBarButtonItem;
    QPointer<QToolBar> toolBar;

    // The filter file applied, and "WHERE " + its condition (set by the filter flow).
    std::optional<std::filesystem::path> filterURL;
    std::string whereCondition;

    // Replaces the applied filter file; an unsaved (temporary) one it replaces is deleted.
    void setFilterURL(std::optional<std::filesystem::path> url) {
        if (filterURL && filterURL != url) removeTemporaryFilterFile(*filterURL);
        filterURL = std::move(url);
        showFilterApplied(filterBarButtonItem, filterURL.has_value());
    }

    CMSQLiteResultManager& sqliteResultManager() { return manager_; }
    const std::shared_ptr<CMDatabaseQueryRunner>& queryRunner() const { return queryRunner_; }

    PreferencesLimitRowsStyle limitRowsStyle() const { return limitRowsStyle_; }
    // Updates the limit button and reloads, also when the style is unchanged.
    void setLimitRowsStyle(PreferencesLimitRowsStyle style) {
        limitRowsStyle_ = style;
        updateLimitBarButtonItem();
        loadData();
    }
    const std::string& queryOrderBy() const { return queryOrderBy_; }

    // --- Overridable operations ---
    virtual std::string querySQL() const {
        return dataQuerySQL(table_ ? table_->selectAllSQL() : std::string(), whereCondition, queryOrderBy_,
                            limitRowsStyle_);
    }
    virtual void setSortDescriptor(const std::optional<SortDescriptor>& descriptor) {
        queryOrderBy_ = orderByClause(descriptor);
    }
    virtual void loadData() {
        if (!table_ || !queryRunner_) return;
        const std::string sql = querySQL();
        if (!isSingleStatement(sql)) {
            // A condition that smuggles in a second statement: nothing runs, the rows stay.
            showAlert(localizedString("Error"), localizedSingleStatementRequired());
            return;
        }
        showProgressHUD();
        ++loadsInFlight_;
        QPointer<CMDataViewController> self(this);
        queryRunner_->run(sql, [self](std::optional<CMDatabaseProtocol::Results> results,
                                      std::optional<SQLiteError> error) {
            if (!self) return;
            self->loadCompleted(std::move(results), std::move(error));
        });
    }
    virtual void didLoadData() {}
    virtual void updateRecordsCount() {
        if (!recordsCountLabel) return;
        recordsCountLabel->setText(QString::fromStdString(
            localizedFormat("%d record(s)", {std::to_string(storedRowCount() + (manager_.isAddingRow ? 1 : 0))})));
    }
    virtual void updateLimitBarButtonItem() {
        if (!limitBarButtonItem) return;
        limitBarButtonItem->setTitle(localizedString(displayName(limitRowsStyle_)));
        limitBarButtonItem->setStyle(limitRowsStyle_ == PreferencesLimitRowsStyle::limit1000 ? BarButtonItem::Style::done
                                                                                              : BarButtonItem::Style::plain);
        QFont font = limitBarButtonItem->font();
        font.setBold(limitRowsStyle_ == PreferencesLimitRowsStyle::limit1000);
        limitBarButtonItem->setFont(font);
    }
    // Something typed and not yet written (or a row being added).
    virtual bool hasPendingChanges() const { return false; }
    // Without a filter: the editor on a new filter. With one: the filter menu.
    virtual void filterPressed() {
        if (!filterURL) {
            openFilterEditor(std::nullopt);
            return;
        }
        auto* sheet = new AlertController(localizedString("Filter: ") + filterDisplayName(*filterURL),
                                          whereCondition.empty() ? std::nullopt : std::optional(whereCondition),
                                          AlertController::Style::actionSheet);
        QPointer<CMDataViewController> self(this);
        const std::filesystem::path url = *filterURL;
        sheet->addAction({localizedString("Edit Filter"), AlertAction::Style::defaultStyle,
                          [self, url] { if (self) self->openFilterEditor(url); }});
        sheet->addAction({localizedString("Remove Filter"), AlertAction::Style::defaultStyle,
                          [self] { if (self) self->removeFilter(); }});
        sheet->addAction({localizedString("Choose Another Filter") + "...", AlertAction::Style::defaultStyle,
                          [self] { if (self) self->chooseFilterFile(); }});
        sheet->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
        sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
        sheet->popoverPresentation().barButtonItem = filterBarButtonItem;
        ViewController::present(sheet, true);
    }
    // The browser as a picker of filter files; the pick opens in the filter editor.
    virtual void chooseFilterFile() {
        BrowseFileListTabBarController* picker = BrowsePickerSheet::make(BrowseGoal::pickFilter, this);
        if (!picker) return;
        picker->setTitle(localizedString("Filters"));
        ViewController::present(picker, true);
    }
    // The filter editor on the file, or on a new unsaved filter without one.
    virtual void openFilterEditor(const std::optional<std::filesystem::path>& url) {
        if (!appRoutes().filterEditor) {
            showAlert(localizedToolNotAvailable());
            return;
        }
        std::vector<std::string> fields;
        if (table_) {
            for (const auto& field : table_->tableInfo())
                if (field) fields.push_back(field->name);
        }
        QPointer<CMDataViewController> self(this);
        auto applied = [self](const std::filesystem::path& file, const std::any& expression) {
            const auto* root = std::any_cast<std::shared_ptr<FilterExpression>>(&expression);
            if (self && root && *root) self->applyFilter(file, **root);
        };
        auto open = [self] {
            if (!self) return;
            self->ViewController::dismiss(true, [self] { if (self) self->chooseFilterFile(); });
        };
        if (!url) {
            if (!presentNewFilterEditor(*this, std::move(fields), applied, open))
                showAlert(localizedString("Error"), localizedString("The filter file could not be created."));
            return;
        }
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
    // The filter's condition goes into the SELECT; a filter whose conditions are all off gives
    // no WHERE but stays applied.
    virtual void applyFilter(const std::filesystem::path& url, const FilterExpression& expression) {
        setFilterURL(url);
        const std::string condition = expression.whereClause(true);
        whereCondition = condition.empty() ? std::string() : "WHERE " + condition;
        loadData();
    }
    virtual void removeFilter() {
        setFilterURL(std::nullopt);
        whereCondition.clear();
        loadData();
    }

    // --- BrowseFileListTabBarControllerDelegate (the filter-file picker) ---
    void didPickURLs(BrowseFileListTabBarController&, const std::vector<std::filesystem::path>& urls) override {
        if (!urls.empty()) openFilterEditor(urls.front());
    }
    void didCancel(BrowseFileListTabBarController&) override {}

    // --- Actions ---
    void limitBarButtonItemPressed() {
        auto* sheet = new AlertController(localizedString("Limit Rows"), std::nullopt, AlertController::Style::actionSheet);
        QPointer<CMDataViewController> self(this);
        sheet->addAction({localizedString("LIMIT 1000"), AlertAction::Style::defaultStyle,
                          [self] { if (self) self->setLimitRowsStyle(PreferencesLimitRowsStyle::limit1000); }});
        sheet->addAction({localizedString("NO LIMIT"), AlertAction::Style::defaultStyle,
                          [self] { if (self) self->setLimitRowsStyle(PreferencesLimitRowsStyle::noLimit); }});
        sheet->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
        sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
        sheet->popoverPresentation().barButtonItem = limitBarButtonItem;
        ViewController::present(sheet, true);
    }
    // Drops the sort and reloads, which also drops whatever is pending.
    void refreshPressed() {
        if (!spreadsheetView) return;
        refreshing_ = true;
        const bool hadSort = spreadsheetView->sortDescriptor().has_value();
        spreadsheetView->setSortDescriptor(std::nullopt);  // reloads through sortDescriptorDidChange
        refreshing_ = false;
        if (!hadSort) loadData();
    }
    void morePressed() {
        auto* sheet = new AlertController("", std::nullopt, AlertController::Style::actionSheet);
        QPointer<CMDataViewController> self(this);
        sheet->addAction({localizedString("Export") + "...", AlertAction::Style::defaultStyle,
                          [self] { if (self) presentDataExportSheet(*self, *self); }});
        sheet->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
        sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
        sheet->popoverPresentation().barButtonItem = moreButton;
        ViewController::present(sheet, true);
    }

    // --- SpreadsheetViewDataSource ---
    std::int64_t numberOfColumns(SpreadsheetView&) override { return visibleColumnCount(); }
    std::int64_t numberOfRows(SpreadsheetView&) override {
        return static_cast<std::int64_t>(storedRowCount() + (manager_.isAddingRow ? 1 : 0));
    }
    std::string columnTitle(SpreadsheetView&, std::int64_t column) override { return columnName(column); }
    SQLiteValue value(SpreadsheetView&, std::int64_t column, std::int64_t row) override {
        if (column < 0 || row < 0) return SQLiteValue::null();
        return manager_.value(static_cast<std::size_t>(column), static_cast<std::size_t>(row));
    }
    bool isCellEdited(SpreadsheetView&, std::int64_t column, std::int64_t row) override {
        if (!manager_.sqliteResult || !manager_.editedResult() || row < 0) return false;
        const std::string name = columnName(column);
        if (name.empty()) return false;
        return manager_.editedResult()->editedValue(static_cast<std::size_t>(row), name).has_value();
    }

    // --- SpreadsheetViewDelegate ---
    bool allowsSorting(SpreadsheetView&) override { return true; }
    void sortDescriptorDidChange(SpreadsheetView& view, const std::optional<SortDescriptor>& previous) override {
        if (revertingSort_) return;
        if (!refreshing_ && hasPendingChanges()) {
            // Sorting would reload and lose what was typed: refused like the limit and filter.
            revertingSort_ = true;
            view.setSortDescriptor(previous);
            revertingSort_ = false;
            return;
        }
        setSortDescriptor(view.sortDescriptor());
        loadData();
    }
    std::string sortKey(SpreadsheetView&, std::int64_t column) override { return columnName(column); }
    void openTextEditor(SpreadsheetView&, const SQLiteValue&) override {}
    void present(ViewController* controller, bool animated, std::function<void()> completion) override {
        ViewController::present(controller, animated, std::move(completion));
    }

    // --- ExportDataProtocol ---
    std::string exportName() const override { return table_ ? table_->name() : std::string(); }
    bool appendsDateToFileName() const override { return false; }
    bool supportsSelectedFieldsRange() const override { return true; }
    bool supportsDisplayingRowsRange() const override { return true; }
    bool supportsWholeTableRange() const override { return true; }
    bool canExportStatements() const override { return false; }
    // The result and selection are copied here, on the screen's thread; the text is made on a
    // queue of its own, and the completion is called there (never when the screen is gone).
    void exportText(const ExportDataProtocolExportType& exportType, ExportTextCompletion completion) override {
        auto snapshot = std::make_shared<DataExportSnapshot>(DataExportSnapshot::take(
            manager_, spreadsheetView ? spreadsheetView->selection() : std::nullopt,
            static_cast<std::size_t>(visibleColumnCount())));
        auto queue = std::make_shared<DispatchQueue>("Generating Export Text");
        std::weak_ptr<int> alive = alive_;
        queue->async([queue, alive, snapshot, exportType, completion = std::move(completion)]() mutable {
            if (!alive.expired()) completion(snapshot->exportText(exportType));
            // The queue is let go on the main queue, after this work item has finished.
            DispatchQueue::main().async([queue = std::move(queue)]() mutable { queue.reset(); });
        });
    }

    // The number of columns the grid shows: the row-id alias column read last is hidden.
    std::int64_t visibleColumnCount() const {
        if (!manager_.sqliteResult) return 0;
        auto count = static_cast<std::int64_t>(manager_.sqliteResult->columns.size());
        if constexpr (std::is_base_of_v<CMDatabaseTableProtocol, T>) {
            if (table_ && table_->hasSingleAutoPrimaryKey() && count > 0) --count;
        }
        return count;
    }
    std::size_t storedRowCount() const {
        const auto& result = manager_.sqliteResult;
        return result && result->typedData ? result->typedData->size() : 0;
    }
    // True while a load is on its way.
    bool isLoading() const { return loadsInFlight_ > 0; }

protected:
    QWidget* loadView() override {
        auto* root = new QWidget;
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* grid = new SpreadsheetView(root);
        layout->addWidget(grid, 1);
        auto* bar = new QToolBar(root);
        auto* label = new QLabel(bar);
        bar->addWidget(label);
        auto* spacer = new QWidget(bar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        bar->addWidget(spacer);
        QPointer<CMDataViewController> self(this);
        auto* limit = new BarButtonItem("", [self] { if (self) self->limitBarButtonItemPressed(); }, this);
        auto* filter = new BarButtonItem(localizedString("Filter"), [self] {
            if (!self) return;
            showFilterApplied(self->filterBarButtonItem, self->filterURL.has_value());  // a click toggles it
            self->filterPressed();
        }, this);
        bar->addAction(limit);
        bar->addAction(filter);
        layout->addWidget(bar);
        toolBar = bar;
        setSpreadsheetView(grid);
        setRecordsCountLabel(label);
        setLimitBarButtonItem(limit);
        filterBarButtonItem = filter;
        showFilterApplied(filter, filterURL.has_value());
        return root;
    }

    void viewDidLoad() override {
        ViewController::viewDidLoad();
        if (!table_) return;
        setTitle(table_->name());
        std::shared_ptr<CMDatabaseProtocol> database = database_;
        if (!database && table_->database())
            database = std::shared_ptr<CMDatabaseProtocol>(std::shared_ptr<void>(),
                                                           const_cast<CMDatabaseProtocol*>(table_->database()));
        if (database) {
            queryRunner_ = CMDatabaseQueryRunner::create(std::move(database));
            queryRunner_->setEnableCMCSVModule(false);
        }
        loadData();
    }

    void setSpreadsheetView(SpreadsheetView* view) {
        spreadsheetView = view;
        if (view) {
            view->setDataSource(this);
            view->setDelegate(this);
        }
    }
    void setRecordsCountLabel(QLabel* label) {
        recordsCountLabel = label;
        if (label) label->clear();
    }
    void setLimitBarButtonItem(BarButtonItem* item) {
        limitBarButtonItem = item;
        updateLimitBarButtonItem();
    }

    std::string columnName(std::int64_t column) const {
        const auto& result = manager_.sqliteResult;
        if (!result || column < 0 || static_cast<std::size_t>(column) >= result->columns.size()) return {};
        return result->columns[static_cast<std::size_t>(column)];
    }

    void loadCompleted(std::optional<CMDatabaseProtocol::Results> results, std::optional<SQLiteError> error) {
        if (loadsInFlight_ > 0) --loadsInFlight_;
        if (results && !results->empty() && results->front()) {
            auto fresh = results->front();
            const auto& previous = manager_.sqliteResult;
            const bool resetLayout = !previous || previous->columns != fresh->columns;
            manager_.sqliteResult = std::move(fresh);
            manager_.resetEditedResult();
            if (spreadsheetView) {
                spreadsheetView->reloadData(resetLayout);
                spreadsheetView->setFocus();
            }
            updateRecordsCount();
        }
        didLoadData();
        hideProgressHUD();
        if (error) showAlert(localizedString("Error"), error->errorDescription);
    }

    CMSQLiteResultManager manager_;
    std::shared_ptr<T> table_;
    std::shared_ptr<CMDatabaseProtocol> database_;
    std::shared_ptr<CMDatabaseQueryRunner> queryRunner_;
    PreferencesLimitRowsStyle limitRowsStyle_;
    std::string queryOrderBy_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int loadsInFlight_ = 0;
    bool refreshing_ = false;
    bool revertingSort_ = false;
};

}  // namespace cobblemere
