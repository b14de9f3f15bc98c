#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace cobblemere {

// Hands a web or mail link to the desktop. Only http, https and mailto links with a proper
// target are opened; anything else is ignored without a report.
void openExternalURL(const std::string& url);
bool canOpenExternalURL(const std::string& url);

// Hands a local file to the desktop's default application for its type.
void openInDefaultApplication(const std::filesystem::path& file);

// Replaces the desktop hand-over (tests record the calls, files as file: URLs, instead).
// Empty = the desktop's.
void setExternalURLOpener(std::function<void(const std::string&)> opener);

}  // namespace cobblemere
