/*
 * Keeps a name-sorted view of the bookmarked external items. A change in the store leads, through
 * the base class, to a rebuild that takes the manager's current set, sorts it and hands it back to
 * the base class to show.
 */
#include "browser/CMExternalFileList.h"

#include <algorithm>

#include "browser/CMExternalFilesManager.h"

namespace cobblemere {

std::shared_ptr<CMExternalFileList> CMExternalFileList::make(std::vector<std::string> allowedUTIs,
                                                             std::shared_ptr<CMExternalFilesManager> manager) {
    // The constructor is private, so lists are made here and none is handed out before it observes
    // the store.
    std::shared_ptr<CMExternalFileList> list(new CMExternalFileList(std::move(allowedUTIs), std::move(manager)));
    list->observeStore(CMExternalFilesManager::didChangeNotificationName);
    return list;
}

CMExternalFileList::CMExternalFileList(std::vector<std::string> allowedUTIs,
                                       std::shared_ptr<CMExternalFilesManager> manager)
    : CMStoreFileList(std::move(allowedUTIs), "com.lumenfold.Cobblemere-iOS.externalFileList.reloadQueue"),
      manager_(std::move(manager)) {}

CMExternalFileList::~CMExternalFileList() = default;

CMExternalFilesManager& CMExternalFileList::manager() const {
    return manager_ ? *manager_ : CMExternalFilesManager::shared();
}

void CMExternalFileList::rebuildFileItems() {
    auto set = manager().fileItems();
    std::vector<CMFileItemPtr> items(set.begin(), set.end());
    // Names that differ only in case count as equal, and the strict comparison with 0 gives
    // std::sort the ordering it requires.
    std::sort(items.begin(), items.end(), [](const CMFileItemPtr& a, const CMFileItemPtr& b) {
        return compareCaseInsensitive(placeholderAwareName(a->fileURL()), placeholderAwareName(b->fileURL())) < 0;
    });
    showFileItems(std::move(items));
}

}  // namespace cobblemere
