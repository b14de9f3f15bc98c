#include "transfer/ui/DataExportDumpDatabaseTableViewController.h"

#include <QFile>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <system_error>

#include "database/CMDatabaseProtocol.h"
#include "foundation/FileUtilities.h"
#include "foundation/LocalizedTexts.h"
#include "foundation/preferences/ExportPreferences.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/ui/PopupPlacement.h"
#include "transfer/SQLDump.h"

namespace cobblemere {

namespace {

struct OptionRow {
    const char* identifier;
    const char* title;
    const UserDefaultsBacked<bool>* preference;
};

const OptionRow& optionRow(int row) {
    static const OptionRow rows[3] = {
        {"Preserve Rowids Cell", "Preserve Rowids", &ExportPreferences::dumpDatabasePreserveRowids},
        {"Data Only Cell", "Data Only", &ExportPreferences::dumpDatabaseDataOnly},
        {"Include System Tables Cell", "Include System Tables", &ExportPreferences::dumpDatabaseIncludeSystemTables},
    };
    return rows[row];
}

// The share menu at the anchor's rectangle (its own coordinates), with the completion also run when
// the menu closes without a choice.
void presentShareMenu(QWidget* anchor, const QRect& anchorRect, ShareItem item,
                      std::function<void(std::optional<std::string>)> completion) {
    auto finished = std::make_shared<bool>(false);
    auto finishOnce = [finished, completion](const std::optional<std::string>& error) {
        if (*finished) return;
        *finished = true;
        if (completion) completion(error);
    };
    QMenu* menu = ShareSheet::makeMenu(anchor, std::move(item), finishOnce);
    auto chosen = std::make_shared<bool>(false);
    QObject::connect(menu, &QMenu::triggered, menu, [chosen](QAction*) { *chosen = true; });
    // A click hides the menu before the action fires; decide once both have been delivered.
    QObject::connect(menu, &QMenu::aboutToHide, anchor, [anchor, chosen, finishOnce] {
        QMetaObject::invokeMethod(
            anchor, [chosen, finishOnce] { if (!*chosen) finishOnce(std::nullopt); }, Qt::QueuedConnection);
    });
    popUpMenu(menu, globalAnchor(anchor, anchorRect));
}

DataExportDumpDatabaseTableViewController::SharePresenter& sharePresenter() {
    static DataExportDumpDatabaseTableViewController::SharePresenter presenter;
    return presenter;
}

}  // namespace

DataExportDumpDatabaseTableViewController::DataExportDumpDatabaseTableViewController(QObject* parent)
    : TableViewController(parent) {
    setTitle(localizedString("Dump"));
}

// Waits for a running dump: its queue is joined here, and its result is then dropped.
DataExportDumpDatabaseTableViewController::~DataExportDumpDatabaseTableViewController() = default;

void DataExportDumpDatabaseTableViewController::setSharePresenter(SharePresenter presenter) {
    sharePresenter() = std::move(presenter);
}

void DataExportDumpDatabaseTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    tableView()->reloadData();
    installOptionCells();
}

void DataExportDumpDatabaseTableViewController::viewWillAppear() {
    TableViewController::viewWillAppear();
    installOptionCells();
}

void DataExportDumpDatabaseTableViewController::installOptionCells() {
    TableView* table = tableView();
    for (int row = 0; row < 3; ++row) {
        QTreeWidgetItem* item = table->item({0, row});
        if (!item || table->treeWidget()->itemWidget(item, 0)) continue;
        const OptionRow& option = optionRow(row);
        auto* cell = new AlterTableLabelSwitchCell();
        cell->setObjectName(QString::fromUtf8(option.identifier));
        cell->titleLabel()->setText(QString::fromStdString(localizedString(option.title)));
        cell->switchButton()->setChecked(option.preference->wrappedValue());
        cell->delegate = this;
        item->setFirstColumnSpanned(true);
        table->treeWidget()->setItemWidget(item, 0, cell);
        optionCells_[row] = cell;
    }
}

AlterTableLabelSwitchCell* DataExportDumpDatabaseTableViewController::optionCell(int row) const {
    return row >= 0 && row < 3 ? optionCells_[row].data() : nullptr;
}

