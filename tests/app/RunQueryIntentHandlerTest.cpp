/*
 * Runs query requests against real SQLite files in temporary folders and checks the answer code,
 * the returned texts and what is left on disk. The RunQuery fixture builds a bookmarked data
 * folder and a bookmarked output folder; a test takes a valid request from intent(), changes what
 * it needs and passes it to the handler. In a successful answer queryResults starts with the
 * summary, followed by one text for each statement that has columns, and the saved files mirror
 * that order as Message, Result 1, Result 2. Separate tests cover the choice of database and the
 * exit statuses.
 */
#include <gtest/gtest.h>

#include "IntentTestSupport.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "app/RunQueryIntentHandler.h"
#include "database/SQLiteLocalDatabase.h"

#include <cstring>
#include <sstream>

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::bookmarks;
using testing::runScript;
using testing::writeFile;

class RunQuery : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = testing::makeTempDir();
        folder = dir / "data";
        out = dir / "out";
        fs::create_directories(folder / "sub");
        fs::create_directories(out);
        runScript(folder / "db.sqlite", "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x'), (2, 'y');");
        // Both folders are bookmarked, so the database and a save into out pass the bookmark
        // check; a test that wants a refusal has to name another folder.
        handler = std::make_unique<RunQueryIntentHandler>(bookmarks({folder, out}));
    }
    // Builds a request that is valid but saves nothing, as saveToFolder stays unset. It is
    // returned by value, so a test can change its copy without touching another request.
    RunQueryIntent intent(std::string query) const {
        RunQueryIntent i;
        i.query = std::move(query);
        i.externalFolder = IntentFolder{folder.string(), "data", folder};
        i.database = "db.sqlite";
        i.exportType = IntentExportType::csv;
        return i;
    }
    fs::path folder, out;
    std::unique_ptr<RunQueryIntentHandler> handler;
};

TEST(DatabaseSelecting, DatabaseURLStaysInsideTheBookmarkedFolder) {
    auto dir = testing::makeTempDir();
    const fs::path folder = dir / "f";
    // Neither sub nor a database is created, so the accepted cases show that a path is returned
    // for a file that does not exist. A missing database is only noticed when the query is run.
    fs::create_directories(folder);
    DatabaseSelectingIntentHandler handler(bookmarks({folder}));
    struct Case {
        std::optional<fs::path> folder;
        std::optional<std::string> name;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {folder, "a.db", folder / "a.db"},
        {folder, "sub/a.db", folder / "sub" / "a.db"},
        {folder, "../a.db", std::nullopt},
        {folder, "sub/../../a.db", std::nullopt},
        {folder, "/etc/passwd", std::nullopt},
        {folder, "", std::nullopt},
        {folder, "sub//a.db", std::nullopt},
        {folder, std::nullopt, std::nullopt},
        {std::nullopt, "a.db", std::nullopt},
        {dir, "f/a.db", std::nullopt},                                          // not bookmarked itself
        {fs::path("/private") / folder.relative_path(), "a.db", std::nullopt},  // exact text only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handler.databaseURL(c.folder, c.name), c.expected)
            << (c.folder ? c.folder->string() : "<none>") << " + " << c.name.value_or("<none>");
    }
}

TEST(DatabaseSelecting, OptionsListDatabasesOfBookmarkedFoldersOnly) {
    auto dir = testing::makeTempDir();
    const fs::path folder = dir / "f";
    // Nothing has created f or f/deeper yet, so the test relies on writeFile to make missing
    // parent folders.
    for (const char* name : {"b.db", "A.sqlite", "notes.txt", "deeper/c.db"}) writeFile(folder / name, "");
    writeFile(dir / "file.db", "");
    DatabaseSelectingIntentHandler handler(bookmarks({folder, dir / "file.db"}));

    auto folders = handler.bookmarkedFolders();  // the bookmarked file is no folder
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].displayString, "f");
    EXPECT_EQ(folders[0].identifier, folder.string());

    RunQueryIntent intent;
    intent.externalFolder = folders[0];
    // The comparison depends on order: b.db was written first but is listed second. notes.txt is
    // left out for its extension and deeper/c.db because subfolders are not searched.
    EXPECT_EQ(RunQueryIntentHandler(bookmarks({folder})).provideDatabaseOptions(intent),
              (std::vector<std::string>{"A.sqlite", "b.db"}));
    // This folder directly holds file.db, so the empty list comes from the missing bookmark and
    // not from a lack of databases.
    intent.externalFolder = IntentFolder{dir.string(), "x", dir};
    EXPECT_TRUE(RunQueryIntentHandler(bookmarks({folder})).provideDatabaseOptions(intent).empty());
}

