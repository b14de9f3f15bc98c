#pragma once

#include <sqlite3.h>

#include "database/SQLite3Lib.h"

namespace cobblemere {

// Registration entries of the library table: sqlite3_create_function on the connection with
// SQLITE_UTF8 | SQLITE_DETERMINISTIC; each returns its result code.
int registerRegexpFunction(sqlite3* db);
int registerGetVirtualTableModuleFunction(sqlite3* db);

// regexp(pattern, subject): 1 when the ICU pattern matches anywhere in the subject, 0 when not,
// NULL when either argument is NULL; a bad pattern or a match running over its time limit fails
// the statement. A constant pattern is compiled once per statement.
void regexpFunction(const SQLite3Lib& lib, sqlite3_context* context, sqlite3_value** values);

// getVirtualTableModule(sql): the module name written after USING in a virtual table's schema
// text, NULL for any other text; a NULL argument fails the statement with "Invalid parameter".
void getVirtualTableModuleFunction(const SQLite3Lib& lib, sqlite3_context* context, sqlite3_value** values);

// Steps of ICU's match engine one regexp call may take (on the order of milliseconds each).
inline constexpr int kRegexpTimeLimitSteps = 2000;

}  // namespace cobblemere
