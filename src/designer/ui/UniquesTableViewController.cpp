/*
 * Lists a table's UNIQUE constraints and edits one of them, working directly on the shared model.
 * The list pushes an editor that knows its constraint only by position and looks it up again at
 * each use. The editor changes the conflict clause through a picker and the columns through a
 * further page, which works on copies and hands back a whole new list. After either change the
 * editor reloads its rows.
 */
#include "designer/ui/UniquesTableViewController.h"

#include <QLabel>

#include "database/ToSQL.h"
#include "designer/ui/AddIndexedColumnTableViewController.h"
#include "designer/ui/DesignerSupport.h"
#include "foundation/ui/AlterTableLabelButtonCell.h"
#include "foundation/ui/AlterTableLabelDetailCell.h"
#include "platform/LocalizedString.h"
#include "sql/SQLKeywordLists.h"

namespace cobblemere {

namespace {

constexpr const char* columnSeparator = ",\n";

}  // namespace

UniquesTableViewController::UniquesTableViewController(QObject* parent) : AlterTableContentTableViewController(parent) {
    setTitle(localizedString("Uniques"));
}

// Serves as the shared bounds check: cellForRow, openRow and removeItem rely on a null result for
// a missing model or a row out of range.
std::shared_ptr<CMAlterTable::Unique> UniquesTableViewController::uniqueAtRow(int row) const {
    CMAlterTable* model = alterTable();
    if (!model || row < 0 || static_cast<std::size_t>(row) >= model->tableUnique->uniques.size()) return nullptr;
    return model->tableUnique->uniques[static_cast<std::size_t>(row)];
}

int UniquesTableViewController::numberOfRows(TableView&, int section) {
    CMAlterTable* model = alterTable();
    return section == 0 && model ? static_cast<int>(model->tableUnique->uniques.size()) : 0;
}

TableViewCell UniquesTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    if (auto unique = uniqueAtRow(indexPath.row)) {
        cell.text = unique->columnsText(columnSeparator);
        cell.detailText = unique->conflictClause;
        if (!unique->constraintName.empty()) {
            const std::string name = "CONSTRAINT " + sqlIdentifier(unique->constraintName);
            // With both a name and a conflict clause the detail has two lines, the CONSTRAINT line
            // first. With only one of them it stands alone, so no blank line appears.
            cell.detailText = cell.detailText.empty() ? name : name + "\n" + cell.detailText;
        }
    }
    return cell;
}

void UniquesTableViewController::openRow(IndexPath indexPath) {
    if (uniqueAtRow(indexPath.row)) openEditor(static_cast<std::size_t>(indexPath.row));
}

void UniquesTableViewController::openEditor(std::size_t uniqueIndex) {
    auto* editor = new EditUniqueTableViewController;
    // The data source and the position must be in place before the push, as the editor finds its
    // constraint through them.
    editor->setDataSource(dataSource());
    editor->uniqueIndex = uniqueIndex;
    push(editor);
}

void UniquesTableViewController::addUnique() {
    CMAlterTable* model = alterTable();
    if (!model) return;
    // The new constraint joins the model before the editor opens, because the editor can only
    // reach it by position: with two constraints present, the new one is at index 2.
    model->tableUnique->uniques.push_back(std::make_shared<CMAlterTable::Unique>());
    openEditor(model->tableUnique->uniques.size() - 1);
}

bool UniquesTableViewController::removeItem(IndexPath indexPath) {
    CMAlterTable* model = alterTable();
    // uniqueAtRow also returns null when there is no model, so past this line both the model
    // pointer and the erase position are valid.
    if (!uniqueAtRow(indexPath.row)) return false;
    model->tableUnique->uniques.erase(model->tableUnique->uniques.begin() + indexPath.row);
    return true;
}

EditUniqueTableViewController::EditUniqueTableViewController(QObject* parent)
    : AlterTableContentEditTableViewController(parent) {
    setTitle(localizedString("Edit Unique"));
}

std::shared_ptr<CMAlterTable::Unique> EditUniqueTableViewController::unique() const {
    CMAlterTable* model = alterTable();
    // An index past the end gives null, which leaves the editor with no rows and makes late
    // callbacks do nothing.
    if (!model || uniqueIndex >= model->tableUnique->uniques.size()) return nullptr;
    return model->tableUnique->uniques[uniqueIndex];
}

QWidget* EditUniqueTableViewController::cellWidget(IndexPath indexPath) {
    auto current = unique();
    if (!current) return nullptr;
    if (indexPath.row == 0) {
        auto* cell = new AlterTableLabelDetailCell;
        cell->setObjectName("Fields Cell");
        cell->titleLabel()->setText(QString::fromStdString(localizedString("Fields")));
        cell->detailLabel()->setText(QString::fromStdString(current->columnsText(columnSeparator)));
        cell->detailLabel()->setAccessibleName(QString::fromStdString(localizedString("Fields")));
        return cell;
    }
    auto* cell = new AlterTableLabelButtonCell;
    cell->setObjectName("On Conflict Cell");
    cell->setTitle(localizedString("On Conflict"));
    // An empty clause is shown as the default keyword. The click handler turns the button's text
    // back, so the picker gets an empty string for the default and not the displayed word.
    cell->detailButton()->setText(QString::fromStdString(defaultKeywordIfEmpty(current->conflictClause)));
    connect(cell, &AlterTableLabelButtonCell::detailButtonPressed, this, [this](QPushButton* button) {
        presentOnConflictPicker(emptyIfDefaultKeyword(button->text().toStdString()));
    });
    return cell;
}

void EditUniqueTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath);
    // Only the columns row reacts to selection; the conflict row is opened by its own button.
    if (indexPath.row == 0) showColumnPage();
}

void EditUniqueTableViewController::presentOnConflictPicker(const std::string& current) {
    // The QPointer turns null when the editor is destroyed, so a choice that arrives later is
    // dropped. The constraint is looked up again as well, since it may have left the model while
    // the picker was open.
    QPointer<EditUniqueTableViewController> self(this);
    presentPicker(*this, localizedString("On Conflict"), conflictClauses(), current, [self](const std::string& choice) {
        if (!self || !self->unique()) return;
        self->unique()->conflictClause = choice;
        self->reloadUI();
    });
}

void EditUniqueTableViewController::showColumnPage() {
    auto current = unique();
    CMAlterTable* model = alterTable();
    if (!current || !model) return;
    auto* page = new AddIndexedColumnTableViewController;
    page->setTitle(localizedString("Fields"));
    page->tableFields = model->fieldNamesOfTable(model->table->name());
    // The page gets copies, so its edits leave the constraint untouched until the callback
    // delivers them.
    for (const auto& column : current->fields) page->indexedColumns.push_back(column->copy());
    QPointer<EditUniqueTableViewController> self(this);
    page->applyNewIndexedColumnsCallback = [self](const CMAlterTable::IndexedColumns& columns) {
        if (!self || !self->unique()) return;
        // The list is replaced as a whole, so additions, removals and a new order all arrive in
        // one step.
        self->unique()->fields = columns;
        self->reloadUI();
    };
    push(page);
}

}  // namespace cobblemere
