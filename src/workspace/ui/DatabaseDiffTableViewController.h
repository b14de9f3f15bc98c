#pragma once

#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/ui/BrowseFileListTabBarControllerDelegate.h"
#include "database/SQLiteError.h"
#include "foundation/ui/AlterTableLabelSwitchCell.h"
#include "platform/ui/TableViewController.h"

class QWidget;

namespace cobblemere {

class CMLocalDatabase;
class RightDetailTableViewCell;

// The "Database Diff" form: the open database, the database to compare it with (picked through
// the browser), one table or all, and whether to show only a summary; its Diff row pushes the
// output screen. Databases load off the UI thread under the progress overlay; what a load
// found is handed to the form on the UI thread, so the table only ever reads finished work.
class DatabaseDiffTableViewController : public TableViewController,
                                        public BrowseFileListTabBarControllerDelegate,
                                        public AlterTableLabelSwitchCellDelegate {
    Q_OBJECT
public:
    explicit DatabaseDiffTableViewController(QObject* parent = nullptr);

    // Set by the opener before the form is shown: the open database's file.
    std::optional<std::filesystem::path> database1URL;

    const std::vector<std::string>& tables() const { return tables_; }
    const std::shared_ptr<CMLocalDatabase>& database1() const { return database1_; }
    const std::shared_ptr<CMLocalDatabase>& database2() const { return database2_; }
    // Empty: all tables.
    const std::string& tableName() const { return tableName_; }
    bool onlyShowSummary() const { return onlyShowSummary_; }
    // True while a database is loading.
    bool isLoading() const { return pendingLoads_ > 0; }

    // Loads the open database (its tables, then its views) in the background.
    virtual void loadDatabase1();
    // Presents the browser to pick the database to compare with.
    virtual void pickDatabase2();
    // Presents the list of table choices.
    virtual void pickTable();
    // Pushes the output screen for the chosen databases, table and mode.
    virtual void showDiffOutput();
    // Loads the picked database in the background; on success it replaces the database to
    // compare with and the table choices, on failure nothing changes.
    void loadDatabase2(const std::filesystem::path& url);

    // TableView
    int numberOfSections(TableView&) override;
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    std::string titleForHeader(TableView&, int section) override;
    void didSelectRow(TableView& tableView, IndexPath indexPath) override;
    void didActivateRow(TableView& tableView, IndexPath indexPath) override;

    // BrowseFileListTabBarControllerDelegate
    void didPickURLs(BrowseFileListTabBarController& browser, const std::vector<std::filesystem::path>& urls) override;
    void didCancel(BrowseFileListTabBarController& browser) override;

    // AlterTableLabelSwitchCellDelegate
    void alterTableLabelSwitchCellEnableSwitchValueChanged(AlterTableLabelSwitchCell& cell, QCheckBox& sw) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    // The rows show cell widgets; the table rebuilds its rows on reload, so they go in again.
    void reloadForm();
    void installCells();
    void configureCells();
    void diffRowPressed();
    // The keyboard on the "Database to diff" row.
    void focusDatabase2Row();

    std::vector<std::string> tables_;
    std::shared_ptr<CMLocalDatabase> database1_;
    std::shared_ptr<CMLocalDatabase> database2_;
    std::string tableName_;
    bool onlyShowSummary_ = false;
    int pendingLoads_ = 0;

    QPointer<RightDetailTableViewCell> databaseCell_;
    QPointer<RightDetailTableViewCell> database2Cell_;
    QPointer<RightDetailTableViewCell> tableCell_;
    QPointer<AlterTableLabelSwitchCell> summaryCell_;
    QPointer<QWidget> diffCell_;
};

}  // namespace cobblemere
