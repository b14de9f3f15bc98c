#pragma once

#include <optional>
#include <string>

namespace cobblemere {

// The application's name ("Cobblemere") and short version ("0.1.0"), read afresh on each call.
std::string appBundleName();
std::string appShortVersion();

// The project's own addresses, set by whoever builds it (the build settings
// COBBLEMERE_WEBSITE_URL, COBBLEMERE_ISSUE_TRACKER_URL and COBBLEMERE_SUPPORT_MAILBOX); each is
// empty when the build sets none, and a screen then offers no way to it.
struct AppAddresses {
    std::string website;
    std::string issueTracker;
    std::string supportMailbox;
};
AppAddresses appAddresses();
// Replaces the build's addresses (tests); nothing restores them.
void setAppAddresses(std::optional<AppAddresses> addresses);

std::string appWebsiteURL();
std::string appIssueTrackerURL();
std::string appSupportMailbox();
// The maker named in the about screen's footer.
std::string appMakerName();

}  // namespace cobblemere
