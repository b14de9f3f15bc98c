#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/SQLiteError.h"

namespace cobblemere {

class CMDatabaseTableKindProtocol;

// The statement that reads the names and CREATE texts of the objects of one type ("index",
// "trigger", "table") that belong to the table, optionally only the named ones. Objects
// without a stored CREATE text (automatic indexes) are never listed.
std::string sqliteMasterQuerySQL(const std::string& type, const std::vector<std::string>& names,
                                 const std::string& tableName);

// Rows with the keys "name" and "sql"; empty when the query failed (the error tells).
std::vector<std::map<std::string, std::string>> sqliteMasterQuery(const std::string& type,
                                                                  const std::vector<std::string>& names,
                                                                  std::optional<SQLiteError>& error,
                                                                  const CMDatabaseTableKindProtocol& table);

// The CREATE texts of the table's objects of the type (only the named one when `name` is not
// empty), each followed by ";", joined by "\n"; empty when none or on failure.
std::string schemaSQLOfType(const std::string& type, const std::string& name, std::optional<SQLiteError>& error,
                            const CMDatabaseTableKindProtocol& table);

// Object name → its CREATE text followed by ";".
std::map<std::string, std::string> indexPartialSQLByName(const std::string& type, const std::vector<std::string>& names,
                                                         std::optional<SQLiteError>& error,
                                                         const CMDatabaseTableKindProtocol& table);

}  // namespace cobblemere
