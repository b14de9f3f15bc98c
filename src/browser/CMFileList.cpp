/*
 * Keeps the model of one folder's contents in step with the disk. A reload lists the folder on a
 * loading queue, sorts the fresh items, compares them with the held ones, swaps them in when they
 * differ, and reports back on the main queue. Reloads start from a direct call, from a change
 * inside the folder, or from an event that one of the file operations here posts after it has
 * worked. mutex_ guards the allowed types, the folder item and the delegate; it is released before
 * the delegate is called. Queued work and callbacks hold the list weakly, so they do not extend
 * its life while they wait.
 */
#include "browser/CMFileList.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "browser/BrowserPathRules.h"
#include "browser/CMRecentsManager.h"
#include "browser/CompanionFileOperations.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "foundation/FileUtilities.h"
#include "platform/AtomicFileWriter.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// Lower-cases A to Z only, so "Beta.db" gives "beta.db". A name holding a byte of 0x80 or above
// comes back unchanged, because folding single bytes cannot handle multi-byte characters.
std::string foldedKey(const std::string& name) {
    // Sorting compares folded keys once per item instead of folding on every comparison.
    std::string key;
    key.reserve(name.size());
    bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    if (!ascii) return name;  // compareCaseInsensitive handles these
    for (char c : name) key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return key;
}

// Stable case-insensitive sort by the name that `nameOf` gives.
template <typename NameOf>
void sortByName(std::vector<CMFileItemPtr>& items, NameOf nameOf) {
    // One entry per item: the sort key is worked out once, `ascii` tells which comparison suits
    // it, and the item travels with its key.
    struct Keyed {
        std::string key;
        bool ascii;
        CMFileItemPtr item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) {
        auto name = nameOf(*item);
        bool ascii =
            std::all_of(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
        // The name was read above, before the item is moved out. From here on `items` holds
        // emptied pointers, which is why it is cleared and refilled after the sort.
        keyed.push_back({ascii ? foldedKey(name) : name, ascii, std::move(item)});
    }
    // Two ASCII names compare as plain folded bytes; if either is not ASCII, the slower general
    // comparison decides. Names that compare equal, such as "A.db" and "a.db", keep the order in
    // which they came in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.ascii && b.ascii) return a.key < b.key;
        return compareCaseInsensitive(a.key, b.key) < 0;
    });
    items.clear();
    for (auto& entry : keyed) items.push_back(std::move(entry.item));
}

// Both sides of a folder comparison go through this, so two spellings that normalise to the same
// path count as one folder.
std::string folderKey(const fs::path& url) { return normalisedItemPath(url); }

}  // namespace

CMFileList::Event CMFileList::Event::fileItemsDidDelete(std::vector<CMFileItemPtr> items) {
    Event event;
    event.kind = Kind::fileItemsDidDelete;
    event.fileItems = std::move(items);
    return event;
}
CMFileList::Event CMFileList::Event::fileItemDidMove(CMFileItemPtr item, fs::path toURL) {
    Event event;
    event.kind = Kind::fileItemDidMove;
    event.fileItem = std::move(item);
    event.toURL = std::move(toURL);
    return event;
}
CMFileList::Event CMFileList::Event::fileItemDidCopy(CMFileItemPtr item, fs::path toURL) {
    // A copy carries the same two fields as a move, so the move's event is built first and only
    // its kind is changed.
    Event event = fileItemDidMove(std::move(item), std::move(toURL));
    event.kind = Kind::fileItemDidCopy;
    return event;
}
CMFileList::Event CMFileList::Event::fileItemDidAdd(CMFileItemPtr item) {
    Event event;
    event.kind = Kind::fileItemDidAdd;
    event.fileItem = std::move(item);
    return event;
}

// The observer is registered here and not in the constructor, because a weak pointer to the list
// can be taken only once a shared pointer owns it. Capturing it weakly lets the list be released
// while it is still registered.
std::shared_ptr<CMFileList> CMFileList::make(std::vector<std::string> allowedUTIs) {
    std::shared_ptr<CMFileList> list(new CMFileList(std::move(allowedUTIs)));
    std::weak_ptr<CMFileList> weak = list;
    list->eventObserver_ = NotificationCenter::defaultCenter().addObserver(
        eventNotificationName, [weak](const Notification& notification) {
            auto self = weak.lock();
            if (!self || !notification.object) return;
            self->handleFileListEvent(*static_cast<const Event*>(notification.object));
        });
    return list;
}

