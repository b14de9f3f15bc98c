#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "browser/BrowseGoal.h"
#include "browser/BrowseLastLocation.h"
#include "browser/ui/BrowseLocationsTableViewController.h"
#include "platform/ui/SplitViewController.h"

namespace cobblemere {

class CMFileListBrowser;
class CMFileListBrowserCommon;
class NavigationController;

// The "Browse" tab: the locations in the primary column, the chosen location's list in the
// secondary one. Every location choice builds a fresh list.
class BrowseSplitViewController : public SplitViewController, public BrowseLocationsTableViewControllerDelegate {
    Q_OBJECT
public:
    explicit BrowseSplitViewController(QObject* parent = nullptr);

    // Set by the tab bar controller before use.
    BrowseGoal goal = BrowseGoal::browse;
    std::vector<std::string> allowedUTIs;
    bool allowCreateNewFile = true;
    bool isFilePickerMode = false;
    // Receives picks; held weakly (a CMFileListBrowserCommonPickerDelegate QObject).
    void setFilePickerDelegate(QObject* delegate) { filePickerDelegate_ = delegate; }
    QObject* filePickerDelegate() const { return filePickerDelegate_; }

    // The list at the root of the secondary column (never a pushed subfolder), or none.
    CMFileListBrowserCommon* currentFileListBrowser() const;
    BrowseLocationsTableViewController* locationsViewController() const;

    // Builds the primary column and shows the saved location.
    void setUpLocations(const BrowseLastLocation& location);
    void configureDocumentsList(CMFileListBrowser& list);
    void configureList(CMFileListBrowserCommon& list);
    void showLocation(bool external);
    void showExternalFiles();
    void showSecondary(NavigationController* navigationController);

    // BrowseLocationsTableViewControllerDelegate
    void didSelectLocation(bool external) override { showLocation(external); }

protected:
    void viewDidLoad() override;

private:
    QPointer<QObject> filePickerDelegate_;
    bool columnsSized_ = false;
};

}  // namespace cobblemere