TEST_F(RunQuery, TwoSelectsGiveSummaryAndResultsSavedWithPrefix) {
    auto i = intent("SELECT a FROM t ORDER BY a; SELECT b FROM t WHERE a = 2;");
    i.saveToFolder = IntentFolder{out.string(), "out", out};
    i.saveToFileNamePrefix = "r_";
    auto response = handler->handle(i);
    ASSERT_EQ(response.code, RunQueryIntentResponseCode::success);
    ASSERT_EQ(response.queryResults.size(), 3u);
    // rfind with position 0 tests for a prefix. The rest of the summary holds durations that
    // differ from run to run, so only its heading is compared.
    EXPECT_EQ(response.queryResults[0].rfind("SQL,Message,Duration (s)\r\n", 0), 0u) << response.queryResults[0];
    // Rows are separated by CRLF and the last one has none after it, unlike a result without rows,
    // which keeps the CRLF after its heading.
    EXPECT_EQ(response.queryResults[1], "a\r\n1\r\n2");
    EXPECT_EQ(response.queryResults[2], "b\r\ny");
    EXPECT_EQ(testing::readFile(out / "r_Message.csv"), response.queryResults[0]);
    EXPECT_EQ(testing::readFile(out / "r_Result 1.csv"), response.queryResults[1]);
    EXPECT_EQ(testing::readFile(out / "r_Result 2.csv"), response.queryResults[2]);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);  // no temporary left
}

TEST_F(RunQuery, StatementsWithoutColumnsGetNoTextButAnEmptySelectDoes) {
    auto i = intent("CREATE TABLE n(x); SELECT * FROM n;");
    i.saveToFolder = IntentFolder{out.string(), "out", out};
    auto response = handler->handle(i);
    ASSERT_EQ(response.code, RunQueryIntentResponseCode::success);
    // Results are numbered by the statements that have columns, not by their place in the script:
    // the SELECT is the second statement, yet its text is at index 1 and its file is Result 1.
    ASSERT_EQ(response.queryResults.size(), 2u);
    EXPECT_EQ(response.queryResults[1], "x\r\n");
    EXPECT_TRUE(fs::exists(out / "Result 1.csv"));
}

TEST_F(RunQuery, FailingLastStatementAnswers103WithResultsAndMessage) {
    auto response = handler->handle(intent("SELECT a FROM t; SELECT nope FROM t;"));
    EXPECT_EQ(response.code, RunQueryIntentResponseCode::runFailed);
    ASSERT_TRUE(response.errorMessage);
    EXPECT_NE(response.errorMessage->find("no such column: nope"), std::string::npos);
    // A failed run still answers with the summary, which repeats the error; a failed save answers
    // with no texts at all.
    ASSERT_FALSE(response.queryResults.empty());
    EXPECT_NE(response.queryResults[0].find("no such column: nope"), std::string::npos);
}

// The name passes the folder check, so the failure is runFailed and not the answer for an
// unselected database. SQLite's default way of opening creates an absent file, which would leave
// an empty missing.db behind.
TEST_F(RunQuery, MissingDatabaseFileFailsWithoutCreatingIt) {
    auto i = intent("SELECT 1");
    i.database = "missing.db";
    auto response = handler->handle(i);
    EXPECT_EQ(response.code, RunQueryIntentResponseCode::runFailed);
    EXPECT_TRUE(response.errorMessage);
    EXPECT_FALSE(fs::exists(folder / "missing.db"));
}

TEST_F(RunQuery, FormatsFollowTypeHeaderAndDelimiter) {
    struct Case {
        IntentExportType type;
        // Unset means that the heading is written: the first case gives "a,b" above its row, while
        // false gives the row "1\tx" alone.
        std::optional<bool> header;
        // An unknown delimiter falls back to the comma in CSV; the JSON and Markdown cases pass
        // unknown as well.
        IntentCSVDelimiter delimiter;
        std::string expected;
    };
    const Case cases[] = {
        {IntentExportType::csv, std::nullopt, IntentCSVDelimiter::unknown, "a,b\r\n1,x"},
        {IntentExportType::csv, false, IntentCSVDelimiter::tab, "1\tx"},
        {IntentExportType::csv, true, IntentCSVDelimiter::semicolon, "a;b\r\n1;x"},
        {IntentExportType::json, std::nullopt, IntentCSVDelimiter::unknown,
         "[\n  {\n    \"a\": 1,\n    \"b\": \"x\"\n  }\n]"},
        {IntentExportType::markdown, std::nullopt, IntentCSVDelimiter::unknown, "| a | b |\n|:--|:--|\n| 1 | x |"},
        {IntentExportType::unknown, std::nullopt, IntentCSVDelimiter::unknown, ""},
    };
    for (const auto& c : cases) {
        auto i = intent("SELECT a, b FROM t WHERE a = 1");
        i.exportType = c.type;
        i.includeHeader = c.header;
        i.delimiter = c.delimiter;
        auto response = handler->handle(i);
        // The size is 2 even for the unknown type: the result keeps its place with an empty text,
        // so the indexes do not shift.
        ASSERT_EQ(response.queryResults.size(), 2u);
        EXPECT_EQ(response.queryResults[1], c.expected) << static_cast<int>(c.type);
    }
}

