/*
 * Reads the rows of a schema query's result by column. The constructor resolves each column name
 * to a position once, and the readers use that position to index straight into the typed rows. A
 * group copies the pointer and the positions and moves only its first row and count, so no rows
 * are copied or owned.
 */
#include "database/SchemaRows.h"

#include <charconv>

namespace cobblemere {

namespace {

// The order must follow SchemaColumn, whose values are the subscripts here; the static_assert
// below catches a differing count, not a swapped order.
constexpr const char* columnNames[] = {"TableName",  "cid", "name",   "type",           "notnull",
                                       "dflt_value", "pk",  "hidden", "isVirtualTable", "VirtualTableCanNotBeRead",
                                       "sql"};

// The fallback list is static because the constructor keeps its address.
const SQLiteRows& rowsOf(const SQLiteResult& result) {
    static const SQLiteRows noRows;
    return result.typedData ? *result.typedData : noRows;
}

}  // namespace

SchemaRows::SchemaRows(const SQLiteResult& result) : rows_(&rowsOf(result)), count_(rows_->size()) {
    static_assert(std::size(columnNames) == columnCount);
    for (std::size_t i = 0; i < columnCount; ++i) {
        const auto found = result.columnKeyMap.find(columnNames[i]);
        indexes_[i] = found == result.columnKeyMap.end() || found->second < 0 ? -1 : static_cast<int>(found->second);
    }
}

SchemaRows SchemaRows::group(std::size_t first, std::size_t count) const {
    SchemaRows part = *this;
    part.first_ = first_ + first;
    part.count_ = count;
    return part;
}

bool SchemaRows::isNull(std::size_t row, SchemaColumn column) const {
    const int at = index(column);
    // A row shorter than the column's position reads as NULL too.
    if (at < 0 || static_cast<std::size_t>(at) >= (*rows_)[first_ + row].size()) return true;
    return cell(row, at).isNull();
}

std::string SchemaRows::text(std::size_t row, SchemaColumn column) const {
    const int at = index(column);
    if (at < 0 || static_cast<std::size_t>(at) >= (*rows_)[first_ + row].size()) return {};
    return cell(row, at).displayText();
}

std::string_view SchemaRows::textView(std::size_t row, SchemaColumn column, SQLiteNumberText& buffer) const {
    const int at = index(column);
    if (at < 0 || static_cast<std::size_t>(at) >= (*rows_)[first_ + row].size()) return {};
    return cell(row, at).textView(buffer);
}

std::int64_t SchemaRows::integer(std::size_t row, SchemaColumn column) const {
    SQLiteNumberText buffer;
    const std::string_view text = textView(row, column, buffer);
    std::int64_t value = 0;
    // "12abc" gives 12; without leading digits, or on overflow, from_chars leaves the 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace cobblemere
