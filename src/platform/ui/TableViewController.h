#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

class BarButtonItem;

// A screen that is one table view, acting as its data source and delegate. With
// setUpSearchController() its search field filters the rows.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit TableViewController(QObject* parent = nullptr);

    TableView* tableView();
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing);
    // An Edit button that switches editing on and off (titled Done while editing).
    BarButtonItem* editButtonItem();

    // What a screen reader calls the list while the screen has no title (a page of a larger
    // screen, an item not yet named).
    void setListName(const std::string& name);

    int numberOfRows(TableView&, int) override { return 0; }
    TableViewCell cellForRow(TableView&, IndexPath) override { return {}; }

protected:
    QWidget* loadView() override;
    void viewWillAppear() override;
    void updateSearchResults(const std::string& text) override;

private:
    void nameList();

    TableView* table_ = nullptr;
    std::string listName_;
    BarButtonItem* editButton_ = nullptr;
    bool editing_ = false;
    bool loaded_ = false;
};

}  // namespace cobblemere
