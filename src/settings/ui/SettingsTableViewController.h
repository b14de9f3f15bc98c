#pragma once

#include "platform/ui/TableViewController.h"

namespace cobblemere {

class BarButtonItem;

// The first screen of the settings: the preference screens and About. Every screen a row opens
// is pushed on the settings' own navigation stack, which Done closes as a whole.
class SettingsTableViewController : public TableViewController {
    Q_OBJECT
public:
    explicit SettingsTableViewController(QObject* parent = nullptr);

    BarButtonItem* doneButtonItem() const { return doneButton_; }
    void donePressed();

    int numberOfSections(TableView&) override { return 2; }
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    std::string titleForHeader(TableView&, int section) override;
    void didSelectRow(TableView& tableView, IndexPath indexPath) override;

protected:
    void viewDidLoad() override;

private:
    BarButtonItem* doneButton_ = nullptr;
};

// The settings as the browser presents them: the root inside its own navigation stack.
ViewController* makeSettingsScreen();

}  // namespace cobblemere
