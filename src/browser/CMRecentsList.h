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

class CMRecentsManager;

// The list behind the Recents screen: the recents store's documents, newest first, filtered by
// name; reloads whenever the store changes.
class CMRecentsList : public CMFileListProtocol, public std::enable_shared_from_this<CMRecentsList> {
public:
    // `manager` defaults to the shared store.
    static std::shared_ptr<CMRecentsList> make(std::vector<std::string> allowedUTIs,
                                               std::shared_ptr<CMRecentsManager> manager = nullptr);
    ~CMRecentsList() override;

    std::vector<CMFileItemPtr> fileItems() const override { return items_.fileItems(); }
    std::vector<CMFileItemPtr> filteredFileItems() const override { return items_.filteredFileItems(); }
    void setFilteredFileItems(std::vector<CMFileItemPtr> items) override { items_.setFilteredFileItems(std::move(items)); }
    std::string filterText() const override { return items_.filterText(); }
    void setFilterText(std::string text) override { items_.setFilterText(std::move(text)); }
    std::vector<std::string> allowedUTIs() const override;
    void setAllowedUTIs(std::vector<std::string> types) override;

    // Rebuilds from the store in the background; the completion runs on the main queue.
    void reload(std::function<void()> completion);
    void setRecentDocumentsDidChange(std::function<void()> handler);

private:
    CMRecentsList(std::vector<std::string> allowedUTIs, std::shared_ptr<CMRecentsManager> manager);
    CMRecentsManager& manager() const;

    FilteredFileItems items_;
    mutable std::mutex mutex_;
    std::vector<std::string> allowedUTIs_;
    std::shared_ptr<CMRecentsManager> manager_;
    std::function<void()> recentDocumentsDidChange_;
    std::shared_ptr<DispatchQueue> loadingQueue_;
    ObserverToken observer_;
};

}  // namespace cobblemere
