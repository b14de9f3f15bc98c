/*
 * Writes CSV records into an SQLite table within a single transaction, so an import takes effect
 * as a whole or not at all. The first record shapes the rest: it gives the column names or their
 * number, from which the CREATE TABLE and INSERT texts are built, and one prepared INSERT then
 * runs for each record. Failures travel as exceptions to one handler that rolls back and passes
 * them on.
 */
#include "transfer/CSVImportWriter.h"

#include "database/ToSQL.h"
#include "platform/LocalizedString.h"
#include "transfer/CSVImportErrors.h"

#include <algorithm>
#include <memory>

namespace cobblemere {

namespace {

// sqlite3_errmsg describes the latest call on the connection, so this must run before any other
// call, the rollback included.
[[noreturn]] void throwSQLite(sqlite3* db, int rc) { throw SQLiteError{rc, sqlite3_errmsg(db)}; }

void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message can be null, for instance when memory runs out; the general text for the
        // code then stands in.
        SQLiteError error{rc, message ? message : sqlite3_errstr(rc)};
        sqlite3_free(message);
        throw error;
    }
}

}  // namespace

// The column count setting can only lower the number: 10 with a record of 3 fields gives 3 names.
// The names are returned already passed through sqlIdentifier, and the two statement builders
// insert them as they are.
std::vector<std::string> makeColumnNames(const CSVRecord& firstRecord, const DataImportCSVSettings& settings) {
    std::size_t count = firstRecord.size();
    if (settings.columnCount) count = std::min(count, static_cast<std::size_t>(*settings.columnCount));
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (settings.firstLineIsHeader) {
            names.push_back(sqlIdentifier(firstRecord[i] ? *firstRecord[i] : std::string()));
        } else {
            // Without a header the names count from zero: c0, c1, c2.
            names.push_back(sqlIdentifier("c" + std::to_string(i)));
        }
    }
    return names;
}

std::string makeCreateTableStatement(const std::string& tableName, const std::vector<std::string>& columnNames) {
    std::string sql = "CREATE TABLE " + sqlIdentifier(tableName) + " ( ";
    for (std::size_t i = 0; i < columnNames.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += columnNames[i] + " TEXT";
    }
    sql += ") ;";
    return sql;
}

std::string makeInsertStatement(const std::string& tableName, const std::vector<std::string>& columnNames,
                                std::size_t valueCount) {
    std::string sql = "INSERT INTO " + sqlIdentifier(tableName) + " ";
    if (!columnNames.empty()) {
        sql += "(";
        for (std::size_t i = 0; i < columnNames.size(); ++i) {
            if (i > 0) sql += ", ";
            sql += columnNames[i];
        }
        sql += ") ";
        // Named columns decide the number of placeholders, so the passed count matters only when
        // there are no names; a count of 3 then gives VALUES (?,?,?).
        valueCount = columnNames.size();
    }
    sql += "VALUES (";
    for (std::size_t i = 0; i < valueCount; ++i) sql += i == 0 ? "?" : ",?";
    sql += ")";
    return sql;
}

std::int64_t writeCSVRecords(sqlite3* db, const DataImportCSVSettings& settings, CSVRecordSource& records,
                             const std::string& foreignKeyPragma) {
    // The pragma has no effect inside a transaction, so it comes first.
    if (!foreignKeyPragma.empty()) exec(db, foreignKeyPragma);
    // Stands outside the try block: if BEGIN fails because a transaction is already open, no
    // ROLLBACK is sent that would end that one.
    exec(db, "BEGIN;");
    // Declared before the try block so that the handler can finalize the statement too.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> insert(nullptr, &sqlite3_finalize);
    try {
        // Inside the transaction: a failure later on leaves the old rows in place.
        if (settings.isTruncate && !settings.isCreatingNewTable) {
            exec(db, "DELETE FROM " + sqlIdentifier(settings.tableName) + ";");
        }
        CSVRecord first;
        if (!records.next(first) || first.empty()) throw csvImportNoRecordsError();
        // A limit of -1 only asks for the current value and changes nothing.
        const int columnLimit = sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1);
        if (first.size() > static_cast<std::size_t>(columnLimit) &&
            (!settings.columnCount || *settings.columnCount > columnLimit)) {
            throw SQLiteError{-1, localizedFormat("The CSV has %d columns; a table can have at most %d.",
                                                  {std::to_string(first.size()), std::to_string(columnLimit)})};
        }
        std::vector<std::string> names;
        // For an existing table without a header line the names stay empty, and the values go to
        // the table's columns by position.
        if (settings.isCreatingNewTable || settings.firstLineIsHeader) names = makeColumnNames(first, settings);
        if (settings.isCreatingNewTable) exec(db, makeCreateTableStatement(settings.tableName, names));

        const std::string insertSQL = makeInsertStatement(settings.tableName, names, first.size());
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, insertSQL.c_str(), -1, &statement, nullptr);
        insert.reset(statement);
        if (rc != SQLITE_OK) throwSQLite(db, rc);
        // Every record is fitted to this count: missing fields become NULL and surplus ones are
        // ignored.
        const int valueCount = sqlite3_bind_parameter_count(statement);

        std::int64_t count = 0;
        auto write = [&](const CSVRecord& record) {
            for (int i = 0; i < valueCount; ++i) {
                const auto index = static_cast<std::size_t>(i);
                if (index < record.size() && record[index]) {
                    // SQLITE_STATIC means SQLite makes no copy, so the record must stay unchanged
                    // until the step below has run. The next record is read only after that.
                    sqlite3_bind_text64(statement, i + 1, record[index]->data(), record[index]->size(), SQLITE_STATIC,
                                        SQLITE_UTF8);
                } else {
                    // Bindings survive sqlite3_reset, so without this a short record would repeat
                    // the value of the row before it.
                    sqlite3_bind_null(statement, i + 1);
                }
            }
            const int stepped = sqlite3_step(statement);
            // sqlite3_reset returns the code of the failed step, and as an argument it runs before
            // the message is fetched.
            if (stepped != SQLITE_DONE) throwSQLite(db, sqlite3_reset(statement));
            sqlite3_reset(statement);
            ++count;
        };
        // A header is not stored as a row, so a header alone with a new table commits an empty
        // table and returns 0.
        if (!settings.firstLineIsHeader) write(first);
        CSVRecord record;
        while (records.next(record)) write(record);
        // A header alone into an existing table changes nothing: that is no import.
        if (count == 0 && !settings.isCreatingNewTable) throw csvImportNoRecordsError();
        insert.reset();
        exec(db, "COMMIT;");
        return count;
    } catch (...) {
        // The statement is finalized before the rollback. The rollback's own result is ignored,
        // since SQLite may already have rolled back by itself and the first error is the one the
        // caller needs.
        insert.reset();
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace cobblemere
