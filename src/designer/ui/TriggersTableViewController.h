#pragma once

#include "designer/ui/AlterTableContentEditTableViewController.h"

namespace cobblemere {

class CMDatabaseTriggerInfo;

// The table's triggers as last loaded; one opens in a query screen on a commented-out DROP
// line and its formatted CREATE TRIGGER statement.
class TriggersTableViewController : public AlterTableContentEditTableViewController {
    Q_OBJECT
public:
    explicit TriggersTableViewController(QObject* parent = nullptr);

    // "-- DROP TRIGGER name;", an empty line, then the formatted statement and ";".
    static std::string triggerScript(const CMDatabaseTriggerInfo& trigger);

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    void didActivateRow(TableView&, IndexPath indexPath) override;
    std::vector<ContextAction> contextActions(TableView&, IndexPath indexPath) override;
};

}  // namespace cobblemere
