#pragma once

#include "database/SQLiteError.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// What the statement writers read of a table: its name, the names of its primary-key columns
// in key order, the names of its generated columns (never written: SQLite computes them), and
// for the CREATE part its stored CREATE statements (table, then indexes, then triggers). A
// table of the schema model hands these over; nothing else is read.
struct StatementExportTable {
    std::string name;
    std::vector<std::string> primaryKeyFieldNames;
    // The stored CREATE statements, or an error when they cannot be read. May be empty.
    std::function<std::string(std::optional<SQLiteError>& error)> schemaSQL;
    // The generated (virtual or stored) columns, or an error when they cannot be read. May be
    // empty: then every column is written.
    std::function<std::vector<std::string>(std::optional<SQLiteError>& error)> generatedColumnNames;
};

class CMDatabaseTableProtocol;

// The name and key columns of a table of the schema model, and its stored CREATE statements
// read on demand. The table must outlive the value's use.
StatementExportTable statementExportTable(const CMDatabaseTableProtocol& table);

}  // namespace cobblemere
