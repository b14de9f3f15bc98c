/*
 * Passes a picker's result on to a weakly held delegate and reports whether it was still there to
 * receive it.
 */
#include "browser/ui/BrowseFileListTabBarControllerDelegate.h"

namespace cobblemere {

bool deliverPick(const std::weak_ptr<BrowseFileListTabBarControllerDelegate>& delegate,
                 BrowseFileListTabBarController& browser, const std::vector<std::filesystem::path>& urls) {
    // The locked pointer keeps the delegate alive until its callback has returned.
    auto target = delegate.lock();
    if (!target) return false;
    target->didPickURLs(browser, urls);
    return true;
}

bool deliverCancel(const std::weak_ptr<BrowseFileListTabBarControllerDelegate>& delegate,
                   BrowseFileListTabBarController& browser) {
    auto target = delegate.lock();
    if (!target) return false;
    target->didCancel(browser);
    return true;
}

}  // namespace cobblemere
