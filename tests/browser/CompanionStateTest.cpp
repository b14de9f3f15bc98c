/*
 * Leaves database files as a crash would, damages some of them, and checks what CompanionState
 * makes of the -wal or -journal beside them. It is one table of cases, each run in a new folder:
 * the case prepares the files, then the companion's path is inspected and the kind compared. For a
 * companion that would lose data, the database found and the warning are checked as well.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "CompanionFixtures.h"
#include "TestFiles.h"
#include "browser/CompanionState.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using Kind = CompanionState::Kind;

// Overwrites bytes of a file in place.
void patch(const fs::path& file, std::streamoff offset, const std::string& bytes) {
    // Opening for both reading and writing keeps the existing content; with std::ios::out alone
    // the file would be emptied first.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(offset);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Only a companion whose loss SQLite would notice counts: committed WAL frames of this log's
// generation, or a journal that would be played back, beside a database that is there.
TEST(CompanionState, OnlyACompanionHoldingWhatTheDatabaseNeedsIsAtRisk) {
    // `companion` is the suffix added to the database's path to get the file inspected; an empty
    // one inspects the database itself.
    struct Case {
        const char* what;
        const char* companion;
        std::function<::testing::AssertionResult(const fs::path&)> make;  // given the database
        Kind expected;
    };
    // hex() writes two digits per byte, so 2048 zero bytes become 4096 characters.
    const std::string fourKiB = "replace(hex(zeroblob(2048)), '0', 'a')";
    const Case cases[] = {
        {"committed frames", "-wal", testing::walWithTenRows, Kind::walWithChanges},
        {"frames of a transaction still open", "-wal",
         [&](const fs::path& db) {
             // The truncating checkpoint empties the log before the open transaction starts. Its
             // 40 rows of 4 KiB far exceed a cache of one page, so SQLite writes frames to the
             // -wal before any commit.
             return testing::leftByACrash(
                 db, "PRAGMA journal_mode = wal; CREATE TABLE t(x); PRAGMA wal_checkpoint(TRUNCATE);",
                 "PRAGMA cache_size = 1; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                 "SELECT i + 1 FROM n WHERE i < 40) INSERT INTO t SELECT " +
                     fourKiB + " FROM n;");
         },
         Kind::none},
        {"a torn first frame", "-wal",
         [](const fs::path& db) {
             auto made = testing::walWithTenRows(db);
             // A WAL starts with a 32-byte header and each frame with one of 24, so 100 bytes of
             // the first page remain and no frame is complete.
             fs::resize_file(db.string() + "-wal", 32 + 24 + 100);
             return made;
         },
         Kind::none},
        {"frames of an earlier generation", "-wal",
         [](const fs::path& db) {
             auto made = testing::walWithTenRows(db);
             // Each frame repeats the salt of the log it was written for, so changing the header's
             // copy at offset 16 disowns the frames that follow.
             patch(db.string() + "-wal", 16, "salt");  // the header's salt no longer matches
             return made;
         },
         Kind::none},
        {"committed frames without their database", "-wal",
         [](const fs::path& db) {
             auto made = testing::walWithTenRows(db);
             fs::remove(db);
             return made;
         },
         Kind::none},
        {"a hot journal", "-journal", testing::hotJournalOverTenRows, Kind::hotJournal},
        {"a journal with a zeroed header", "-journal",
         [](const fs::path& db) {
             auto made = testing::hotJournalOverTenRows(db);
             // SQLite itself ends a transaction this way under journal_mode PERSIST: with its
             // first 28 bytes zeroed, a journal is not played back.
             patch(db.string() + "-journal", 0, std::string(28, '\0'));
             return made;
         },
         Kind::none},
        {"an empty journal", "-journal",
         [](const fs::path& db) {
             testing::writeFile(db, "SQLite format 3");
             testing::writeFile(db.string() + "-journal", "");
             return ::testing::AssertionSuccess();
         },
         Kind::none},
        {"a database itself", "",
         [](const fs::path& db) {
             testing::writeFile(db, "SQLite format 3");
             return ::testing::AssertionSuccess();
         },
         Kind::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path db = testing::makeTempDir() / "shop.db";
        // If the files could not be made, the verdict below would mean nothing, so the test stops
        // here and prints the shell's output.
        ASSERT_TRUE(c.make(db));
        const fs::path companion = db.string() + c.companion;
        const CompanionState state = CompanionState::inspect(companion);
        EXPECT_EQ(state.kind, c.expected);
        if (state.losesData()) {
            EXPECT_EQ(state.database, db);
            // The warning has to give the database's file name in quotes.
            EXPECT_NE(state.warning().find("\"shop.db\""), std::string::npos) << state.warning();
        }
    }
}

}  // namespace
}  // namespace cobblemere
