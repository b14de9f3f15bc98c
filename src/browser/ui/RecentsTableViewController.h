#pragma once

#include <memory>

#include "browser/CMRecentsList.h"
#include "browser/ui/CMFileListBrowserCommon.h"

namespace cobblemere {

class CMRecentsManager;

// The Recents tab: the recent documents, newest first. "Remove" takes entries out of the
// recents only; the files stay.
class RecentsTableViewController : public CMFileListBrowserCommon {
    Q_OBJECT
public:
    // `manager` defaults to the shared recents store.
    explicit RecentsTableViewController(std::shared_ptr<CMRecentsManager> manager = nullptr, QObject* parent = nullptr);

    CMRecentsList& recentsList() const { return *list_; }

    bool isTopLevelList() const override { return true; }
    std::string storyboardIdentifier() const override { return "File List Browser"; }
    // Asks before removing; the items named are the ones shown when the question opened.
    void deleteFileItems(const std::vector<CMFileItemPtr>& items) override;
    std::vector<ContextAction> contextActions(TableView&, IndexPath indexPath) override;
    void reloadList();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    RecentsTableViewController(std::shared_ptr<CMRecentsList> list, std::shared_ptr<CMRecentsManager> manager,
                               QObject* parent);
    CMRecentsManager& manager() const;

    std::shared_ptr<CMRecentsList> list_;
    std::shared_ptr<CMRecentsManager> manager_;
};

}  // namespace cobblemere
