#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ShellCommand.h"
#include "TestEnvironment.h"

namespace cobblemere::testing {

// A database's files as a crash leaves them: the sqlite3 shell runs `done`, then `during`, and
// while its connection is still open the files are copied beside `database` (its -wal and
// -journal with it). The shell then rolls back and closes its own copy.
inline ::testing::AssertionResult leftByACrash(const std::filesystem::path& database, const std::string& done,
                                               const std::string& during) {
    const std::filesystem::path work = makeTempDir("crash");
    const std::string name = database.filename().string();
    const std::string copy = ".shell cp " + name + "* " + database.parent_path().string() + "/";
    const CommandOutput out = runCommand("cd " + shellQuoted(work.string()) + " && sqlite3 -bail " + shellQuoted(name) +
                                         " " + shellQuoted(done) + " " + shellQuoted(during) + " " + shellQuoted(copy));
    if (out.status != 0) return ::testing::AssertionFailure() << out.output;
    return ::testing::AssertionSuccess();
}

// Ten committed rows of t that are only in the -wal.
inline ::testing::AssertionResult walWithTenRows(const std::filesystem::path& database) {
    return leftByACrash(database,
                        "PRAGMA journal_mode = wal; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t(x);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
                        " INSERT INTO t SELECT i FROM n;",
                        "SELECT 1;");
}

// Ten rows of t, each 3000 a's, half-way through a change to b's that has reached the database
// file: its -journal is hot.
inline ::testing::AssertionResult hotJournalOverTenRows(const std::filesystem::path& database) {
    return leftByACrash(database,
                        "PRAGMA journal_mode = delete; CREATE TABLE t(x);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
                        " INSERT INTO t SELECT replace(hex(zeroblob(1500)), '0', 'a') FROM n;",
                        "PRAGMA cache_size = 1; BEGIN; UPDATE t SET x = replace(x, 'a', 'b');");
}

}  // namespace cobblemere::testing
