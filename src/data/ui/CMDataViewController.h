#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <any>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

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
#include "platform/ui/UnsavedWork.h"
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
// Editing belongs to the table screen; the hooks for it do nothing here. The kind of table
// object shown is the template below's business.
class CMDataViewControllerBase : public ViewController,
                                 public SpreadsheetViewDataSource,
                                 public SpreadsheetViewDelegate,
                                 public ExportDataProtocol,
                                 public BrowseFileListTabBarControllerDelegate,
                                 public UnsavedWorkHolder {
public:
    explicit CMDataViewControllerBase(QObject* parent = nullptr);
    ~CMDataViewControllerBase() override;

    // The table or view shown, whatever its kind.
    const std::shared_ptr<CMDatabaseTableKindProtocol>& tableKind() const { return tableKind_; }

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
    void setFilterURL(std::optional<std::filesystem::path> url);

    CMSQLiteResultManager& sqliteResultManager() { return manager_; }
    const std::shared_ptr<CMDatabaseQueryRunner>& queryRunner() const { return queryRunner_; }

    PreferencesLimitRowsStyle limitRowsStyle() const { return limitRowsStyle_; }
    // Updates the limit button and reloads, also when the style is unchanged.
    void setLimitRowsStyle(PreferencesLimitRowsStyle style);
    const std::string& queryOrderBy() const { return queryOrderBy_; }

    // --- Overridable operations ---
    virtual std::string querySQL() const {
        return dataQuerySQL(tableKind_ ? tableKind_->selectAllSQL() : std::string(), whereCondition, queryOrderBy_,
                            limitRowsStyle_);
    }
    virtual void setSortDescriptor(const std::optional<SortDescriptor>& descriptor) {
        queryOrderBy_ = orderByClause(descriptor);
    }
    virtual void loadData();
    virtual void didLoadData() {}
    virtual void updateRecordsCount();
    virtual void updateLimitBarButtonItem();
    // Something typed and not yet written (or a row being added).
    virtual bool hasPendingChanges() const { return false; }
    // Without a filter: the editor on a new filter. With one: the filter menu.
    virtual void filterPressed();
    // The browser as a picker of filter files; the pick opens in the filter editor.
    virtual void chooseFilterFile();
    // The filter editor on the file, or on a new unsaved filter without one.
    virtual void openFilterEditor(const std::optional<std::filesystem::path>& url);
    // The filter's condition goes into the SELECT; a filter whose conditions are all off gives
    // no WHERE but stays applied.
    virtual void applyFilter(const std::filesystem::path& url, const FilterExpression& expression);
    virtual void removeFilter();

    // --- UnsavedWorkHolder: the pending changes. An applied filter without a name lives in a
    // temporary file and goes with the screen without a question; an open filter editor asks
    // about what was typed in it and not applied. ---
    bool hasOwnUnsavedWork() override { return hasPendingChanges(); }
    void confirmLeavingOwnWork(std::function<void(bool mayLeave)> answered) override {
        confirmLeavingPendingChanges(std::move(answered));
    }
    // Asks about what hasPendingChanges() holds; the table screen has the question.
    virtual void confirmLeavingPendingChanges(std::function<void(bool mayLeave)> answered) { answered(true); }

    // --- BrowseFileListTabBarControllerDelegate (the filter-file picker) ---
    void didPickURLs(BrowseFileListTabBarController& browser, const std::vector<std::filesystem::path>& urls) override;
    void didCancel(BrowseFileListTabBarController&) override {}

    // --- Actions ---
    void limitBarButtonItemPressed();
    // Drops the sort and reloads, which also drops whatever is pending.
    void refreshPressed();
    void morePressed();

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
    bool isCellEdited(SpreadsheetView&, std::int64_t column, std::int64_t row) override;

    // --- SpreadsheetViewDelegate ---
    bool allowsSorting(SpreadsheetView&) override { return true; }
    void sortDescriptorDidChange(SpreadsheetView& view, const std::optional<SortDescriptor>& previous) override;
    std::string sortKey(SpreadsheetView&, std::int64_t column) override { return columnName(column); }
    void openTextEditor(SpreadsheetView&, const SQLiteValue&) override {}
    void present(ViewController* controller, bool animated, std::function<void()> completion) override {
        ViewController::present(controller, animated, std::move(completion));
    }

    // --- ExportDataProtocol ---
    std::string exportName() const override { return tableKind_ ? tableKind_->name() : std::string(); }
    bool appendsDateToFileName() const override { return false; }
    // Offered only while something is selected: nothing selected would export nothing.
    bool supportsSelectedFieldsRange() const override { return spreadsheetView && spreadsheetView->selection(); }
    bool supportsDisplayingRowsRange() const override { return true; }
    bool supportsWholeTableRange() const override { return true; }
    bool canExportStatements() const override { return false; }
    // The result and selection are copied here, on the screen's thread; the text is made on a
    // queue of its own, and the completion is called there (never when the screen is gone).
    void exportText(const ExportDataProtocolExportType& exportType, ExportTextCompletion completion) override;

    // The number of columns the grid shows: the row-id alias column read last is hidden.
    std::int64_t visibleColumnCount() const;
    std::size_t storedRowCount() const {
        const auto& result = manager_.sqliteResult;
        return result && result->typedData ? result->typedData->size() : 0;
    }
    // True while a load is on its way.
    bool isLoading() const { return loadsInFlight_ > 0; }

protected:
    QWidget* loadView() override;

    void viewDidLoad() override;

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

    // The Refresh and More bar buttons every data screen shows; More is also kept in moreButton.
    std::pair<BarButtonItem*, BarButtonItem*> makeRefreshAndMoreItems();
    std::string columnName(std::int64_t column) const;
    // True when the result's last column is the table's row-id alias, read only to find rows.
    virtual bool hidesRowIDAliasColumn() const { return false; }

    // Runs the load's query; a try that meets another connection's lock is made again until
    // `giveUpAt` while no newer load has begun.
    void runLoad(std::string sql, std::uint64_t generation, std::chrono::steady_clock::time_point giveUpAt);
    void loadCompleted(std::optional<CMDatabaseProtocol::Results> results, std::optional<SQLiteError> error);

    CMSQLiteResultManager manager_;
    std::shared_ptr<CMDatabaseTableKindProtocol> tableKind_;
    std::shared_ptr<CMDatabaseProtocol> database_;
    std::shared_ptr<CMDatabaseQueryRunner> queryRunner_;
    PreferencesLimitRowsStyle limitRowsStyle_;
    std::string queryOrderBy_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int loadsInFlight_ = 0;
    std::uint64_t loadGeneration_ = 0;  // of the newest load begun
    bool refreshing_ = false;
    bool revertingSort_ = false;
};

// A data screen of one kind of table object (the table screen shows a table, the view screen a
// view), reached through its own type.
template <typename T>
class CMDataViewController : public CMDataViewControllerBase {
    static_assert(std::is_base_of_v<CMDatabaseTableKindProtocol, T>);

public:
    using CMDataViewControllerBase::CMDataViewControllerBase;

    // The table or view shown, and the document it belongs to; set before the view loads.
    // Without a document the table's own one is used (it must then outlive the screen).
    const std::shared_ptr<T>& table() const { return table_; }
    void setTable(std::shared_ptr<T> table, std::shared_ptr<CMDatabaseProtocol> database = nullptr) {
        tableKind_ = table;
        table_ = std::move(table);
        database_ = std::move(database);
    }

protected:
    bool hidesRowIDAliasColumn() const override {
        if constexpr (std::is_base_of_v<CMDatabaseTableProtocol, T>) {
            return table_ && table_->hasSingleAutoPrimaryKey();
        } else {
            return false;
        }
    }

    std::shared_ptr<T> table_;
};

}  // namespace cobblemere
