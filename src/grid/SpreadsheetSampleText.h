#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cobblemere {

// The part of a cell text that decides its column's width: the first line of its first
// maxCharacters user-perceived characters. A line ends at LF, CR, CR LF, U+2028 or U+2029.
// Invalid UTF-8 is measured as it stands (cut by bytes), never rejected.
std::string spreadsheetSampleText(std::string_view text, std::size_t maxCharacters = 200);

}  // namespace cobblemere
