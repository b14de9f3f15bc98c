/*
 * Runs a searchable pick list: items_ holds the full list, and filterItems derives from it the
 * rows that the table shows. A click leads to chooseRow, which reports the item with its index in
 * the full list and then closes the picker. With the Cancel item enabled the picker closes by
 * dismissal, without it by a pop from the navigation stack, so setEnableCancelItem has to match
 * the way the picker was shown.
 */
#include "foundation/ui/CMPopoverTableViewController.h"

#include <QLineEdit>
#include <QTreeWidget>

#include "foundation/CMPopoverItemFilter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {

CMPopoverTableViewController::CMPopoverTableViewController(QObject* parent) : TableViewController(parent) {}

void CMPopoverTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setUpSearchController();
    connect(tableView()->treeWidget(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (auto path = tableView()->indexPath(item)) chooseRow(path->row);
    });
    // Items set before the view was loaded reach the table here, since setItems only stores them
    // until then.
    filterItems({});
}

void CMPopoverTableViewController::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    // Keeps a running search in effect by filtering the new items with the text already typed.
    if (isViewLoaded()) filterItems(searchText());
}

void CMPopoverTableViewController::setSelectedItem(std::string item) {
    selectedItem_ = std::move(item);
    // Only the checkmark depends on the selected item, so a reload is enough and the filter stays
    // as it is.
    if (isViewLoaded()) tableView()->reloadData();
}

void CMPopoverTableViewController::setEnableCancelItem(bool enable) {
    enableCancelItem_ = enable;
    if (enable) {
        // Made on first use and kept, so turning Cancel off and on again shows the same item.
        if (!cancelItem_)
            cancelItem_ = new BarButtonItem(
                BarButtonItem::SystemItem::cancel, [this] { cancel(); }, this);
        navigationItem().setLeftBarButtonItem(cancelItem_);
    } else {
        navigationItem().setLeftBarButtonItem(nullptr);
    }
}

std::string CMPopoverTableViewController::searchText() {
    QLineEdit* field = navigationItem().searchField();
    // A missing search field counts as an empty search.
    return field ? field->text().toStdString() : std::string();
}

bool CMPopoverTableViewController::isSearchActive() {
    QLineEdit* field = navigationItem().searchField();
    // Focus alone counts as an active search, even with nothing typed.
    return field && (field->hasFocus() || !field->text().isEmpty());
}

void CMPopoverTableViewController::filterItems(const std::string& text) {
    filteredItems_ = filterPopoverItems(items_, text);
    tableView()->reloadData();
}

int CMPopoverTableViewController::numberOfRows(TableView&, int) { return static_cast<int>(filteredItems_.size()); }

TableViewCell CMPopoverTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    // A row outside the filtered list gets a blank cell.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(filteredItems_.size())) return cell;
    cell.text = filteredItems_[static_cast<std::size_t>(indexPath.row)];
    // The mark goes by text, so equal items are all marked.
    cell.accessory = cell.text == selectedItem_ ? TableViewCell::Accessory::checkmark : TableViewCell::Accessory::none;
    return cell;
}

void CMPopoverTableViewController::chooseRow(int row) {
    // chosen_ stops a second click, made while the picker is closing, from reporting another
    // choice.
    if (chosen_ || row < 0 || row >= static_cast<int>(filteredItems_.size())) return;
    chosen_ = true;
    // Copied because the callback may call setItems, which replaces the list this row came from.
    const std::string item = filteredItems_[static_cast<std::size_t>(row)];
    // The shown row always comes from items, so the index exists.
    const std::size_t index = firstIndexOfPopoverItem(items_, item).value_or(0);
    // The index counts in the full list: with a, b, c filtered down to c, row 0 reports 2. Equal
    // items report the index of the first.
    if (didSelectedItem) didSelectedItem(item, index);
    dismissPicker();
}

void CMPopoverTableViewController::dismissPicker() {
    if (enableCancelItem_) {
        if (isSearchActive()) {
            // End the search first, then close the picker.
            QLineEdit* field = navigationItem().searchField();
            field->clear();
            field->clearFocus();
        }
        dismiss(true);
        return;
    }
    if (NavigationController* navigation = navigationController()) navigation->popViewController(true);
}

}  // namespace cobblemere
