#include "browser/ui/CMFileListBrowser.h"

#include <QTimer>
#include <algorithm>
#include <mutex>

#include "browser/BrowseLastLocation.h"
#include "browser/BrowserPathRules.h"
#include "browser/FileBookmark.h"
#include "browser/ui/BrowseAddGuideTableViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "foundation/ui/ViewControllerSeams.h"
#include "platform/LocalizedString.h"
#include "platform/MountTable.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

bool isDocumentsFolder(const fs::path& url) {
    return !url.empty() && normalisedItemPath(url) == normalisedItemPath(CobblemereConstants::documentsDirectoryURL());
}

}  // namespace

// The list holds its delegate weakly through a shared pointer; this forwards to the screen
// while it exists.
class CMFileListBrowser::ListDelegate : public CMFileListDelegate {
public:
    explicit ListDelegate(CMFileListBrowser* screen) : screen_(screen) {}
    bool fileListShouldHandleEvents(CMFileList&) override { return screen_ && screen_->fileListShouldHandleEvents(); }
    void fileListDidDeleteItems(CMFileList&, const std::vector<CMFileItemPtr>&) override {
        if (screen_) screen_->fileListDidDeleteItems();
    }
    void fileListDidMoveItem(CMFileList&, const CMFileItemPtr&, const fs::path&) override { rows(); }
    void fileListDidCopyItem(CMFileList&, const CMFileItemPtr&, const fs::path&) override { rows(); }
    void fileListDidAddItem(CMFileList&, const CMFileItemPtr&) override { rows(); }
    void fileListDirectoryItemDidChange(CMFileList&, const CMFileItemPtr&) override {
        if (screen_) screen_->updateTitle();
    }
    void fileListDidReloadAfterSubitemChange(CMFileList&, const CMFileItemPtr&) override { rows(); }

private:
    void rows() {
        if (screen_) screen_->fileListDidChangeRows();
    }
    QPointer<CMFileListBrowser> screen_;
};

CMFileListBrowser::CMFileListBrowser(QObject* parent) : CMFileListBrowser(CMFileList::make({}), parent) {}

CMFileListBrowser::CMFileListBrowser(std::shared_ptr<CMFileList> list, QObject* parent)
    : CMFileListBrowserCommon(list, parent),
      list_(std::move(list)),
      listDelegate_(std::make_shared<ListDelegate>(this)) {
    addKeyCommand({localizedString("Refresh"), QKeySequence(Qt::Key_F5), [this] { reloadFileList(); }});
}

CMFileListBrowser::~CMFileListBrowser() {
    for (const QPointer<QWidget>& host : loadingOverlays_) ProgressHUD::hide(host);
}

void CMFileListBrowser::endLoadingOverlay(const QPointer<QWidget>& host) {
    auto shown = std::find(loadingOverlays_.begin(), loadingOverlays_.end(), host);
    if (shown == loadingOverlays_.end()) return;
    loadingOverlays_.erase(shown);
    ProgressHUD::hide(host);
}

CMFileList& CMFileListBrowser::fileList() const { return *list_; }

void CMFileListBrowser::setDirectory(const fs::path& folder) {
    list_->setDirectoryFileItem(CMFileItem::make(folder));
    list_->observeDirectoryFileItem();
    if (isViewLoaded()) updateTitle();
}

fs::path CMFileListBrowser::directory() const {
    CMFileItemPtr item = list_->directoryFileItem();
    return item ? item->fileURL() : fs::path();
}

bool CMFileListBrowser::isTopLevelList() const { return isDocumentsFolder(directory()); }

std::optional<fs::path> CMFileListBrowser::pickableFolder() const { return directory(); }

bool CMFileListBrowser::isFolderInsideDocuments() const {
    const fs::path url = directory();
    // A folder on a share is told by its name: looking would wait while the share does not answer.
    return mayStopAnswering(url) ? pathIsInsideDocumentsFolderByName(url) : urlIsInsideDocumentsDirectory(url);
}

