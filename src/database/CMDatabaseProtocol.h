#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/SQLiteDatabase.h"

namespace cobblemere {

class CMAttachedDatabase;
class CMDatabaseTablesKindProtocol;

// A database as the screens see it. A document keeps no connection open: every unit of work
// opens a fresh one through executeSQL and closes it again. Members may be read from any
// thread. Work that may outlive the screen that started it holds the database itself, taken
// with weak_from_this().lock() from a database made by make_shared.
class CMDatabaseProtocol : public std::enable_shared_from_this<CMDatabaseProtocol> {
public:
    CMDatabaseProtocol();  // creates the (empty) table and view lists
    CMDatabaseProtocol(const CMDatabaseProtocol&) = delete;
    CMDatabaseProtocol& operator=(const CMDatabaseProtocol&) = delete;
    virtual ~CMDatabaseProtocol() = default;

    virtual std::filesystem::path url() const = 0;
    virtual std::string name() const = 0;
    // The document's lists of tables and of views; loading changes their contents, never the
    // list objects. Empty until loaded.
    const std::shared_ptr<CMDatabaseTablesKindProtocol>& tables() const { return tables_; }
    const std::shared_ptr<CMDatabaseTablesKindProtocol>& views() const { return views_; }
    // Loads the tables, then the views when the tables loaded without error.
    void reloadTablesAndViews(std::optional<SQLiteError>& error) const;
    // In attach order.
    virtual std::vector<std::shared_ptr<CMAttachedDatabase>> attachedDatabases() const = 0;
    virtual const SQLiteDatabaseType& sqliteDatabaseType() const = 0;

    using Results = std::vector<std::shared_ptr<SQLiteResult>>;
    // Receives the open connection before the attachments and the script.
    using PrepareCallback = std::function<void(const std::shared_ptr<SQLiteDatabase>&)>;

    // Opens a connection of the document's type for its current URL, applies its cipher
    // settings, calls `prepare`, attaches the attached databases, runs the script and closes
    // the connection. Absent when the script did not run; `error` gets the error that ended
    // the work (absent when none).
    std::optional<Results> executeSQL(std::string_view sql, const SQLite3Lib& lib, std::optional<SQLiteError>& error,
                                      const PrepareCallback& prepare = {}) const;
    std::optional<Results> executeSQLWithoutPrepare(std::string_view sql, std::optional<SQLiteError>& error) const {
        return executeSQL(sql, SQLite3LibSystem, error);
    }
    std::optional<Results> executeSQLWithPrepare(std::string_view sql, std::optional<SQLiteError>& error,
                                                 const PrepareCallback& prepare) const {
        return executeSQL(sql, SQLite3LibSystem, error, prepare);
    }

    // "SELECT sqlite_version()" on this document.
    std::optional<std::string> sqliteVersion(std::optional<SQLiteError>& error) const;
    // 3.45.1 → 3045001; anything but three dot-separated integers → code -1,
    // "SQLite version number get failed.".
    std::optional<std::int64_t> sqliteVersionNumber(std::optional<SQLiteError>& error) const;
    static std::optional<std::int64_t> versionNumberFromText(const std::string& version);

private:
    std::shared_ptr<CMDatabaseTablesKindProtocol> tables_;
    std::shared_ptr<CMDatabaseTablesKindProtocol> views_;
};

}  // namespace cobblemere
