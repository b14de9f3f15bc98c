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

// How a kept item is presented: with a bookmark of it as the look found it, inside the documents
// folder or not by its path with links resolved (as spelled when nothing was looked at).
CMExternalFilesManager::Presented presented(const FileBookmark::Data& stored, const FileBookmark::Lookup& lookup) {
    const auto& where = lookup.resolved.empty() ? lookup.url : lookup.resolved;
    return {FileBookmark::current(stored, lookup), pathIsInsideDocumentsFolderByName(where)};
}

}  // namespace

namespace {

// Every manager alive, for what their saves keep unshown.
struct LiveManagers {
    std::mutex mutex;
    std::vector<std::weak_ptr<CMExternalFilesManager>> managers;
};

LiveManagers& liveManagers() {
    static auto* live = new LiveManagers;  // never destroyed: queues may run while the process exits
    return *live;
}

}  // namespace

std::vector<fs::path> CMExternalFilesManager::unshownPathsOfEveryManager() {
    std::vector<std::shared_ptr<CMExternalFilesManager>> alive;
    {
        auto& live = liveManagers();
        std::lock_guard lock(live.mutex);
        auto& managers = live.managers;
        managers.erase(
            std::remove_if(managers.begin(), managers.end(), [](const auto& weak) { return weak.expired(); }),
            managers.end());
        for (const auto& weak : managers)
            if (auto manager = weak.lock()) alive.push_back(std::move(manager));
    }
    std::vector<fs::path> paths;
    for (const auto& manager : alive) {
        auto unshown = manager->unshownPaths();
        paths.insert(paths.end(), unshown.begin(), unshown.end());
    }
    return paths;
}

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
    std::weak_ptr<CMExternalFilesManager> weak = manager;
    {
        auto& live = liveManagers();
        std::lock_guard lock(live.mutex);
        live.managers.push_back(weak);
    }
    manager->answers_ = FileBookmark::observeAnswers([weak](const std::string& path) {
        if (auto self = weak.lock()) self->lookAnswered(path);
    });
    const auto begun = std::chrono::steady_clock::now();
    CMFileItemSet items;
    std::map<std::string, Presented> bookmarks;
    std::vector<fs::path> unshown;
    std::set<std::string> waiting;
    const auto stored = manager->loadBookmarks();
    FileBookmark::Options options;
    options.details = true;
    const auto lookups = FileBookmark::lookUp(stored, options);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        auto path = FileBookmark::recordedPath(stored[i]);
        if (path && (!lookups[i].answered || lookups[i].earlier)) waiting.insert(normalisedItemPath(*path));
        if (!isKept(lookups[i])) {
            if (path && lookups[i].whereabouts == Whereabouts::unreachable) unshown.push_back(*path);
            continue;
        }
        items.insert(CMFileItem::make(lookups[i].url));
        bookmarks.emplace(normalisedItemPath(lookups[i].url), presented(stored[i], lookups[i]));
    }
    bool answeredMeanwhile = false;
    {
        std::lock_guard lock(manager->mutex_);
        manager->unshown_ = std::move(unshown);
        manager->waitingFor_ = std::move(waiting);
        manager->lastLooked_ = begun;
        answeredMeanwhile = std::any_of(manager->waitingFor_.begin(), manager->waitingFor_.end(),
                                        [&](const std::string& path) { return manager->heard_.count(path) > 0; });
    }
    manager->assignFileItems(std::move(items), bookmarks);
    if (answeredMeanwhile) manager->scheduleRecheck(false);
    return manager;
}

void CMExternalFilesManager::lookAnswered(const std::string& path) {
    // A mount or unmount: an item kept unshown may be reached again, which only a look of its
    // own tells.
    const bool mounts = path.empty();
    const auto answered = normalisedItemPath(path);
    {
        std::lock_guard lock(mutex_);
        // Heard during a save, it is weighed when the save ends.
        if (mounts)
            heardMounts_ = true;
        else
            heard_.insert(answered);
        if (mounts ? unshown_.empty() : !waitingFor_.count(answered)) return;
    }
    scheduleRecheck(mounts);
}

void CMExternalFilesManager::scheduleRecheck(bool looks) {
    if (looks) recheckLooks_ = true;
    recheck_.schedule(weak_from_this(), *execQueue_, &CMExternalFilesManager::recheck);
}

void CMExternalFilesManager::recheck() {
    const bool looks = recheckLooks_.exchange(false);
    store(loadBookmarks(), {}, {}, !looks);
}

CMExternalFilesManager::CMExternalFilesManager(UserDefaults& standardStore, UserDefaults* appGroupStore,
                                               std::function<CMRecentsManager*()> recents)
    : standardStore_(standardStore),
      appGroupStore_(appGroupStore),
      recents_(std::move(recents)),
      execQueue_(std::make_shared<DispatchQueue>("External Files Manager Queue")) {}

CMExternalFilesManager::~CMExternalFilesManager() {
    recheck_.waitForRunning();
    stopPresentingFileItems(fileItems());
}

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

std::vector<fs::path> CMExternalFilesManager::unshownPaths() const {
    std::lock_guard lock(mutex_);
    return unshown_;
}

