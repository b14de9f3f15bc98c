#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "database/SQLCipherConfig.h"
#include "workspace/SQLite3LibCustom.h"

namespace cobblemere {

// Why a comparison failed: the SQLite result code of the failing call (or -1) and a
// description. Its domain is kDomain.
struct SQLiteDiffError {
    static constexpr const char* kDomain = "SQLiteDiff Error";
    int code = -1;
    std::string description;
};

// Compares two database files: an SQL change script that turns the content of the first into
// the content of the second, or one summary line per table. Ordinary tables and fts3, fts4,
// fts5 and rtree virtual tables are compared row by row through their true primary key or row
// id (never the shadow tables of a virtual table); added columns and changed indexes are
// reported too. Views and triggers are not compared. Both files are opened read-only: nothing
// is written to them and a missing file is an error, never created.
//
// Stateless; every call opens a private connection on the caller's thread and closes it
// before returning.
class SQLiteDiff {
public:
    // The script (header, BEGIN, statements, COMMIT) or the summary; "No differences in
    // content." when nothing differs. `tableName` empty: all tables. On failure the text is
    // empty and `error` is set.
    static std::string diff(const std::string& path1, const std::string& path2, const SQLCipherConfig* config1,
                            const SQLCipherConfig* config2, const std::string& tableName, bool onlyShowSummary,
                            std::optional<SQLiteDiffError>& error, const SQLite3LibCustom& lib = SQLite3LibCustomSystem);

    // The per-table work, on a connection where the first database is "main" and the second is
    // attached as "aux". Each appends to `out` and throws SQLiteDiffError when one of its
    // queries fails.

    // The statements that turn main's table into aux's (nothing when they are equal).
    static void diffOneTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, std::string& out);
    // "<name>: N changes, N inserts, N deletes, N unchanged\n" or a line saying why the table
    // cannot be compared; nothing when the table is in neither database.
    static void summarizeOneTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table,
                                  std::string& out);
    // CREATE statement, one INSERT per row in key order, and the CREATE INDEX statements of
    // aux's table.
    static void dumpTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, std::string& out);
};

}  // namespace cobblemere
