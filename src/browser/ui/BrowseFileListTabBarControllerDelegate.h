#pragma once

#include <filesystem>
#include <memory>
#include <vector>

namespace cobblemere {

class BrowseFileListTabBarController;  // the browser shell (a screen)

// Adopted by every screen that presents the browser as a picker. The browser holds its
// delegate weakly: a delegate that is gone when the pick ends receives nothing.
class BrowseFileListTabBarControllerDelegate {
public:
    virtual ~BrowseFileListTabBarControllerDelegate() = default;
    // Called once the picker has been dismissed; the browser passes exactly one URL.
    virtual void didPickURLs(BrowseFileListTabBarController& browser,
                             const std::vector<std::filesystem::path>& urls) = 0;
    virtual void didCancel(BrowseFileListTabBarController& browser) = 0;
};

// Delivers a finished pick to a weakly held delegate; false when the delegate is gone and
// the pick was dropped.
bool deliverPick(const std::weak_ptr<BrowseFileListTabBarControllerDelegate>& delegate,
                 BrowseFileListTabBarController& browser, const std::vector<std::filesystem::path>& urls);
bool deliverCancel(const std::weak_ptr<BrowseFileListTabBarControllerDelegate>& delegate,
                   BrowseFileListTabBarController& browser);

}  // namespace cobblemere
