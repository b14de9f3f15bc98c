/*
 * Exercises database documents from creation to removal: naming, running scripts, attaching other
 * files, following moves and refusing to overwrite. Most tests create a real file in a temporary
 * directory, run SQL through a document and read back the last result. File-backed documents are
 * reopened by path or URL, so data carries over between calls, while the in-memory document starts
 * empty on each call. Errors come back through an optional passed by reference, which a later
 * successful call clears.
 */
#include <sqlite3.h>

#include <fstream>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "database/CMLocalDatabase.h"
#include "database/CMMemoryDatabase.h"
#include "database/SQLiteLocalDatabase.h"
#include "platform/DispatchQueue.h"
#include "platform/PresenterRegistry.h"
#include "Wait.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using JournalMode = CMLocalDatabase::JournalMode;

// Creates the file and then fills it through a separate document object. It returns the path so
// that the call can be nested in a document's constructor. Failures are recorded as expectations
// and do not stop the caller.
fs::path newDatabase(const fs::path& path, const char* sql = "CREATE TABLE t(x); INSERT INTO t VALUES (1);") {
    std::optional<SQLiteError> error;
    CMLocalDatabase::createNewDatabase(path, JournalMode::delete_, nullptr, error);
    EXPECT_FALSE(error) << (error ? error->errorDescription : "");
    CMLocalDatabase(path).executeSQLWithoutPrepare(sql, error);
    EXPECT_FALSE(error);
    return path;
}

// Reads the first column of the first row of the last result. The caller must have a result set
// with at least one row, since the optional is dereferenced unchecked and at() throws on an empty
// one.
std::string firstCell(const std::optional<CMDatabaseProtocol::Results>& results) {
    return results->back()->typedData->at(0).at(0).displayText();
}

TEST(CMDatabaseDocumentTest, NamesAndMemoryDocuments) {
    auto dir = testing::makeTempDir();
    // A directory whose name looks like a database file. Its name keeps the extension, whereas a
    // regular or absent path loses the last one: "archive.tar.db" becomes "archive.tar".
    fs::create_directory(dir / "Data.db");
    struct Case {
        fs::path path;
        const char* name;
    } cases[] = {{dir / "Sales.sqlite", "Sales"},
                 {dir / "archive.tar.db", "archive.tar"},
                 {dir / "plain", "plain"},
                 {dir / "Data.db", "Data.db"}};
    for (auto& c : cases) EXPECT_EQ(CMLocalDatabase(c.path).name(), c.name);

    auto memory = std::make_shared<CMMemoryDatabase>();
    EXPECT_EQ(memory->name(), "Mem");
    std::optional<SQLiteError> error;
    memory->executeSQLWithoutPrepare("CREATE TABLE t(x)", error);
    EXPECT_FALSE(error);
    memory->executeSQLWithoutPrepare("SELECT * FROM t", error);  // nothing persists
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, SQLITE_ERROR);

    // The error still holds the failure of the previous call, so this also shows that an empty
    // script clears it and yields an empty list, not a missing one.
    auto results = memory->executeSQLWithoutPrepare("", error);
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->empty());
    EXPECT_FALSE(error);

    // The script stops at the misspelt second statement: two results come back instead of three,
    // together with the error.
    results = memory->executeSQLWithoutPrepare("SELECT 1; SELEC 2; SELECT 3", error);
    EXPECT_EQ(results->size(), 2u);
    EXPECT_EQ(error->code, SQLITE_ERROR);
}

TEST(CMDatabaseDocumentTest, OpenFailureLeavesNoResults) {
    auto dir = testing::makeTempDir();
    CMLocalDatabase missing(dir / "missing.db");
    std::optional<SQLiteError> error;
    bool prepared = false;
    // When the file cannot be opened, the result is absent rather than empty, the prepare callback
    // is skipped and no file is created as a side effect.
    auto results = missing.executeSQLWithPrepare("SELECT 1", error, [&](auto&) { prepared = true; });
    EXPECT_FALSE(results);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, SQLITE_CANTOPEN);
    EXPECT_FALSE(prepared);
    EXPECT_FALSE(fs::exists(dir / "missing.db"));
}

