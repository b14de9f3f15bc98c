#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/CMDatabaseProtocol.h"
#include "database/SQLiteError.h"
#include "workspace/StatisticsItem.h"

namespace cobblemere {

// What the statistics need of one entry of a database's table list.
struct StatisticsTableEntry {
    std::string name;
    bool isVirtualTable = false;
};

// Counts the rows of every listed table and measures the payload of each table and index of
// the main database with the dbstat module. Ordinary tables are measured and counted in one
// script on one connection; each virtual table is counted on a connection of its own.
// Returns the ordinary tables in list order, then the virtual tables. `error` receives the
// error of the ordinary tables' script only: when it fails, no ordinary table is listed. A
// virtual table that cannot be counted is listed with errorOccurred. Blocks; nothing is
// written to the file.
std::vector<StatisticsItem> loadDatabaseStatistics(const CMDatabaseProtocol& database,
                                                   const std::vector<StatisticsTableEntry>& tables,
                                                   std::optional<SQLiteError>& error);

// The database's tables read straight from its schema, sorted by name without regard to case,
// each marked virtual when created with CREATE VIRTUAL TABLE. Empty with `error` set on failure.
std::vector<StatisticsTableEntry> statisticsTableEntries(const CMDatabaseProtocol& database,
                                                         std::optional<SQLiteError>& error);

}  // namespace cobblemere
