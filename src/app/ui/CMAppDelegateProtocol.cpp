/*
 * Finds the document browser in the window the adopter holds, sets it up for browsing and routes
 * an incoming path to its file list. An open runs in two stages: inbox files are moved and the
 * path is mapped to its new place at once, then the file is opened on a later turn of the main
 * queue. The second stage looks the browser up again and gives up silently when there is none or
 * something covers it.
 */
#include "app/ui/CMAppDelegateProtocol.h"

#include "app/ui/MainWindow.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMFileItem.h"
#include "browser/CMFileList.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowseSplitViewController.h"
#include "browser/ui/CMFileListBrowserCommon.h"
#include "browser/ui/RootFileListTableViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/LocalizedTexts.h"
#include "platform/DispatchQueue.h"

namespace cobblemere {

namespace fs = std::filesystem;

BrowseFileListTabBarController* CMAppDelegateProtocol::rootBrowser() const {
    MainWindow* w = window();
    return w ? dynamic_cast<BrowseFileListTabBarController*>(w->initialViewController()) : nullptr;
}

void CMAppDelegateProtocol::prepareRootViewController() {
    BrowseFileListTabBarController* browser = rootBrowser();
    if (!browser) return;
    browser->goal = BrowseGoal::browse;
    browser->allowedUTIs = RootFileListTableViewController::defaultAllowedUTIs();
}

void CMAppDelegateProtocol::openIncomingURL(const fs::path& url) {
    // Runs before the target is chosen, because the move can leave url pointing at a place the
    // file has left.
    CMFileList::InboxImport import = CMFileList::importInboxFiles(CobblemereConstants::documentsDirectoryURL());
    // A failed import ends the whole open, even for a file that lies outside the inbox.
    if (import.error) {
        if (BrowseFileListTabBarController* browser = rootBrowser()) {
            browser->showAlert(localizedError(), import.error->message);
        }
        return;
    }
    // Inbox sources are keyed by their normalised path (any leading "/private" dropped).
    fs::path target = url;
    if (auto moved = import.movedPaths.find(normalisedItemPath(url)); moved != import.movedPaths.end()) {
        target = moved->second;
    }

    // The weak token expires with this object, so a queued open that outlives it does nothing.
    std::weak_ptr<int> alive = aliveToken_;
    DispatchQueue::main().async([this, alive, target] {
        if (alive.lock()) openImportedFile(target);
    });
}

void CMAppDelegateProtocol::openImportedFile(const fs::path& path) {
    BrowseFileListTabBarController* browser = rootBrowser();
    if (!browser) return;
    // A document (or a sheet) over the browser: the file stays unopened.
    if (browser->isPresentingAnything()) return;
    if (MainWindow* w = window(); w && w->topViewController() != w->initialViewController()) return;
    BrowseSplitViewController* split = browser->browseSplitViewController();
    if (!split) return;
    if (CMFileListBrowserCommon* list = split->currentFileListBrowser())
        list->openFileItem(CMFileItem::make(path), true);
}

}  // namespace cobblemere
