#include "browser/CMRecentsList.h"

#include "browser/CMRecentsManager.h"

namespace cobblemere {

std::shared_ptr<CMRecentsList> CMRecentsList::make(std::vector<std::string> allowedUTIs,
                                                   std::shared_ptr<CMRecentsManager> manager) {
    std::shared_ptr<CMRecentsList> list(new CMRecentsList(std::move(allowedUTIs), std::move(manager)));
    std::weak_ptr<CMRecentsList> weak = list;
    list->observer_ = NotificationCenter::defaultCenter().addObserver(
        CMRecentsManager::didChangeNotificationName, [weak](const Notification&) {
            auto self = weak.lock();
            if (!self) return;
            self->reload([weak] {
                auto list = weak.lock();
                if (!list) return;
                std::function<void()> handler;
                {
                    std::lock_guard lock(list->mutex_);
                    handler = list->recentDocumentsDidChange_;
                }
                if (handler) handler();
            });
        });
    return list;
}

CMRecentsList::CMRecentsList(std::vector<std::string> allowedUTIs, std::shared_ptr<CMRecentsManager> manager)
    : allowedUTIs_(std::move(allowedUTIs)),
      manager_(std::move(manager)),
      loadingQueue_(std::make_shared<DispatchQueue>("com.lumenfold.Cobblemere-iOS.recentsList.reloadQueue")) {}

CMRecentsList::~CMRecentsList() {
    observer_.remove();
    stopPresentingFileItems(items_.fileItems());
}

CMRecentsManager& CMRecentsList::manager() const { return manager_ ? *manager_ : CMRecentsManager::shared(); }

std::vector<std::string> CMRecentsList::allowedUTIs() const {
    std::lock_guard lock(mutex_);
    return allowedUTIs_;
}

void CMRecentsList::setAllowedUTIs(std::vector<std::string> types) {
    std::lock_guard lock(mutex_);
    allowedUTIs_ = std::move(types);
}

void CMRecentsList::setRecentDocumentsDidChange(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    recentDocumentsDidChange_ = std::move(handler);
}

void CMRecentsList::reload(std::function<void()> completion) {
    std::weak_ptr<CMRecentsList> weak = weak_from_this();
    loadingQueue_->async([weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        std::vector<CMFileItemPtr> items;
        for (const auto& url : self->manager().recentDocumentURLs()) items.push_back(CMFileItem::make(url));
        auto previous = self->items_.replaceFileItems(items);
        stopPresentingFileItems(previous);
        std::weak_ptr<CMRecentsManager> manager =
            self->manager_ ? std::weak_ptr<CMRecentsManager>(self->manager_)
                           : CMRecentsManager::shared().weak_from_this();
        for (const auto& item : items) {
            item->startPresenting(false);
            item->setFileItemDidLoseAccessPermisson([manager] {
                if (auto store = manager.lock()) store->removeRecentDocuments({});
            });
        }
        self.reset();
        // A list released meanwhile tells nobody.
        if (completion)
            DispatchQueue::main().async([weak, completion] {
                if (auto alive = weak.lock()) completion();
            });
    });
}

}  // namespace cobblemere