TEST_F(RunQuery, NoFormatSavesEmptyFilesWithoutExtension) {
    auto i = intent("SELECT 1");
    i.exportType = IntentExportType::unknown;
    i.saveToFolder = IntentFolder{out.string(), "out", out};
    auto response = handler->handle(i);
    EXPECT_EQ(response.code, RunQueryIntentResponseCode::success);
    EXPECT_TRUE(fs::exists(out / "Message"));
    EXPECT_EQ(testing::readFile(out / "Result 1"), "");
}

// Each case spoils one part of a valid request whose script would create the table ran. An
// unchanged database therefore proves that the refusal came before any statement was run.
TEST_F(RunQuery, RefusalsRunNothing) {
    const fs::path notBookmarked = testing::makeTempDir();
    struct Case {
        const char* what;
        std::function<void(RunQueryIntent&)> change;
        std::int64_t code;
        const char* message;
    };
    const Case cases[] = {
        {"no query", [](RunQueryIntent& i) { i.query.reset(); }, 100, "Query is empty."},
        {"no database", [](RunQueryIntent& i) { i.database.reset(); }, 101, "No available database selected."},
        {"folder not bookmarked",
         [&](RunQueryIntent& i) {
             // The folder exists on disk, so it is refused for lacking a bookmark and not for
             // being absent.
             i.externalFolder = IntentFolder{notBookmarked.string(), "x", notBookmarked};
         },
         101, "No available database selected."},
        {"database escaping", [](RunQueryIntent& i) { i.database = "../data/db.sqlite"; }, 101,
         "No available database selected."},
        {"prefix escaping",
         [&](RunQueryIntent& i) {
             i.saveToFolder = IntentFolder{out.string(), "out", out};
             // With this prefix the first file would be out/../Message.csv, beside out instead of
             // in it. The prefix is checked before the run, so the script has no effect either.
             i.saveToFileNamePrefix = "../";
         },
         102, "Save query result failed."},
    };
    for (const auto& c : cases) {
        auto i = intent("CREATE TABLE ran(x)");
        c.change(i);
        auto response = handler->handle(i);
        EXPECT_EQ(response.code, c.code) << c.what;
        EXPECT_EQ(response.errorMessage.value_or(""), c.message) << c.what;
        EXPECT_TRUE(response.queryResults.empty()) << c.what;
    }
    EXPECT_TRUE(testing::quotedRows(folder / "db.sqlite", "ran").empty());
    EXPECT_EQ(testing::quotedRows(folder / "db.sqlite", "sqlite_master").size(), 1u);  // only t
    EXPECT_TRUE(fs::is_empty(out));
}

// A save folder without a bookmark is passed over and the query still succeeds, whereas a database
// folder without one is refused with 101. The folder exists, so its being empty shows that nothing
// was written there.
TEST_F(RunQuery, SaveFolderNoLongerBookmarkedWritesNothing) {
    const fs::path gone = testing::makeTempDir();
    auto i = intent("SELECT 1");
    i.saveToFolder = IntentFolder{gone.string(), "gone", gone};
    EXPECT_EQ(handler->handle(i).code, RunQueryIntentResponseCode::success);
    EXPECT_TRUE(fs::is_empty(gone));
}

