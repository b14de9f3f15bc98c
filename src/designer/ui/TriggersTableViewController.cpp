/*
 * Lists the triggers held by the data source's table and turns a chosen one into an SQL script for
 * a query screen. The table is fetched anew on each call and nothing is cached here, so a row
 * number has meaning only against the list as it stands at that moment.
 */
#include "designer/ui/TriggersTableViewController.h"

#include "database/CMDatabaseTriggerInfo.h"
#include "database/CMLocalDatabaseTable.h"
#include "database/ToSQL.h"
#include "designer/ui/DesignerSupport.h"
#include "platform/LocalizedString.h"
#include "database/SQLFormatPreferences.h"
#include "sql/SQLFormatter.h"

namespace cobblemere {

TriggersTableViewController::TriggersTableViewController(QObject* parent)
    : AlterTableContentEditTableViewController(parent) {
    setTitle(localizedString("Triggers"));
}

std::string TriggersTableViewController::triggerScript(const CMDatabaseTriggerInfo& trigger) {
    // The line break ends the SQL comment; without it the CREATE statement would be commented out
    // too. Run unchanged, the script therefore drops nothing.
    return "-- DROP TRIGGER " + sqlIdentifier(trigger.name) + ";\n\n" +
           formatSQL(trigger.sql, formatOptionsFromPreferences()) + ";";
}

int TriggersTableViewController::numberOfRows(TableView&, int section) {
    auto table = dataSource() ? dataSource()->table() : nullptr;
    return section == 0 && table ? static_cast<int>(table->triggersInfo().size()) : 0;
}

TableViewCell TriggersTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    auto table = dataSource() ? dataSource()->table() : nullptr;
    // A missing table or a row outside the list gives an empty cell.
    if (!table || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= table->triggersInfo().size())
        return cell;
    const auto& trigger = table->triggersInfo()[static_cast<std::size_t>(indexPath.row)];
    cell.text = trigger->name;
    cell.detailText = trigger->sql;
    return cell;
}

void TriggersTableViewController::didActivateRow(TableView&, IndexPath indexPath) {
    auto table = dataSource() ? dataSource()->table() : nullptr;
    if (!table || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= table->triggersInfo().size()) return;
    pushQueryScreen(*this, dataSource()->database(),
                    triggerScript(*table->triggersInfo()[static_cast<std::size_t>(indexPath.row)]));
}

std::vector<ContextAction> TriggersTableViewController::contextActions(TableView& table, IndexPath indexPath) {
    // The index path is captured by value but the table view by reference, so the action must not
    // outlive the view. didActivateRow checks the row again when the action runs, so one past the
    // end of a list that has shrunk opens nothing.
    return {{localizedString("Open"), [this, &table, indexPath] { didActivateRow(table, indexPath); }}};
}

}  // namespace cobblemere