// The list starts with an item for an empty path in place of a null folder. loadDirectory answers
// that with no entries, so a reload before a folder is set gives an empty list.
CMFileList::CMFileList(std::vector<std::string> allowedUTIs)
    : allowedUTIs_(std::move(allowedUTIs)),
      directoryFileItem_(CMFileItem::make(fs::path())),
      loadingQueue_(std::make_shared<DispatchQueue>("com.lumenfold.Cobblemere-iOS.fileList.reloadQueue")) {}

CMFileList::~CMFileList() {
    eventObserver_.remove();
    stopPresentingFileItems(items_.fileItems());
    // Every list unregisters its folder item: nothing else owns the registration.
    if (directoryFileItem_) directoryFileItem_->stopPresenting();
}

// This group passes straight through to items_ and does not take mutex_, which covers the types,
// the folder item and the delegate.
std::vector<CMFileItemPtr> CMFileList::fileItems() const { return items_.fileItems(); }
std::vector<CMFileItemPtr> CMFileList::filteredFileItems() const { return items_.filteredFileItems(); }
void CMFileList::setFilteredFileItems(std::vector<CMFileItemPtr> items) {
    items_.setFilteredFileItems(std::move(items));
}
std::string CMFileList::filterText() const { return items_.filterText(); }
void CMFileList::setFilterText(std::string text) { items_.setFilterText(std::move(text)); }
void CMFileList::applyFilter() { items_.applyFilter(); }

std::vector<std::string> CMFileList::allowedUTIs() const {
    std::lock_guard lock(mutex_);
    return allowedUTIs_;
}

// New types take effect at the next allowedFileItems call; nothing is reloaded here. loadDirectory
// does not consult them, so an ordinary reload lists entries of every type.
void CMFileList::setAllowedUTIs(std::vector<std::string> types) {
    std::lock_guard lock(mutex_);
    allowedUTIs_ = std::move(types);
}

CMFileItemPtr CMFileList::directoryFileItem() const {
    std::lock_guard lock(mutex_);
    return directoryFileItem_;
}

// A null item is replaced by one with an empty path, because other methods use directoryFileItem()
// without a null check. The new item is not presented yet: observeDirectoryFileItem does that.
void CMFileList::setDirectoryFileItem(CMFileItemPtr item) {
    CMFileItemPtr previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(directoryFileItem_, item ? std::move(item) : CMFileItem::make(fs::path()));
    }
    // Done after the lock is released: the folder's callbacks take mutex_ too, and it is not
    // recursive.
    if (previous) previous->stopPresenting();
}

void CMFileList::setDelegate(std::weak_ptr<CMFileListDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void CMFileList::observeDirectoryFileItem() {
    // Presenting the folder looks at it (where it lies, its bookmark, its watch): on the loading
    // queue, ahead of the first reload, which may wait on a share that does not answer; the
    // caller (the window's thread) never does.
    std::weak_ptr<CMFileList> weak = weak_from_this();
    loadingQueue_->async([weak] {
        if (auto self = weak.lock()) self->startObservingDirectoryFileItem();
    });
}

// Connects two kinds of change. One to the folder itself goes straight to the delegate; one among
// its entries first causes a reload, and the delegate hears of it only if that reload changed
// something. The callbacks hold the list weakly because the list owns the folder item that stores
// them: a strong pointer would form a cycle and neither would be freed.
void CMFileList::startObservingDirectoryFileItem() {
    auto folder = directoryFileItem();
    folder->startPresenting(false);
    std::weak_ptr<CMFileList> weak = weak_from_this();
    folder->setFileItemDidChange([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<CMFileListDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            // The delegate is fetched under the lock but called outside it. It may call back into
            // accessors such as directoryFileItem(), which would deadlock on a mutex still held.
            delegate = self->delegate_.lock();
        }
        if (delegate) delegate->fileListDirectoryItemDidChange(*self, self->directoryFileItem());
    });
    folder->setSubitemDidChange([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->reload([weak](bool changed) {
            auto list = weak.lock();
            if (!list || !changed) return;
            std::shared_ptr<CMFileListDelegate> delegate;
            {
                std::lock_guard lock(list->mutex_);
                delegate = list->delegate_.lock();
            }
            if (delegate) delegate->fileListDidReloadAfterSubitemChange(*list, list->directoryFileItem());
        });
    });
}

