/*
 * Supplies the application's name from the shared constants and its version from a macro that the
 * build must define.
 */
#include "server/ApplicationInfo.h"

#include "foundation/CobblemereConstants.h"

#ifndef COBBLEMERE_APP_VERSION
#error "COBBLEMERE_APP_VERSION is defined by the build from the project version"
#endif

namespace cobblemere {

std::string appBundleName() { return CobblemereConstants::bundleName(); }

std::string appShortVersion() { return COBBLEMERE_APP_VERSION; }

}  // namespace cobblemere
