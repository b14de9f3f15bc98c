#pragma once

#include "transfer/CSVRecordSource.h"
#include "transfer/DataImportCSVSettings.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cobblemere {

// The column names of an import: with a header the first record's fields (at most
// columnCount of them) as identifiers, else c0, c1 … for as many fields.
std::vector<std::string> makeColumnNames(const CSVRecord& firstRecord, const DataImportCSVSettings& settings);
// "CREATE TABLE <table> ( a TEXT, b TEXT) ;" — every column of a new table is TEXT.
std::string makeCreateTableStatement(const std::string& tableName, const std::vector<std::string>& columnNames);
// "INSERT INTO <table> (a, b) VALUES (?,?)"; without names "INSERT INTO <table> VALUES (?,?…)"
// with `valueCount` placeholders.
std::string makeInsertStatement(const std::string& tableName, const std::vector<std::string>& columnNames,
                                std::size_t valueCount);

// Writes the records into the settings' table on an open connection, all in one transaction:
// the foreign-key pragma (when not empty) first, then BEGIN, the DELETE of a truncated table,
// the CREATE of a new one, one bound INSERT per data record, COMMIT. Returns the number of
// records inserted. Throws SQLiteError — csvImportNoRecordsError when there is nothing to
// import — after rolling back, so a failure leaves the database as it was.
std::int64_t writeCSVRecords(sqlite3* db, const DataImportCSVSettings& settings, CSVRecordSource& records,
                             const std::string& foreignKeyPragma);

}  // namespace cobblemere
