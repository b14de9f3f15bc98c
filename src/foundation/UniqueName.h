#pragma once

#include <string>
#include <vector>

namespace cobblemere {

// The base itself when no existing name equals it, else base_2, base_3 … — the first that is
// free. Comparisons are exact and case-sensitive.
std::string uniqueName(const std::string& base, const std::vector<std::string>& existingNames);

}  // namespace cobblemere
