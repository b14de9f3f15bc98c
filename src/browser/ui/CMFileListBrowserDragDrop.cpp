// Drag and drop of a folder screen: rows dragged out as file URLs, drops of files from other
// screens (moved) or other programs (copied), each placed by its own queued operation.

#include <QMimeData>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <set>

#include "browser/BrowserPathRules.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/FileListItemOperation.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "foundation/FileUtilities.h"
#include "platform/LocalizedString.h"
#include "platform/TypeRegistry.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {

namespace fs = std::filesystem;
using Proposal = TableViewDropProposal;

namespace {

// Marks this run's own drags: another program cannot pass its drag off as a move from here.
const QByteArray& processToken() {
    // Created on first use and then kept, so every drag of this run carries the same token. A
    // second running instance makes a different one, and its drags count as coming from another
    // program.
    static const QByteArray token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    return token;
}

// Both sides go through normalisedItemPath, so two spellings that it maps to the same text count
// as one folder.
bool sameFolder(const fs::path& a, const fs::path& b) { return normalisedItemPath(a) == normalisedItemPath(b); }

}  // namespace

// Builds the list from the allowed extensions, leaving out empty types and repeats since several
// extensions can share a type. Folders have no extension to be derived from, so their type is
// added separately, and only when the list allows it.
std::vector<std::string> CMFileListBrowser::acceptedTypeIdentifiers() const {
    std::vector<std::string> accepted;
    for (const std::string& type : typeIdentifiers(allowedPathExtensions())) {
        if (!type.empty() && std::find(accepted.begin(), accepted.end(), type) == accepted.end())
            accepted.push_back(type);
    }
    const std::vector<std::string> allowed = list_->allowedUTIs();
    const std::string& folder = CobblemereConstants::folderTypeIdentifier();
    if (std::find(allowed.begin(), allowed.end(), folder) != allowed.end()) accepted.push_back(folder);
    return accepted;
}

// Returns a folder only for a drag that this run started, so a value also means "local" to the
// callers. The payload is the token, a newline and the folder. Splitting at the first newline is
// enough because a UUID holds none, and a newline inside the folder path survives. With token T
// and folder /a/b the payload is "T\n/a/b": the newline is at 1, left(1) gives T and mid(2) gives
// /a/b.
std::optional<fs::path> CMFileListBrowser::localDragSourceFolder(const QMimeData& data) {
    if (!data.hasFormat(sourceFolderMimeType)) return std::nullopt;
    const QByteArray payload = data.data(sourceFolderMimeType);
    const qsizetype newline = payload.indexOf('\n');
    if (newline < 0 || payload.left(newline) != processToken()) return std::nullopt;
    return fs::path(payload.mid(newline + 1).toStdString());
}

// Files of other programs are copied, whatever their folder. A local drag moves, except back into
// the folder it came from, which is cancelled. Dragging from /a onto the row of folder /a/b
// proposes a move into /a/b, while dropping the same rows between the rows of /a proposes nothing.
Proposal CMFileListBrowser::dropProposal(bool local, const std::optional<fs::path>& destinationFolder,
                                         const fs::path& sourceFolder, const fs::path& shownFolder) {
    if (!local) return destinationFolder ? Proposal::copyIntoDestinationProposal() : Proposal::copyProposal();
    if (destinationFolder) {
        return sameFolder(*destinationFolder, sourceFolder) ? Proposal::cancelProposal()
                                                            : Proposal::moveIntoDestinationProposal();
    }
    return sameFolder(shownFolder, sourceFolder) ? Proposal::cancelProposal() : Proposal::moveProposal();
}

// Only an existing row that is a directory counts as a destination. Over a file's row, or over no
// row, the result is empty and the callers fall back to the shown folder.
std::optional<fs::path> CMFileListBrowser::destinationFolder(std::optional<IndexPath> destination) const {
    if (!destination) return std::nullopt;
    CMFileItemPtr item = itemAt(*destination);
    if (!item || !urlIsDirectory(item->fileURL())) return std::nullopt;
    return item->fileURL();
}

QMimeData* CMFileListBrowser::mimeDataForDrag(TableView&, const std::vector<IndexPath>& rows) {
    QList<QUrl> urls;
    for (const IndexPath& row : rows) {
        CMFileItemPtr item = itemAt(row);
        // An item without a type (gone meanwhile) is not dragged.
        if (!item || !urlFileTypeIdentifier(item->fileURL())) continue;
        urls.append(QUrl::fromLocalFile(QString::fromStdString(item->fileURL().string())));
    }
    // With no draggable row left there is no drag data at all, rather than an empty set of URLs.
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData();
    data->setUrls(urls);
    // The layout must match what localDragSourceFolder parses: token first, then one newline, then
    // the folder.
    data->setData(sourceFolderMimeType, processToken() + '\n' + QByteArray::fromStdString(directory().string()));
    return data;
}

