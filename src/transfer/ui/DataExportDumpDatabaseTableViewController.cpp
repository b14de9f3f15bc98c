/*
 * Shows three option switches and an export row, and writes the database as an SQL script on a
 * background queue. startDump() takes a copy of the options, runs the dump on dumpQueue_ and posts
 * the outcome to the UI thread. There finishDump() unlocks the row and either shows an error or
 * shares the file, after an alert if there are notes. isDumping_ is read and written on the UI
 * thread and lets one dump run at a time.
 */
#include "transfer/ui/DataExportDumpDatabaseTableViewController.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <system_error>

#include "database/CMDatabaseProtocol.h"
#include "foundation/FileUtilities.h"
#include "foundation/LocalizedTexts.h"
#include "foundation/preferences/ExportPreferences.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "transfer/SQLDump.h"
#include "transfer/ui/DataExportButtonCell.h"
#include "transfer/ui/ExportFileShare.h"

namespace cobblemere {

namespace {

// Ties an option row to its object name, its title key and the preference it edits. The preference
// is held by address, so it must live as long as the table of rows.
struct OptionRow {
    const char* identifier;
    const char* title;
    const UserDefaultsBacked<bool>* preference;
};

// The row indexes the table unchecked, so callers must pass 0 to 2. optionCells_ uses the same
// numbering.
const OptionRow& optionRow(int row) {
    static const OptionRow rows[3] = {
        {"Preserve Rowids Cell", "Preserve Rowids", &ExportPreferences::dumpDatabasePreserveRowids},
        {"Data Only Cell", "Data Only", &ExportPreferences::dumpDatabaseDataOnly},
        {"Include System Tables Cell", "Include System Tables", &ExportPreferences::dumpDatabaseIncludeSystemTables},
    };
    return rows[row];
}

}  // namespace

DataExportDumpDatabaseTableViewController::DataExportDumpDatabaseTableViewController(QObject* parent)
    : TableViewController(parent) {
    setTitle(localizedString("Dump"));
}

// Waits for a running dump: its queue is joined here, and its result is then dropped.
DataExportDumpDatabaseTableViewController::~DataExportDumpDatabaseTableViewController() = default;

void DataExportDumpDatabaseTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    // The rows are loaded first because installOptionCells() looks up their items and skips a row
    // whose item is missing.
    tableView()->reloadData();
    installOptionCells();
}

void DataExportDumpDatabaseTableViewController::viewWillAppear() {
    TableViewController::viewWillAppear();
    installOptionCells();
}

// May run repeatedly: a row that still has its widget is skipped, so the call from
// viewWillAppear() makes only the cells that are absent.
void DataExportDumpDatabaseTableViewController::installOptionCells() {
    TableView* table = tableView();
    for (int row = 0; row < 3; ++row) {
        QTreeWidgetItem* item = table->item({0, row});
        if (!item || table->treeWidget()->itemWidget(item, 0)) continue;
        const OptionRow& option = optionRow(row);
        auto* cell = new AlterTableLabelSwitchCell();
        cell->setObjectName(QString::fromUtf8(option.identifier));
        cell->titleLabel()->setText(QString::fromStdString(localizedString(option.title)));
        // The switch is set before the delegate is attached, so showing the stored value is not
        // reported as a change.
        cell->switchButton()->setChecked(option.preference->wrappedValue());
        cell->delegate = this;
        // The widget sits in column 0, and spanning lets it use the full width of the row.
        item->setFirstColumnSpanned(true);
        table->treeWidget()->setItemWidget(item, 0, cell);
        optionCells_[row] = cell;
    }
    if (!table->cellWidget({1, 0})) {
        auto* exportCell = new DataExportButtonCell(localizedString("Export to File"));
        exportCell->setObjectName(QStringLiteral("Export Cell"));
        connect(exportCell, &DataExportButtonCell::pressed, this, [this] { startDump(); });
        table->setCellWidget({1, 0}, exportCell);
    }
}

// Gives null for a row outside 0 to 2, and for a cell that has not been made or is already
// destroyed.
AlterTableLabelSwitchCell* DataExportDumpDatabaseTableViewController::optionCell(int row) const {
    return row >= 0 && row < 3 ? optionCells_[row].data() : nullptr;
}

int DataExportDumpDatabaseTableViewController::numberOfRows(TableView&, int section) {
    return section == 0 ? 3 : section == 1 ? 1 : 0;
}

TableViewCell DataExportDumpDatabaseTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    // Every row shows a cell widget; the export row's text names it for the row search.
    if (indexPath.section == 1) cell.text = localizedString("Export to File");
    return cell;
}

// Only the options section has a header. Without a database the quotes in it stay empty.
std::string DataExportDumpDatabaseTableViewController::titleForHeader(TableView&, int section) {
    if (section != 0) return {};
    return localizedFormat("Dump the Database \"%@\" to SQL File", {database ? database->name() : std::string()});
}

void DataExportDumpDatabaseTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath);
    // Selecting the row starts a dump just as its button does. The button is disabled during a
    // dump but the row may still be selected, and startDump() then returns at its isDumping_ test.
    if (indexPath.section == 1 && indexPath.row == 0) startDump();
}

