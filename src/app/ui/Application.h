#pragma once

#include <string>
#include <vector>

namespace cobblemere {

// Starts the window and runs the event loop until the last window closes.
int runApplication(int argc, char** argv, const std::vector<std::string>& files);

}  // namespace cobblemere
