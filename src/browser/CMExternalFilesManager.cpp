#include "browser/CMExternalFilesManager.h"

#include <algorithm>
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

// A stored bookmark that names nothing reachable now (an unplugged drive, an unmounted share):
// kept in the store until it can be reached again.
bool isUnreachable(const FileBookmark::Data& bookmark) { return !FileBookmark::resolve(bookmark); }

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
    CMFileItemSet items;
    for (const auto& bookmark : manager->loadBookmarks()) {
        auto resolved = FileBookmark::resolve(bookmark);
        if (!resolved || isInTrashFolder(*resolved)) continue;
        items.insert(CMFileItem::make(*resolved));
    }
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
    auto list = loadBookmarks();
    auto wanted = normalisedItemPath(url);
    bool known = false;
    for (const auto& entry : list) {
        auto resolved = FileBookmark::resolve(entry);
        if (resolved && normalisedItemPath(*resolved) == wanted) {
            known = true;
            break;
        }
    }
    if (!known) list.push_back(std::move(*bookmark));
    save(list);
}

void CMExternalFilesManager::removeFileItems(const std::vector<CMFileItemPtr>& items) {
    runOnQueue([&] {
        std::unordered_set<std::string> removed;
        for (const auto& item : items) removed.insert(item->normalisedPath());
        std::vector<FileBookmark::Data> kept;
        for (auto& entry : loadBookmarks()) {
            auto resolved = FileBookmark::resolve(entry);
            if (resolved && !removed.count(normalisedItemPath(*resolved))) kept.push_back(std::move(entry));
        }
        save(kept);
    });
    std::vector<fs::path> urls;
    for (const auto& item : items) urls.push_back(item->fileURL());
    if (auto* recents = recents_ ? recents_() : nullptr) recents->removeRecentDocuments(std::move(urls));
}

void CMExternalFilesManager::save(const std::vector<FileBookmark::Data>& bookmarks) {
    std::vector<FileBookmark::Data> kept;
    CMFileItemSet items;
    for (const auto& bookmark : bookmarks) {
        auto resolved = FileBookmark::resolve(bookmark);
        if (!resolved || isInTrashFolder(*resolved)) continue;
        kept.push_back(bookmark);
        items.insert(CMFileItem::make(*resolved));
    }
    assignFileItems(std::move(items));
    // Entries that cannot be read or reached now stay in the store as they are.
    if (appGroupStore_)
        StoredBookmarkList::read(*appGroupStore_, storageKey).save(*appGroupStore_, storageKey, kept, isUnreachable);
    postDidChange();
}

void CMExternalFilesManager::postDidChange() {
    std::weak_ptr<CMExternalFilesManager> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) NotificationCenter::defaultCenter().post(didChangeNotificationName, self.get());
    });
}

}  // namespace cobblemere