std::vector<CMFileItemPtr> CMFileList::loadDirectory() const {
    auto folder = directoryFileItem()->fileURL();
    std::vector<CMFileItemPtr> items;
    if (folder.empty()) return items;
    const auto& inbox = CobblemereConstants::inboxDirectoryURL();
    // The error code form keeps file system failures from throwing. A folder that cannot be opened
    // gives an empty result, and a failure midway ends the listing with the entries read so far.
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return items;
    // The inbox is never listed, nor anything inside it; compared by whole components.
    bool folderInsideInbox = pathIsInside(folder, inbox);
    if (folderInsideInbox) return items;
    // Each path lying inside the other means they are the same folder. With the inbox at
    // /docs/Inbox, the folder /docs passes both tests, while / and /docs/a each fail one, so a
    // folder elsewhere that merely shares the inbox's name is still listed.
    bool inboxCanBeHere = pathIsInside(inbox.parent_path(), folder) && pathIsInside(folder, inbox.parent_path());
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        const auto& url = it->path();
        if (inboxCanBeHere && url.filename() == inbox.filename()) continue;
        // A save's temporary is never shown. A listing changes nothing on disk: whether its
        // save still runs cannot be told here (another machine may share the folder).
        if (parseSaveTemporaryName(url.filename().string())) continue;
        items.push_back(CMFileItem::make(url));
    }
    return items;
}

// Swaps in the new items, stops the old ones, then starts the new ones. `answered` must hold at
// least one entry per item, in the same order, since it is read by the item's index.
void CMFileList::assignFileItems(std::vector<CMFileItemPtr> items, const std::vector<bool>& answered) {
    auto previous = items_.replaceFileItems(items);
    stopPresentingFileItems(previous);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (answered[i]) {
            item->startPresenting(true);
        } else {
            // Its file system did not answer the look just made (a share that stopped): presented
            // without another look, where it lies told by its name.
            item->startPresenting(true, std::nullopt, pathIsInsideDocumentsFolderByName(item->fileURL()));
        }
    }
}

void CMFileList::reload(std::function<void(bool)> completion) {
    std::weak_ptr<CMFileList> weak = weak_from_this();
    loadingQueue_->async([weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        auto fresh = self->loadDirectory();
        // Sorting has to come before the comparison below. A directory is read in no particular
        // order, so an unchanged folder could otherwise look changed.
        sortByName(fresh, [](const CMFileItem& item) { return placeholderAwareName(item.fileURL()); });
        auto current = self->items_.fileItems();
        // Compared in order: an item that followed a rename keeps its identity but may have to
        // move to another place in the list.
        bool same = fresh.size() == current.size();
        for (std::size_t i = 0; same && i < fresh.size(); ++i) same = fresh[i]->isEqual(*current[i]);
        // What each row shows is read here, each item within a look's patience: one whose file
        // system does not answer in time keeps what was known of it, and is looked at again by a
        // later reload. An unchanged list reads only what it does not know yet.
        std::vector<CMFileItemPtr> looked;
        if (same) {
            for (const auto& item : current)
                if (!item->displayFacts()) looked.push_back(item);
        } else {
            // Fresh items begin without the facts their predecessors had gathered. Matching them
            // by normalised path carries those facts over, so a row whose look goes unanswered
            // still has something to show.
            std::unordered_map<std::string, CMFileItemPtr> known;
            for (const auto& item : current) known.emplace(item->normalisedPath(), item);
            for (const auto& item : fresh) {
                auto before = known.find(item->normalisedPath());
                if (before != known.end())
                    if (auto facts = before->second->displayFacts()) item->setDisplayFacts(std::move(*facts));
            }
            // Copies the pointers, not the items: the facts gathered below land in the same
            // objects that assignFileItems later installs.
            looked = fresh;
        }
        const std::size_t rows = looked.size();
        looked.push_back(self->directoryFileItem());  // its screen's title tells whether it is a folder
        auto answered = gatherDisplayFacts(looked);
        // Drops the folder's answer, which was added last. With 3 rows, 4 looks are made and 3
        // answers kept, so they match `fresh` by index when the list changed, and the folder's own
        // answer cannot make `filled` true.
        answered.resize(rows);
        // An unchanged list still reports a change if a row that lacked facts got an answer. If
        // one of five rows lacked them and its look succeeds, the completion receives true; if
        // that look fails, it receives false.
        bool filled = same && std::find(answered.begin(), answered.end(), true) != answered.end();
        if (!same) self->assignFileItems(std::move(fresh), answered);
        // Gives up this block's hold before the completion is queued. If the owner let go during
        // the load, the list ends here and the weak lock below finds nothing.
        self.reset();
        // A list released meanwhile tells nobody.
        if (completion)
            DispatchQueue::main().async([weak, completion, changed = !same || filled] {
                if (auto alive = weak.lock()) completion(changed);
            });
    });
}

