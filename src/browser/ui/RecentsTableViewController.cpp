/*
 * Shows the recent documents and takes entries out of the recents store. The public constructor
 * makes one list and hands it through the private constructor to both the base class and list_, so
 * both work on the same object. A removal goes to the manager and does not touch the rows here;
 * the rows reload from the callback that viewDidLoad sets on the list.
 */
#include "browser/ui/RecentsTableViewController.h"

#include "browser/BrowseLastLocation.h"
#include "browser/CMRecentsManager.h"
#include "browser/ui/CMFileListRemoveConfirmation.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"

namespace cobblemere {

RecentsTableViewController::RecentsTableViewController(std::shared_ptr<CMRecentsManager> manager, QObject* parent)
    : RecentsTableViewController(CMRecentsList::make({}, manager), manager, parent) {}

// The base class is initialized before the members, so it receives `list` before the move into
// list_ empties the argument.
RecentsTableViewController::RecentsTableViewController(std::shared_ptr<CMRecentsList> list,
                                                       std::shared_ptr<CMRecentsManager> manager, QObject* parent)
    : CMFileListBrowserCommon(list, parent), list_(std::move(list)), manager_(std::move(manager)) {
    browseTabType = BrowseType::recents;
    setTitle(localizedString("Recents"));
    addKeyCommand({localizedString("Refresh"), QKeySequence(Qt::Key_F5), [this] { reloadList(); }});
}

CMRecentsManager& RecentsTableViewController::manager() const {
    // manager_ stays null when none was given; the shared store is looked up on each call.
    return manager_ ? *manager_ : CMRecentsManager::shared();
}

void RecentsTableViewController::viewDidLoad() {
    CMFileListBrowserCommon::viewDidLoad();
    emptyFilePlaceholderTitle = localizedString("No Recents");
    emptyFilePlaceholderDetail.clear();
    // The list is shared and may outlive this screen, so the callback holds a guarded pointer and
    // does nothing once the screen is gone.
    QPointer<RecentsTableViewController> self(this);
    list_->setRecentDocumentsDidChange([self] {
        if (!self) return;
        self->reloadRows(true);
        self->setEditingMode(false);
    });
    reloadList();
}

void RecentsTableViewController::reloadList() { reloadStoreList(*list_); }

void RecentsTableViewController::viewDidAppear() {
    CMFileListBrowserCommon::viewDidAppear();
    // The browser reopens on the Recents tab.
    BrowseLastLocation location;
    location.browseGoal = goal;
    location.browseType = BrowseType::recents;
    BrowseLastLocation::save(std::move(location));
}

std::vector<ContextAction> RecentsTableViewController::contextActions(TableView&, IndexPath indexPath) {
    return removeRowActions(indexPath);
}

void RecentsTableViewController::deleteFileItems(const std::vector<CMFileItemPtr>& items) {
    auto confirmation = CMFileListRemoveConfirmation::make(items, localizedString("Recents"));
    if (!confirmation) return;
    auto* alert = new AlertController(confirmation->title, confirmation->message, AlertController::Style::alert);
    // The action captures no `this`, so it works without the screen. `keep` holds a given manager
    // alive for `store`; when manager_ is null, `keep` is null too and `store` points to the
    // shared one.
    std::shared_ptr<CMRecentsManager> keep = manager_;
    CMRecentsManager* store = &manager();
    alert->addAction({localizedString("Remove"), AlertAction::Style::defaultStyle, [items, keep, store] {
                          std::vector<std::filesystem::path> urls;
                          for (const CMFileItemPtr& item : items) urls.push_back(item->fileURL());
                          store->removeRecentDocuments(std::move(urls));
                      }});
    alert->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
    present(alert, true);
}

}  // namespace cobblemere
