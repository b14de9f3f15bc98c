#include "browser/CMRecentsManager.h"

#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "browser/BrowserPathRules.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/StoredBookmarkList.h"
#include "foundation/FileUtilities.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace cobblemere {

namespace fs = std::filesystem;

CMRecentsManager& CMRecentsManager::shared() {
    // Never destroyed: its queue may still run while the process exits.
    static auto* manager = new std::shared_ptr<CMRecentsManager>(
        make(UserDefaults::standard(), [] { return CMExternalFilesManager::shared().fileItems(); }));
    return **manager;
}

std::shared_ptr<CMRecentsManager> CMRecentsManager::make(UserDefaults& store, ExternalItemsSource externalItems) {
    std::shared_ptr<CMRecentsManager> manager(new CMRecentsManager(store, std::move(externalItems)));
    // Another window may record documents meanwhile: each save keeps what it added.
    store.mergeListByElement(storageKey);
    std::vector<FileBookmark::Data> kept;
    std::vector<fs::path> urls;
    manager->check(manager->load(), kept, urls);
    manager->recentDocumentURLs_ = std::move(urls);
    return manager;
}

CMRecentsManager::CMRecentsManager(UserDefaults& store, ExternalItemsSource externalItems)
    : store_(store),
      externalItems_(std::move(externalItems)),
      execQueue_(std::make_shared<DispatchQueue>("Recents Manager Queue")) {}

std::vector<FileBookmark::Data> CMRecentsManager::load() const {
    return StoredBookmarkList::read(store_, storageKey).bookmarks;
}

void CMRecentsManager::check(const std::vector<FileBookmark::Data>& bookmarks, std::vector<FileBookmark::Data>& kept,
                             std::vector<fs::path>& urls, const fs::path& seenNow) const {
    std::optional<CMFileItemSet> external;  // read once per check, only when needed
    // Looked up at once: a file system that does not answer holds the save up once, at most.
    const auto lookups = FileBookmark::lookUp(bookmarks, seenNow);
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        const auto& bookmark = bookmarks[i];
        // A look that gave no answer in time (a slow or hung file system, a starved machine)
        // tells nothing: the entry stays in its place, listed again once a check can see it.
        if (!lookups[i].answered) {
            kept.push_back(bookmark);
            continue;
        }
        if (lookups[i].whereabouts != FileBookmark::Whereabouts::found) continue;
        const std::optional<fs::path> resolved = lookups[i].url;
        if (isInTrashFolder(*resolved)) continue;
        // A document is kept only while it is there and can be read.
        if (::access(resolved->c_str(), R_OK) != 0) continue;
        bool keep = urlIsInsideDocumentsDirectory(*resolved);
        if (!keep) {
            if (!external) external = externalItems_ ? externalItems_() : CMFileItemSet{};
            auto probe = CMFileItem::make(*resolved);
            for (const auto& item : *external) {
                auto itemURL = item->fileURL();
                if (urlIsDirectory(itemURL) ? pathIsInsideFolder(*resolved, itemURL) : item->isEqual(*probe)) {
                    keep = true;
                    break;
                }
            }
        }
        if (!keep) continue;
        kept.push_back(bookmark);
        urls.push_back(*resolved);
    }
}

void CMRecentsManager::addRecentDocument(const fs::path& url) {
    std::weak_ptr<CMRecentsManager> weak = weak_from_this();
    DispatchQueue::main().async([weak, url] {
        auto bookmark = FileBookmark::create(url);
        if (!bookmark) return;
        auto self = weak.lock();
        if (!self) return;
        self->execQueue_->async([weak, url, bookmark = std::move(*bookmark)] {
            auto self = weak.lock();
            if (!self) return;
            auto list = self->load();
            auto wanted = normalisedItemPath(url);
            // Matched by the recorded path, without waiting on any file system; the save's check
            // then drops what cannot be reached.
            auto found = std::find_if(list.begin(), list.end(), [&](const FileBookmark::Data& entry) {
                auto recorded = FileBookmark::recordedPath(entry);
                return recorded && normalisedItemPath(*recorded) == wanted;
            });
            FileBookmark::Data entry = bookmark;
            if (found != list.end()) {
                entry = std::move(*found);
                list.erase(found);
            }
            list.insert(list.begin(), std::move(entry));
            if (list.size() > maxRecentItemCount) list.resize(maxRecentItemCount);
            // Making the bookmark found the document at its path a moment ago.
            self->save(list, FileBookmark::recordedPath(bookmark).value_or(fs::path{}));
        });
    });
}

void CMRecentsManager::removeRecentDocuments(std::vector<fs::path> urls, std::function<void()> completion) {
    std::weak_ptr<CMRecentsManager> weak = weak_from_this();
    execQueue_->async([weak, urls = std::move(urls), completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        std::unordered_set<std::string> removed;
        for (const auto& url : urls) removed.insert(normalisedItemPath(url));
        std::vector<FileBookmark::Data> kept;
        for (auto& entry : self->load()) {
            auto recorded = FileBookmark::recordedPath(entry);
            if (recorded && !removed.count(normalisedItemPath(*recorded))) kept.push_back(std::move(entry));
        }
        self->save(kept);
        if (completion) completion();
    });
}

std::vector<fs::path> CMRecentsManager::recentDocumentURLs() const {
    std::lock_guard lock(mutex_);
    return recentDocumentURLs_;
}

void CMRecentsManager::save(const std::vector<FileBookmark::Data>& bookmarks, const fs::path& seenNow) {
    std::vector<FileBookmark::Data> kept;
    std::vector<fs::path> urls;
    check(bookmarks, kept, urls, seenNow);
    {
        std::lock_guard lock(mutex_);
        recentDocumentURLs_ = std::move(urls);
    }
    // Entries this build cannot read are carried along, never written away.
    StoredBookmarkList::read(store_, storageKey).save(store_, storageKey, kept);
    postDidChange();
}

void CMRecentsManager::postDidChange() {
    std::weak_ptr<CMRecentsManager> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) NotificationCenter::defaultCenter().post(didChangeNotificationName, self.get());
    });
}

}  // namespace cobblemere
