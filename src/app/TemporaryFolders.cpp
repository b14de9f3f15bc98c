#include "app/TemporaryFolders.h"

#include <exception>
#include <system_error>

#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/Folders.h"
#include "platform/StaleSaveTemporaries.h"

namespace cobblemere {

void removeTemporaryFilterFolder() {
    std::error_code ignored;
    removeItemIfExists(CobblemereConstants::tempFilterDirectoryURL(), ignored);
}

void removeLeftoverSaveTemporaries() {
    try {
        removeStaleSaveTemporaries(Folders::config());
    } catch (const std::exception&) {
        // No settings folder: nothing was saved there.
    }
    removeStaleSaveTemporaries(CobblemereConstants::temporaryDirectoryURL());
}

void removeQuickLookFolder() {
    std::error_code ignored;
    removeItemIfExists(CobblemereConstants::quickLookDirectoryURL(), ignored);
}

}  // namespace cobblemere