// Finds the row by the cell's address, as the call carries no row number. A flip of the Data Only
// switch matches at row 1 and is stored in dumpDatabaseDataOnly.
void DataExportDumpDatabaseTableViewController::alterTableLabelSwitchCellEnableSwitchValueChanged(
    AlterTableLabelSwitchCell& cell, QCheckBox& sw) {
    for (int row = 0; row < 3; ++row) {
        if (optionCells_[row] == &cell) {
            optionRow(row).preference->setWrappedValue(sw.isChecked());
            return;
        }
    }
}

void DataExportDumpDatabaseTableViewController::startDump() {
    if (isDumping_) return;
    if (!database) {
        showAlert(localizedError(), localizedString("No database to dump."));
        return;
    }
    isDumping_ = true;
    if (QWidget* exportCell = tableView()->cellWidget({1, 0})) exportCell->setEnabled(false);
    showProgressHUD(localizedString("Dumping..."));

    // The options are read here and captured by value, so a switch flipped during the dump counts
    // for the next one only.
    const bool preserveRowids = ExportPreferences::dumpDatabasePreserveRowids.wrappedValue();
    const bool dataOnly = ExportPreferences::dumpDatabaseDataOnly.wrappedValue();
    const bool includeSystemTables = ExportPreferences::dumpDatabaseIncludeSystemTables.wrappedValue();

    // A previous dump's queue has finished its work; joining it here is immediate.
    dumpQueue_ = std::make_unique<DispatchQueue>("Dumping database queue");
    QPointer<DataExportDumpDatabaseTableViewController> self(this);
    // The queue's block shares ownership of the database, which therefore lives until the dump
    // ends even if the member is replaced.
    std::shared_ptr<CMDatabaseProtocol> db = database;
    dumpQueue_->async([self, db, preserveRowids, dataOnly, includeSystemTables] {
        const std::filesystem::path url = dumpFileURL(db->name());
        std::optional<SQLiteError> error;
        std::vector<std::string> notes;
        // The tables and views are reloaded first, and an error there skips the dump.
        db->reloadTablesAndViews(error);
        if (!error) dumpDatabaseSQL(url, preserveRowids, dataOnly, includeSystemTables, error, *db, &notes);
        // Stays unset on success alone; finishDump() takes a set message as failure.
        std::optional<std::string> message;
        if (error) {
            message = error->errorDescription.empty() ? error->description() : error->errorDescription;
        } else {
            std::error_code ec;
            // A dump that stopped without an error must not pass for a written file.
            if (!std::filesystem::is_regular_file(url, ec)) message = localizedString("The dump file was not written.");
        }
        DispatchQueue::main().async([self, url, message, notes] {
            if (self) self->finishDump(url, message, notes);
        });
    });
}

// Runs on the UI thread once the dump is over. The row is unlocked before the outcome is examined,
// so a failed dump can be started again.
void DataExportDumpDatabaseTableViewController::finishDump(const std::filesystem::path& url,
                                                           std::optional<std::string> errorMessage,
                                                           const std::vector<std::string>& notes) {
    isDumping_ = false;
    if (QWidget* exportCell = tableView()->cellWidget({1, 0})) exportCell->setEnabled(true);
    hideProgressHUD();
    if (errorMessage) {
        // A failed dump leaves no file behind.
        showAlert(localizedError(), *errorMessage);
        return;
    }
    if (notes.empty()) {
        presentShareSheet(url);
        return;
    }
    // What the script leaves out or loads only in part is said before it is handed on.
    std::string message = localizedString("Some tables are left out of the dump or loaded only in part:");
    // Each note becomes a paragraph of its own, set off from the text before it by a blank line.
    for (const auto& note : notes) message += "\n\n" + note;
    auto* alert = new AlertController(localizedString("Data Only"), message, AlertController::Style::alert);
    QPointer<DataExportDumpDatabaseTableViewController> self(this);
    // The file is shared only after OK, and the alert may outlast the screen, so self is tested
    // again.
    alert->addAction(AlertAction{localizedString("OK"), AlertAction::Style::defaultStyle, [self, url] {
                                     if (self) self->presentShareSheet(url);
                                 }});
    present(alert, true);
}

// If the export row has no cell, the table itself is the anchor. A removal error takes precedence:
// when both errors are set, the save error is not shown.
void DataExportDumpDatabaseTableViewController::presentShareSheet(const std::filesystem::path& url) {
    QPointer<DataExportDumpDatabaseTableViewController> self(this);
    // The menu opens at the row that asked for it.
    QWidget* anchor = tableView()->cellWidget({1, 0});
    shareExportFile(anchor ? anchor : tableView(), url, "application/sql", [self](ExportShareOutcome outcome) {
        if (!self) return;
        if (outcome.removeError)
            self->showAlert(localizedError(), *outcome.removeError);
        else if (outcome.saveError)
            self->showAlert(localizedError(), *outcome.saveError);
    });
}

}  // namespace cobblemere
