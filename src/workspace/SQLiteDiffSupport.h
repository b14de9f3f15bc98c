#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "workspace/SQLite3LibCustom.h"
#include "workspace/SQLiteDiff.h"

// Routines shared by the comparison engine's files.
namespace cobblemere {

// A prepared statement that is finalized when it goes out of scope.
class DiffStatement {
public:
    DiffStatement(const SQLite3LibCustom& lib, sqlite3* db, sqlite3_stmt* stmt) : lib_(lib), db_(db), stmt_(stmt) {}
    ~DiffStatement() {
        if (stmt_) lib_.finalize(stmt_);
    }
    DiffStatement(const DiffStatement&) = delete;
    DiffStatement& operator=(const DiffStatement&) = delete;
    DiffStatement(DiffStatement&& other) noexcept : lib_(other.lib_), db_(other.db_), stmt_(other.stmt_) {
        other.stmt_ = nullptr;
    }

    // True for a row, false when done; throws SQLiteDiffError on any other outcome.
    bool step();
    sqlite3_stmt* get() const { return stmt_; }
    // Column text, never null ("" for NULL).
    std::string_view text(int column) const;

private:
    const SQLite3LibCustom& lib_;
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// Prepares the statement; throws SQLiteDiffError ("SQL statement error: <message>\n\"<sql>\"")
// when it does not compile.
DiffStatement diffPrepare(const SQLite3LibCustom& lib, sqlite3* db, const std::string& sql);

// Runs a script with exec; throws SQLiteDiffError with SQLite's code and message on failure.
void diffExec(const SQLite3LibCustom& lib, sqlite3* db, const std::string& sql);

// A name as it stands when it may be written plain, else in double quotes with inner double
// quotes doubled; the empty name gives "".
std::string diffQuoteIdentifier(std::string_view name);

// Appends the SQL literal of a value: integers in decimal, floats with 17 significant digits
// (always reading back as the same REAL; infinities as 9e999), texts quoted with inner quotes
// doubled, blobs as x'…', NULL as NULL.
void diffAppendSQLLiteral(std::string& out, const SQLite3LibCustom& lib, sqlite3_value* value);

// The columns of a table in one schema, key columns first in key order. A table keyed by its
// row id has the row id's name ("rowid", "_rowid_" or "oid", the first that no column takes)
// as its single key column.
struct DiffColumnList {
    std::vector<std::string> names;   // as stored
    std::vector<std::string> quoted;  // as written in SQL
    std::size_t keyCount = 0;
};

// Absent when the table has no columns in that schema or all three row-id names are taken.
std::optional<DiffColumnList> diffColumnNames(const SQLite3LibCustom& lib, sqlite3* db, const char* schema,
                                              std::string_view table);

// Whether the table exists in the schema ("main" or "aux").
bool diffTableExists(const SQLite3LibCustom& lib, sqlite3* db, const char* schema, std::string_view table);

}  // namespace cobblemere
