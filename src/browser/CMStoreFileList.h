#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/CMFileListProtocol.h"
#include "browser/FilteredFileItems.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

namespace cobblemere {

// A file list fed by a store: the store's items filtered by name, rebuilt in the background
// whenever the store posts its change notification. Subclasses say how the items are read.
class CMStoreFileList : public CMFileListProtocol, public std::enable_shared_from_this<CMStoreFileList> {
public:
    ~CMStoreFileList() override;

    std::vector<CMFileItemPtr> fileItems() const override { return items_.fileItems(); }
    std::vector<CMFileItemPtr> filteredFileItems() const override { return items_.filteredFileItems(); }
    void setFilteredFileItems(std::vector<CMFileItemPtr> items) override {
        items_.setFilteredFileItems(std::move(items));
    }
    std::string filterText() const override { return items_.filterText(); }
    void setFilterText(std::string text) override { items_.setFilterText(std::move(text)); }
    std::vector<std::string> allowedUTIs() const override;
    void setAllowedUTIs(std::vector<std::string> types) override;

    // Rebuilds from the store in the background; the completion runs on the main queue, also
    // when the list was released meanwhile (then nothing was rebuilt).
    void reload(std::function<void()> completion);

protected:
    CMStoreFileList(std::vector<std::string> allowedUTIs, const std::string& queueLabel);

    // Reloads on every `notificationName` and then calls the change handler. Call once the list
    // is owned by a shared_ptr.
    void observeStore(const std::string& notificationName);
    void setStoreDidChange(std::function<void()> handler);

    // Runs on the loading queue while the list is alive: reads the store into `items_`, through
    // showFileItems.
    virtual void rebuildFileItems() = 0;
    // Reads what each item's row shows (its display facts, each within a look's patience; an item
    // whose file system does not answer in time keeps what was known of its path), then makes
    // them the items; returns the previous ones.
    std::vector<CMFileItemPtr> showFileItems(std::vector<CMFileItemPtr> items);

    FilteredFileItems items_;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> allowedUTIs_;
    std::function<void()> storeDidChange_;
    std::shared_ptr<DispatchQueue> loadingQueue_;
    ObserverToken observer_;
};

}  // namespace cobblemere
