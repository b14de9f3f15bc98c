#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// The comparison a filter condition applies to its field. Stored and exchanged by raw value.
enum class FilterOperator {
    like,                // "LIKE": the value anywhere in the field
    notLike,             // "NOT LIKE"
    equal,               // "="
    greaterThan,         // ">"
    greaterOrEqualThan,  // ">="
    lessThan,            // "<"
    lessOrEqualThan,     // "<="
    notEqual,            // "!="
    isNull,              // "IS NULL": no value
    isNotNull,           // "IS NOT NULL": no value
    sql,                 // "SQL": the value is an SQL fragment written after the field
    regexp,              // "REGEXP"
};

// "LIKE", "NOT LIKE", "=", … as listed above.
std::string_view rawValue(FilterOperator op);
// Exact match of the raw value, letter case included; no value for any other text.
std::optional<FilterOperator> filterOperatorFromRawValue(std::string_view raw);

// Menu title: "contains", "not contains", "IS NULL", "IS NOT NULL" and "SQL" localized; the
// symbols and "regexp" as they stand.
std::string title(FilterOperator op);

// Every operator but regexp, in declaration order: what the operator picker offers (regexp is
// added by the picker while its preference is on).
const std::vector<FilterOperator>& standardOperators();

}  // namespace cobblemere
