/*
 * Supplies the application's name, version, maker and addresses. The version and addresses are
 * build macros, and compilation stops if one is undefined.
 */
#include "foundation/ApplicationInfo.h"

#include "foundation/CobblemereConstants.h"

#ifndef COBBLEMERE_APP_VERSION
#error "COBBLEMERE_APP_VERSION is defined by the build from the project version"
#endif
#if !defined(COBBLEMERE_WEBSITE_URL) || !defined(COBBLEMERE_ISSUE_TRACKER_URL) || !defined(COBBLEMERE_SUPPORT_MAILBOX)
#error "the project's addresses are defined by the build settings (empty when unset)"
#endif

namespace cobblemere {

std::string appBundleName() { return CobblemereConstants::bundleName(); }

std::string appShortVersion() { return COBBLEMERE_APP_VERSION; }

namespace {

std::optional<AppAddresses>& replacedAddresses() {
    // A static inside the function is built on first use, so it is ready even for calls made
    // during static initialization.
    static std::optional<AppAddresses> value;
    return value;
}

}  // namespace

AppAddresses appAddresses() {
    if (replacedAddresses()) return *replacedAddresses();
    return {COBBLEMERE_WEBSITE_URL, COBBLEMERE_ISSUE_TRACKER_URL, COBBLEMERE_SUPPORT_MAILBOX};
}

// A given value replaces all three addresses together, including any left empty. Passing nullopt
// makes appAddresses() return the build's values again.
void setAppAddresses(std::optional<AppAddresses> addresses) { replacedAddresses() = std::move(addresses); }

std::string appWebsiteURL() { return appAddresses().website; }

std::string appIssueTrackerURL() { return appAddresses().issueTracker; }

std::string appSupportMailbox() { return appAddresses().supportMailbox; }

std::string appMakerName() { return "The Cobblemere developers"; }

}  // namespace cobblemere