void CMFileListBrowser::updateTitle() {
    const fs::path url = directory();
    if (isDocumentsFolder(url)) {
        setTitle(CobblemereConstants::bundleName());
        return;
    }
    // A folder that is gone (or unreadable) is named without its extension. One on a share is told
    // by what the list's loading read of it (a folder until then), never looked at here.
    bool isFolder = true;
    if (!mayStopAnswering(url)) {
        isFolder = urlIsDirectory(url);
    } else if (const auto facts = list_->directoryFileItem()->displayFacts(); facts && facts->url == url) {
        isFolder = facts->isDirectory;
    }
    setTitle(isFolder ? url.filename().string() : url.stem().string());
}

void CMFileListBrowser::viewDidLoad() {
    CMFileListBrowserCommon::viewDidLoad();
    updateTitle();
    emptyFilePlaceholderTitle = localizedString("Empty File Library");
    if (allowCreateNewFile) {
        emptyFilePlaceholderDetail = localizedString("To add a file, please click 'Add' at the top of the window.");
    }
    dragAndDropEnabled_ = isFolderInsideDocuments();
    if (dragAndDropEnabled_) {
        tableView()->setDragDelegate(this);
        tableView()->setDropDelegate(this);
    }
    if (allowCreateNewFile) {
        auto* add = new BarButtonItem(
            BarButtonItem::SystemItem::add, [this] { addPressed(); }, this);
        addBarButtonItem = add;
        QList<BarButtonItem*> right = navigationItem().rightBarButtonItems();
        right.prepend(add);
        navigationItem().setRightBarButtonItems(right);
    }
    list_->setDelegate(listDelegate_);
}

void CMFileListBrowser::viewWillAppear() {
    CMFileListBrowserCommon::viewWillAppear();
    if (isTopLevelList()) showSplitViewDisplayModeButton();
    // Shown again over the rows it lists already (a document closed, a folder popped): refreshed
    // without the overlay, which would swallow the click a user makes right away.
    reloadFileList(rows().empty());
}

void CMFileListBrowser::reloadFileList(bool withOverlay) {
    if (disableReloadData) return;
    QPointer<QWidget> overlayHost = withOverlay ? showLoadingOverlay() : nullptr;
    QPointer<CMFileListBrowser> self(this);
    if (overlayHost) {
        loadingOverlays_.push_back(overlayHost);
        // Reading a folder on a share waits while the share does not answer: the overlay goes after
        // a look's patience, so the window stays usable, and the rows come once the folder is read.
        if (mayStopAnswering(directory())) {
            QTimer::singleShot(FileBookmark::lookUpPatience, this, [self, overlayHost] {
                if (self) self->endLoadingOverlay(overlayHost);
            });
        }
    }
    std::weak_ptr<CMFileList> weakList = list_;
    // The rows' attributes are read with the folder on the list's loading queue, once per reload;
    // painting and scrolling read nothing from storage.
    list_->reload([self, weakList, overlayHost](bool changed) {
        std::shared_ptr<CMFileList> list = weakList.lock();
        if (!self) return;  // it hid its overlay as it went
        self->endLoadingOverlay(overlayHost);
        self->updateTitle();
        if (changed && list) self->reloadRows(false);
    });
}

void CMFileListBrowser::copyExtraSettings(CMFileListBrowserCommon& newList) {
    if (auto* browser = dynamic_cast<CMFileListBrowser*>(&newList))
        browser->allowCreateFilterFile = allowCreateFilterFile;
}

void CMFileListBrowser::saveLastLocation() {
    const fs::path folder = directory();
    if (!mayStopAnswering(folder)) {
        saveLastLocation(FileBookmark::create(folder));
        return;
    }
    // A folder on a share is bookmarked off the window's thread, within a look's patience, and
    // saved if this screen is still the one shown by then.
    QPointer<CMFileListBrowser> self(this);
    DispatchQueue::global().async([self, folder] {
        FileBookmark::Lookup lookup;
        std::optional<FileBookmark::Data> bookmark = FileBookmark::createWithin(folder, lookup);
        DispatchQueue::main().async([self, bookmark = std::move(bookmark)] {
            if (self && self->isViewLoaded() && self->view()->isVisible()) self->saveLastLocation(bookmark);
        });
    });
}

