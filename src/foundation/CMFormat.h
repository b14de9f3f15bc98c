#pragma once

#include <string>
#include <string_view>

namespace cobblemere {

class CMFormat {
public:
    CMFormat() = delete;

    // The text on one line: every line break (LF, VT, FF, CR, NEL, U+2028, U+2029; a CR LF
    // pair counts once) becomes one blank, then blanks and tabs (tab and the Unicode space
    // separators) are trimmed from both ends.
    static std::string oneLineText(std::string_view text);
};

}  // namespace cobblemere
