#pragma once

#include <filesystem>
#include <vector>

#include "browser/CMFileItem.h"

namespace cobblemere {

class CMFileList;

// What a folder list tells its screen; every call happens on the main thread.
class CMFileListDelegate {
public:
    virtual ~CMFileListDelegate() = default;
    // False makes the list ignore file-list events entirely.
    virtual bool fileListShouldHandleEvents(CMFileList& list) = 0;
    virtual void fileListDidDeleteItems(CMFileList& list, const std::vector<CMFileItemPtr>& items) = 0;
    virtual void fileListDidMoveItem(CMFileList& list, const CMFileItemPtr& item,
                                     const std::filesystem::path& destination) = 0;
    virtual void fileListDidCopyItem(CMFileList& list, const CMFileItemPtr& item,
                                     const std::filesystem::path& destination) = 0;
    virtual void fileListDidAddItem(CMFileList& list, const CMFileItemPtr& item) = 0;
    virtual void fileListDirectoryItemDidChange(CMFileList& list, const CMFileItemPtr& directoryItem) = 0;
    virtual void fileListDidReloadAfterSubitemChange(CMFileList& list, const CMFileItemPtr& directoryItem) = 0;
};

}  // namespace cobblemere
