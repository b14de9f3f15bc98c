#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// The picker's items that contain the search text anywhere, ignoring case (Unicode case
// folding, no locale), in their order; an empty text keeps every item.
std::vector<std::string> filterPopoverItems(const std::vector<std::string>& items, const std::string& searchText);

// The index in items of the first element equal to item, so a duplicate text reports the first
// one's index; nothing when absent.
std::optional<std::size_t> firstIndexOfPopoverItem(const std::vector<std::string>& items, const std::string& item);

}  // namespace cobblemere
