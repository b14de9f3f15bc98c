/*
 * Joins the recent files and the folder browser as two tabs, either for normal browsing or as a
 * file picker. The constructor only creates the two screens. viewDidLoad passes the settings on to
 * them, adds them as tabs and reopens the last location. Both screens report picks and
 * cancellation to this controller, which forwards them to whichever delegate was set.
 */
#include "browser/ui/BrowseFileListTabBarController.h"

#include <QLabel>
#include <QVBoxLayout>

#include "browser/ui/BrowseLastLocationRestore.h"
#include "browser/ui/BrowseSplitViewController.h"
#include "browser/ui/RecentsTableViewController.h"
#include "foundation/LocalizedTexts.h"
#include "platform/DispatchQueue.h"
#include "platform/ui/NavigationController.h"

namespace cobblemere {

namespace {

// Searches the controller and, depth first, all its children, so a sheet opened deep inside one
// tab counts as well.
bool presentsAnything(const ViewController* controller) {
    if (!controller) return false;
    if (controller->presentedViewController()) return true;
    for (const ViewController* child : controller->childViewControllers()) {
        if (presentsAnything(child)) return true;
    }
    return false;
}

}  // namespace

BrowseFileListTabBarController::BrowseFileListTabBarController(QObject* parent) : TabBarController(parent) {
    // As a picker it is a sheet that only Cancel or a pick closes.
    setModalPresentationStyle(ModalPresentationStyle::pageSheet);
    // The tabs join once this view exists: screens inside look it up while they load.
    auto* recents = new RecentsTableViewController();
    recentsNavigation_ = new NavigationController(recents, this);
    recentsNavigation_->setTitle(localizedRecents());
    split_ = new BrowseSplitViewController(this);
    split_->setTitle(localizedBrowse());
}

// A delegate is held either weakly through a shared pointer or as a QObject. Setting one kind
// clears the other, so a pick goes to a single receiver and the last one set counts.
void BrowseFileListTabBarController::setFilePickerDelegate(
    std::weak_ptr<BrowseFileListTabBarControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
    delegateObject_ = nullptr;
}

void BrowseFileListTabBarController::setFilePickerDelegate(QObject* delegate) {
    delegateObject_ = delegate;
    delegate_.reset();
}

NavigationController* BrowseFileListTabBarController::recentsNavigationController() const { return recentsNavigation_; }

// Null when the navigation controller is gone or its first screen is of another type, so callers
// have to check.
RecentsTableViewController* BrowseFileListTabBarController::recentsViewController() const {
    NavigationController* navigation = recentsNavigationController();
    return navigation ? dynamic_cast<RecentsTableViewController*>(navigation->firstContentViewController()) : nullptr;
}

BrowseSplitViewController* BrowseFileListTabBarController::browseSplitViewController() const { return split_; }

bool BrowseFileListTabBarController::isPresentingAnything() const { return presentsAnything(this); }

QWidget* BrowseFileListTabBarController::loadView() {
    QWidget* view = TabBarController::loadView();
    // The prompt text is read as the view is built, so it has to be set before then. An empty
    // prompt leaves the label hidden.
    promptLabel_ = new QLabel(QString::fromStdString(prompt), view);
    promptLabel_->setObjectName("BrowsePrompt");
    promptLabel_->setAlignment(Qt::AlignCenter);
    promptLabel_->setWordWrap(true);
    promptLabel_->setContentsMargins(8, 6, 8, 6);
    promptLabel_->setVisible(!prompt.empty());
    // Index 0 puts the prompt above everything the base class placed in the layout.
    if (auto* layout = qobject_cast<QVBoxLayout*>(view->layout())) layout->insertWidget(0, promptLabel_);
    return view;
}

// The order matters: load the location, configure both screens, add them as tabs, then restore.
// Adding the tabs earlier would let the lists load with their default settings.
void BrowseFileListTabBarController::viewDidLoad() {
    TabBarController::viewDidLoad();
    BrowseGoal wanted = goal;
    BrowseLastLocation location;
    // sync returns only after the block has run, so the references it captures stay valid and
    // location is filled in before it is used below.
    BrowseLastLocation::queue().sync([&] { location = BrowseLastLocation::load(wanted); });

    // The lists read their settings as their views load, which happens as the tabs join.
    if (split_) {
        split_->goal = goal;
        split_->allowedUTIs = allowedUTIs;
        split_->allowCreateNewFile = allowCreateNewFile;
        split_->isFilePickerMode = isFilePickerMode;
        // The screens get this controller as their delegate, not the outside one, so the delegate
        // can be set or replaced later without telling them.
        split_->setFilePickerDelegate(this);
    }
    RecentsTableViewController* recents = recentsViewController();
    if (recents) {
        recents->goal = goal;
        recents->browseTabType = BrowseType::recents;
        recents->isFilePickerMode = isFilePickerMode;
        recents->fileListCommon().setAllowedUTIs(allowedUTIs);
        recents->setFilePickerDelegate(this);
        recents->setTitle(localizedRecents());
    }
    setViewControllers({recentsNavigation_.data(), split_.data()});

    if (split_) split_->setUpLocations(location);
    // The recents list is restored only if it was the last place used. The browser tab receives
    // the location in either case.
    if (recents && location.browseType == BrowseType::recents) restoreLastLocation(*recents, location);
    // The indexes follow the order given to setViewControllers: 0 is recents and 1 is the browser.
    // Any last location other than recents selects the browser.
    setSelectedIndex(location.browseType == BrowseType::recents ? 0 : 1);
}

void BrowseFileListTabBarController::didPickURLs(const std::vector<std::filesystem::path>& urls) {
    // The QObject is checked first, and while it is set the weak delegate is not consulted. The
    // cast is made at delivery, because the setter accepts any QObject.
    if (delegateObject_) {
        if (auto* delegate = dynamic_cast<BrowseFileListTabBarControllerDelegate*>(delegateObject_.data())) {
            delegate->didPickURLs(*this, urls);
        }
        return;
    }
    deliverPick(delegate_, *this, urls);
}

// Chooses the receiver in the same way as didPickURLs, so a change to one has to be made in both.
void BrowseFileListTabBarController::didCancel() {
    if (delegateObject_) {
        if (auto* delegate = dynamic_cast<BrowseFileListTabBarControllerDelegate*>(delegateObject_.data())) {
            delegate->didCancel(*this);
        }
        return;
    }
    deliverCancel(delegate_, *this);
}

}  // namespace cobblemere
