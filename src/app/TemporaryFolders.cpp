#include "app/TemporaryFolders.h"

#include <system_error>

#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"

namespace cobblemere {

void removeTemporaryFilterFolder() {
    std::error_code ignored;
    removeItemIfExists(CobblemereConstants::tempFilterDirectoryURL(), ignored);
}

void removeQuickLookFolder() {
    std::error_code ignored;
    removeItemIfExists(CobblemereConstants::quickLookDirectoryURL(), ignored);
}

}  // namespace cobblemere
