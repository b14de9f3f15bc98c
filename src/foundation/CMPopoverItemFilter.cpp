#include "foundation/CMPopoverItemFilter.h"

#include <algorithm>

#include <unicode/unistr.h>

namespace cobblemere {

namespace {

icu::UnicodeString folded(const std::string& text) {
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(text);
    value.foldCase();
    return value;
}

}  // namespace

std::vector<std::string> filterPopoverItems(const std::vector<std::string>& items, const std::string& searchText) {
    if (searchText.empty()) return items;
    const icu::UnicodeString needle = folded(searchText);
    std::vector<std::string> result;
    for (const std::string& item : items)
        if (folded(item).indexOf(needle) >= 0) result.push_back(item);
    return result;
}

std::optional<std::size_t> firstIndexOfPopoverItem(const std::vector<std::string>& items, const std::string& item) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end()) return std::nullopt;
    return static_cast<std::size_t>(it - items.begin());
}

}  // namespace cobblemere
