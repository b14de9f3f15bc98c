#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/SQLite3Lib.h"
#include "database/SQLiteError.h"
#include "database/SQLiteResult.h"

namespace cobblemere {

// Metadata of one column of a table of the main database.
struct SQLiteColumnMetadata {
    std::string dataType;
    std::string collation;
    bool notNull = false;
    bool primaryKey = false;
    bool autoIncrement = false;
};

// A connection to a database, for one unit of work: create, open, any number of execute /
// metadata / registration calls, close. Never reopened after close; never shared between
// threads. Holders keep it in a shared_ptr (observers may keep a weak one).
class SQLiteDatabase {
public:
    virtual ~SQLiteDatabase() = default;

    // Opens read-write; absent on success.
    virtual std::optional<SQLiteError> open() = 0;
    // Runs the statements in order: one result per compiled statement, stopping at the first
    // statement that fails (its result carries the error).
    virtual std::vector<std::shared_ptr<SQLiteResult>> execute(std::string_view sql) = 0;
    // Does nothing when not open; closing twice is harmless.
    virtual void close() = 0;
    // `error` is set to the outcome (absent on success) on every call.
    virtual SQLiteColumnMetadata tableColumnMetadata(const std::string& table, const std::string& column,
                                                     std::optional<SQLiteError>& error) = 0;
    // Registers the CSV virtual-table module "cobblemere_csv"; SQLite's result code.
    virtual int registerCSVModule() = 0;
    // Registers the SQL function getVirtualTableModule; SQLite's result code.
    virtual int registerGetVirtualTableModuleFunction() = 0;
};

// A kind of connection a document asks for: makes a closed connection for a file URL (the
// empty path: a private temporary database) that uses the given library table.
struct SQLiteDatabaseType {
    const char* name;
    std::shared_ptr<SQLiteDatabase> (*create)(const std::filesystem::path& url, const SQLite3Lib& lib);
};

// The CSV module lives with the import code, which installs its registration here at start-up.
// Without one, registerCSVModule fails with SQLITE_ERROR rather than claiming success.
using CSVModuleRegistration = int (*)(sqlite3* db, const SQLite3Lib& lib);
void setCSVModuleRegistration(CSVModuleRegistration registration);
CSVModuleRegistration csvModuleRegistration();

}  // namespace cobblemere
