#pragma once

#include <string>

namespace cobblemere {

// The application's name ("Cobblemere") and short version ("0.1.0"), read afresh on each call.
std::string appBundleName();
std::string appShortVersion();

// The project's own addresses, kept here only: its web page, its issue tracker, the support
// mailbox and the maker named in the about screen's footer.
std::string appWebsiteURL();
std::string appIssueTrackerURL();
std::string appSupportMailbox();
std::string appMakerName();

}  // namespace cobblemere
