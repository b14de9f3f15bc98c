/*
 * Replays a saved location on a list as a series of folder openings.
 */
#include "browser/ui/BrowseLastLocationRestore.h"

#include "browser/CMFileItem.h"
#include "browser/ui/CMFileListBrowserCommon.h"

namespace cobblemere {

void restoreLastLocation(CMFileListBrowserCommon& list, const BrowseLastLocation& location) {
    // An empty result opens nothing and leaves the list as it was.
    for (const auto& folder : location.foldersToRestore(BrowseLastLocation::Sources::current())) {
        list.openFileItem(CMFileItem::make(folder), /*animated=*/false);
    }
}

}  // namespace cobblemere
