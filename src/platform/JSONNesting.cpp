/*
 * Counts open brackets in one pass with two flags for string state, without checking that the JSON
 * is well formed.
 */
#include "platform/JSONNesting.h"

namespace cobblemere {

bool jsonNestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return true;
        } else if ((c == '}' || c == ']') && depth > 0) {
            // A stray closer at depth 0 is skipped, as the unsigned count would wrap around.
            --depth;
        }
    }
    return false;
}

}  // namespace cobblemere
