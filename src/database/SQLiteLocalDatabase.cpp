/*
 * Runs SQL scripts on one SQLite connection and turns each compiled statement into a SQLiteResult.
 * After open, executeStatements copies the script into a Run, and runStatementLoop alternates
 * between prepareNextStatement, which compiles at the cursor and appends a result, and stepping,
 * which fills that last result through readRow. Rows are collected in the result or, when a row
 * sink is set, handed over one at a time. Library calls go through lib_ wherever the table has an
 * entry, and db_ being null is what marks the connection as closed.
 */
#include "database/SQLiteLocalDatabase.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "database/SQLiteOwnWriteVFS.h"
#include "foundation/UTF8Text.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesGeneral.h"
#include "platform/LocalizedString.h"
#include "sql/SQLLexer.h"

namespace cobblemere {

namespace {

// Atomic because the import code sets it while connections on other threads may be reading it.
std::atomic<CSVModuleRegistration> gCSVModuleRegistration{nullptr};

// Valid text is copied as it is; only invalid UTF-8 is repaired. It serves names, messages and
// statement texts, while cell values bypass it in readRow.
std::string utf8Text(const char* bytes, std::size_t length) {
    std::string_view view(bytes, length);
    return isValidUTF8(view) ? std::string(view) : utf8Repaired(view);
}

std::string utf8Text(const char* bytes) { return bytes ? utf8Text(bytes, std::strlen(bytes)) : std::string(); }

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// True when only blanks, line ends and NULs remain.
bool onlySpaceOrNul(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) {
        if (*p != '\0' && !sqlIsSpace(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

}  // namespace

void setCSVModuleRegistration(CSVModuleRegistration registration) { gCSVModuleRegistration = registration; }
CSVModuleRegistration csvModuleRegistration() { return gCSVModuleRegistration.load(); }

// Working state of one script execution.
struct SQLiteLocalDatabase::Run {
    const char* begin = nullptr;
    const char* end = nullptr;  // end of the whole text (NULs inside it included)
    const char* cursor = nullptr;
    sqlite3_stmt* statement = nullptr;
    std::vector<std::shared_ptr<SQLiteResult>> results;
    int compileCode = SQLITE_OK;
    std::chrono::steady_clock::time_point start;
};

SQLiteLocalDatabase::SQLiteLocalDatabase(std::filesystem::path url, const SQLite3Lib& lib)
    : lib_(lib), url_(std::move(url)), path_(url_.empty() ? std::string() : url_.string()) {}

SQLiteLocalDatabase::~SQLiteLocalDatabase() { close(); }

// The lambda captures nothing, which lets it convert to the plain function pointer in
// SQLiteDatabaseType. The static value gives callers a reference that stays valid.
const SQLiteDatabaseType& SQLiteLocalDatabase::type() {
    static const SQLiteDatabaseType value{
        "SQLiteLocalDatabase", [](const std::filesystem::path& url, const SQLite3Lib& lib) {
            return std::shared_ptr<SQLiteDatabase>(std::make_shared<SQLiteLocalDatabase>(url, lib));
        }};
    return value;
}

// A connection is never shared between threads: the library's own locking around every call
// would buy nothing.
std::optional<SQLiteError> SQLiteLocalDatabase::open() {
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
    return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
}

std::optional<SQLiteError> SQLiteLocalDatabase::openWithFlags(int flags) {
    // A failed open can leave a handle behind, so a retry also ends here until close() has been
    // called.
    if (db_) return SQLiteError{SQLITE_MISUSE, localizedString("The connection is already open.")};
    SQLiteOwnWriteVFS::install();  // before the first connection: our own writes are told apart
    int code = lib_.open_v2(path_.c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        // The handle the library returned (if any) stays until close().
        const char* message = db_ ? lib_.errmsg(db_) : nullptr;
        return SQLiteError{code, message ? utf8Text(message) : std::string(sqlite3_errstr(code))};
    }
    // A statement that meets another connection's lock is retried for up to about 100 milliseconds
    // before it fails with SQLITE_BUSY.
    lib_.busy_timeout(db_, 100);
    // The connection's own setting wins over the preference. The choice is made once per open, so
    // a later change of the preference reaches only new connections.
    bool regexp = enableRegexpOperator_ ? *enableRegexpOperator_ : Preferences::general().enableRegexpOperator();
    if (regexp) lib_.registerRegexpFunction(db_);  // on failure REGEXP statements fail to compile
    return std::nullopt;
}

void SQLiteLocalDatabase::close() {
    if (!db_) return;
    lib_.close_v2(db_);
    // Clearing the handle makes a second close, including the one from the destructor, do nothing.
    db_ = nullptr;
}

// Makes the error for a result code, absent for SQLITE_OK and SQLITE_DONE. SQLite keeps only the
// message of the latest call on the connection, so this has to run before another library call
// replaces it. An interrupt gets the localized "Cancelled" in place of SQLite's wording.
std::optional<SQLiteError> SQLiteLocalDatabase::errorForCode(int code) const {
    if (code == SQLITE_OK || code == SQLITE_DONE) return std::nullopt;
    if (code == SQLITE_INTERRUPT) {
        auto text = localizedString("Cancelled");
        if (!text.empty()) return SQLiteError{code, text};
    }
    const char* message = db_ ? lib_.errmsg(db_) : nullptr;
    return SQLiteError{code, message ? utf8Text(message) : std::string(sqlite3_errstr(code))};
}

std::vector<std::shared_ptr<SQLiteResult>> SQLiteLocalDatabase::execute(std::string_view sql) {
    return executeStatements(sql);
}

std::vector<std::shared_ptr<SQLiteResult>> SQLiteLocalDatabase::executeStatements(std::string_view sql) {
    // A closed connection still answers with one result carrying the error, so callers can look at
    // the last result without a separate check.
    if (!db_) {
        auto result = std::make_shared<SQLiteResult>();
        result->sql = std::string(sql);
        result->error = SQLiteError{SQLITE_MISUSE, localizedString("The database is not open.")};
        return {result};
    }
    const std::string text(sql);  // one NUL-terminated copy; the cursor walks it
    Run run;
    run.begin = text.c_str();
    run.end = run.begin + text.size();
    run.cursor = run.begin;
    runStatementLoop(run);
    // The loop leaves its last statement open, whether it finished or failed. Finalizing null, as
    // after a script of comments only, does nothing.
    lib_.finalize(run.statement);
    run.statement = nullptr;
    return std::move(run.results);
}

void SQLiteLocalDatabase::prepareNextStatement(Run& run) {
    // The clock starts before compiling, so a result's duration covers compiling, stepping and
    // reading its rows.
    run.start = std::chrono::steady_clock::now();
    while (sqlIsSpace(static_cast<unsigned char>(*run.cursor))) ++run.cursor;
    const char* statementStart = run.cursor;
    if (run.statement) {
        lib_.finalize(run.statement);
        run.statement = nullptr;
    }
    const char* tail = nullptr;
    run.compileCode = lib_.prepare_v2(db_, statementStart, -1, &run.statement, &tail);
    // SQLite's tail is used only when it lies inside the text; otherwise the cursor goes to the
    // next NUL, which ends the loop instead of compiling the same text again.
    run.cursor =
        tail && tail >= statementStart && tail <= run.end ? tail : statementStart + std::strlen(statementStart);
    // Blank or comment-only text compiles to no statement without an error. It adds no result, so
    // results.back() still belongs to the previous statement.
    if (!run.statement && run.compileCode == SQLITE_OK) return;

    auto result = std::make_shared<SQLiteResult>();
    result->error = errorForCode(run.compileCode);
    const char* stored = run.statement ? lib_.sql(run.statement) : nullptr;
    // After a compile error there is no statement to ask, so the result names all the text from
    // the failing point: for "SELECT 1; SELEC 2; SELECT 3" it is "SELEC 2; SELECT 3".
    result->sql = stored ? utf8Text(stored) : utf8Text(statementStart);
    run.results.push_back(std::move(result));
}

// Appends one row from the current step; a text the library cannot give (out of memory) ends
// the statement with SQLITE_NOMEM instead of a made-up value. Numbers are kept as numbers:
// their text is made only when shown or written out.
bool SQLiteLocalDatabase::readRow(Run& run, int columnCount, SQLiteRows& rows, int& rc) {
    sqlite3_stmt* statement = run.statement;
    for (int i = 0; i < columnCount; ++i) {
        // The type is asked before the value is read, because SQLite leaves it undefined once
        // column_text has converted the cell.
        int type = lib_.column_type(statement, i);
        // Legacy clients read every number as its text.
        if (isRequireLegacySQLiteValueType && type != SQLITE_NULL && type != SQLITE_BLOB) type = SQLITE_TEXT;
        switch (type) {
        case SQLITE_INTEGER:
            rows.appendInteger(lib_.column_int64(statement, i));
            break;
        case SQLITE_FLOAT:
            // SQLite's own text of a REAL keeps only 15 digits; the number itself keeps every
            // bit, so literals made from the cell read back as the stored value.
            rows.appendReal(lib_.column_double(statement, i));
            break;
        case SQLITE_TEXT: {
            const unsigned char* bytes = lib_.column_text(statement, i);
            if (!bytes) {
                rc = SQLITE_NOMEM;
                return false;
            }
            // The length is asked after column_text, which may convert the cell (a number read as
            // text, for example); only then does it count the bytes of that text.
            const int length = lib_.column_bytes(statement, i);
            // The stored bytes, also when they are not valid UTF-8: exports, edits and diffs
            // must name the very value stored; screens repair it for display only.
            rows.appendText(std::string_view(reinterpret_cast<const char*>(bytes),
                                             static_cast<std::size_t>(length < 0 ? 0 : length)));
            break;
        }
        case SQLITE_BLOB: {
            const int length = lib_.column_bytes(statement, i);
            // SQLite returns a null pointer for an empty blob, so the length is checked first;
            // otherwise an empty blob would be taken for lack of memory.
            if (length < 1) {
                rows.appendBlob({});
                break;
            }
            auto* bytes = static_cast<const std::uint8_t*>(lib_.column_blob(statement, i));
            if (!bytes) {
                rc = SQLITE_NOMEM;
                return false;
            }
            rows.appendBlob({bytes, static_cast<std::size_t>(length)});
            break;
        }
        default:
            rows.appendNull();
            break;
        }
    }
    rows.endRow();
    return true;
}

// Steps through the script until it ends or a statement fails. loopCode is SQLITE_OK while there
// is work left, SQLITE_DONE at the end, and otherwise the code that stopped the run. For "SELECT
// 1; -- done" the first pass fills one result and compiles the comment to nothing; the second
// finds no statement and the cursor at the end, and finishes with that single result.
void SQLiteLocalDatabase::runStatementLoop(Run& run) {
    prepareNextStatement(run);
    int loopCode = run.compileCode;
    bool compileFailed = loopCode != SQLITE_OK;
    while (loopCode == SQLITE_OK) {
        if (!run.statement) {  // nothing compiled: an empty statement, ";" or a comment
            if (*run.cursor == '\0') {
                loopCode = SQLITE_DONE;
            } else {
                prepareNextStatement(run);
                loopCode = run.compileCode;
                compileFailed = loopCode != SQLITE_OK;
            }
            continue;
        }
        auto& result = *run.results.back();
        // Taken before the first step, so that the total afterwards shows whether this statement
        // itself changed anything.
        const sqlite3_int64 changesBefore = lib_.total_changes64(db_);
        int rc = lib_.step(run.statement);
        std::vector<std::string> columns;
        SQLiteRows rows;
        std::map<std::string, std::int64_t> columnMap;
        SQLiteRowSink* sink = nullptr;
        std::optional<SQLiteError> sinkError;
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
            // Columns are read after the first step because SQLite may recompile the statement
            // there when the schema has changed, which can alter their number and names.
            const int count = lib_.column_count(run.statement);
            columns.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                const char* name = lib_.column_name(run.statement, i);
                if (!name) {
                    rc = SQLITE_NOMEM;
                    break;
                }
                columns.push_back(utf8Text(name));
                columnMap[columns.back()] = i;  // with duplicate names the last index wins
            }
            if (rowSink_ && rc != SQLITE_NOMEM && count > 0) {
                sink = rowSink_;
                sink->beginRows(result, columns);
            }
            while (rc == SQLITE_ROW) {
                if (!readRow(run, count, rows, rc)) break;
                // didReadRow sees each row before the sink does, and a code other than SQLITE_OK
                // ends the reading.
                if (const int stop = didReadRow(rows.back()); stop != SQLITE_OK) {
                    rc = stop;
                    break;
                }
                if (sink) {
                    sinkError = sink->takeRow(rows.back());
                    if (sinkError) {
                        const int code = static_cast<int>(sinkError->code);
                        // A sink error may carry a code that means success or progress here.
                        // SQLITE_DONE would send the statement down the success path below, so
                        // such codes become SQLITE_ERROR; others, -1 included, pass unchanged.
                        rc = code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW ? SQLITE_ERROR : code;
                        break;
                    }
                    // The sink has taken the row, so only one row is held at a time and typedData
                    // stays empty for a statement with a sink.
                    rows.clearKeepingBlocks();
                }
                rc = lib_.step(run.statement);
            }
        }
        result.duration = secondsSince(run.start);
        result.error = sinkError ? sinkError : errorForCode(rc);
        if (rc != SQLITE_DONE) {
            loopCode = rc;  // rows read before a failing step are dropped
            // endRows is called on this path and on the success path, so each beginRows gets its
            // end. The error is already set, which lets the sink tell the two apart.
            if (sink) sink->endRows(result);
            break;
        }
        result.columns = std::move(columns);
        result.typedData = std::move(rows);
        result.columnKeyMap = std::move(columnMap);
        if (lib_.stmt_readonly(run.statement) == 0) {
            // The statement's own changes: a statement that changed no row (CREATE TABLE after an
            // INSERT) reports 0, not the count left over from the earlier statement.
            const bool changed = lib_.total_changes64(db_) != changesBefore;
            // After an INSERT of 3 rows, changes() still says 3 when CREATE TABLE follows, but the
            // total has not moved, so 0 is reported. Rows changed by triggers count in the total
            // but not in changes().
            result.rowsAffected = changed ? lib_.changes(db_) : 0;
            result._message = localizedFormat("Affected rows: %d", {std::to_string(result.rowsAffected)});
        } else {
            result._message = localizedString("Status: OK");
        }
        if (sink) sink->endRows(result);
        if (*run.cursor != '\0') {
            prepareNextStatement(run);
            loopCode = run.compileCode;
            compileFailed = loopCode != SQLITE_OK;
        } else {
            loopCode = SQLITE_DONE;
        }
    }
    if (compileFailed && loopCode != SQLITE_DONE && !run.results.empty()) {
        run.results.back()->error = errorForCode(loopCode);
    }
    // SQLite reads the script up to its first NUL. Text after an embedded NUL is reported, not
    // silently dropped.
    if (loopCode == SQLITE_DONE && run.cursor < run.end && !onlySpaceOrNul(run.cursor, run.end)) {
        auto result = std::make_shared<SQLiteResult>();
        const char* rest = run.cursor;
        while (rest < run.end && *rest == '\0') ++rest;
        result->sql = utf8Text(rest, static_cast<std::size_t>(run.end - rest));
        result->error = SQLiteError{
            SQLITE_ERROR, localizedString("The script contains a NUL character; the text after it was not run.")};
        run.results.push_back(std::move(result));
    }
}

SQLiteColumnMetadata SQLiteLocalDatabase::tableColumnMetadata(const std::string& table, const std::string& column,
                                                              std::optional<SQLiteError>& error) {
    const char* dataType = nullptr;
    const char* collation = nullptr;
    int notNull = 0, primaryKey = 0, autoIncrement = 0;
    int code = lib_.table_column_metadata(db_, "main", table.c_str(), column.c_str(), &dataType, &collation, &notNull,
                                          &primaryKey, &autoIncrement);
    // On success errorForCode returns without calling the library, which keeps dataType and
    // collation valid: SQLite owns those strings and may discard them at the next call.
    error = errorForCode(code);
    SQLiteColumnMetadata metadata;
    if (code != SQLITE_OK) return metadata;
    // A column declared without a type has a null pointer here, which becomes the empty string.
    metadata.dataType = utf8Text(dataType);
    metadata.collation = utf8Text(collation);
    metadata.notNull = notNull != 0;
    metadata.primaryKey = primaryKey != 0;
    metadata.autoIncrement = autoIncrement != 0;
    return metadata;
}

int SQLiteLocalDatabase::registerCSVModule() {
    auto registration = csvModuleRegistration();
    // A closed connection is reported as SQLITE_MISUSE even when no module has been installed.
    if (!db_) return SQLITE_MISUSE;
    return registration ? registration(db_, lib_) : SQLITE_ERROR;
}

int SQLiteLocalDatabase::registerGetVirtualTableModuleFunction() {
    if (!db_) return SQLITE_MISUSE;
    return lib_.registerGetVirtualTableModuleFunction(db_);
}

void SQLiteLocalDatabase::applySQLCipherConfig(const SQLCipherConfig* config) {
    if (!config || !db_) return;
    (void)executeStatements(config->query());
}

}  // namespace cobblemere
