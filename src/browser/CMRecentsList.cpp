#include "browser/CMRecentsList.h"

#include "browser/CMRecentsManager.h"

namespace cobblemere {

std::shared_ptr<CMRecentsList> CMRecentsList::make(std::vector<std::string> allowedUTIs,
                                                   std::shared_ptr<CMRecentsManager> manager) {
    std::shared_ptr<CMRecentsList> list(new CMRecentsList(std::move(allowedUTIs), std::move(manager)));
    list->observeStore(CMRecentsManager::didChangeNotificationName);
    return list;
}

CMRecentsList::CMRecentsList(std::vector<std::string> allowedUTIs, std::shared_ptr<CMRecentsManager> manager)
    : CMStoreFileList(std::move(allowedUTIs), "com.lumenfold.Cobblemere-iOS.recentsList.reloadQueue"),
      manager_(std::move(manager)) {}

CMRecentsList::~CMRecentsList() { stopPresentingFileItems(items_.fileItems()); }

CMRecentsManager& CMRecentsList::manager() const { return manager_ ? *manager_ : CMRecentsManager::shared(); }

void CMRecentsList::rebuildFileItems() {
    std::vector<CMFileItemPtr> items;
    auto documents = manager().recentDocuments();
    for (const auto& document : documents) items.push_back(CMFileItem::make(document.url));
    auto previous = showFileItems(items);
    std::weak_ptr<CMRecentsManager> store =
        manager_ ? std::weak_ptr<CMRecentsManager>(manager_) : CMRecentsManager::shared().weak_from_this();
    // Each is looked at now, within a look's patience, so that a file replaced by a save since the
    // last check is bookmarked as it is now; one that gives no answer in time keeps the check's.
    std::vector<std::filesystem::path> urls;
    urls.reserve(documents.size());
    for (auto& document : documents) urls.push_back(std::move(document.url));  // the items have theirs
    // It leaves nothing behind: a reload follows every change of the recents.
    FileBookmark::Options options;
    options.background = false;
    const auto looks = FileBookmark::lookUpPaths(urls, options);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        item->startPresenting(false, FileBookmark::current(documents[i].bookmark, looks[i]),
                              documents[i].insideDocuments);
        item->setFileItemDidLoseAccessPermisson([store] {
            if (auto alive = store.lock()) alive->removeRecentDocuments({});
        });
    }
    // Let go once the new items are presented, so that their folders keep their watches.
    stopPresentingFileItems(previous);
}

}  // namespace cobblemere
