#pragma once

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/ui/BrowseFileListTabBarControllerDelegate.h"
#include "database/CMLocalDatabase.h"
#include "foundation/ui/AppRoutes.h"
#include "platform/ui/TableViewController.h"
#include "workspace/DatabaseSidebarModel.h"

namespace cobblemere {

class AlertController;
class FilePresenter;

// The database window's sidebar: the tools, then the tables and views of the workspace's one
// database object, loaded off the UI thread, with record counts when the preference asks for
// them and a search over the names. Rows open in the detail column of the window's split.
class DatabasePrimaryViewController : public TableViewController, public BrowseFileListTabBarControllerDelegate {
    Q_OBJECT
public:
    static constexpr const char* identifier = "Database Primary View Controller";

    explicit DatabasePrimaryViewController(QObject* parent = nullptr);
    ~DatabasePrimaryViewController() override;

    const std::filesystem::path& url() const { return url_; }
    // Sets the title to the URL's display name; the database object is made from the first
    // URL it sees.
    void setUrl(const std::filesystem::path& url);
    // The workspace's database, made on first use and kept while the sidebar lives.
    const std::shared_ptr<CMLocalDatabase>& database();

    const DatabaseSidebarModel& model() const { return model_; }
    // Counts the statistics of a load; empty = the standard collection.
    SidebarStatisticsLoader statisticsLoader;
    // Called on the load's thread before each try at reading the database (0 first); a test's
    // seam for what another connection holds at that moment.
    std::function<void(int attempt)> willReadDatabase;

    // Reloads tables, views and (with the preference) record counts; the newest load wins.
    void loadData();
    // The same after a change made in this window (a query, a save): no overlay, and the row
    // of the open table stays selected.
    void reloadAfterChange();
    // After rows were written: the record counts, when the list shows them.
    void reloadRecordCounts();
    SchemaDidChange schemaDidChangeCallback();
    bool isLoading() const { return loading_; }

    // Shows the items, tables and views filtered by the search text.
    void applySnapshot(const std::optional<std::string>& searchText = std::nullopt);
    void scrollToItem();
    const std::string& searchText() const { return searchText_; }

    // What a section shows now and the item of a row.
    const std::vector<CellItem>& shownItems(CellSection section) const;
    std::optional<CellItem> itemAt(IndexPath indexPath) const;
    std::optional<IndexPath> indexPathOf(const CellItem& item) const;
    std::optional<CellItem> selectedItem() const;
    // The header's count: every table or view, whatever the search; empty for the tools.
    std::string headerDetailText(CellSection section) const;

    std::shared_ptr<CMDatabaseTableKindProtocol> objectForItem(const CellItem& item) const {
        return model_.objectForItem(item);
    }

    // Row actions.
    void selectItem(const CellItem& item);  // as a click on the row would
    void performTool(const CellItem& item);
    void showAlterTable(const CellItem& item);
    void showViewDefinition(const CellItem& item);
    void showNewTableAlert();
    void showRenameTableAlert(const CellItem& item);
    // completion(true) once the object is dropped; false when cancelled or failed.
    void confirmDelete(const CellItem& item, std::function<void(bool)> completion = {});
    // Context menu of a row: Delete and, for tables, Rename; the info action first.
    std::vector<ContextAction> contextActions(TableView&, IndexPath indexPath) override;

    // The database file's current location (follows moves of the file).
    std::filesystem::path currentDatabaseURL();
    // The new name of the table renamed from this sidebar under that old name, once.
    std::optional<std::string> takeRenamedName(const std::string& oldName);

    // Picker of the Queries tool.
    void didPickURLs(BrowseFileListTabBarController& browser, const std::vector<std::filesystem::path>& urls) override;
    void didCancel(BrowseFileListTabBarController& browser) override;

    // Table view answers.
    int numberOfSections(TableView&) override { return 3; }
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    std::string titleForHeader(TableView&, int section) override;
    void didSelectRow(TableView&, IndexPath indexPath) override;

signals:
    // The database file moved; url() has the new location.
    void urlDidChange();
    void loadingDidChange(bool loading);
    // The tables or views listed changed (a load was applied, or a table or view was dropped).
    void listsDidChange();

protected:
    void viewDidLoad() override;
    void updateSearchResults(const std::string& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class MovePresenter;

    void load(bool quietly);
    void setLoading(bool loading, bool quietly = false);
    void showDetail(ViewController* screen);
    // The screen a row opens, marked as that row's, in the detail column.
    void showRowScreen(const CellItem& item, ViewController* screen);
    // Whether the detail column shows the screen the row opened (under what it pushed since).
    bool showsScreenOf(const CellItem& item);
    void showUnavailableTool(const std::string& toolTitle);
    void followMove(const std::filesystem::path& newURL);

    std::filesystem::path url_;
    std::shared_ptr<CMLocalDatabase> database_;
    std::shared_ptr<MovePresenter> movePresenter_;
    DatabaseSidebarModel model_;
    std::vector<CellItem> shownTables_, shownViews_;
    std::string searchText_;
    std::string renamedFrom_, renamedTo_;
    bool loading_ = false;
    QPointer<QWidget> hudHost_;
};

}  // namespace cobblemere
