/*
 * Checks that sharing a database takes its companion files along, using a live SQLite connection
 * in WAL mode. Rows are committed and left in the log, the copy is saved, and the copy is then
 * opened by itself to count them. A repeated save into the same folder must report an error and
 * leave the first copy readable.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "BrowserScreenTestSupport.h"
#include "TestEnvironment.h"
#include "browser/ui/CMFileListShare.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Returns -1 when the file cannot be opened or has no table t, so a broken copy differs from an
// empty table, which gives 0.
int countRows(const fs::path& database) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    // Runs after a failed open too, since SQLite can hand back a handle that still needs closing.
    sqlite3_close(db);
    return count;
}

TEST(FileListShareTest, ASavedCopyOfADatabaseKeepsDataCommittedOnlyInItsLog) {
    const fs::path source = testing::makeTempDir("share") / "live.db";
    const fs::path target = testing::makeTempDir("target");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
    // The writer stays open, so the rows exist only in live.db-wal.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(fs::exists(source.string() + "-wal"));

    EXPECT_EQ(CMFileListShare::filesWithCompanions({source}),
              (std::vector<fs::path>{source, source.string() + "-wal", source.string() + "-shm"}));
    EXPECT_EQ(CMFileListShare::saveCopies({source}, target), std::nullopt);
    // Closed only after the copy: closing the last connection normally moves the log into the
    // database, and the test would then no longer cover uncopied log data.
    sqlite3_close(db);
    EXPECT_EQ(countRows(target / "live.db"), 3);

    // A second copy would replace the first: refused, and the first stays whole.
    const auto error = CMFileListShare::saveCopies({source}, target);
    ASSERT_TRUE(error.has_value());
    // The message has to name the file that was refused.
    EXPECT_NE(error->find("live.db"), std::string::npos);
    EXPECT_EQ(countRows(target / "live.db"), 3);
}

}  // namespace
}  // namespace cobblemere
