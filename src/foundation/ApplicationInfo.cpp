#include "foundation/ApplicationInfo.h"

#include "foundation/CobblemereConstants.h"

#ifndef COBBLEMERE_APP_VERSION
#error "COBBLEMERE_APP_VERSION is defined by the build from the project version"
#endif

namespace cobblemere {

std::string appBundleName() { return CobblemereConstants::bundleName(); }

std::string appShortVersion() { return COBBLEMERE_APP_VERSION; }

std::string appWebsiteURL() { return "https://cobblemere.example.org/"; }

std::string appIssueTrackerURL() { return "https://cobblemere.example.org/issues"; }

std::string appSupportMailbox() { return "support@cobblemere.example.org"; }

std::string appMakerName() { return "The Cobblemere developers"; }

}  // namespace cobblemere
