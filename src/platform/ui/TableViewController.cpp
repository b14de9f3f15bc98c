/*
 * Builds the table when the view is first loaded and passes editing and search text on to it. The
 * editing flag is also kept here, so it can be set before the view exists; loadView then hands it
 * over. Rows load once, at the first appearance.
 */
#include "platform/ui/TableViewController.h"

#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

#include <QTreeWidget>

namespace cobblemere {

TableViewController::TableViewController(QObject* parent) : ViewController(parent) {}

QWidget* TableViewController::loadView() {
    auto* table = new TableView();
    table->setDataSource(this);
    table->setDelegate(this);
    table->setEditing(editing_);
    table_ = table;
    // The list is called after its screen.
    auto name = [this, table] {
        // The navigation item's title wins over the screen's own; with both empty, the name set
        // earlier stays.
        const std::string shown = navigationItem().title().empty() ? title() : navigationItem().title();
        if (!shown.empty()) table->treeWidget()->setAccessibleName(QString::fromStdString(shown));
    };
    name();
    // With the table as context object, Qt drops these connections when it is destroyed, so the
    // captured pointer is not used afterwards.
    connect(this, &ViewController::titleChanged, table, name);
    connect(&navigationItem(), &NavigationItem::changed, table, name);
    return table;
}

TableView* TableViewController::tableView() {
    // Loading the view is what sets table_, which is null until then.
    view();
    return table_;
}

void TableViewController::viewWillAppear() {
    // The rows are loaded when the screen first shows; later reloads are the screen's call.
    if (!loaded_) {
        loaded_ = true;
        tableView()->reloadData();
    }
}

void TableViewController::setEditing(bool editing) {
    editing_ = editing;
    // tableView() would build the view just to set a flag that loadView applies anyway.
    if (isViewLoaded()) tableView()->setEditing(editing);
    if (editButton_) {
        editButton_->setTitle(localizedString(editing ? "Done" : "Edit"));
        editButton_->setStyle(editing ? BarButtonItem::Style::done : BarButtonItem::Style::plain);
    }
}

BarButtonItem* TableViewController::editButtonItem() {
    if (!editButton_) {
        editButton_ = new BarButtonItem(
            localizedString(editing_ ? "Done" : "Edit"), [this] { setEditing(!editing_); }, this);
    }
    return editButton_;
}

void TableViewController::updateSearchResults(const std::string& text) { tableView()->setFilterText(text); }

}  // namespace cobblemere
