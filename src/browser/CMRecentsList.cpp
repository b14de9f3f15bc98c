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
    for (const auto& url : manager().recentDocumentURLs()) items.push_back(CMFileItem::make(url));
    auto previous = items_.replaceFileItems(items);
    stopPresentingFileItems(previous);
    std::weak_ptr<CMRecentsManager> store =
        manager_ ? std::weak_ptr<CMRecentsManager>(manager_) : CMRecentsManager::shared().weak_from_this();
    for (const auto& item : items) {
        item->startPresenting(false);
        item->setFileItemDidLoseAccessPermisson([store] {
            if (auto alive = store.lock()) alive->removeRecentDocuments({});
        });
    }
}

}  // namespace cobblemere
