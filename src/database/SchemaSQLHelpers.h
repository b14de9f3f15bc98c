#pragma once

#include <optional>
#include <string>

#include "database/SQLiteError.h"

namespace cobblemere {

class CMDatabaseTableKindProtocol;

// The table's stored CREATE TABLE, CREATE INDEX and CREATE TRIGGER texts: each non-empty
// group preceded by two line breaks, each text followed by ";", and one closing line break.
// Empty, with the error set, when a lookup fails.
std::string schemaSQLOfTable(std::optional<SQLiteError>& error, const CMDatabaseTableKindProtocol& table);

// Drops the table or view and, when that worked, reloads the database's lists.
void dropTableOrView(std::optional<SQLiteError>& error, const CMDatabaseTableKindProtocol& table);

// "ALTER TABLE <old> RENAME TO <new>;" with both names as identifiers; only built, not run.
std::string renameTableStatement(const std::string& newName, const CMDatabaseTableKindProtocol& table);

}  // namespace cobblemere
