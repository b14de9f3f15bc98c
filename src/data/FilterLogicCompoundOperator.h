#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// How a filter condition joins the conditions before it among its siblings. Stored and
// exchanged by raw value.
enum class FilterLogicCompoundOperator {
    none,  // "": the first condition
    and_,  // "AND"
    or_,   // "OR"
};

std::string_view rawValue(FilterLogicCompoundOperator op);
// Exact match, letter case included ("and" names nothing).
std::optional<FilterLogicCompoundOperator> filterLogicCompoundOperatorFromRawValue(std::string_view raw);
// The localized raw value.
std::string title(FilterLogicCompoundOperator op);

}  // namespace cobblemere