int DataExportDumpDatabaseTableViewController::numberOfRows(TableView&, int section) {
    return section == 0 ? 3 : section == 1 ? 1 : 0;
}

TableViewCell DataExportDumpDatabaseTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    // The option rows show their switch cell instead; only the export row is a plain row.
    if (indexPath.section == 1) cell.text = localizedString("Export to File");
    return cell;
}

std::string DataExportDumpDatabaseTableViewController::titleForHeader(TableView&, int section) {
    if (section != 0) return {};
    return localizedFormat("Dump the Database \"%@\" to SQL File", {database ? database->name() : std::string()});
}

void DataExportDumpDatabaseTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath);
    if (indexPath.section == 1 && indexPath.row == 0) startDump();
}

void DataExportDumpDatabaseTableViewController::didActivateRow(TableView& table, IndexPath indexPath) {
    didSelectRow(table, indexPath);
}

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
    showProgressHUD(localizedString("Dumping..."));

    const bool preserveRowids = ExportPreferences::dumpDatabasePreserveRowids.wrappedValue();
    const bool dataOnly = ExportPreferences::dumpDatabaseDataOnly.wrappedValue();
    const bool includeSystemTables = ExportPreferences::dumpDatabaseIncludeSystemTables.wrappedValue();

    // A previous dump's queue has finished its work; joining it here is immediate.
    dumpQueue_ = std::make_unique<DispatchQueue>("Dumping database queue");
    QPointer<DataExportDumpDatabaseTableViewController> self(this);
    std::shared_ptr<CMDatabaseProtocol> db = database;
    dumpQueue_->async([self, db, preserveRowids, dataOnly, includeSystemTables] {
        const std::filesystem::path url = dumpFileURL(db->name());
        std::optional<SQLiteError> error;
        db->reloadTablesAndViews(error);
        if (!error) dumpDatabaseSQL(url, preserveRowids, dataOnly, includeSystemTables, error, *db);
        std::optional<std::string> message;
        if (error) {
            message = error->errorDescription.empty() ? error->description() : error->errorDescription;
        } else {
            std::error_code ec;
            // A dump that stopped without an error must not pass for a written file.
            if (!std::filesystem::is_regular_file(url, ec)) message = localizedString("The dump file was not written.");
        }
        DispatchQueue::main().async([self, url, message] {
            if (self) self->finishDump(url, message);
        });
    });
}

void DataExportDumpDatabaseTableViewController::finishDump(const std::filesystem::path& url,
                                                           std::optional<std::string> errorMessage) {
    isDumping_ = false;
    hideProgressHUD();
    if (errorMessage) {
        // A failed dump leaves no file behind.
        showAlert(localizedError(), *errorMessage);
        return;
    }
    presentShareSheet(url);
}

void DataExportDumpDatabaseTableViewController::presentShareSheet(const std::filesystem::path& url) {
    ShareItem item;
    QFile file(QString::fromStdString(url.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        std::error_code ec;
        removeItemIfExists(url, ec);
        showAlert(localizedError(), file.errorString().toStdString());
        return;
    }
    item.data = file.readAll();
    file.close();
    item.mimeType = "application/sql";
    item.suggestedFileName = url.filename().string();

    QPointer<DataExportDumpDatabaseTableViewController> self(this);
    auto completion = [self, url](std::optional<std::string> shareError) {
        std::error_code ec;
        const bool removed = removeItemIfExists(url, ec);
        if (!self) return;
        if (!removed || ec) self->showAlert(localizedError(), ec ? ec.message() : localizedString("The file could not be removed."));
        else if (shareError) self->showAlert(localizedError(), *shareError);
    };
    // The menu opens at the row that asked for it.
    QTreeWidget* tree = tableView()->treeWidget();
    QWidget* anchor = tree->viewport();
    QRect rowRect;
    if (QTreeWidgetItem* row = tableView()->item({1, 0})) rowRect = tree->visualItemRect(row);
    if (sharePresenter()) sharePresenter()(anchor, std::move(item), std::move(completion));
    else presentShareMenu(anchor, rowRect, std::move(item), std::move(completion));
}

}  // namespace cobblemere
