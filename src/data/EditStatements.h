#pragma once

#include "database/SQLiteValue.h"

#include <string>
#include <utility>
#include <vector>

namespace cobblemere {

// The texts of the statements that write pending edits. Every name goes through the
// identifier rules and every value through the literal rules, whatever they hold.
namespace EditStatements {

using ColumnValueList = std::vector<std::pair<std::string, SQLiteValue>>;

// "UPDATE t \nSET a = 1 \n , b = 'x' \nWHERE …;" (the prefix and a line feed go before it).
std::string updateBody(const std::string& table, const ColumnValueList& values, const std::string& whereText);
std::string updateStatement(const std::string& pragma, const std::string& table, const ColumnValueList& values,
                            const std::string& whereText);

// "INSERT INTO t ( a\n , b)\n VALUES ( 1 \n , 'x' );" followed by "\nSELECT last_insert_rowid();",
// or, with key names, by "\nRETURNING k1, k2;" in place of the semicolon and the SELECT (the
// keys of a table without row ids come back as stored). The prefix goes directly before it.
std::string insertScript(const std::string& pragma, const std::string& table, const ColumnValueList& values,
                         const std::vector<std::string>& returningKeys = {});

// "DELETE FROM t \nWHERE …" (no semicolon; the prefix and a line feed go before it).
std::string deleteBody(const std::string& table, const std::string& whereText);
std::string deleteStatement(const std::string& pragma, const std::string& table, const std::string& whereText);

// Read-backs: "<select>\n\nWHERE …;" after an update; "<select>\nWHERE rowid = 12; " after an
// insert into a row-id table; "<select>\n\nWHERE k1 == 'a'\nAND k2 IS NULL;" for a table
// without row ids; "<select>;\n" to reload the whole table.
std::string updateReadBack(const std::string& selectAll, const std::string& whereText);
std::string rowIDReadBack(const std::string& selectAll, const std::string& alias, const SQLiteValue& rowID);
std::string keyReadBack(const std::string& selectAll, const ColumnValueList& keyValues);
std::string wholeTableReadBack(const std::string& selectAll);

}  // namespace EditStatements

}  // namespace cobblemere
