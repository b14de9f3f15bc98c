#pragma once

#include <functional>
#include <string>

namespace cobblemere {

// Hands a web or mail link to the desktop. Only http, https and mailto links with a proper
// target are opened; anything else is ignored without a report.
void openExternalURL(const std::string& url);
bool canOpenExternalURL(const std::string& url);

// Replaces the desktop hand-over (tests record the calls instead).
// Empty = the desktop's.
void setExternalURLOpener(std::function<void(const std::string&)> opener);

}  // namespace cobblemere
