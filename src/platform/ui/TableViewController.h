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

    int numberOfRows(TableView&, int) override { return 0; }
    TableViewCell cellForRow(TableView&, IndexPath) override { return {}; }

protected:
    QWidget* loadView() override;
    void viewWillAppear() override;
    void updateSearchResults(const std::string& text) override;

private:
    TableView* table_ = nullptr;
    BarButtonItem* editButton_ = nullptr;
    bool editing_ = false;
    bool loaded_ = false;
};

}  // namespace cobblemere
