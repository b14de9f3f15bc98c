/*
 * Shows one or two checkbox rows bound straight to the table model: row 0 for WITHOUT ROWID, row 1
 * for STRICT. A cell takes its state from the model when it is built, and a click writes the new
 * state back at once, so there is no separate apply step here. How many rows there are depends on
 * the library version, which is looked up once and then remembered.
 */
#include "designer/ui/TableOptionsTableViewController.h"

#include <QTreeWidget>

#include "designer/CMAlterTable.h"
#include "designer/ui/DesignerSupport.h"
#include "foundation/LocalizedTexts.h"
#include "foundation/ui/CMLabelSwitchTableViewCell.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

constexpr std::int64_t strictTablesVersion = 3037000;  // SQLite 3.37.0

}  // namespace

TableOptionsTableViewController::TableOptionsTableViewController(QObject* parent)
    : AlterTableContentEditTableViewController(parent) {}

bool TableOptionsTableViewController::supportsStrictTable() {
    // The optional tells "not asked yet" from "no". A version that can't be read is stored as
    // false, so it isn't asked for again either.
    if (!supportsStrictTable_) {
        const auto version = designerLibraryVersionNumber();
        // SQLite packs its version as major * 1000000 + minor * 1000 + patch, so 3.36.0 gives
        // 3036000 and fails the test.
        supportsStrictTable_ = version && *version >= strictTablesVersion;
    }
    return *supportsStrictTable_;
}

int TableOptionsTableViewController::numberOfRows(TableView&, int section) {
    if (section != 0) return 0;
    return supportsStrictTable() ? 2 : 1;
}

void TableOptionsTableViewController::viewDidLoad() {
    AlterTableContentEditTableViewController::viewDidLoad();
    tableView()->treeWidget()->setAccessibleName(QString::fromStdString(localizedString("Table Options")));
}

QWidget* TableOptionsTableViewController::cellWidget(IndexPath indexPath) {
    CMAlterTable* model = alterTable();
    auto* cell = new CMLabelSwitchTableViewCell;
    cell->setObjectName(CMLabelSwitchTableViewCell::reuseIdentifier);
    const std::string& title = indexPath.row == 0 ? localizedWithoutRowID() : localizedStrict();
    cell->titleLabel()->setText(QString::fromStdString(title));
    cell->switchButton()->setAccessibleName(QString::fromStdString(title));
    if (model) cell->switchButton()->setChecked(indexPath.row == 0 ? model->isWithoutRowIDTable : model->isStrictTable);
    // clicked fires for the user's action but not for setChecked, so filling the cell never writes
    // to the model.
    connect(cell->switchButton(), &QCheckBox::clicked, this, [this, cell](bool on) { optionSwitchChanged(cell, on); });
    return cell;
}

void TableOptionsTableViewController::optionSwitchChanged(QWidget* cell, bool on) {
    CMAlterTable* model = alterTable();
    auto row = indexPathForCell(cell);
    if (!model || !row) return;
    if (row->row == 0) model->isWithoutRowIDTable = on;
    if (row->row == 1) model->isStrictTable = on;
}

}  // namespace cobblemere
