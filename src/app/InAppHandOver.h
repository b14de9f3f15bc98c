#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "app/HandOverClient.h"

namespace cobblemere {

// Hands one intent request to the running application and waits for its response. With no
// application running, `startApplication` starts one and the request goes to it once it
// listens (up to `patience`).
HandOverResult handOverToApplication(const std::filesystem::path& socketPath, const std::string& requestLine,
                                     const std::function<bool(std::string& error)>& startApplication,
                                     std::chrono::milliseconds patience = std::chrono::seconds(30));

// Starts this executable again as the application, detached from the command (its own
// session, no terminal streams). False with the reason when it cannot be started.
bool startApplicationProcess(std::string& error);

}  // namespace cobblemere
