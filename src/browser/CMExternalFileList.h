#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/CMStoreFileList.h"

namespace cobblemere {

class CMExternalFilesManager;

// The list behind the External Files screen: the bookmarked items sorted by name (a cloud
// placeholder under the name it stands for), filtered by name; reloads whenever the store
// changes. The items stay owned and presented by the manager.
class CMExternalFileList : public CMStoreFileList {
public:
    static std::shared_ptr<CMExternalFileList> make(std::vector<std::string> allowedUTIs,
                                                    std::shared_ptr<CMExternalFilesManager> manager = nullptr);
    ~CMExternalFileList() override;

    void setExternalFileListDidChange(std::function<void()> handler) { setStoreDidChange(std::move(handler)); }

protected:
    void rebuildFileItems() override;

private:
    CMExternalFileList(std::vector<std::string> allowedUTIs, std::shared_ptr<CMExternalFilesManager> manager);
    CMExternalFilesManager& manager() const;

    std::shared_ptr<CMExternalFilesManager> manager_;
};

}  // namespace cobblemere
