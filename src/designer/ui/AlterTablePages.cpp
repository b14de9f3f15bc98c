#include "designer/ui/AlterTablePages.h"

#include "designer/ui/AlterTableDDLViewController.h"
#include "designer/ui/AlterTableFieldsTableViewController.h"
#include "designer/ui/TableOptionsTableViewController.h"
#include "designer/ui/TriggersTableViewController.h"

namespace cobblemere {

ViewController* makeAlterTablePage(const std::string& storyboardID) {
    if (storyboardID == "Alter Table Fields Table View Controller") return new AlterTableFieldsTableViewController;
    if (storyboardID == "Triggers Table View Controller") return new TriggersTableViewController;
    if (storyboardID == "Table Options Table View Controller") return new TableOptionsTableViewController;
    if (storyboardID == "Alter Table DDL View Controller") return new AlterTableDDLViewController;
    return nullptr;
}

}  // namespace cobblemere
