#pragma once

#include <string>

namespace cobblemere {

class CMAlterTable;

// The statistics ANALYZE keeps for a table (sqlite_stat1, and sqlite_stat4 in a file that has
// it), carried through a script that makes the table or its indexes again: SQLite deletes a
// table's or an index's rows when it drops it. A row comes back for every index that is made
// again over the same columns (renamed columns followed, a renamed index under its new name),
// and the table's own row count; an index whose columns or condition changed loses its rows.
struct IndexStatisticsCarry {
    std::string save;     // the script's first statements: the rows copied aside
    std::string restore;  // after the indexes are made: the rows back, the copy gone
};

// Empty texts when the file has no statistics table.
IndexStatisticsCarry indexStatisticsCarry(const CMAlterTable& alterTable, const CMAlterTable& originalAlterTable);

}  // namespace cobblemere
