#include "app/ui/AppDelegate.h"

#include "app/TemporaryFolders.h"
#include "foundation/preferences/UbiquitousKeyValueStoreHandler.h"
#include "foundation/ui/EditMenu.h"

namespace cobblemere {

bool AppDelegate::didFinishLaunching() {
    registerAppMenuItems();
    removeTemporaryFilterFolder();
    prepareRootViewController();
    keyValueStoreHandler_ = &UbiquitousKeyValueStoreHandler::shared();
    return true;
}

void AppDelegate::willTerminate() { removeQuickLookFolder(); }

}  // namespace cobblemere