// Unlike reload, this runs entirely on the caller's thread, and the new items are in place when it
// returns. An unreadable folder leaves fileItems empty.
void CMFileList::allowedFileItems(const fs::path& folder, bool includingSubfolders) {
    auto allowed = allowedUTIs();
    std::unordered_set<std::string> allowedSet(allowed.begin(), allowed.end());
    const auto& inbox = CobblemereConstants::inboxDirectoryURL();
    std::error_code error;
    // Both the folder and the inbox are resolved to canonical form, because insideInbox compares
    // components literally. A folder reached through a link would otherwise not match the inbox's
    // path. If resolving fails, the path is used as given.
    auto base = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) base = folder;
    auto canonicalInbox = fs::weakly_canonical(inbox, error);
    if (error) canonicalInbox = inbox;
    // Tests whether the inbox's components begin the path, so the inbox itself counts as inside.
    // Comparing whole components keeps /docs/Inbox2 from matching /docs/Inbox, as a plain text
    // prefix would.
    auto insideInbox = [&](const fs::path& url) {
        auto p = url.begin();
        for (auto f = canonicalInbox.begin(); f != canonicalInbox.end(); ++f, ++p) {
            if (f->empty()) continue;
            if (p == url.end() || *p != *f) return false;
        }
        return true;
    };
    std::vector<CMFileItemPtr> items;
    auto consider = [&](const fs::path& url) {
        if (insideInbox(url)) return;
        // An entry whose type cannot be told is left out, as is one whose identifier is not
        // literally in the set.
        auto type = urlFileTypeIdentifier(url);
        if (type && allowedSet.count(*type)) items.push_back(CMFileItem::make(url));
    };
    if (includingSubfolders) {
        fs::recursive_directory_iterator entries(base, fs::directory_options::skip_permission_denied, error);
        if (!error) {
            for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
                if (error) break;
                if (insideInbox(it->path())) {
                    // Skipping the entry alone would still let the iterator descend into it on the
                    // next increment; this cancels that descent.
                    it.disable_recursion_pending();
                    continue;
                }
                consider(it->path());
            }
        }
    } else {
        fs::directory_iterator entries(base, fs::directory_options::skip_permission_denied, error);
        if (!error) {
            for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
                if (error) break;
                consider(it->path());
            }
        }
    }
    sortByName(items, [](const CMFileItem& item) { return item.fileURL().filename().string(); });
    // Callers read fileItems only; the shown (filtered) items stay as they were.
    auto shown = items_.filteredFileItems();
    auto previous = items_.replaceFileItems(items);
    items_.setFilteredFileItems(std::move(shown));
    stopPresentingFileItems(previous);
    for (const auto& item : items) item->startPresenting(true);
}

void CMFileList::postEvent(const Event& event) {
    // The closure keeps its own copy of the event, and the notification carries that copy's
    // address. The address is good only until the closure ends, so a handler that needs the event
    // later must copy it, as handleFileListEvent does.
    DispatchQueue::main().async([event] { NotificationCenter::defaultCenter().post(eventNotificationName, &event); });
}

