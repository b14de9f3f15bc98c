#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/TableViewController.h"

namespace cobblemere {

class BarButtonItem;

// A searchable single-choice list of texts: a check mark on the current value, rows filtered
// as the user types, the choice reported with its index in the full list, then the picker
// closes itself. Presented on its own (inside a new navigation controller, with
// enableCancelItem) or pushed onto a stack.
class CMPopoverTableViewController : public TableViewController {
    Q_OBJECT
public:
    explicit CMPopoverTableViewController(QObject* parent = nullptr);

    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items);
    // The rows shown: the items that match the search text.
    const std::vector<std::string>& filteredItems() const { return filteredItems_; }
    // The row whose text equals it exactly carries the check mark.
    const std::string& selectedItem() const { return selectedItem_; }
    void setSelectedItem(std::string item);
    // Told the chosen text and its index in items (the first equal one).
    std::function<void(const std::string& item, std::size_t index)> didSelectedItem;

    bool enableCancelItem() const { return enableCancelItem_; }
    // True: a Cancel button on the left of the navigation item dismisses the picker.
    void setEnableCancelItem(bool enable);

    virtual void filterItems(const std::string& searchText);
    // Presented: ends an active search first, then dismisses; pushed: pops itself.
    virtual void dismissPicker();
    void cancel() { dismissPicker(); }
    // The choice of a shown row, as a click or Return makes it.
    void chooseRow(int row);
    // Whether the search field is in use (focused or holding text).
    bool isSearchActive();

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    void didActivateRow(TableView&, IndexPath indexPath) override { chooseRow(indexPath.row); }

protected:
    void viewDidLoad() override;
    void updateSearchResults(const std::string& text) override { filterItems(text); }

private:
    std::string searchText();

    std::vector<std::string> items_;
    std::vector<std::string> filteredItems_;
    std::string selectedItem_;
    bool enableCancelItem_ = false;
    bool chosen_ = false;  // one choice per showing: a double click does not report twice
    BarButtonItem* cancelItem_ = nullptr;
};

}  // namespace cobblemere
