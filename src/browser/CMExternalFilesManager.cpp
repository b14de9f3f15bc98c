#include "browser/CMExternalFilesManager.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include "browser/BrowserPathRules.h"
#include "browser/CMRecentsManager.h"
#include "browser/StoredBookmarkList.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

using Whereabouts = FileBookmark::Whereabouts;

// Whether a looked-up bookmark counts as bookmarked now: found, and not in a trash folder.
bool isKept(const FileBookmark::Lookup& lookup) {
    return lookup.whereabouts == Whereabouts::found && !isInTrashFolder(lookup.url);
}

}  // namespace

CMExternalFilesManager& CMExternalFilesManager::shared() {
    // Never destroyed: its queue may still run while the process exits.
    static auto* manager = new std::shared_ptr<CMExternalFilesManager>(
        make(UserDefaults::standard(), UserDefaults::suite(CobblemereConstants::appGroupSuiteName()),
             [] { return &CMRecentsManager::shared(); }));
    return **manager;
}

std::shared_ptr<CMExternalFilesManager> CMExternalFilesManager::make(UserDefaults& standardStore,
                                                                     UserDefaults* appGroupStore,
                                                                     std::function<CMRecentsManager*()> recents) {
    std::shared_ptr<CMExternalFilesManager> manager(
        new CMExternalFilesManager(standardStore, appGroupStore, std::move(recents)));
    // Another window may bookmark or remove folders meanwhile: each save keeps what it added.
    standardStore.mergeListByElement(storageKey);
    if (appGroupStore) appGroupStore->mergeListByElement(storageKey);
    CMFileItemSet items;
    for (const auto& lookup : FileBookmark::lookUp(manager->loadBookmarks()))
        if (isKept(lookup)) items.insert(CMFileItem::make(lookup.url));
    manager->assignFileItems(std::move(items));
    return manager;
}

CMExternalFilesManager::CMExternalFilesManager(UserDefaults& standardStore, UserDefaults* appGroupStore,
                                               std::function<CMRecentsManager*()> recents)
    : standardStore_(standardStore),
      appGroupStore_(appGroupStore),
      recents_(std::move(recents)),
      execQueue_(std::make_shared<DispatchQueue>("External Files Manager Queue")) {}

CMExternalFilesManager::~CMExternalFilesManager() { stopPresentingFileItems(fileItems()); }

void CMExternalFilesManager::runOnQueue(const std::function<void()>& work) {
    // Synchronous by design; a call made from the queue itself runs in place instead of waiting
    // for itself.
    if (execQueue_->isCurrent())
        work();
    else
        execQueue_->sync(work);
}

void CMExternalFilesManager::migrateLegacyBookmarks() {
    auto legacy = StoredBookmarkList::read(standardStore_, storageKey);
    if (legacy.entries.empty() || !legacy.writable) return;
    // Without an application-group store the old list stays where it is rather than being lost.
    if (!appGroupStore_) return;
    // The old entries join the group's list; neither list loses an entry.
    auto group = StoredBookmarkList::read(*appGroupStore_, storageKey);
    if (!group.writable) return;
    PropertyValue::Array joined = group.entries;
    for (auto& entry : legacy.entries)
        if (std::find(joined.begin(), joined.end(), entry) == joined.end()) joined.push_back(std::move(entry));
    if (!appGroupStore_->set(storageKey, PropertyValue(std::move(joined)))) return;
    standardStore_.remove(storageKey);
}

std::vector<FileBookmark::Data> CMExternalFilesManager::loadBookmarks() {
    migrateLegacyBookmarks();
    if (!appGroupStore_) return {};
    return StoredBookmarkList::read(*appGroupStore_, storageKey).bookmarks;
}

CMFileItemSet CMExternalFilesManager::fileItems() const {
    std::lock_guard lock(mutex_);
    return fileItems_;
}

void CMExternalFilesManager::assignFileItems(CMFileItemSet items) {
    CMFileItemSet previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(fileItems_, items);
    }
    stopPresentingFileItems(previous);
    std::weak_ptr<CMExternalFilesManager> weak = weak_from_this();
    for (const auto& item : items) {
        item->startPresenting(true);
        item->setFileItemDidLoseAccessPermisson([weak] {
            if (auto self = weak.lock()) self->removeFileItems({});
        });
    }
}

void CMExternalFilesManager::addExternalURL(const fs::path& url, bool addToRecents) {
    runOnQueue([&] {
        addFileItem(url);
        if (addToRecents && !urlIsDirectory(url)) {
            if (auto* recents = recents_ ? recents_() : nullptr) recents->addRecentDocument(url);
        }
    });
}