void CMFileListBrowser::saveLastLocation(std::optional<FileBookmark::Data> bookmark) {
    if (!bookmark) return;
    BrowseLastLocation location;
    location.browseGoal = goal;
    location.browseType = browseTabType;
    location.fileBookmark = std::move(*bookmark);
    BrowseLastLocation::save(std::move(location));
}

void CMFileListBrowser::setEditingMode(bool editing) {
    CMFileListBrowserCommon::setEditingMode(editing);
    if (addBarButtonItem) addBarButtonItem->setEnabled(!isEditing());
}

bool CMFileListBrowser::fileListShouldHandleEvents() {
    NavigationController* navi = navigationController();
    return navi && navi->topViewController() == this;
}

void CMFileListBrowser::fileListDidChangeRows() {
    if (isViewLoaded()) reloadRows(true);
}

void CMFileListBrowser::fileListDidDeleteItems() {
    if (isViewLoaded()) reloadRows(true);
    setEditingMode(false);
}

BrowseAddGuideTableViewController* CMFileListBrowser::makeAddGuide() {
    auto* guide = new BrowseAddGuideTableViewController();
    guide->allowedUTIs = list_->allowedUTIs();
    guide->allowCreateNewFile = allowCreateNewFile;
    guide->allowImportFiles = isFolderInsideDocuments();
    guide->allowOpenInPlace = false;
    guide->allowCreateFilterFile = allowCreateFilterFile;
    // Each handler holds the screen weakly: a sheet outliving it does nothing.
    QPointer<CMFileListBrowser> self(this);
    auto run = [self](void (CMFileListBrowser::*action)()) {
        return [self, action] {
            if (self) (self.data()->*action)();
        };
    };
    guide->newDatabasePressed = [self](CMLocalDatabase::JournalMode mode) {
        if (self) self->promptNewDatabase(mode);
    };
    guide->newSampleDatabasePressed = run(&CMFileListBrowser::promptNewSampleDatabase);
    guide->newSQLFilePressed = run(&CMFileListBrowser::promptNewSQLFile);
    guide->newCSVFilePressed = run(&CMFileListBrowser::promptNewCSVFile);
    guide->newFilterFilePressed = run(&CMFileListBrowser::promptNewFilterFile);
    guide->newFolderPressed = run(&CMFileListBrowser::promptNewFolder);
    guide->importFilesPressed = run(&CMFileListBrowser::presentImportPicker);
    return guide;
}

void CMFileListBrowser::addPressed() {
    auto* navi = new NavigationController(makeAddGuide());
    navi->setModalPresentationStyle(ModalPresentationStyle::popover);
    navi->popoverPresentation().barButtonItem = addBarButtonItem;
    present(navi, true);
}

void installFileListBrowserPusher() {
    static std::once_flag once;
    std::call_once(once, [] {
        CMFileListBrowserCommon::registerScreen(CMFileListBrowser::identifier, [](const fs::path& folder) {
            auto* screen = new CMFileListBrowser();
            screen->setDirectory(folder);
            return static_cast<CMFileListBrowserCommon*>(screen);
        });
        setFolderBrowserPusher([](ViewController& host, FolderBrowserRequest request) {
            NavigationController* navi = host.navigationController();
            if (!navi) return;
            CMFileListBrowserCommon* screen = CMFileListBrowserCommon::makeScreen(request.identifier, request.folder);
            if (!screen) return;
            if (request.sourceBrowser == &host) {
                if (auto* source = dynamic_cast<CMFileListBrowserCommon*>(&host))
                    screen->inheritBrowseSettings(*source);
            }
            navi->pushViewController(screen, request.animated);
        });
    });
}

}  // namespace cobblemere
