#pragma once

#include "database/SQLiteRows.h"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// The CSV field rule: every double quote doubled, and the field enclosed in double quotes when
// it holds the delimiter, a double quote, a line feed or a carriage return (a lone carriage
// return ends a record for most readers too). Appends to `out`.
void appendSafeCSVField(std::string& out, std::string_view text, std::string_view delimiter);
// A cell: text, integer and float cells by the rule; blob and NULL cells as an empty field.
void appendSafeCSVField(std::string& out, const SQLiteValue& value, std::string_view delimiter);
void appendSafeCSVField(std::string& out, const SQLiteCell& cell, std::string_view delimiter);

std::string safeCSVField(std::string_view text, std::string_view delimiter);
std::string safeCSVField(const SQLiteValue& value, std::string_view delimiter);

// What can be written as one CSV field: cell values and plain texts.
template <typename T>
concept SafeCSVFieldProtocol = requires(std::string& out, const T& value, std::string_view delimiter) {
    appendSafeCSVField(out, value, delimiter);
};

// One CSV line without its line break: field j is item j, or item columnSelection[j] when a
// selection is given; fields joined by the delimiter.
template <typename Items>
void appendCSVLine(std::string& out, std::string_view delimiter,
                   const std::optional<std::vector<std::size_t>>& columnSelection, const Items& items) {
    const std::size_t count = columnSelection ? columnSelection->size() : items.size();
    for (std::size_t j = 0; j < count; ++j) {
        if (j > 0) out.append(delimiter);
        appendSafeCSVField(out, items[columnSelection ? (*columnSelection)[j] : j], delimiter);
    }
}

}  // namespace cobblemere
