/*
 * Lists the files and folders opened from outside the app and lets the user add or remove them.
 * Adding runs from the Add button to a guide in a popover, from there to a document picker, and on
 * to documentPickerDidPickDocuments, which registers the choice with the manager and opens it.
 * Removing asks first and then goes to the manager. The list reports changes through a callback
 * set in viewDidLoad, which reloads the rows and ends editing. Callbacks that can outlast the
 * screen hold a QPointer to it.
 */
#include "browser/ui/ExternalFilesTableViewController.h"

#include <algorithm>
#include <set>

#include "browser/BrowseLastLocation.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/ui/BrowseAddGuideTableViewController.h"
#include "browser/ui/CMFileListRemoveConfirmation.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "foundation/FileUtilities.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {

namespace fs = std::filesystem;

// Builds a list over the given manager and passes both on. The manager may be null, in which case
// manager() falls back to the shared one.
ExternalFilesTableViewController::ExternalFilesTableViewController(std::shared_ptr<CMExternalFilesManager> manager,
                                                                   QObject* parent)
    : ExternalFilesTableViewController(CMExternalFileList::make({}, manager), manager, parent) {}

// The base class is initialised before the members, so it receives its copy of list before the
// pointer is moved into list_.
ExternalFilesTableViewController::ExternalFilesTableViewController(std::shared_ptr<CMExternalFileList> list,
                                                                   std::shared_ptr<CMExternalFilesManager> manager,
                                                                   QObject* parent)
    : CMFileListBrowserCommon(list, parent), list_(std::move(list)), manager_(std::move(manager)) {
    browseTabType = BrowseType::externalFile;
    addKeyCommand({localizedString("Refresh"), QKeySequence(Qt::Key_F5), [this] { reloadList(); }});
}

CMExternalFilesManager& ExternalFilesTableViewController::manager() const {
    return manager_ ? *manager_ : CMExternalFilesManager::shared();
}

void ExternalFilesTableViewController::viewDidLoad() {
    // Runs first, so that buttons the base class puts on the right are already there when Add is
    // placed in front of them.
    CMFileListBrowserCommon::viewDidLoad();
    setTitle(localizedString("External Files"));
    auto* add = new BarButtonItem(
        BarButtonItem::SystemItem::add, [this] { addPressed(); }, this);
    addBarButtonItem = add;
    // The current buttons are read and written back with Add at the front; setting Add alone would
    // drop the others.
    QList<BarButtonItem*> right = navigationItem().rightBarButtonItems();
    right.prepend(add);
    navigationItem().setRightBarButtonItems(right);
    updateEmptyFilePlaceholder();
    QPointer<ExternalFilesTableViewController> self(this);
    // Set before the first reloadList below, so a change reported by that load already reaches the
    // screen. The list is shared and may outlive the screen, hence the guarded pointer.
    list_->setExternalFileListDidChange([self] {
        if (!self) return;
        self->reloadRows(true);
        self->setEditingMode(false);
        if (self->addBarButtonItem) self->addBarButtonItem->setEnabled(true);
    });
    reloadList();
}

void ExternalFilesTableViewController::reloadList() { reloadStoreList(*list_); }

void ExternalFilesTableViewController::viewWillAppear() {
    CMFileListBrowserCommon::viewWillAppear();
    showSplitViewDisplayModeButton();
}

void ExternalFilesTableViewController::updateEmptyFilePlaceholder() {
    emptyFilePlaceholderTitle = localizedString("Empty File Library");
    // The detail text tells the user to click Add, so it is set only outside file picker mode. The
    // title is set in both cases.
    if (!isFilePickerMode) {
        emptyFilePlaceholderDetail = localizedString(
            "To open an external folder that contains SQLite databases, an external SQL file, an external CSV file, "
            "etc, please click 'Add' at the top of the window.");
    }
    updateEmptyFilePlaceholderVisibility();
}

void ExternalFilesTableViewController::saveLastLocation() {
    BrowseLastLocation location;
    // Only the goal and the tab type are recorded; no file or folder is stored.
    location.browseGoal = goal;
    location.browseType = BrowseType::externalFile;
    BrowseLastLocation::save(std::move(location));
}

void ExternalFilesTableViewController::setEditingMode(bool editing) {
    CMFileListBrowserCommon::setEditingMode(editing);
    // Asks isEditing() after the base class has run instead of trusting the argument, so the
    // button follows the state actually reached. The button does not exist before viewDidLoad.
    if (addBarButtonItem) addBarButtonItem->setEnabled(!isEditing());
}

std::vector<ContextAction> ExternalFilesTableViewController::contextActions(TableView&, IndexPath indexPath) {
    return removeRowActions(indexPath);
}

void ExternalFilesTableViewController::deleteFileItems(const std::vector<CMFileItemPtr>& items) {
    auto confirmation = CMFileListRemoveConfirmation::make(items, localizedString("External Files"));
    // No confirmation means there is nothing to ask, and nothing is removed.
    if (!confirmation) return;
    auto* alert = new AlertController(confirmation->title, confirmation->message, AlertController::Style::alert);
    // Keeps the screen's own manager alive for as long as the alert's action exists, even if the
    // screen goes first. It is null when the shared manager is in use, so the action calls through
    // store, which is set in both cases.
    std::shared_ptr<CMExternalFilesManager> keep = manager_;
    CMExternalFilesManager* store = &manager();
    alert->addAction({localizedString("Remove"), AlertAction::Style::defaultStyle,
                      [items, keep, store] { store->removeFileItems(items); }});
    alert->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
    present(alert, true);
}

