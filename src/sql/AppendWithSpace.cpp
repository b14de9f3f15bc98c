/*
 * Lets callers chain optional words without testing each for emptiness first.
 */
#include "sql/AppendWithSpace.h"

namespace cobblemere {

void appendWithSpace(std::string& text, std::string_view word) {
    if (word.empty()) return;
    if (!text.empty()) text += ' ';
    text += word;
}

}  // namespace cobblemere
