/*
 * Builds the two columns of the browser and refills the secondary one whenever a location is
 * chosen. setUpLocations creates the locations screen and selects the saved row; that choice comes
 * back through didSelectLocation to showLocation, which creates a list, configures it and shows it
 * in a new navigation controller. The settings are copied into each list as it is built, so they
 * must be in place before setUpLocations runs.
 */
#include "browser/ui/BrowseSplitViewController.h"

#include <QSplitter>
#include <algorithm>

#include "browser/CMFileList.h"
#include "browser/ui/BrowseLastLocationRestore.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/ExternalFilesTableViewController.h"
#include "browser/ui/RootFileListTableViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {

BrowseSplitViewController::BrowseSplitViewController(QObject* parent) : SplitViewController(parent) {}

void BrowseSplitViewController::viewDidLoad() {
    SplitViewController::viewDidLoad();
    setPreferredDisplayMode(DisplayMode::oneBesideSecondary);
}

CMFileListBrowserCommon* BrowseSplitViewController::currentFileListBrowser() const {
    auto* navigation = dynamic_cast<NavigationController*>(viewController(Column::secondary));
    if (!navigation) return nullptr;
    return dynamic_cast<CMFileListBrowserCommon*>(navigation->firstContentViewController());
}

BrowseLocationsTableViewController* BrowseSplitViewController::locationsViewController() const {
    auto* navigation = dynamic_cast<NavigationController*>(viewController(Column::primary));
    if (!navigation) return nullptr;
    return dynamic_cast<BrowseLocationsTableViewController*>(navigation->firstContentViewController());
}

void BrowseSplitViewController::setUpLocations(const BrowseLastLocation& location) {
    setTitle(localizedBrowse());
    auto* locations = new BrowseLocationsTableViewController();
    // Set before the screen loads, because its viewDidLoad reads the flag to decide whether to add
    // the Settings button.
    locations->isFilePickerMode = isFilePickerMode;
    auto* navigation = new NavigationController(locations);
    setViewController(navigation, Column::primary);
    // Clears the column so that currentFileListBrowser cannot find a list from an earlier setup.
    setViewController(nullptr, Column::secondary);
    // Must come before selectLocation, whose notification builds the list; without a delegate the
    // secondary column would stay empty and there would be nothing to restore into.
    locations->setDelegate(this);

    switch (location.browseType) {
    case BrowseType::externalFile:
        locations->selectLocation(true);
        break;
    case BrowseType::localFile:
        locations->selectLocation(false);
        break;
    case BrowseType::recents:
        locations->selectLocation(false);
        return;  // the Recents tab restores it
    }
    // selectLocation calls the delegate directly, so the new list is already in the secondary
    // column here.
    if (CMFileListBrowserCommon* list = currentFileListBrowser()) restoreLastLocation(*list, location);
}

void BrowseSplitViewController::configureList(CMFileListBrowserCommon& list) {
    BrowseLocationsTableViewController* locations = locationsViewController();
    list.goal = goal;
    // The type is read from the selected row, which is why selectLocation selects before it
    // notifies. With no locations screen or no selection the list counts as local.
    list.browseTabType =
        locations && locations->isExternalFilesSelected() ? BrowseType::externalFile : BrowseType::localFile;
    list.fileListCommon().setAllowedUTIs(allowedUTIs);
    list.isFilePickerMode = isFilePickerMode;
    list.setFilePickerDelegate(filePickerDelegate_);
    list.allowCreateNewFile = allowCreateNewFile;
}

void BrowseSplitViewController::configureDocumentsList(CMFileListBrowser& list) {
    configureList(list);
    // True for pickFilter alone; the external files list goes through configureList only and is
    // not given this flag.
    list.allowCreateFilterFile = goal == BrowseGoal::pickFilter;
    list.setDirectory(CobblemereConstants::documentsDirectoryURL());
}

void BrowseSplitViewController::showLocation(bool external) {
    if (external) {
        showExternalFiles();
        return;
    }
    // The window's browser gets the documents screen with its more button; pickers a plain list.
    CMFileListBrowser* list = isFilePickerMode ? new CMFileListBrowser()
                                               : static_cast<CMFileListBrowser*>(new RootFileListTableViewController());
    configureDocumentsList(*list);
    showSecondary(new NavigationController(list));
}

void BrowseSplitViewController::showExternalFiles() {
    auto* list = new ExternalFilesTableViewController();
    configureList(*list);
    showSecondary(new NavigationController(list));
}

void BrowseSplitViewController::showSecondary(NavigationController* navigationController) {
    if (preferredDisplayMode() == DisplayMode::automatic) {
        if (ViewController* top = navigationController->topViewController()) {
            top->navigationItem().setLeftBarButtonItem(displayModeButtonItem());
            top->navigationItem().setLeftItemsSupplementBackButton(true);
        }
    }
    showDetailViewController(navigationController);
    QSplitter* columns = splitter();
    // Leaving here keeps columnsSized_ false, so the first pass with both columns present still
    // sets the widths.
    if (!columns || columns->count() != 2) return;
    // The locations need a narrow column; the list takes the rest, also when the window grows.
    // A stretch factor belongs to the column's widget: each new list needs it again, or the
    // splitter shares the width between the columns by their size hints.
    columns->setStretchFactor(0, 0);
    columns->setStretchFactor(1, 1);
    // Done once, so widths the user has dragged survive later choices. A width of 1200 gives 280
    // and 920; a splitter still only 640 wide is counted as 900 and gives 280 and 620.
    if (!columnsSized_) {
        columnsSized_ = true;
        const int total = std::max(columns->width(), 900);
        columns->setSizes({280, total - 280});
    }
}

}  // namespace cobblemere
