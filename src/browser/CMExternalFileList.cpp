#include "browser/CMExternalFileList.h"

#include <algorithm>

#include "browser/CMExternalFilesManager.h"

namespace cobblemere {

std::shared_ptr<CMExternalFileList> CMExternalFileList::make(std::vector<std::string> allowedUTIs,
                                                             std::shared_ptr<CMExternalFilesManager> manager) {
    std::shared_ptr<CMExternalFileList> list(new CMExternalFileList(std::move(allowedUTIs), std::move(manager)));
    std::weak_ptr<CMExternalFileList> weak = list;
    list->observer_ = NotificationCenter::defaultCenter().addObserver(
        CMExternalFilesManager::didChangeNotificationName, [weak](const Notification&) {
            auto self = weak.lock();
            if (!self) return;
            self->reload([weak] {
                auto list = weak.lock();
                if (!list) return;
                std::function<void()> handler;
                {
                    std::lock_guard lock(list->mutex_);
                    handler = list->externalFileListDidChange_;
                }
                if (handler) handler();
            });
        });
    return list;
}

CMExternalFileList::CMExternalFileList(std::vector<std::string> allowedUTIs,
                                       std::shared_ptr<CMExternalFilesManager> manager)
    : allowedUTIs_(std::move(allowedUTIs)),
      manager_(std::move(manager)),
      loadingQueue_(std::make_shared<DispatchQueue>("com.lumenfold.Cobblemere-iOS.externalFileList.reloadQueue")) {}

CMExternalFileList::~CMExternalFileList() { observer_.remove(); }

CMExternalFilesManager& CMExternalFileList::manager() const {
    return manager_ ? *manager_ : CMExternalFilesManager::shared();
}

std::vector<std::string> CMExternalFileList::allowedUTIs() const {
    std::lock_guard lock(mutex_);
    return allowedUTIs_;
}

void CMExternalFileList::setAllowedUTIs(std::vector<std::string> types) {
    std::lock_guard lock(mutex_);
    allowedUTIs_ = std::move(types);
}

void CMExternalFileList::setExternalFileListDidChange(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    externalFileListDidChange_ = std::move(handler);
}

void CMExternalFileList::reload(std::function<void()> completion) {
    std::weak_ptr<CMExternalFileList> weak = weak_from_this();
    loadingQueue_->async([weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        auto set = self->manager().fileItems();
        std::vector<CMFileItemPtr> items(set.begin(), set.end());
        std::sort(items.begin(), items.end(), [](const CMFileItemPtr& a, const CMFileItemPtr& b) {
            return compareCaseInsensitive(placeholderAwareName(a->fileURL()), placeholderAwareName(b->fileURL())) < 0;
        });
        self->items_.replaceFileItems(std::move(items));
        self.reset();
        // A list released meanwhile tells nobody.
        if (completion)
            DispatchQueue::main().async([weak, completion] {
                if (auto alive = weak.lock()) completion();
            });
    });
}

}  // namespace cobblemere