// Decides whether an event touches this folder, reloads if so, and passes the event on to the
// delegate once the reload is done. A delegate that is gone or declines events ends it before any
// disk work.
void CMFileList::handleFileListEvent(const Event& event) {
    std::shared_ptr<CMFileListDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
    }
    if (!delegate || !delegate->fileListShouldHandleEvents(*this)) return;
    auto folder = folderKey(directoryFileItem()->fileURL());
    // Compares the immediate parent, so a change deeper in a sub-folder does not concern this
    // list.
    auto inFolder = [&](const fs::path& url) { return folderKey(url.parent_path()) == folder; };
    bool concerns = false;
    switch (event.kind) {
    case Event::Kind::fileItemsDidDelete:
        // The first item speaks for the whole batch, so the items of one deletion are expected to
        // share a folder.
        concerns = !event.fileItems.empty() && inFolder(event.fileItems.front()->fileURL());
        break;
    case Event::Kind::fileItemDidMove:
    case Event::Kind::fileItemDidCopy:
        // Either end is enough. Moving /docs/a.db to /docs/old/a.db concerns the list that loses
        // the entry and the one that gains it.
        concerns = (event.fileItem && inFolder(event.fileItem->fileURL())) || inFolder(event.toURL);
        break;
    case Event::Kind::fileItemDidAdd:
        concerns = event.fileItem && inFolder(event.fileItem->fileURL());
        break;
    }
    if (!concerns) return;
    std::weak_ptr<CMFileList> weak = weak_from_this();
    // The event is captured by value, because the reference belongs to the notification and is
    // gone by the time the reload completes.
    reload([weak, event](bool changed) {
        auto self = weak.lock();
        // A deletion is answered even when a reload for the folder's own change came first:
        // the screen leaves its selection mode either way.
        if (!self || (!changed && event.kind != Event::Kind::fileItemsDidDelete)) return;
        std::shared_ptr<CMFileListDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            // Fetched afresh: the delegate found at the start was not kept alive by the reload and
            // may have been released since.
            delegate = self->delegate_.lock();
        }
        if (!delegate) return;
        switch (event.kind) {
        case Event::Kind::fileItemsDidDelete:
            delegate->fileListDidDeleteItems(*self, event.fileItems);
            break;
        case Event::Kind::fileItemDidMove:
            delegate->fileListDidMoveItem(*self, event.fileItem, event.toURL);
            break;
        case Event::Kind::fileItemDidCopy:
            delegate->fileListDidCopyItem(*self, event.fileItem, event.toURL);
            break;
        case Event::Kind::fileItemDidAdd:
            delegate->fileListDidAddItem(*self, event.fileItem);
            break;
        }
    });
}

void CMFileList::removeFileItems(std::vector<CMFileItemPtr> items,
                                 std::function<void(const std::optional<FileError>&)> completion) {
    std::vector<fs::path> urls;
    urls.reserve(items.size());
    for (const auto& item : items) urls.push_back(item->fileURL());
    // The closure copies the items and the completion, since it can run after this function has
    // returned. Deletion waits inside it so that the recents are dealt with first.
    CMRecentsManager::shared().removeRecentDocuments(urls, [items, completion] {
        std::vector<CMFileItemPtr> deleted;
        auto error = deleteFileItems(items, deleted);
        // Posted even if nothing could be deleted; handleFileListEvent ignores an empty batch.
        // Posting only queues the event on the main queue, so the completion may run before any
        // list has reacted.
        postEvent(Event::fileItemsDidDelete(std::move(deleted)));
        if (completion) completion(error);
    });
}

// One failure does not stop the rest. If the second of three items fails, `deleted` holds the
// first and third and the second's error is returned. With several failures the last error wins.
// Whatever `deleted` held before is discarded.
std::optional<FileError> CMFileList::deleteFileItems(const std::vector<CMFileItemPtr>& items,
                                                     std::vector<CMFileItemPtr>& deleted) {
    deleted.clear();
    deleted.reserve(items.size());
    std::optional<FileError> lastError;
    for (const auto& item : items) {
        if (auto error = CompanionFileOperations::removeItem(item->fileURL()))
            lastError = std::move(error);
        else
            deleted.push_back(item);
    }
    return lastError;
}

// The event goes out only after the copy has succeeded, so a failure causes no reload. It carries
// the source item together with the destination, which lets lists at both ends recognise it.
std::optional<FileError> CMFileList::copyFileItem(const CMFileItemPtr& item, const fs::path& destination) {
    if (auto error = CompanionFileOperations::copyItem(item->fileURL(), destination)) return error;
    postEvent(Event::fileItemDidCopy(item, destination));
    return std::nullopt;
}

