/*
 * Holds the one route table, which is built on first use with every route unset and lives until
 * the program ends.
 */
#include "foundation/ui/AppRoutes.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

AppRoutes& appRoutes() {
    static AppRoutes routes;
    return routes;
}

std::string localizedToolNotAvailable() { return localizedString("This tool is not available in this build."); }

}  // namespace cobblemere
