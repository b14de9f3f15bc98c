#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cobblemere {

// One table or index that occupies pages in the main database.
struct TableStatisticsItem {
    std::string tableName;        // the table it belongs to (an index: the indexed table)
    std::string name;             // its own name
    std::string type;             // "table" or "index", as stored in the schema
    std::uint64_t size = 0;       // payload bytes over all its pages (no page overhead, no free space)
    std::uint64_t pageCount = 0;  // b-tree and overflow pages it occupies

    friend bool operator==(const TableStatisticsItem&, const TableStatisticsItem&) = default;
};

// One table: its row count and the objects that hold its content.
struct StatisticsItem {
    std::string tableName;
    std::int64_t records = 0;
    std::vector<TableStatisticsItem> tableStatisticsItems;  // the table, then its indexes; none for virtual tables
    std::uint64_t size = 0;                                 // sum of the sizes above
    bool errorOccurred = false;                             // a virtual table that could not be counted

    friend bool operator==(const StatisticsItem&, const StatisticsItem&) = default;
};

}  // namespace cobblemere
