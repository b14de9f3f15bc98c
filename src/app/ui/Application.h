#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cobblemere {

// Starts the window and runs the event loop until the last window closes. When the user's
// instance is already running, hands it the files instead: 0 once it accepted them, 1 with a
// message on standard error otherwise. Activities (intent requests as the hand-over socket
// carries them, checked before anything starts) are run instead of opening the files.
int runApplication(int argc, char** argv, const std::vector<std::string>& files,
                   const std::vector<std::string>& activities = {});

class AppDelegate;

// What the running instance answers to files handed over by a second start: refused, with the
// reason, when one is missing, of a type the browser does not open, or a document covers the
// browser; otherwise each is opened and true is returned.
bool acceptHandedOverFiles(AppDelegate& delegate, const std::vector<std::filesystem::path>& files, std::string& error);

}  // namespace cobblemere
