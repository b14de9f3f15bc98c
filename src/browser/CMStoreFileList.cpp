#include "browser/CMStoreFileList.h"

#include <unordered_map>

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

std::vector<CMFileItemPtr> CMStoreFileList::showFileItems(std::vector<CMFileItemPtr> items) {
    // What each row shows is read before the rows can show them, each item within a look's
    // patience: one on a share that does not answer in time keeps what was known of it (a new
    // item of the same path takes it over), and the next reload looks again.
    std::unordered_map<std::string, CMFileItemPtr> known;
    for (const auto& item : items_.fileItems()) known.emplace(item->normalisedPath(), item);
    for (const auto& item : items) {
        if (item->displayFacts()) continue;
        auto before = known.find(item->normalisedPath());
        if (before != known.end())
            if (auto facts = before->second->displayFacts()) item->setDisplayFacts(std::move(*facts));
    }
    gatherDisplayFacts(items);
    return items_.replaceFileItems(std::move(items));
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
