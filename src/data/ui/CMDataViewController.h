#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "data/CMSQLiteResultManager.h"
#include "data/DataExportSnapshot.h"
#include "data/DataQuerySQL.h"
#include "database/CMDatabaseQueryRunner.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "foundation/preferences/Preferences.h"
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

// The common base of the screens that show the rows of one table or view in the grid: builds and
// runs the SELECT (select-all text, filter condition, the header's sort, the row limit), feeds
// the grid from its result manager, shows the record count and answers the export sheet.
// Editing belongs to the table screen; the hooks for it do nothing here.
template <typename T>
class CMDataViewController : public ViewController,
                             public SpreadsheetViewDataSource,
                             public SpreadsheetViewDelegate,
                             public ExportDataProtocol {
    static_assert(std::is_base_of_v<CMDatabaseTableKindProtocol, T>);

public:
    explicit CMDataViewController(QObject* parent = nullptr)
        : ViewController(parent), limitRowsStyle_(Preferences::dataEditor().limitRowsStyle()) {}
    ~CMDataViewController() override {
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
    // Filter flow hook; the filter screens attach here.
    virtual void filterPressed() {}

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
        auto* filter = new BarButtonItem(localizedString("Filter"), [self] { if (self) self->filterPressed(); }, this);
        bar->addAction(limit);
        bar->addAction(filter);
        layout->addWidget(bar);
        toolBar = bar;
        setSpreadsheetView(grid);
        setRecordsCountLabel(label);
        setLimitBarButtonItem(limit);
        filterBarButtonItem = filter;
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
