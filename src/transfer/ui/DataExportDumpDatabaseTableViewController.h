#pragma once

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ui/AlterTableLabelSwitchCell.h"
#include "platform/ui/TableViewController.h"

namespace cobblemere {

class CMDatabaseProtocol;
class DispatchQueue;

// The "Dump" screen: three stored options and an "Export to File" row that writes the whole
// database as an SQL script to a temporary file and offers it through the share sheet. The
// file is removed once the sheet closes.
class DataExportDumpDatabaseTableViewController : public TableViewController, public AlterTableLabelSwitchCellDelegate {
    Q_OBJECT
public:
    explicit DataExportDumpDatabaseTableViewController(QObject* parent = nullptr);
    ~DataExportDumpDatabaseTableViewController() override;

    // Set before the screen is shown.
    std::shared_ptr<CMDatabaseProtocol> database;
    bool isDumping() const { return isDumping_; }

    void startDump();
    void presentShareSheet(const std::filesystem::path& url);

    // The switch cell of an option row (0 to 2), once the view is loaded.
    AlterTableLabelSwitchCell* optionCell(int row) const;

    int numberOfSections(TableView&) override { return 2; }
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    std::string titleForHeader(TableView&, int section) override;
    void didSelectRow(TableView& tableView, IndexPath indexPath) override;

    void alterTableLabelSwitchCellEnableSwitchValueChanged(AlterTableLabelSwitchCell& cell, QCheckBox& sw) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void installOptionCells();
    // Shares the file, after an alert with the notes when the script leaves something out.
    void finishDump(const std::filesystem::path& url, std::optional<std::string> errorMessage,
                    const std::vector<std::string>& notes);

    bool isDumping_ = false;
    std::unique_ptr<DispatchQueue> dumpQueue_;
    QPointer<AlterTableLabelSwitchCell> optionCells_[3];
};

}  // namespace cobblemere
