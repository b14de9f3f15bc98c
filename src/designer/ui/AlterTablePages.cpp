/*
 * Maps the storyboard identifiers of the designer's strip to newly made page controllers, so the
 * container needs no knowledge of the concrete page classes.
 */
#include "designer/ui/AlterTablePages.h"

#include "designer/ui/AlterTableDDLViewController.h"
#include "designer/ui/AlterTableFieldsTableViewController.h"
#include "designer/ui/ChecksTableViewController.h"
#include "designer/ui/ForeignKeysTableViewController.h"
#include "designer/ui/IndexesTableViewController.h"
#include "designer/ui/UniquesTableViewController.h"
#include "designer/ui/TableOptionsTableViewController.h"
#include "designer/ui/TriggersTableViewController.h"

namespace cobblemere {

// The comparison is exact, so an identifier must be spelled here just as in the designer's list of
// guide items. Each call makes a new page without a parent or data source; the caller has to set
// the source, then adopt the page or delete it. On null the designer keeps the page it already
// shows.
ViewController* makeAlterTablePage(const std::string& storyboardID) {
    if (storyboardID == "Alter Table Fields Table View Controller") return new AlterTableFieldsTableViewController;
    if (storyboardID == "Foreign Keys Table View Controller") return new ForeignKeysTableViewController;
    if (storyboardID == "Indexes Table View Controller") return new IndexesTableViewController;
    if (storyboardID == "Triggers Table View Controller") return new TriggersTableViewController;
    if (storyboardID == "Alter Table Uniques Table View Controller") return new UniquesTableViewController;
    if (storyboardID == "Checks Table View Controller") return new ChecksTableViewController;
    if (storyboardID == "Table Options Table View Controller") return new TableOptionsTableViewController;
    if (storyboardID == "Alter Table DDL View Controller") return new AlterTableDDLViewController;
    return nullptr;
}

}  // namespace cobblemere