BrowseAddGuideTableViewController* ExternalFilesTableViewController::makeAddGuide() {
    auto* guide = new BrowseAddGuideTableViewController();
    guide->allowedUTIs = list_->allowedUTIs();
    // With creating and importing off, the guide is left with opening in place, through the two
    // callbacks below. One asks for file types and the other for the folder type alone, which is
    // what makes documentPickerOptions choose directories.
    guide->allowCreateNewFile = false;
    guide->allowImportFiles = false;
    guide->allowOpenInPlace = true;
    QPointer<ExternalFilesTableViewController> self(this);
    guide->openExternalFilePressed = [self] {
        if (self) self->presentDocumentPicker(self->externalFileTypes());
    };
    guide->openExternalFolderPressed = [self] {
        if (self) self->presentDocumentPicker({CobblemereConstants::folderTypeIdentifier()});
    };
    return guide;
}

void ExternalFilesTableViewController::addPressed() {
    auto* navi = new NavigationController(makeAddGuide());
    navi->setModalPresentationStyle(ModalPresentationStyle::popover);
    // The popover is anchored to the Add button, and this has to be set before it is presented.
    navi->popoverPresentation().barButtonItem = addBarButtonItem;
    present(navi, true);
}

// Returns those of the SQL, CSV and filter types that the list allows, in that fixed order. If
// only the CSV identifier is allowed, the result holds that one entry; if none is, it is empty and
// presentDocumentPicker opens nothing.
std::vector<std::string> ExternalFilesTableViewController::externalFileTypes() const {
    using C = CobblemereConstants;
    const std::vector<std::string> allowedTypes = list_->allowedUTIs();
    std::set<std::string> allowed;
    // The allowed types go through their filename extensions and back, so they are compared in the
    // form typeIdentifiers returns, the same form the SQL and filter candidates have.
    for (const std::string& type : typeIdentifiers(filenameExtensions(allowedTypes))) allowed.insert(type);
    if (std::find(allowedTypes.begin(), allowedTypes.end(), C::folderTypeIdentifier()) != allowedTypes.end())
        allowed.insert(C::folderTypeIdentifier());
    const std::vector<std::string> sqlTypes = typeIdentifiers({C::sqlScriptFileExtensions().front()});
    const std::vector<std::string> filterTypes = typeIdentifiers({C::filterFileExtensions().front()});
    // An extension without a type identifier leaves an empty string here, which the loop below
    // skips. The emptiness checks also keep front() from being called on an empty vector.
    const std::string candidates[] = {sqlTypes.empty() ? std::string() : sqlTypes.front(),
                                      C::commaSeparatedTextTypeIdentifier(),
                                      filterTypes.empty() ? std::string() : filterTypes.front()};
    std::vector<std::string> types;
    for (const std::string& candidate : candidates) {
        if (!candidate.empty() && allowed.count(candidate)) types.push_back(candidate);
    }
    return types;
}

DocumentPicker::Options ExternalFilesTableViewController::documentPickerOptions(
    const std::vector<std::string>& typeIdentifiers) {
    DocumentPicker::Options options;
    options.allowsMultipleSelection = false;
    const std::string& folder = CobblemereConstants::folderTypeIdentifier();
    // One folder identifier is enough to make this a directory picker: the function returns early,
    // and any file types passed along with it are ignored.
    if (std::find(typeIdentifiers.begin(), typeIdentifiers.end(), folder) != typeIdentifiers.end()) {
        options.directories = true;
        options.title = localizedString("Open an External Folder");
        return options;
    }
    std::vector<std::string> types = typeIdentifiers;
    options.extensions = filenameExtensions(types);
    // Sorted so that the extensions are in the same order whatever order filenameExtensions
    // returns.
    std::sort(options.extensions.begin(), options.extensions.end());
    options.title = localizedString("Open an External File");
    return options;
}

void ExternalFilesTableViewController::presentDocumentPicker(const std::vector<std::string>& typeIdentifiers) {
    if (typeIdentifiers.empty()) return;  // nothing the list could open
    // The screen may be closed while the picker is open; a choice made after that is dropped.
    QPointer<ExternalFilesTableViewController> self(this);
    DocumentPicker::open(view(), documentPickerOptions(typeIdentifiers), [self](std::vector<fs::path> urls) {
        if (self) self->documentPickerDidPickDocuments(urls);
    });
}

void ExternalFilesTableViewController::documentPickerDidPickDocuments(const std::vector<fs::path>& urls) {
    if (urls.empty()) return;
    // The picker allows a single selection, so only the first path is used.
    const fs::path url = urls.front();
    // The manager is resolved here, before the work starts, so the background step does not touch
    // the screen. As in deleteFileItems, keep holds the ownership and store is the pointer used.
    CMExternalFilesManager* store = &manager();
    std::shared_ptr<CMExternalFilesManager> keep = manager_;
    QPointer<ExternalFilesTableViewController> self(this);
    // Made once and shared by both steps: the background step gathers the display facts into this
    // item, and the completion reads them from it and opens it.
    const CMFileItemPtr item = CMFileItem::make(url);
    asyncExec(
        localizedString("Opening..."),
        [url, store, keep, item] {
            // An item of the documents folder is reachable anyway and gets no bookmark.
            if (!urlIsInsideDocumentsDirectory(url)) store->addExternalURL(url, true);
            // What it is, read here within a look's patience: the window's thread never looks.
            gatherDisplayFacts({item});
        },
        [self, item] {
            // One whose file system did not answer in time opens nothing; its row shows it.
            if (self && item->displayFacts()) self->openFileItem(item, true);
        });
}

}  // namespace cobblemere
