#include "designer/ui/ChecksTableViewController.h"

#include <QTimer>

#include "database/ToSQL.h"
#include "designer/CMAlterTable.h"
#include "designer/ui/AlterTableCheckCell.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

ChecksTableViewController::ChecksTableViewController(QObject* parent) : AlterTableContentTableViewController(parent) {
    setTitle(localizedString("Checks"));
}

int ChecksTableViewController::numberOfRows(TableView&, int section) {
    CMAlterTable* model = alterTable();
    return section == 0 && model ? static_cast<int>(model->tableChecks.size()) : 0;
}

QWidget* ChecksTableViewController::cellWidget(IndexPath indexPath) {
    CMAlterTable* model = alterTable();
    if (!model || static_cast<std::size_t>(indexPath.row) >= model->tableChecks.size()) return nullptr;
    auto* cell = new AlterTableCheckCell;
    cell->setObjectName("Check Cell");
    cell->textField()->setText(QString::fromStdString(model->tableChecks[static_cast<std::size_t>(indexPath.row)]));
    if (const std::string name = model->tableCheckName(static_cast<std::size_t>(indexPath.row)); !name.empty()) {
        cell->nameLabel()->setText(QString::fromStdString("CONSTRAINT " + sqlIdentifier(name)));
        cell->nameLabel()->show();
    }
    cell->textField()->setAccessibleName(
        QString::fromStdString(localizedFormat("Check %d", {std::to_string(indexPath.row + 1)})));
    cell->deleteButton()->setAccessibleName(
        QString::fromStdString(localizedFormat("Delete Check %d", {std::to_string(indexPath.row + 1)})));
    connect(cell, &AlterTableCheckCell::textFieldDidEndEditing, this,
            [this, cell](QLineEdit* field) { checkDidEndEditing(cell, field->text()); });
    // What is typed is kept as it is typed too, so no way of leaving the field can lose it.
    connect(cell->textField(), &QLineEdit::textEdited, this,
            [this, cell](const QString& text) { checkDidEndEditing(cell, text); });
    connect(cell, &AlterTableCheckCell::deletePressed, this, [this, cell] {
        if (auto row = indexPathForCell(cell); row && removeItem(*row)) reloadUI();
    });
    return cell;
}

void ChecksTableViewController::checkDidEndEditing(QWidget* cell, const QString& text) {
    // A reload's own ends of editing store nothing; a row that is gone (Revert loaded a shorter
    // list, or it was deleted) takes nothing either.
    CMAlterTable* model = alterTable();
    if (isReloadingUI() || !model) return;
    auto row = indexPathForCell(cell);
    if (!row || row->row < 0 || static_cast<std::size_t>(row->row) >= model->tableChecks.size()) return;
    model->tableChecks[static_cast<std::size_t>(row->row)] = text.toStdString();
}

void ChecksTableViewController::addCheck() {
    CMAlterTable* model = alterTable();
    if (!model) return;
    endEditing();
    model->tableChecks.emplace_back();
    reloadUI();
    // Once the designer has shown the page again, the new row takes the typing.
    QPointer<ChecksTableViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        const int last = self->tableView()->numberOfRows(0) - 1;
        if (auto* cell = dynamic_cast<AlterTableCheckCell*>(self->cellWidgetAt({0, last}))) {
            cell->textField()->setFocus(Qt::OtherFocusReason);
        }
    });
}

bool ChecksTableViewController::removeItem(IndexPath indexPath) {
    // The text being typed in another row is stored before the list changes.
    endEditing();
    CMAlterTable* model = alterTable();
    if (!model || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= model->tableChecks.size())
        return false;
    model->removeTableCheck(static_cast<std::size_t>(indexPath.row));  // with its CONSTRAINT name
    return true;
}

}  // namespace cobblemere