// The files are saved all or nothing: when one cannot be, none of the set is left (no message
// file telling of results that are not there) and the files of an earlier run stay as they were.
TEST_F(RunQuery, FailedWriteAnswers102WithoutTextsAndLeavesNoPartOfTheSet) {
    // One name of the set is taken by a file that could be replaced and the other by a folder that
    // could not. Replacing the files one at a time, without undoing it, could lose the earlier
    // message.
    writeFile(out / "Message.csv", "earlier");
    fs::create_directories(out / "Result 1.csv");  // a folder where the file should go
    auto i = intent("SELECT 1");
    i.saveToFolder = IntentFolder{out.string(), "out", out};
    auto response = handler->handle(i);
    EXPECT_EQ(response.code, RunQueryIntentResponseCode::saveFailed);
    EXPECT_EQ(response.errorMessage.value_or(""), std::string("Save query result failed. ") + std::strerror(EISDIR));
    EXPECT_TRUE(response.queryResults.empty());
    EXPECT_EQ(testing::readFile(out / "Message.csv"), "earlier");
    EXPECT_TRUE(fs::is_directory(out / "Result 1.csv"));
    // The two entries are the earlier file and the folder, so no temporary is left either.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

TEST_F(RunQuery, AFullDiskSavesNoneOfTheFilesAndSaysWhy) {
    // The disk has 256 * 1024 = 262144 bytes. The table old gives 4000 rows of 100 digits, at
    // least 400000 bytes, so Result 2 cannot fit although the message and Result 1 would.
    testing::SmallFileSystem disk(256 << 10);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    // The handler gets its bookmarks when it is constructed, so it is built anew to include the
    // small disk.
    handler = std::make_unique<RunQueryIntentHandler>(bookmarks({folder, disk.path()}));
    runScript(folder / "db.sqlite",
              "CREATE TABLE old(s); WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000) "
              "INSERT INTO old SELECT printf('%0100d', n) FROM c;");
    writeFile(disk.path() / "out Result 1.csv", "earlier");
    // Both ways of answering must fail alike. The second round uses the same disk, so it also
    // depends on the first having left only the earlier file.
    for (const bool printing : {false, true}) {
        auto i = intent("SELECT * FROM t; SELECT * FROM old");
        i.saveToFolder = IntentFolder{disk.path().string(), "disk", disk.path()};
        i.saveToFileNamePrefix = "out ";
        std::ostringstream printed;
        auto response = printing ? handler->handlePrinting(i, printed, false) : handler->handle(i);
        EXPECT_EQ(response.code, RunQueryIntentResponseCode::saveFailed) << printing;
        EXPECT_EQ(response.errorMessage.value_or(""), std::string("Save query result failed. ") + std::strerror(ENOSPC))
            << printing;
        ASSERT_EQ(std::distance(fs::directory_iterator(disk.path()), fs::directory_iterator()), 1) << printing;
        EXPECT_EQ(testing::readFile(disk.path() / "out Result 1.csv"), "earlier") << printing;
    }
    // With room the same set is saved whole, replacing the earlier file.
    fs::remove(folder / "db.sqlite");
    runScript(folder / "db.sqlite", "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x'); CREATE TABLE old(s);");
    auto i = intent("SELECT * FROM t; SELECT * FROM old");
    i.saveToFolder = IntentFolder{disk.path().string(), "disk", disk.path()};
    i.saveToFileNamePrefix = "out ";
    const auto saved = handler->handle(i);
    EXPECT_EQ(saved.code, RunQueryIntentResponseCode::success);
    ASSERT_EQ(saved.queryResults.size(), 3u);
    EXPECT_EQ(testing::readFile(disk.path() / "out Message.csv"), saved.queryResults[0]);
    EXPECT_EQ(testing::readFile(disk.path() / "out Result 1.csv"), saved.queryResults[1]);
    EXPECT_EQ(testing::readFile(disk.path() / "out Result 2.csv"), saved.queryResults[2]);
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), fs::directory_iterator()), 3);
}

