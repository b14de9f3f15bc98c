#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace cobblemere::testing {

// Runs a script on a database file through the plain C API (creating the file); a failure
// fails the calling test with SQLite's message.
inline bool runScript(const std::filesystem::path& file, const std::string& script) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "open " << file << ": " << (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return false;
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) ADD_FAILURE() << "script on " << file << ": " << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// A WAL database whose committed rows (table t, x = 1…rows) still sit in its -wal: the writer
// turns automatic checkpoints off and closes while a reader connection stays open, so nothing
// is checkpointed. The reader closes with the object.
class WalDatabaseWithReader {
public:
    WalDatabaseWithReader(const std::filesystem::path& file, int rows) {
        sqlite3* writer = nullptr;
        sqlite3_open(file.c_str(), &writer);
        const std::string script =
            "PRAGMA journal_mode = wal; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t(x);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(rows) + ") INSERT INTO t SELECT i FROM n;";
        if (sqlite3_exec(writer, script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "writer: " << sqlite3_errmsg(writer);
        sqlite3_open(file.c_str(), &reader_);
        if (sqlite3_exec(reader_, "SELECT count(*) FROM t;", nullptr, nullptr, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "reader: " << sqlite3_errmsg(reader_);
        sqlite3_close(writer);
    }
    ~WalDatabaseWithReader() { sqlite3_close(reader_); }
    WalDatabaseWithReader(const WalDatabaseWithReader&) = delete;
    WalDatabaseWithReader& operator=(const WalDatabaseWithReader&) = delete;

private:
    sqlite3* reader_ = nullptr;
};

}  // namespace cobblemere::testing