// One acceptable local file is enough for the whole drop to be taken; performDrop then looks at
// each URL on its own. The accepted types are joined with the list's own allowed types, and a file
// matches by conformance, so a more specific type passes under a general one.
bool CMFileListBrowser::canHandleDrop(TableView&, const QMimeData& data) {
    const bool local = localDragSourceFolder(data).has_value();
    std::set<std::string> identifiers;
    for (const std::string& type : acceptedTypeIdentifiers()) identifiers.insert(type);
    for (const std::string& type : list_->allowedUTIs()) identifiers.insert(type);
    // Folders come only from screens of this application.
    if (!local) identifiers.erase(CobblemereConstants::folderTypeIdentifier());
    const TypeRegistry& registry = TypeRegistry::shared();
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        std::optional<std::string> type = registry.typeIdentifierOfPath(url.toLocalFile().toStdString());
        if (!type) continue;
        for (const std::string& accepted : identifiers) {
            if (registry.conforms(*type, accepted)) return true;
        }
    }
    return false;
}

Proposal CMFileListBrowser::dropProposal(TableView&, const QMimeData& data, std::optional<IndexPath> destination) {
    std::optional<fs::path> source = localDragSourceFolder(data);
    // For a drag from elsewhere the shown folder stands in as the source, which has no effect
    // because the non-local branch never reads it.
    return dropProposal(source.has_value(), destinationFolder(destination), source.value_or(directory()), directory());
}

// Turns every dropped URL into one operation, in the order of the drop. A URL that cannot be
// placed becomes an error operation instead of being skipped, so its problem is reported in turn
// and the other files still go ahead.
void CMFileListBrowser::performDrop(TableView&, const QMimeData& data, std::optional<IndexPath> destination,
                                    const Proposal& proposal) {
    showProgressHUD();
    const fs::path dropToDirectory = destinationFolder(destination).value_or(directory());
    const bool move = proposal.operation == Proposal::Operation::move;
    const bool local = localDragSourceFolder(data).has_value();
    const std::vector<std::string> allowed = allowedPathExtensions();
    std::vector<std::shared_ptr<FileListItemOperation>> operations;
    // Dropped files are local: each is moved or copied straight from where it is, never staged.
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) {
            operations.push_back(std::make_shared<FileListItemErrorOperation>(
                FileError::withMessage(localizedString("Load file error."), -1)));
            continue;
        }
        const fs::path source = url.toLocalFile().toStdString();
        std::error_code error;
        const fs::file_status status = fs::status(source, error);
        if (error || !fs::exists(status)) {
            // A missing file may come back as a status without an error code, so one is supplied
            // here for the message to be built from.
            if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
            operations.push_back(std::make_shared<FileListItemErrorOperation>(
                FileError::fromErrorCode(error, localizedString("Cannot read"), source)));
            continue;
        }
        if (fs::is_directory(status) && !local) {
            operations.push_back(std::make_shared<FileListItemErrorOperation>(FileError::withMessage(localizedFormat(
                "\"%@\" is a folder of another program and cannot be dropped here.", {source.filename().string()}))));
            continue;
        }
        FileDropPlacement placement;
        placement.sourceURL = source;
        placement.typeIdentifier = urlFileTypeIdentifier(source).value_or("");
        placement.folder = dropToDirectory;
        placement.allowedPathExtensions = allowed;
        operations.push_back(std::make_shared<FileListItemDropOperation>(std::move(placement), move));
    }
    QPointer<CMFileListBrowser> self(this);
    for (auto& operation : operations) {
        // The operations run later from a queue, when this screen may be gone. The weak pointer
        // then yields null instead of a dangling controller.
        operation->viewControllerForPresentingAlertController = [self]() -> ViewController* { return self.data(); };
    }
    runDropOperations(std::move(operations));
}

void CMFileListBrowser::runDropOperations(std::vector<std::shared_ptr<FileListItemOperation>> operations) {
    // Takes down the overlay that performDrop put up while it built the batch. This comes before
    // the empty check so that a drop without operations does not leave it showing.
    hideProgressHUD();
    if (operations.empty()) return;
    // The overlay covers the batch from the start of its first operation to the end of its last.
    QPointer<QWidget> host = progressHUDHost();
    // The hooks are set before the operations are handed to the queue, which may start them at
    // once. A batch of one carries both hooks on the same operation. Showing and hiding hop to the
    // main queue because they touch widgets, and the host is held weakly since it can be destroyed
    // meanwhile.
    operations.front()->willStart = [host] {
        DispatchQueue::main().async([host] {
            if (host) ProgressHUD::show(host, localizedString("Loading..."));
        });
    };
    operations.back()->didFinished = [host] {
        DispatchQueue::main().async([host] {
            if (host) ProgressHUD::hide(host);
        });
    };
    FileListItemOperationQueue::main().addOperations(std::move(operations));
}

}  // namespace cobblemere