void CMExternalFilesManager::addFileItem(const fs::path& url) {
    auto bookmark = FileBookmark::create(url);
    if (!bookmark) return;
    // Making the bookmark found the item at this path just now.
    const fs::path seen = FileBookmark::recordedPath(*bookmark).value_or(fs::path{});
    auto list = loadBookmarks();
    auto wanted = normalisedItemPath(url);
    const auto lookups = FileBookmark::lookUp(list, seen);
    const bool known = std::any_of(lookups.begin(), lookups.end(), [&](const FileBookmark::Lookup& lookup) {
        return lookup.whereabouts == Whereabouts::found && normalisedItemPath(lookup.url) == wanted;
    });
    if (!known) list.push_back(std::move(*bookmark));
    store(list, {}, seen);
}

void CMExternalFilesManager::removeFileItems(const std::vector<CMFileItemPtr>& items) {
    runOnQueue([&] {
        std::unordered_set<std::string> removed;
        for (const auto& item : items) removed.insert(item->normalisedPath());
        // Every entry but the removed ones goes to the store, which looks them all up at once:
        // two looks could judge a share that answers again in between apart, and an entry then
        // left out as unreachable and found by the store would be dropped.
        std::vector<FileBookmark::Data> kept;
        for (auto& entry : loadBookmarks()) {
            const auto path = FileBookmark::recordedPath(entry);
            if (path && removed.count(normalisedItemPath(*path))) continue;
            kept.push_back(std::move(entry));
        }
        store(kept, removed);
    });
    std::vector<fs::path> urls;
    for (const auto& item : items) urls.push_back(item->fileURL());
    if (auto* recents = recents_ ? recents_() : nullptr) recents->removeRecentDocuments(std::move(urls));
}

void CMExternalFilesManager::save(const std::vector<FileBookmark::Data>& bookmarks) { store(bookmarks, {}); }

void CMExternalFilesManager::store(const std::vector<FileBookmark::Data>& bookmarks,
                                   const std::unordered_set<std::string>& removedPaths, const fs::path& seenNow) {
    auto stored = appGroupStore_ ? StoredBookmarkList::read(*appGroupStore_, storageKey) : StoredBookmarkList{};
    // Everything this save judges, the given list and the stored entries, is looked up at once,
    // so a file system that does not answer holds the save up once, not once per entry.
    std::vector<FileBookmark::Data> judged = bookmarks;
    for (const auto& entry : stored.bookmarks)
        if (std::find(judged.begin(), judged.end(), entry) == judged.end()) judged.push_back(entry);
    const auto lookups = FileBookmark::lookUp(judged, seenNow);
    std::map<FileBookmark::Data, FileBookmark::Lookup> whereabouts;
    for (std::size_t i = 0; i < judged.size(); ++i) whereabouts.emplace(judged[i], lookups[i]);

    // An entry that cannot be judged now (its drive is away, its share does not answer) stays in
    // the store as it is, unless it was removed; one whose item is gone from its file system
    // leaves it, as do trashed ones.
    auto cannotBeJudged = [&](const FileBookmark::Data& entry) {
        auto lookup = whereabouts.find(entry);
        if (lookup == whereabouts.end() || lookup->second.whereabouts != Whereabouts::unreachable) return false;
        auto path = FileBookmark::recordedPath(entry);
        return path && !removedPaths.count(normalisedItemPath(*path));
    };
    std::vector<FileBookmark::Data> kept;
    CMFileItemSet items;
    for (const auto& bookmark : bookmarks) {
        const auto& lookup = whereabouts.at(bookmark);
        if (isKept(lookup)) {
            kept.push_back(bookmark);
            items.insert(CMFileItem::make(lookup.url));
        } else if (cannotBeJudged(bookmark) &&
                   std::find(stored.bookmarks.begin(), stored.bookmarks.end(), bookmark) != stored.bookmarks.end()) {
            kept.push_back(bookmark);  // a stored entry keeps its place, unshown
        }
    }
    assignFileItems(std::move(items));
    if (appGroupStore_) stored.save(*appGroupStore_, storageKey, kept, cannotBeJudged);
    postDidChange();
}

void CMExternalFilesManager::postDidChange() {
    std::weak_ptr<CMExternalFilesManager> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) NotificationCenter::defaultCenter().post(didChangeNotificationName, self.get());
    });
}

}  // namespace cobblemere
