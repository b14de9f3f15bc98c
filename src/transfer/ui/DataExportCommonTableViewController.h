#pragma once

#include <QPointer>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/preferences/UserDefaultsBacked.h"
#include "platform/ui/TableViewController.h"
#include "transfer/ExportDataProtocol.h"
#include "transfer/ui/DataExportRangePickerCell.h"

namespace cobblemere {

class AlterTableLabelSwitchCell;
class DataExportButtonCell;

// One format page of the export sheet: the range, the format's options (section 1, given by
// each page), "Copy to Clipboard" and "Export to File". The text comes from the data source,
// possibly on another thread; the clipboard, the overlay and the share sheet are used on the UI
// thread, and an exported file is written in the private temporary folder and removed when the
// share sheet closes.
class DataExportCommonTableViewController : public TableViewController, public DataExportRangePickerCellDelegate {
    Q_OBJECT
public:
    explicit DataExportCommonTableViewController(QObject* parent = nullptr);

    ExportDataProtocol* dataSource = nullptr;

    std::vector<ExportDataProtocolExportRangeType> supportedRangeTypes() const;
    const ExportDataProtocolExportRangeType& rangeType() const { return rangeType_; }
    // The export the page would make now, from its range and its stored options.
    virtual ExportDataProtocolExportType exportType() const = 0;
    bool isExporting() const { return isExporting_; }
    // The page's controls that take the keyboard, as they are laid out: its list, then each
    // row's from the top. The page keeps them in this Tab order whenever it makes its rows.
    std::vector<QWidget*> controlsInLayoutOrder();

    void copyToClipboard();
    void exportToFile();

    int numberOfSections(TableView&) override { return 4; }
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    void didSelectRow(TableView& tableView, IndexPath indexPath) override;
    void dataExportRangePickerCellDidPickRange(DataExportRangePickerCell&,
                                               const ExportDataProtocolExportRangeType& rangeType) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    // The page's option rows: their count and the cell of each.
    virtual int numberOfOptionRows() const { return 0; }
    virtual QWidget* makeOptionCell(int) { return nullptr; }
    // A title-and-switch row bound to a stored preference: shows it, and stores each flip.
    AlterTableLabelSwitchCell* makeSwitchCell(const std::string& identifier, const std::string& title,
                                              const UserDefaultsBacked<bool>& preference);

private:
    enum class Action { copy, file };
    void installCells();
    void startExport(Action action);
    void finishExport();
    void share(const std::filesystem::path& url, const std::string& mimeType);
    void setActionsEnabled(bool enabled);

    ExportDataProtocolExportRangeType rangeType_ = ExportDataProtocolExportRangeType::displayingRows();
    bool isExporting_ = false;
    QPointer<DataExportButtonCell> copyCell_;
    QPointer<DataExportButtonCell> exportCell_;
};

}  // namespace cobblemere
