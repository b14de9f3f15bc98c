/*
 * Shows the designer's shared table model as rows of columns and changes that model directly when
 * a column is added, removed or dragged. The row methods ask alterTable() for the model on each
 * call and keep no copy, so a model replaced by a reload is picked up at the next call, and a null
 * model gives an empty list. A row number is the index into fieldInfos, and that index is what the
 * pushed editor receives. Adding therefore appends the field first and then opens the editor on
 * it.
 */
#include "designer/ui/AlterTableFieldsTableViewController.h"

#include <QTreeWidget>
#include <algorithm>

#include "designer/CMAlterTable.h"
#include "designer/ui/AlterTableEditFieldTableViewController.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

AlterTableFieldsTableViewController::AlterTableFieldsTableViewController(QObject* parent)
    : AlterTableContentTableViewController(parent) {
    setTitle(localizedString("Fields"));
}

void AlterTableFieldsTableViewController::viewDidLoad() {
    AlterTableContentTableViewController::viewDidLoad();
    // Rows of several lines each: alternating colours show where one field ends.
    tableView()->treeWidget()->setAlternatingRowColors(true);
}

// Builds the text from the model alone, without a view, so it can be called for any index; one
// past the end gives an empty string. An INTEGER column in an autoincrementing key that is also
// NOT NULL gives four lines: INTEGER, PRIMARY KEY, AUTOINCREMENT, NOT NULL.
std::string AlterTableFieldsTableViewController::fieldSummary(const CMAlterTable& alterTable, std::size_t index) {
    if (index >= alterTable.fieldInfos.size()) return {};
    const CMAlterTable::FieldInfo& field = *alterTable.fieldInfos[index];
    std::string summary = field.type;
    // Appended piece by piece (GCC's -O3 misreads "\n" + text as an overlapping copy).
    auto addLine = [&summary](const std::string& first, const std::string& rest = {}) {
        // The break goes before each piece, so the text never ends in an empty line.
        summary += '\n';
        summary += first;
        summary += rest;
    };
    const auto& key = *alterTable.tablePrimaryKey;
    // The key belongs to the table and names its columns, so membership is found by name. With a
    // key over two columns, both rows show PRIMARY KEY.
    if (std::any_of(key.primaryKeys.begin(), key.primaryKeys.end(),
                    [&](const auto& c) { return c->field == field.name; })) {
        addLine(localizedString("PRIMARY KEY"));
        if (key.autoIncrement) addLine(localizedString("AUTOINCREMENT"));
    }
    if (field.notNull) addLine(localizedString("NOT NULL"));
    const auto& uniques = alterTable.tableUnique->uniques;
    // A unique over several columns says nothing about one column alone, so UNIQUE (a, b) marks
    // neither a nor b. The size is tested first, which keeps fields[0] valid.
    if (std::any_of(uniques.begin(), uniques.end(),
                    [&](const auto& u) { return u->fields.size() == 1 && u->fields[0]->field == field.name; })) {
        addLine(localizedString("UNIQUE"));
    }
    // Presence decides here, not content: a default that is set but empty still gets its line,
    // while an empty check counts as none.
    if (field.defaultValue) addLine(localizedDefaultKeyword() + " ", *field.defaultValue);
    if (!field.check.empty()) addLine(localizedString("CHECK") + " ", field.check);
    return summary;
}

int AlterTableFieldsTableViewController::numberOfRows(TableView&, int section) {
    CMAlterTable* model = alterTable();
    return section == 0 && model ? static_cast<int>(model->fieldInfos.size()) : 0;
}

TableViewCell AlterTableFieldsTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    CMAlterTable* model = alterTable();
    // The negative test must come before the cast, since -1 as size_t would be a huge number.
    if (!model || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= model->fieldInfos.size()) return cell;
    cell.text = model->fieldInfos[static_cast<std::size_t>(indexPath.row)]->name;
    cell.detailText = fieldSummary(*model, static_cast<std::size_t>(indexPath.row));
    return cell;
}

bool AlterTableFieldsTableViewController::canOpenRow(IndexPath indexPath) {
    CMAlterTable* model = alterTable();
    return model && indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < model->fieldInfos.size();
}

void AlterTableFieldsTableViewController::openRow(IndexPath indexPath) {
    if (canOpenRow(indexPath)) openEditor(static_cast<std::size_t>(indexPath.row));
}

// The editor gets its data source and index before the push, so both are in place when its view
// loads.
void AlterTableFieldsTableViewController::openEditor(std::size_t fieldIndex) {
    auto* editor = new AlterTableEditFieldTableViewController;
    editor->setDataSource(dataSource());
    editor->fieldIndex = fieldIndex;
    push(editor);
}

void AlterTableFieldsTableViewController::addField() {
    CMAlterTable* model = alterTable();
    if (!model) return;
    auto field = std::make_shared<CMAlterTable::FieldInfo>();
    field->name = localizedUntitled();
    field->isNewField = true;
    model->fieldInfos.push_back(field);
    // The new field is the last one: with three columns before, the editor opens on index 3.
    openEditor(model->fieldInfos.size() - 1);
}

bool AlterTableFieldsTableViewController::removeItem(IndexPath indexPath) {
    CMAlterTable* model = alterTable();
    if (!model || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= model->fieldInfos.size())
        return false;
    // The key, uniques, indexes and foreign keys let go of the column too.
    model->removeField(static_cast<std::size_t>(indexPath.row));
    return true;
}

void AlterTableFieldsTableViewController::moveRow(TableView&, IndexPath from, IndexPath to) {
    CMAlterTable* model = alterTable();
    if (!model) return;
    auto& fields = model->fieldInfos;
    if (from.row < 0 || static_cast<std::size_t>(from.row) >= fields.size()) return;
    auto field = fields[static_cast<std::size_t>(from.row)];
    fields.erase(fields.begin() + from.row);
    // The target counts positions after the removal and is clamped to the list. Moving row 0 of a,
    // b, c, d to row 2 first leaves b, c, d and then gives b, c, a, d; a target past the end
    // appends.
    const std::size_t destination = std::min(static_cast<std::size_t>(std::max(0, to.row)), fields.size());
    fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(destination), field);
}

}  // namespace cobblemere
