/*
 * Fills an export page with cells and turns a press on either action button into one asynchronous
 * export. startExport() locks the page, asks the data source for text of the subclass's
 * exportType(), and brings the result back to the UI thread, where it goes to the clipboard or to
 * the share step. isExporting_ bars a second run until finishExport(), which each outcome must
 * reach while the page exists, or the buttons and the sheet stay locked. Callbacks that may
 * outlive the page hold it through a QPointer and test it before use.
 */
#include "transfer/ui/DataExportCommonTableViewController.h"

#include <QTreeWidget>
#include <system_error>

#include "foundation/FileUtilities.h"
#include "foundation/LocalizedTexts.h"
#include "foundation/ui/AlterTableLabelSwitchCell.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/ui/Clipboard.h"
#include "transfer/ExportFile.h"
#include "transfer/ui/DataExportButtonCell.h"
#include "transfer/ui/ExportFileShare.h"
#include "transfer/ui/FormTabOrder.h"

namespace cobblemere {

namespace {

// Uses errorDescription when it has text and falls back to description() otherwise.
std::string errorMessage(const SQLiteError& error) {
    return error.errorDescription.empty() ? error.description() : error.errorDescription;
}

// The default covers the kinds without a case of their own, so a new kind that is not SQL needs a
// case here or it is shared as application/sql.
std::string mimeTypeFor(const ExportDataProtocolExportType& type) {
    switch (type.kind()) {
    case ExportDataProtocolExportType::Kind::csv:
        return "text/csv";
    case ExportDataProtocolExportType::Kind::json:
        return "application/json";
    case ExportDataProtocolExportType::Kind::markdown:
        return "text/markdown";
    default:
        return "application/sql";
    }
}

}  // namespace

DataExportCommonTableViewController::DataExportCommonTableViewController(QObject* parent)
    : TableViewController(parent) {}

// Asks the data source on each call; without one the list is empty.
std::vector<ExportDataProtocolExportRangeType> DataExportCommonTableViewController::supportedRangeTypes() const {
    return dataSource ? offeredExportRanges(*dataSource) : std::vector<ExportDataProtocolExportRangeType>{};
}

void DataExportCommonTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    const auto ranges = supportedRangeTypes();
    // With no range offered, rangeType_ keeps its initial displayingRows(), so the data source has
    // to be set before the view loads for the first offered range to be chosen.
    if (!ranges.empty()) rangeType_ = ranges.front();
    // Reloading comes before installing because a reload drops the rows' cells.
    tableView()->reloadData();
    installCells();
}

// The cell at {0, 0} stands for all of them, since installCells() fills the rows together; cells
// still in place are kept.
void DataExportCommonTableViewController::viewWillAppear() {
    TableViewController::viewWillAppear();
    // The first showing reloads the rows, which drops their cells.
    if (!tableView()->cellWidget({0, 0})) installCells();
}

// Builds the cells anew from state kept outside them: rangeType_, the page's options and
// isExporting_. Cells made again during a running export thus come up with their action buttons
// disabled.
void DataExportCommonTableViewController::installCells() {
    TableView* table = tableView();
    const auto ranges = supportedRangeTypes();
    auto* picker = new DataExportRangePickerCell;
    picker->setObjectName(QStringLiteral("Data Export CSV Range Picker View Cell"));
    // The choices go in before selectRange(), which searches them for the current range.
    picker->setSupportedRangeTypes(ranges);
    picker->selectRange(rangeType_);
    picker->delegate = this;
    table->setCellWidget({0, 0}, picker);
    for (int row = 0; row < numberOfOptionRows(); ++row) {
        if (QWidget* cell = makeOptionCell(row)) table->setCellWidget({1, row}, cell);
    }
    copyCell_ = new DataExportButtonCell(localizedString("Copy to Clipboard"));
    copyCell_->setEnabled(!isExporting_);
    copyCell_->setObjectName(QStringLiteral("Copy to Clipboard Cell"));
    connect(copyCell_, &DataExportButtonCell::pressed, this, [this] { copyToClipboard(); });
    table->setCellWidget({2, 0}, copyCell_);
    exportCell_ = new DataExportButtonCell(localizedString("Export to File"));
    exportCell_->setEnabled(!isExporting_);
    exportCell_->setObjectName(QStringLiteral("Export Cell"));
    connect(exportCell_, &DataExportButtonCell::pressed, this, [this] { exportToFile(); });
    table->setCellWidget({3, 0}, exportCell_);
    // Cells made while the sheet is shown join the end of its Tab chain, after its other controls.
    chainInTabOrder(controlsInLayoutOrder());
}

// Walks the table by section and row after its tree widget. On the CSV page the controls come from
// the range, header, delimiter, copy and export rows, in that order.
std::vector<QWidget*> DataExportCommonTableViewController::controlsInLayoutOrder() {
    std::vector<QWidget*> out;
    TableView* table = tableView();
    if (!table) return out;
    out.push_back(table->treeWidget());
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRows(section); ++row) {
            const std::vector<QWidget*> controls = focusableControls(table->cellWidget({section, row}));
            out.insert(out.end(), controls.begin(), controls.end());
        }
    }
    return out;
}

// On a page with two option rows the four sections hold 1, 2, 1 and 1 rows. A page without options
// has an empty section 1, so the action rows keep their section numbers.
int DataExportCommonTableViewController::numberOfRows(TableView&, int section) {
    return section == 1 ? numberOfOptionRows() : 1;
}

TableViewCell DataExportCommonTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    // Every row shows a cell widget; the action rows' texts name them for the row search.
    if (indexPath.section == 2) cell.text = localizedString("Copy to Clipboard");
    if (indexPath.section == 3) cell.text = localizedString("Export to File");
    cell.selectable = false;
    return cell;
}

void DataExportCommonTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    // The action rows act through their buttons; selecting a row starts nothing.
    table.deselectRow(indexPath);
}

// The pick is kept in rangeType_, from which both exportType() and rebuilt cells take it.
void DataExportCommonTableViewController::dataExportRangePickerCellDidPickRange(
    DataExportRangePickerCell&, const ExportDataProtocolExportRangeType& rangeType) {
    rangeType_ = rangeType;
}

// The cell refers to the preference by address and does not copy it, so the preference must
// outlive the cell.
AlterTableLabelSwitchCell* DataExportCommonTableViewController::makeSwitchCell(
    const std::string& identifier, const std::string& title, const UserDefaultsBacked<bool>& preference) {
    auto* cell = new AlterTableLabelSwitchCell;
    cell->setObjectName(QString::fromStdString(identifier));
    cell->titleLabel()->setText(QString::fromStdString(localizedString(title)));
    cell->switchButton()->setAccessibleName(QString::fromStdString(localizedString(title)));
    cell->switchButton()->setChecked(preference.wrappedValue());
    const UserDefaultsBacked<bool>* stored = &preference;
    // setChecked() does not emit clicked, so setting the switch from code stores nothing. With the
    // cell as context, the connection ends when the cell is destroyed.
    connect(cell->switchButton(), &QCheckBox::clicked, cell, [stored](bool on) { stored->setWrappedValue(on); });
    return cell;
}

void DataExportCommonTableViewController::copyToClipboard() { startExport(Action::copy); }

void DataExportCommonTableViewController::exportToFile() { startExport(Action::file); }

// The buttons are held by QPointer and read as null once they are destroyed, hence the tests.
// Buttons made later take their state from isExporting_.
void DataExportCommonTableViewController::setActionsEnabled(bool enabled) {
    if (copyCell_) copyCell_->setEnabled(enabled);
    if (exportCell_) exportCell_->setEnabled(enabled);
}

void DataExportCommonTableViewController::startExport(Action action) {
    // A request made during another export, or without a data source, is dropped silently.
    if (isExporting_ || !dataSource) return;
    isExporting_ = true;
    setActionsEnabled(false);
    showProgressHUD();
    if (ViewController* sheet = parentViewController()) sheet->setModalInPresentation(true);

    // The type and the path are settled before the data source is asked, so a range or option
    // changed later does not affect the running export.
    const ExportDataProtocolExportType type = exportType();
    const std::filesystem::path url =
        action == Action::file
            ? exportFileURL(dataSource->exportName(), dataSource->appendsDateToFileName(), type.fileExtension())
            : std::filesystem::path();
    QPointer<DataExportCommonTableViewController> self(this);
    const std::string mimeType = mimeTypeFor(type);
    // Runs on whichever thread the data source answers on: a file is written there, and
    // everything the user sees happens on the UI thread.
    dataSource->exportText(type, [self, action, url, mimeType](ExportTextResult result) {
        // In this callback self is only passed on; it is tested inside the blocks on the UI
        // thread, where the page lives, so it cannot vanish between the test and its use.
        if (auto* error = std::get_if<SQLiteError>(&result)) {
            DispatchQueue::main().async([self, message = errorMessage(*error)] {
                if (!self) return;
                self->showAlert(localizedError(), message);
                self->finishExport();
            });
            return;
        }
        // Sharing the text by pointer lets the block for the UI thread carry it without copying a
        // possibly large string.
        auto text = std::make_shared<std::string>(std::move(std::get<std::string>(result)));
        if (action == Action::copy) {
            DispatchQueue::main().async([self, text] {
                if (!self) return;
                Clipboard::setString(*text);
                self->finishExport();
            });
            return;
        }
        // Only file exports get here, as the copy branch has returned; an empty text is still
        // copied to the clipboard.
        if (text->empty()) {
            // Nothing is written: an empty file handed on would look like a finished export.
            DispatchQueue::main().async([self] {
                if (!self) return;
                self->finishExport();
                self->showAlert(localizedError(), localizedString("The chosen range holds nothing to export."));
            });
            return;
        }
        std::optional<std::string> writeError = writeExportFile(url, *text);
        text.reset();
        DispatchQueue::main().async([self, url, mimeType, writeError] {
            if (!self) {
                // Nobody is left to share it.
                std::error_code ignored;
                removeItemIfExists(url, ignored);
                return;
            }
            // The page is unlocked before the outcome is shown, so isExporting_ covers the making
            // of the file but not its sharing.
            self->finishExport();
            if (writeError)
                self->showAlert(localizedError(), *writeError);
            else
                self->share(url, mimeType);
        });
    });
}

// Reverses each step by which startExport() locked the page. It touches widgets, so it has to run
// on the UI thread.
void DataExportCommonTableViewController::finishExport() {
    isExporting_ = false;
    hideProgressHUD();
    setActionsEnabled(true);
    if (ViewController* sheet = parentViewController()) sheet->setModalInPresentation(false);
}

// The export button anchors the share step, or the page's whole view if that button no longer
// exists.
void DataExportCommonTableViewController::share(const std::filesystem::path& url, const std::string& mimeType) {
    QWidget* anchor = exportCell_ ? static_cast<QWidget*>(exportCell_) : view();
    QPointer<DataExportCommonTableViewController> self(this);
    // A file that could not be removed afterwards is left to the temporary folder's clean-up.
    shareExportFile(anchor, url, mimeType, [self](ExportShareOutcome outcome) {
        if (self && outcome.saveError) self->showAlert(localizedError(), *outcome.saveError);
    });
}

}  // namespace cobblemere
