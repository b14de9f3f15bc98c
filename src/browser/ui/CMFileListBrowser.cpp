#include "browser/ui/CMFileListBrowser.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "browser/BrowseLastLocation.h"
#include "browser/BrowserPathRules.h"
#include "browser/FileBookmark.h"
#include "browser/ui/BrowseAddGuideTableViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "foundation/ui/ViewControllerSeams.h"
#include "platform/LocalizedString.h"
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

void CMFileListBrowser::updateTitle() {
    const fs::path url = directory();
    if (isDocumentsFolder(url)) {
        setTitle(CobblemereConstants::bundleName());
        return;
    }
    // A folder that is gone (or unreadable) is named without its extension.
    setTitle(urlIsDirectory(url) ? url.filename().string() : url.stem().string());
}

void CMFileListBrowser::viewDidLoad() {
    CMFileListBrowserCommon::viewDidLoad();
    updateTitle();
    emptyFilePlaceholderTitle = localizedString("Empty File Library");
    if (allowCreateNewFile) {
        emptyFilePlaceholderDetail = localizedString("To add a file, please click 'Add' at the top of the window.");
    }
    dragAndDropEnabled_ = urlIsInsideDocumentsDirectory(directory());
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
    if (overlayHost) loadingOverlays_.push_back(overlayHost);
    QPointer<CMFileListBrowser> self(this);
    std::weak_ptr<CMFileList> weakList = list_;
    list_->reload([self, weakList, overlayHost](bool changed) {
        std::shared_ptr<CMFileList> list = weakList.lock();
        if (!self) return;  // it hid its overlay as it went
        if (!changed || !list) {
            self->endLoadingOverlay(overlayHost);
            self->updateTitle();
            return;
        }
        // Each row's attributes are read here, off the main thread, once per reload; painting
        // and scrolling read nothing from storage.
        std::vector<CMFileItemPtr> items = list->filteredFileItems();
        std::vector<std::string> allowed = list->allowedUTIs();
        DispatchQueue::global().async([self, items = std::move(items), allowed = std::move(allowed), overlayHost] {
            auto cells = std::make_shared<std::unordered_map<std::string, CMFileListCell>>();
            cells->reserve(items.size());
            for (const CMFileItemPtr& item : items) {
                CMFileListCell cell;
                cell.allowedUTIs = allowed;
                cell.fileItem = item;
                cell.hideDisclosureIndicatorWhenFileItemIsNotFolder = true;
                cell.configure();
                cell.setAccessory(cell.isFolder() ? TableViewCell::Accessory::disclosureIndicator
                                                  : TableViewCell::Accessory::none);
                cells->emplace(item->normalisedPath(), std::move(cell));
            }
            DispatchQueue::main().async([self, cells, overlayHost] {
                if (!self) return;
                self->endLoadingOverlay(overlayHost);
                self->setPreparedCells(std::move(*cells));
                self->updateTitle();
                self->reloadRows(false);
            });
        });
    });
}

void CMFileListBrowser::copyExtraSettings(CMFileListBrowserCommon& newList) {
    if (auto* browser = dynamic_cast<CMFileListBrowser*>(&newList))
        browser->allowCreateFilterFile = allowCreateFilterFile;
}

void CMFileListBrowser::saveLastLocation() {
    std::optional<FileBookmark::Data> bookmark = FileBookmark::create(directory());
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
    guide->allowImportFiles = urlIsInsideDocumentsDirectory(directory());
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
