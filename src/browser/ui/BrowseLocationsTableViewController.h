#pragma once

#include <QPointer>
#include <functional>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableViewController.h"

namespace cobblemere {

// Told which location the user chose in the locations list.
class BrowseLocationsTableViewControllerDelegate {
public:
    virtual ~BrowseLocationsTableViewControllerDelegate() = default;
    virtual void didSelectLocation(bool external) = 0;
};

// The primary column of the browser: this device (titled with the application's name) and
// "External Files". Outside picker mode it carries the "Settings" button.
class BrowseLocationsTableViewController : public TableViewController {
    Q_OBJECT
public:
    static constexpr const char* identifier = "Browse Locations Table View Controller";

    explicit BrowseLocationsTableViewController(QObject* parent = nullptr);

    bool isFilePickerMode = false;
    // Held weakly; the object must also be a BrowseLocationsTableViewControllerDelegate.
    void setDelegate(QObject* delegate) { delegate_ = delegate; }

    // Selects the row of the location (when it is not selected already) and tells the delegate,
    // every time.
    void selectLocation(bool external);
    bool isExternalFilesSelected();
    // A click on a row, as the user makes it.
    void tapRow(int row);

    BarButtonItem* settingsBarButtonItem() const { return settingsButton_; }
    void showSettings();

    // Settings opens the application's settings route; without one the button is disabled.

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    void didSelectRow(TableView&, IndexPath indexPath) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    QPointer<QObject> delegate_;
    QPointer<BarButtonItem> settingsButton_;
};

}  // namespace cobblemere
