#include "browser/CMStoreFileList.h"

namespace cobblemere {

CMStoreFileList::CMStoreFileList(std::vector<std::string> allowedUTIs, const std::string& queueLabel)
    : allowedUTIs_(std::move(allowedUTIs)), loadingQueue_(std::make_shared<DispatchQueue>(queueLabel)) {}

CMStoreFileList::~CMStoreFileList() { observer_.remove(); }

void CMStoreFileList::observeStore(const std::string& notificationName) {
    std::weak_ptr<CMStoreFileList> weak = weak_from_this();
    observer_ = NotificationCenter::defaultCenter().addObserver(notificationName, [weak](const Notification&) {
        auto self = weak.lock();
        if (!self) return;
        self->reload([weak] {
            auto list = weak.lock();
            if (!list) return;
            std::function<void()> handler;
            {
                std::lock_guard lock(list->mutex_);
                handler = list->storeDidChange_;
            }
            if (handler) handler();
        });
    });
}

std::vector<std::string> CMStoreFileList::allowedUTIs() const {
    std::lock_guard lock(mutex_);
    return allowedUTIs_;
}

void CMStoreFileList::setAllowedUTIs(std::vector<std::string> types) {
    std::lock_guard lock(mutex_);
    allowedUTIs_ = std::move(types);
}

void CMStoreFileList::setStoreDidChange(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    storeDidChange_ = std::move(handler);
}

void CMStoreFileList::reload(std::function<void()> completion) {
    std::weak_ptr<CMStoreFileList> weak = weak_from_this();
    loadingQueue_->async([weak, completion = std::move(completion)] {
        if (auto self = weak.lock()) self->rebuildFileItems();
        // Also a list released meanwhile ends the load, so that what the caller showed for it
        // (a loading overlay) goes; the caller checks what else is still there.
        if (completion) DispatchQueue::main().async(completion);
    });
}

}  // namespace cobblemere
