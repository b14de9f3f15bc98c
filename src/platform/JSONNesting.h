#pragma once

#include <cstddef>
#include <string_view>

namespace cobblemere {

// True when the brackets of a JSON text (outside strings) nest deeper than `limit`. Checked
// before parsing, so that a hostile file costs one pass and never an unbounded recursion.
bool jsonNestsDeeperThan(std::string_view text, std::size_t limit);

}  // namespace cobblemere
