#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/CMFileListProtocol.h"
#include "browser/FilteredFileItems.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

namespace cobblemere {

class CMExternalFilesManager;

// The list behind the External Files screen: the bookmarked items sorted by name (a cloud
// placeholder under the name it stands for), filtered by name; reloads whenever the store
// changes. The items stay owned and presented by the manager.
class CMExternalFileList : public CMFileListProtocol, public std::enable_shared_from_this<CMExternalFileList> {
public:
    static std::shared_ptr<CMExternalFileList> make(std::vector<std::string> allowedUTIs,
                                                    std::shared_ptr<CMExternalFilesManager> manager = nullptr);
    ~CMExternalFileList() override;

    std::vector<CMFileItemPtr> fileItems() const override { return items_.fileItems(); }
    std::vector<CMFileItemPtr> filteredFileItems() const override { return items_.filteredFileItems(); }
    void setFilteredFileItems(std::vector<CMFileItemPtr> items) override { items_.setFilteredFileItems(std::move(items)); }
    std::string filterText() const override { return items_.filterText(); }
    void setFilterText(std::string text) override { items_.setFilterText(std::move(text)); }
    std::vector<std::string> allowedUTIs() const override;
    void setAllowedUTIs(std::vector<std::string> types) override;

    void reload(std::function<void()> completion);
    void setExternalFileListDidChange(std::function<void()> handler);

private:
    CMExternalFileList(std::vector<std::string> allowedUTIs, std::shared_ptr<CMExternalFilesManager> manager);
    CMExternalFilesManager& manager() const;

    FilteredFileItems items_;
    mutable std::mutex mutex_;
    std::vector<std::string> allowedUTIs_;
    std::shared_ptr<CMExternalFilesManager> manager_;
    std::function<void()> externalFileListDidChange_;
    std::shared_ptr<DispatchQueue> loadingQueue_;
    ObserverToken observer_;
};

}  // namespace cobblemere
