#include "foundation/UniqueName.h"

#include <unordered_set>

namespace cobblemere {

std::string uniqueName(const std::string& base, const std::vector<std::string>& existingNames) {
    const std::unordered_set<std::string> taken(existingNames.begin(), existingNames.end());
    if (!taken.contains(base)) return base;
    // At most taken.size() candidates can be in use, so this always ends.
    for (unsigned long long n = 2;; ++n) {
        std::string candidate = base + "_" + std::to_string(n);
        if (!taken.contains(candidate)) return candidate;
    }
}

}  // namespace cobblemere
