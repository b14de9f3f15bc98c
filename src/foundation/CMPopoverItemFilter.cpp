/*
 * Searches a list of strings by linear scan: filtering matches case-folded substrings, while the
 * index lookup compares the strings exactly, case included.
 */
#include "foundation/CMPopoverItemFilter.h"

#include <algorithm>

#include "foundation/UTF16Text.h"

namespace cobblemere {

namespace {

std::u16string folded(const std::string& text) { return foldedCase(utf16FromUTF8(text)); }

}  // namespace

std::vector<std::string> filterPopoverItems(const std::vector<std::string>& items, const std::string& searchText) {
    if (searchText.empty()) return items;
    // The search text is folded once, before the loop. Items go through the same folding, without
    // which the two sides would not compare alike.
    const std::u16string needle = folded(searchText);
    std::vector<std::string> result;
    for (const std::string& item : items)
        if (folded(item).find(needle) != std::u16string::npos) result.push_back(item);
    return result;
}

std::optional<std::size_t> firstIndexOfPopoverItem(const std::vector<std::string>& items, const std::string& item) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end()) return std::nullopt;
    return static_cast<std::size_t>(it - items.begin());
}

}  // namespace cobblemere
