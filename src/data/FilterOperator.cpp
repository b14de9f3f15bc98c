/*
 * Translates filter operators to and from their raw texts and supplies what a menu shows for them.
 * One table serves both lookup directions and also fixes the contents and order of the standard
 * operator list.
 */
#include "data/FilterOperator.h"

#include "platform/LocalizedString.h"

#include <array>
#include <utility>

namespace cobblemere {

namespace {

// A new operator needs an entry here and a larger array size; without one it would render as
// "LIKE" and could not be read back.
constexpr std::array<std::pair<FilterOperator, std::string_view>, 12> rawValues{{
    {FilterOperator::like, "LIKE"},
    {FilterOperator::notLike, "NOT LIKE"},
    {FilterOperator::equal, "="},
    {FilterOperator::greaterThan, ">"},
    {FilterOperator::greaterOrEqualThan, ">="},
    {FilterOperator::lessThan, "<"},
    {FilterOperator::lessOrEqualThan, "<="},
    {FilterOperator::notEqual, "!="},
    {FilterOperator::isNull, "IS NULL"},
    {FilterOperator::isNotNull, "IS NOT NULL"},
    {FilterOperator::sql, "SQL"},
    {FilterOperator::regexp, "REGEXP"},
}};

}  // namespace

std::string_view rawValue(FilterOperator op) {
    for (const auto& [candidate, raw] : rawValues)
        if (candidate == op) return raw;
    // Reached only for a value that has no table entry.
    return "LIKE";
}

std::optional<FilterOperator> filterOperatorFromRawValue(std::string_view raw) {
    for (const auto& [op, candidate] : rawValues)
        if (candidate == raw) return op;
    return std::nullopt;
}

std::string title(FilterOperator op) {
    switch (op) {
    case FilterOperator::like:
        return localizedString("contains");
    case FilterOperator::notLike:
        return localizedString("not contains");
    case FilterOperator::isNull:
        return localizedString("IS NULL");
    case FilterOperator::isNotNull:
        return localizedString("IS NOT NULL");
    case FilterOperator::sql:
        return localizedString("SQL");
    case FilterOperator::regexp:
        return "regexp";
    // The comparison symbols, such as ">=", are shown untranslated.
    default:
        return std::string(rawValue(op));
    }
}

const std::vector<FilterOperator>& standardOperators() {
    // Built once on first use, and never destroyed, so the returned reference stays valid even
    // while other statics are torn down at exit. It holds 11 of the 12 table entries.
    static const std::vector<FilterOperator>& operators = *new std::vector<FilterOperator>([] {
        std::vector<FilterOperator> out;
        for (const auto& [op, raw] : rawValues)
            if (op != FilterOperator::regexp) out.push_back(op);
        return out;
    }());
    return operators;
}

}  // namespace cobblemere
