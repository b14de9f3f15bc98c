#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/SQLiteResult.h"

namespace cobblemere {

// The columns a schema query's result may have, by the names the loaders give them.
enum class SchemaColumn : std::uint8_t {
    tableName,       // "TableName"
    cid,             // "cid"
    name,            // "name"
    type,            // "type"
    notNull,         // "notnull"
    defaultValue,    // "dflt_value"
    primaryKey,      // "pk"
    hidden,          // "hidden"
    isVirtualTable,  // "isVirtualTable"
    canNotBeRead,    // "VirtualTableCanNotBeRead"
    sql,             // "sql"
};

// Some consecutive rows of a schema query's result (all of them, or one object's group), read
// by column without looking the column up again or copying the rows. A column the result lacks
// reads as NULL. Valid while the result is.
class SchemaRows {
public:
    explicit SchemaRows(const SQLiteResult& result);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool hasColumn(SchemaColumn column) const { return index(column) >= 0; }
    // Rows first … first + count - 1 of these.
    SchemaRows group(std::size_t first, std::size_t count) const;

    // The cell's display text (as a grid shows it); empty for NULL or an absent column.
    std::string text(std::size_t row, SchemaColumn column) const;
    // The cell's text read in place (numbers written into `buffer`); empty for NULL, blobs or
    // an absent column.
    std::string_view textView(std::size_t row, SchemaColumn column, SQLiteNumberText& buffer) const;
    // The leading integer of the cell's text; 0 where there is none.
    std::int64_t integer(std::size_t row, SchemaColumn column) const;
    bool isNull(std::size_t row, SchemaColumn column) const;

private:
    static constexpr std::size_t columnCount = static_cast<std::size_t>(SchemaColumn::sql) + 1;

    int index(SchemaColumn column) const { return indexes_[static_cast<std::size_t>(column)]; }
    SQLiteCell cell(std::size_t row, int index) const {
        return rows_->cell(first_ + row, static_cast<std::size_t>(index));
    }

    const SQLiteRows* rows_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::array<int, columnCount> indexes_{};
};

}  // namespace cobblemere