// Texts are made while the rows are read: printed, answered and saved, they are the texts made
// from all rows at once (larger than what is held in memory, with every kind of cell); the
// rows of a statement that fails midway are dropped with its text and the run fails.
TEST_F(RunQuery, TextsMadeWhileRowsAreReadEqualTheTextsOfAllRows) {
    runScript(
        folder / "db.sqlite",
        "CREATE TABLE big(i, r, s, b, n);"
        "INSERT INTO big VALUES (9223372036854775807, 0.1, 'say \"hi\", then' || char(13, 10) || 'é 日本', x'00ff', "
        "NULL),"
        " (-9223372036854775808, -0.0, '', x'', 'x'), (0, 1e300, 'tab' || char(9) || ';|', zeroblob(3), 1.0 / 3),"
        " (1, 2.5e-308, CAST(x'c328' AS TEXT), NULL, '12');"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000)"
        " INSERT INTO big SELECT x, x * 0.1, 'row, \"' || x || '\"' || char(10) || '|é', randomblob(3), NULL FROM c;");
    // The second heading contains a comma, so it has to be quoted in the comma-separated case.
    const std::string selects[] = {"SELECT * FROM big", "SELECT 1 AS one, 'two' AS \"t,w\""};
    // The third SELECT reads two rows, then fails at x = 3, because the absolute value of the
    // smallest 64-bit integer does not fit in 64 bits. The fourth must not run after that.
    const std::string script = selects[0] + ";" + selects[1] +
                               "; SELECT x, CASE WHEN x = 3 THEN abs(-9223372036854775808) ELSE x END"
                               " FROM (SELECT 1 AS x UNION ALL SELECT 2 UNION ALL SELECT 3); SELECT 'never';";
    // This connection reads each result whole, giving the reference that the texts made row by row
    // are compared with.
    SQLiteLocalDatabase direct(folder / "db.sqlite");
    ASSERT_FALSE(direct.open());
    const auto all = direct.execute(selects[0]), one = direct.execute(selects[1]);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(one.size(), 1u);

    struct Case {
        IntentExportType type;
        std::optional<bool> header;
        IntentCSVDelimiter delimiter;
    };
    const Case cases[] = {
        {IntentExportType::csv, std::nullopt, IntentCSVDelimiter::comma},
        {IntentExportType::csv, false, IntentCSVDelimiter::tab},
        {IntentExportType::json, std::nullopt, IntentCSVDelimiter::unknown},
        {IntentExportType::markdown, std::nullopt, IntentCSVDelimiter::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto request = intent(script);
        request.exportType = c.type;
        request.includeHeader = c.header;
        request.delimiter = c.delimiter;
        request.saveToFolder = IntentFolder{out.string(), "out", out};
        const std::string expected[] = {RunQueryIntentHandler::exportResultText(*all.front(), request),
                                        RunQueryIntentHandler::exportResultText(*one.front(), request)};
        // Guards the test's own premise: the text must exceed 1 MiB (1048576 bytes), or the large
        // case would no longer be exercised.
        EXPECT_GT(expected[0].size(), std::size_t{1} << 20);

        const auto answered = handler->handle(request);
        EXPECT_EQ(answered.code, RunQueryIntentResponseCode::runFailed);
        EXPECT_NE(answered.errorMessage.value_or("").find("integer overflow"), std::string::npos);
        ASSERT_EQ(answered.queryResults.size(), 3u);  // the summary, big and one
        // EXPECT_TRUE on a comparison keeps a failure from printing two texts of over a megabyte
        // each, as EXPECT_EQ would.
        EXPECT_TRUE(answered.queryResults[1] == expected[0]);
        EXPECT_EQ(answered.queryResults[2], expected[1]);
        const std::string extension = "." + fileExtension(c.type);
        // Unlike a failed save, a failed run keeps the files of the statements that finished. The
        // second CSV case writes to the same names, so it also checks that earlier files are
        // replaced.
        EXPECT_TRUE(testing::readFile(out / ("Result 1" + extension)) == expected[0]);
        EXPECT_EQ(testing::readFile(out / ("Result 2" + extension)), expected[1]);
        EXPECT_FALSE(fs::exists(out / ("Result 3" + extension)));

        std::ostringstream printed;
        request.saveToFolder.reset();
        const auto response = handler->handlePrinting(request, printed, true);
        EXPECT_EQ(response.code, RunQueryIntentResponseCode::runFailed);
        EXPECT_EQ(response.errorMessage, answered.errorMessage);
        EXPECT_TRUE(response.queryResults.empty());
        // The printed texts are separated by a blank line and end with one line break. The summary
        // is not among them, and queryResults stays empty because the texts went to the stream.
        EXPECT_TRUE(printed.str() == expected[0] + "\n\n" + expected[1] + "\n");
    }
}

TEST(IntentExitStatus, EveryFailureCodeHasItsOwnNonZeroStatus) {
    EXPECT_EQ(runQueryExitStatus(4), 0);
    EXPECT_EQ(importCSVExitStatus(4), 0);
    std::set<int> seen;
    for (std::int64_t code : {100, 101, 102, 103}) seen.insert(runQueryExitStatus(code));
    for (std::int64_t code : {100, 101, 102}) seen.insert(importCSVExitStatus(code));
    // Four failure codes of the query and three of the import give 7 distinct statuses, so code
    // 100 leads to a different status in each command.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen.count(0), 0u);
    EXPECT_NE(runQueryExitStatus(2), 0);  // handed over: nothing ran here
}

}  // namespace
}  // namespace cobblemere
