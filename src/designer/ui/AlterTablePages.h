#pragma once

#include <string>

namespace cobblemere {

class ViewController;

// The designer's page made for a strip item's identifier; null for an unknown one.
ViewController* makeAlterTablePage(const std::string& storyboardID);

}  // namespace cobblemere