std::optional<FileError> CMFileList::moveFileItem(const CMFileItemPtr& item, const fs::path& destination) {
    if (auto error = CompanionFileOperations::moveItem(item->fileURL(), destination)) return error;
    postEvent(Event::fileItemDidMove(item, destination));
    return std::nullopt;
}

// Empties the two inboxes one after the other. A failure in the first returns before the second is
// touched, and the event is posted only when both have succeeded.
CMFileList::InboxImport CMFileList::importInboxFiles(const fs::path& destination) {
    auto first = moveInboxFolder(CobblemereConstants::inboxDirectoryURL(), destination);
    if (first.error) return first;
    auto second = moveInboxFolder(CobblemereConstants::temporaryInboxDirectoryURL(), destination);
    if (second.error) return second;
    InboxImport merged = std::move(first);
    for (auto& [source, target] : second.movedPaths) merged.movedPaths.emplace(source, target);
    if (!merged.movedPaths.empty())
        postEvent(Event::fileItemDidAdd(CMFileItem::make(fs::path(merged.movedPaths.begin()->second))));
    return merged;
}

// Works in three passes: drop companions in sub-folders, take a full list of the top-level names,
// then move them one by one. The first failed move ends the work, leaving the names not yet
// reached in the inbox.
CMFileList::InboxImport CMFileList::moveInboxFolder(const fs::path& inbox, const fs::path& destination) {
    InboxImport result;
    std::error_code error;
    // A missing inbox is not an error: the result has no moves and no failure.
    if (fs::symlink_status(inbox, error).type() == fs::file_type::not_found) return result;

    // AppleDouble companions ("._name" beside "name") inside sub-folders are dropped.
    fs::recursive_directory_iterator walk(inbox, error);
    if (!error) {
        std::vector<fs::path> doubles;
        for (auto it = fs::begin(walk); it != fs::end(walk); it.increment(error)) {
            if (error) break;
            std::error_code statError;
            // Only real directories are examined; linked ones are passed over. The walk yields
            // entries below the inbox and not the inbox itself, so its top-level names are not
            // checked here.
            if (!it->is_directory(statError) || it->is_symlink(statError)) continue;
            std::unordered_set<std::string> names;
            std::error_code listError;
            for (const auto& entry : fs::directory_iterator(it->path(), listError))
                names.insert(entry.path().filename().string());
            if (listError) continue;
            for (const auto& name : names)
                if (name.size() > 2 && name.compare(0, 2, "._") == 0 && names.count(name.substr(2)))
                    doubles.push_back(it->path() / name);
        }
        // Removal waits until the walk is over, so the tree does not change under the iterator. It
        // is best effort: a companion that cannot be removed does not stop the import.
        for (const auto& path : doubles) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }

    std::vector<std::string> names;
    // Opening the inbox anew resets `error`, so trouble during the companion pass does not count.
    // An inbox that cannot be read is reported from here.
    fs::directory_iterator entries(inbox, error);
    if (error) {
        result.error = FileError::fromErrorCode(error, localizedString("Cannot read"), inbox);
        return result;
    }
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) {
            result.error = FileError::fromErrorCode(error, localizedString("Cannot read"), inbox);
            return result;
        }
        names.push_back(it->path().filename().string());
    }
    // The names are complete before the first move, for two reasons: moving entries while
    // iterating over their directory gives unspecified results, and the companion test must still
    // see a database that has already left.
    std::unordered_set<std::string> present(names.begin(), names.end());
    // With "a.db" present, "a.db-wal" is skipped because moving the database takes it along.
    // Without "a.db" it is moved as a file of its own. Requiring the name to be longer than the
    // suffix keeps the subtraction from wrapping and the database name from being empty.
    auto travelsWithDatabase = [&](const std::string& name) {
        for (const auto& suffix : CobblemereConstants::sidecarFileSuffixes()) {
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                present.count(name.substr(0, name.size() - suffix.size())))
                return true;
        }
        return false;
    };
    for (const auto& name : names) {
        // A companion arrives with its database, under the database's new name.
        if (travelsWithDatabase(name)) continue;
        auto source = inbox / name;
        auto target = CompanionFileOperations::uniqueDestination(source, destination / name);
        if (auto failure = CompanionFileOperations::moveItem(source, target)) {
            result.error = std::move(failure);
            return result;
        }
        result.movedPaths[normalisedItemPath(source)] = target.string();
    }
    return result;
}

}  // namespace cobblemere
