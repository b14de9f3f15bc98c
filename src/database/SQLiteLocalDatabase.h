#pragma once

#include <chrono>

#include "database/SQLCipherConfig.h"
#include "database/SQLiteDatabase.h"

namespace cobblemere {

// Takes a statement's rows as they are read, in place of its result keeping them: a result
// written out as it is made needs no more memory than one row.
class SQLiteRowSink {
public:
    virtual ~SQLiteRowSink() = default;
    // A statement that returns columns is about to give its rows (perhaps none).
    virtual void beginRows(const SQLiteResult& result, const std::vector<std::string>& columns) = 0;
    // One row, valid during the call. An error ends the statement and the script with it.
    virtual std::optional<SQLiteError> takeRow(const SQLiteRowView& row) = 0;
    // The statement begun last is over and `result` holds its outcome: a statement that failed
    // has no columns, and the rows it gave are to be dropped, as a kept result drops them.
    virtual void endRows(const SQLiteResult& result) = 0;
};

// The connection to a database file, or to a private temporary database for the empty path,
// through a library table. Runs a script of any number of statements into one result each.
class SQLiteLocalDatabase : public SQLiteDatabase {
public:
    explicit SQLiteLocalDatabase(std::filesystem::path url, const SQLite3Lib& lib = SQLite3LibSystem);
    ~SQLiteLocalDatabase() override;

    SQLiteLocalDatabase(const SQLiteLocalDatabase&) = delete;
    SQLiteLocalDatabase& operator=(const SQLiteLocalDatabase&) = delete;

    static const SQLiteDatabaseType& type();

    // The REGEXP operator is registered on open when this is true; by default it follows the
    // general preference "PreferencesEnableRegexpOperator" read at open time.
    void setEnableRegexpOperator(bool enabled) { enableRegexpOperator_ = enabled; }

    std::optional<SQLiteError> open() override;
    std::vector<std::shared_ptr<SQLiteResult>> execute(std::string_view sql) override;
    void close() override;
    SQLiteColumnMetadata tableColumnMetadata(const std::string& table, const std::string& column,
                                             std::optional<SQLiteError>& error) override;
    int registerCSVModule() override;
    int registerGetVirtualTableModuleFunction() override;

    // Flags as for sqlite3_open_v2 (SQLITE_OPEN_READWRITE, | SQLITE_OPEN_CREATE for new files).
    virtual std::optional<SQLiteError> openWithFlags(int flags);
    virtual std::vector<std::shared_ptr<SQLiteResult>> executeStatements(std::string_view sql);
    // Absent for SQLITE_OK and SQLITE_DONE; "Cancelled" for SQLITE_INTERRUPT; else SQLite's message.
    virtual std::optional<SQLiteError> errorForCode(int code) const;
    // Runs the configuration's PRAGMA script on the open connection; its results are dropped.
    void applySQLCipherConfig(const SQLCipherConfig* config);

    const SQLite3Lib& SQLiteLib() const { return lib_; }
    const std::filesystem::path& url() const { return url_; }
    // What is handed to SQLite: empty for the empty URL, otherwise the URL's path.
    const std::string& path() const { return path_; }
    sqlite3* dbHandler() const { return db_; }

    // While a sink is set (not owned), the rows of statements go to it, not into the results.
    void setRowSink(SQLiteRowSink* sink) { rowSink_ = sink; }

    // Every cell reads as text (numbers keep their digits) for clients that expect that.
    bool isRequireLegacySQLiteValueType = false;

protected:
    // Told of every row a statement returns, once it is read; a code other than SQLITE_OK ends
    // the statement with that code (its rows are dropped) and the script with it.
    virtual int didReadRow(const SQLiteRowView&) { return SQLITE_OK; }

private:
    struct Run;
    void runStatementLoop(Run& run);
    void prepareNextStatement(Run& run);
    bool readRow(Run& run, int columnCount, SQLiteRows& rows, int& rc);

    const SQLite3Lib& lib_;
    std::filesystem::path url_;
    std::string path_;
    sqlite3* db_ = nullptr;
    std::optional<bool> enableRegexpOperator_;
    SQLiteRowSink* rowSink_ = nullptr;
};

}  // namespace cobblemere
