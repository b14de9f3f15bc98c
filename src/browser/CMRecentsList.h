#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/CMStoreFileList.h"

namespace cobblemere {

class CMRecentsManager;

// The list behind the Recents screen: the recents store's documents, newest first, filtered by
// name; reloads whenever the store changes.
class CMRecentsList : public CMStoreFileList {
public:
    // `manager` defaults to the shared store.
    static std::shared_ptr<CMRecentsList> make(std::vector<std::string> allowedUTIs,
                                               std::shared_ptr<CMRecentsManager> manager = nullptr);
    ~CMRecentsList() override;

    void setRecentDocumentsDidChange(std::function<void()> handler) { setStoreDidChange(std::move(handler)); }

protected:
    void rebuildFileItems() override;

private:
    CMRecentsList(std::vector<std::string> allowedUTIs, std::shared_ptr<CMRecentsManager> manager);
    CMRecentsManager& manager() const;

    std::shared_ptr<CMRecentsManager> manager_;
};

}  // namespace cobblemere