void CMExternalFilesManager::assignFileItems(CMFileItemSet items, const std::map<std::string, Presented>& bookmarks) {
    CMFileItemSet previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(fileItems_, items);
    }
    // Neither letting the previous items go nor presenting these looks at the disk: a share that
    // does not answer holds no save up here. The previous go once these are presented, so that
    // their folders keep their watches.
    std::weak_ptr<CMExternalFilesManager> weak = weak_from_this();
    for (const auto& item : items) {
        auto found = bookmarks.find(item->normalisedPath());
        if (found == bookmarks.end())
            item->startPresenting(true, std::nullopt, pathIsInsideDocumentsFolderByName(item->fileURL()));
        else
            item->startPresenting(true, found->second.bookmark, found->second.insideDocuments);
        item->setFileItemDidLoseAccessPermisson([weak] {
            if (auto self = weak.lock()) self->removeFileItems({});
        });
    }
    stopPresentingFileItems(previous);
}

void CMExternalFilesManager::addExternalURL(const fs::path& url, bool addToRecents) {
    runOnQueue([&] {
        FileBookmark::Lookup look;
        if (!add(url, look)) return;
        // A folder is never a recent document; an item whose look gave no answer in time is
        // recorded unless the recents' own look finds a folder (or a later check does).
        if (addToRecents && !(look.answered && look.isDirectory)) {
            if (auto* recents = recents_ ? recents_() : nullptr) recents->addRecentDocument(url, true);
        }
    });
}

void CMExternalFilesManager::addFileItem(const fs::path& url) {
    FileBookmark::Lookup look;
    add(url, look);
}

bool CMExternalFilesManager::add(const fs::path& url, FileBookmark::Lookup& look) {
    // Made within a look's patience; the user has just handed the item over, so when its file
    // system does not answer in time the path alone is kept, completed by the first look that
    // finds the item.
    auto bookmark = FileBookmark::createWithin(url, look);
    if (!bookmark) return false;
    // Making the bookmark found the item at this path just now (or gave no answer in time): a
    // stored entry recording the same path is taken as it, without another look.
    const FileBookmark::Seen seen{FileBookmark::recordedPath(*bookmark).value_or(fs::path{}), look};
    auto list = loadBookmarks();
    const auto wanted = normalisedItemPath(seen.path);
    const bool known = std::any_of(list.begin(), list.end(), [&](const FileBookmark::Data& entry) {
        auto recorded = FileBookmark::recordedPath(entry);
        return recorded && normalisedItemPath(*recorded) == wanted;
    });
    if (!known) list.push_back(std::move(*bookmark));
    store(list, {}, seen);
    return true;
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
                                   const std::unordered_set<std::string>& removedPaths,
                                   const FileBookmark::Seen& seenNow, bool recheck) {
    const auto begun = std::chrono::steady_clock::now();
    FileBookmark::Options options;
    options.details = true;
    options.seenNow = seenNow;
    options.background = !recheck;
    {
        std::lock_guard lock(mutex_);
        if (recheck) options.answersSince = lastLooked_;
        heard_.clear();
        heardMounts_ = false;
    }
    auto stored = appGroupStore_ ? StoredBookmarkList::read(*appGroupStore_, storageKey) : StoredBookmarkList{};
    // Everything this save judges, the given list and the stored entries, is looked up at once,
    // so a file system that does not answer holds the save up once, not once per entry.
    std::vector<FileBookmark::Data> judged = bookmarks;
    for (const auto& entry : stored.bookmarks)
        if (std::find(judged.begin(), judged.end(), entry) == judged.end()) judged.push_back(entry);
    const auto lookups = FileBookmark::lookUp(judged, options);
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
    std::map<std::string, Presented> itemBookmarks;
    std::vector<fs::path> unshown;
    for (const auto& bookmark : bookmarks) {
        const auto& lookup = whereabouts.at(bookmark);
        if (isKept(lookup)) {
            kept.push_back(bookmark);
            if (items.insert(CMFileItem::make(lookup.url)).second)
                itemBookmarks.emplace(normalisedItemPath(lookup.url), presented(bookmark, lookup));
        } else if (cannotBeJudged(bookmark) &&
                   std::find(stored.bookmarks.begin(), stored.bookmarks.end(), bookmark) != stored.bookmarks.end()) {
            kept.push_back(bookmark);  // a stored entry keeps its place, unshown
        }
    }
    // Every entry the store goes on keeping unshown, and those a look will tell of later.
    std::set<std::string> waiting;
    for (const auto& entry : judged) {
        auto path = FileBookmark::recordedPath(entry);
        const auto& lookup = whereabouts.at(entry);
        if (path && (!lookup.answered || lookup.earlier)) waiting.insert(normalisedItemPath(*path));
        if (cannotBeJudged(entry)) unshown.push_back(*path);
    }
    bool answeredMeanwhile = false, mountedMeanwhile = false;
    {
        std::lock_guard lock(mutex_);
        unshown_ = std::move(unshown);
        waitingFor_ = std::move(waiting);
        if (!recheck) lastLooked_ = begun;
        // A look this save gave up on may have answered, or a share come back, before the save
        // was through.
        answeredMeanwhile = std::any_of(waitingFor_.begin(), waitingFor_.end(),
                                        [&](const std::string& path) { return heard_.count(path) > 0; });
        mountedMeanwhile = heardMounts_ && !unshown_.empty();
    }
    assignFileItems(std::move(items), itemBookmarks);
    if (appGroupStore_) stored.save(*appGroupStore_, storageKey, kept, cannotBeJudged);
    postDidChange();
    if (answeredMeanwhile || mountedMeanwhile) scheduleRecheck(mountedMeanwhile);
}

void CMExternalFilesManager::postDidChange() {
    std::weak_ptr<CMExternalFilesManager> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) NotificationCenter::defaultCenter().post(didChangeNotificationName, self.get());
    });
}

}  // namespace cobblemere
