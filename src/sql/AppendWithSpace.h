#pragma once

#include <string>
#include <string_view>

namespace cobblemere {

// Appends `word` to `text`, preceded by one blank when `text` is not empty. An empty word adds
// nothing. The SQL builders join their pieces with it.
void appendWithSpace(std::string& text, std::string_view word);

}  // namespace cobblemere
