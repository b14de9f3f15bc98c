#pragma once

#include "foundation/preferences/CSVDelimiter.h"
#include "transfer/DataImportSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

class CMDatabaseProtocol;

// The field separator byte of a delimiter: tab, "," or ";".
char csvDelimiterCharacter(CSVDelimiter delimiter);
// 0, 1 and 2 give a delimiter; anything else none.
std::optional<CSVDelimiter> csvDelimiterFromRawValue(std::int64_t raw);

// Everything one CSV import needs. A plain value: copied into every step of the import.
struct DataImportCSVSettings {
    DataImportSource importSource;
    bool isTranspose = false;                 // the records are the CSV's columns, not its lines
    bool firstLineIsHeader = false;           // the first record names the columns and is not imported
    std::optional<std::int64_t> columnCount;  // at most this many fields per record; never below 1
    CSVDelimiter delimiter = CSVDelimiter::comma;
    std::string tableName;  // never empty
    std::shared_ptr<CMDatabaseProtocol> database;
    bool isTruncate = false;          // empty an existing table first
    bool isCreatingNewTable = false;  // no table of the database has this name (ASCII case ignored)

    // Settles the table: an empty name becomes defaultTableName of the database's loaded
    // tables (a list never loaded is empty); a name that matches a loaded table but for ASCII
    // case takes that table's spelling; a count below 1 is stored as none.
    DataImportCSVSettings(DataImportSource importSource, bool isTranspose, bool firstLineIsHeader,
                          std::optional<std::int64_t> columnCount, CSVDelimiter delimiter, std::string tableName,
                          std::shared_ptr<CMDatabaseProtocol> database, bool isTruncate);

    // "_<base>_<yyyyMMdd>" (base: the source file's name without extension, or "csv"), made
    // unique among `existingTableNames` with "_2", "_3" …
    std::string defaultTableName(const std::vector<std::string>& existingTableNames) const;
};

}  // namespace cobblemere