TEST(CMDatabaseDocumentTest, AttachedDatabasesAreAttachedToEveryConnection) {
    auto dir = testing::makeTempDir();
    auto main = std::make_shared<CMLocalDatabase>(newDatabase(dir / "main.db"));
    // The apostrophe in the file name checks that the path is quoted when attached. The alias with
    // a space needs the same care as an identifier.
    auto other = std::make_shared<CMLocalDatabase>(
        newDatabase(dir / "it's other.db", "CREATE TABLE o(y); INSERT INTO o VALUES (7);"));
    auto third = std::make_shared<CMLocalDatabase>(
        newDatabase(dir / "third.db", "CREATE TABLE h(z); INSERT INTO h VALUES (9);"));
    // The second attachment has no alias and is reached by its file name without extension, as
    // "third". The in-memory one has no file to attach and must not disturb the others.
    main->setAttachedDatabases({std::make_shared<CMAttachedDatabase>(other, "my alias"),
                                std::make_shared<CMAttachedDatabase>(third),
                                std::make_shared<CMAttachedDatabase>(std::make_shared<CMMemoryDatabase>())});
    std::optional<SQLiteError> error;
    auto results = main->executeSQLWithoutPrepare(
        "SELECT (SELECT y FROM \"my alias\".o) + (SELECT z FROM third.h) + (SELECT x FROM t)", error);
    ASSERT_FALSE(error) << error->errorDescription;
    // 7 from the aliased file, 9 from "third" and 1 from the main file make 17, so one connection
    // saw all three.
    EXPECT_EQ(firstCell(results), "17");

    // A missing attached file stops before the script runs.
    fs::remove(dir / "third.db");
    bool ran = false;
    main->setAttachedDatabases({std::make_shared<CMAttachedDatabase>(third, "aux")});
    // The flag records the prepare callback, not the script. The main file opens, so the callback
    // runs, and the failing attachment then ends the call without results.
    results = main->executeSQLWithPrepare("CREATE TABLE created(x)", error, [&](auto&) { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(results);
    ASSERT_TRUE(error);
    // The broken attachment has to go first, or this query would fail because of it and prove
    // nothing about the table.
    main->setAttachedDatabases({});
    main->executeSQLWithoutPrepare("SELECT * FROM created", error);
    EXPECT_TRUE(error);  // the script never ran
}

TEST(CMDatabaseDocumentTest, VersionNumber) {
    // Exactly three numeric parts are accepted and combined as major * 1000000 + minor * 1000 +
    // patch, so 3.45.1 gives 3000000 + 45000 + 1 = 3045001. Two parts, four parts, an empty part
    // or a letter give no number.
    struct Case {
        const char* text;
        std::optional<std::int64_t> number;
    } cases[] = {{"3.45.1", 3045001},
                 {"3.8.11.1", std::nullopt},
                 {"3.40", std::nullopt},
                 {"3..1", std::nullopt},
                 {"3.x.1", std::nullopt}};
    for (auto& c : cases) EXPECT_EQ(CMDatabaseProtocol::versionNumberFromText(c.text), c.number) << c.text;

    CMMemoryDatabase memory;
    std::optional<SQLiteError> error;
    EXPECT_EQ(memory.sqliteVersion(error), sqlite3_libversion());
    EXPECT_EQ(memory.sqliteVersionNumber(error), sqlite3_libversion_number());
    EXPECT_FALSE(error);
}

TEST(CMDatabaseDocumentTest, CreatingANewDatabase) {
    auto dir = testing::makeTempDir();
    std::optional<SQLiteError> error;
    CMLocalDatabase::createNewDatabase(dir / "w.db", JournalMode::wal, nullptr, error);
    ASSERT_FALSE(error);
    // WAL mode is stored in the database file, so a fresh connection can read back what was chosen
    // at creation.
    EXPECT_EQ(firstCell(CMLocalDatabase(dir / "w.db").executeSQLWithoutPrepare("PRAGMA journal_mode", error)), "wal");

    // Stale companions of a deleted earlier file are removed; their content never reappears.
    {
        SQLiteLocalDatabase old(dir / "old.db");
        ASSERT_FALSE(old.openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
        // With automatic checkpoints off, the new table stays in the -wal file. The copy is taken
        // while the connection is open, because closing the last connection normally checkpoints
        // and deletes that file.
        old.execute("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE secret(x);");
        fs::copy_file(dir / "old.db-wal", dir / "saved-wal");
    }
    fs::remove(dir / "old.db");
    fs::rename(dir / "saved-wal", dir / "old.db-wal");
    std::ofstream(dir / "old.db-shm") << "junk";
    CMLocalDatabase::createNewDatabase(dir / "old.db", JournalMode::delete_, nullptr, error);
    ASSERT_FALSE(error) << error->errorDescription;
    EXPECT_FALSE(fs::exists(dir / "old.db-shm"));
    auto tables = CMLocalDatabase(dir / "old.db").executeSQLWithoutPrepare("SELECT count(*) FROM sqlite_master", error);
    // A replayed log would bring back the table and make this count 1.
    EXPECT_EQ(firstCell(tables), "0");

    // An existing database (and its live -wal) is never touched.
    SQLiteLocalDatabase live(dir / "w.db");
    ASSERT_FALSE(live.open());
    live.execute("CREATE TABLE keep(x); INSERT INTO keep VALUES (1);");
    const auto walSize = fs::file_size(dir / "w.db-wal");
    CMLocalDatabase::createNewDatabase(dir / "w.db", JournalMode::delete_, nullptr, error);
    ASSERT_TRUE(error);
    // The refusal must come before any companion cleanup. An unchanged log size and a readable
    // table show that nothing was removed.
    EXPECT_EQ(fs::file_size(dir / "w.db-wal"), walSize);
    EXPECT_FALSE(live.execute("SELECT * FROM keep").back()->error);
}

TEST(CMDatabaseDocumentTest, URLFollowsMovesAndPresentersComeAndGo) {
    auto dir = testing::makeTempDir();
    fs::create_directories(dir / "d");
    fs::create_directories(dir / "e");
    auto before = PresenterRegistry::shared().filePresenters().size();
    {
        CMLocalDatabase document(newDatabase(dir / "d" / "x.db"));
        // One document accounts for four presenters, three of them for companion files such as the
        // -wal.
        EXPECT_EQ(PresenterRegistry::shared().filePresenters().size(), before + 4);
        fs::rename(dir / "d" / "x.db", dir / "e" / "y.db");
        // The rename changes the disk and this call announces it. The document's URL follows later
        // through the run loop, hence the wait.
        PresenterRegistry::shared().itemDidMove(dir / "d" / "x.db", dir / "e" / "y.db");
        ASSERT_TRUE(RunLoop::runUntil([&] { return document.url() == dir / "e" / "y.db"; }, cobblemere::testing::personWaitBound));
        auto companions = document.presenterManager()->tempFilePresenters();
        ASSERT_EQ(companions.size(), 3u);
        EXPECT_EQ(companions[1]->presentedItemURL(), dir / "e" / "y.db-wal");
        std::optional<SQLiteError> error;
        EXPECT_EQ(firstCell(document.executeSQLWithoutPrepare("SELECT x FROM t", error)), "1");

        fs::remove(dir / "e" / "y.db");  // deleted from outside: the next open fails
        document.executeSQLWithoutPrepare("SELECT 1", error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, SQLITE_CANTOPEN);
    }
    // The document is gone by now. Pending work is run before counting so that presenter removals
    // still queued take effect.
    RunLoop::runPending();
    EXPECT_EQ(PresenterRegistry::shared().filePresenters().size(), before);
}

TEST(CMDatabaseDocumentTest, CipherScriptRunsFirstAndAttachmentsGetKeys) {
    auto dir = testing::makeTempDir();
    auto main = std::make_shared<CMLocalDatabase>(newDatabase(dir / "main.db"));
    auto other = std::make_shared<CMLocalDatabase>(newDatabase(dir / "other.db"));
    SQLCipherConfig config;
    // The apostrophe would end the quoted key early if it were not doubled, and the query below
    // would then fail.
    config.password = "it's";
    main->setSqlCipherConfig(config);
    main->setAttachedDatabases({std::make_shared<CMAttachedDatabase>(other)});
    std::optional<SQLiteError> error;
    // This library has no encryption: the pragmas are ignored and the KEY clause accepted.
    auto results = main->executeSQLWithoutPrepare("SELECT count(*) FROM other.t", error);
    ASSERT_FALSE(error) << error->errorDescription;
    // The attached file holds the single row that newDatabase inserts by default.
    EXPECT_EQ(firstCell(results), "1");
}

}  // namespace
}  // namespace cobblemere
