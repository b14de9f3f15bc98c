// A script file run a piece at a time gives what the query screen gives for the same text run
// whole: the same statements, the same message rows, the same stop at an error, the same file.
// Another program reading meanwhile costs a transaction of the script's own none of its rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>

#include "FixtureDatabase.h"
#include "ShellCommand.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "database/CMLocalDatabase.h"
#include "foundation/TextEncodingDetection.h"
#include "foundation/UTF8Text.h"
#include "query/QueryResultsModel.h"
#include "query/ScriptFileRun.h"
#include "query/ScriptStatementReader.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

struct ScriptCase {
    const char* what;
    std::string script;
};

const std::vector<ScriptCase>& scriptCases() {
    static const std::vector<ScriptCase> cases = {
        {"semicolons in strings, names and comments; no final semicolon",
         "CREATE TABLE [a;b](`c;d`, \"e;f\");\nINSERT INTO [a;b] VALUES ('x;y', 'it''s; fine'); -- not; here\n"
         "INSERT INTO [a;b] VALUES (1, 2); /* nor; here */ SELECT * FROM [a;b]"},
        {"a trigger's body keeps its semicolons",
         "CREATE TABLE t(a); CREATE TABLE u(b);\nCREATE TRIGGER tr AFTER INSERT ON t BEGIN\n  INSERT INTO u VALUES "
         "(1);\n  INSERT INTO u VALUES (new.a);\nEND;\nINSERT INTO t VALUES (7); SELECT * FROM u;"},
        {"an error mid-way stops the run", "CREATE TABLE t(a); INSERT INTO nope VALUES (1); INSERT INTO t VALUES (2);"},
        {"a transaction left open ends with the run",
         "CREATE TABLE t(a); BEGIN; INSERT INTO t VALUES (1); INSERT INTO t VALUES ('x') RETURNING a + nope;"},
        {"a syntax error", "CREATE TABLE t(a); SELEC 2; INSERT INTO t VALUES (3);"},
        {"empty statements and a byte-order mark", "\xEF\xBB\xBF;;SELECT 1;;\n\n"},
        {"an unterminated string at the end", "CREATE TABLE t(a); INSERT INTO t VALUES ('abc"},
        {"comments only", "-- nothing\n/* at all */\n"},
        {"a legacy 8-bit encoding", "CREATE TABLE t(a); INSERT INTO t VALUES ('caf\xe9" " cr\xe8" "me br\xfb" "l\xe9" "e');"},
        {"thousands of statements, a result with columns among them, an error at the end", [] {
             std::string script = "CREATE TABLE big(a, b); BEGIN;\n";
             for (int i = 0; i < 9000; ++i) {
                 if (i == 5000) script += "SELECT count(*), sum(a) FROM big;\n";
                 script += "INSERT INTO big VALUES (" + std::to_string(i) + ", 'row " + std::to_string(i) + "');\n";
                 if (i % 1000 == 999)
                     script += "UPDATE big SET b = b || '!' WHERE a % 7 = " + std::to_string(i % 7) + ";\n";
             }
             return script + "COMMIT;\nINSERT INTO nope VALUES (1);\n";
         }()},
    };
    return cases;
}

// The summary's Message column, row by row.
std::vector<std::string> messagesOf(const QueryResultsModel& model) {
    std::vector<std::string> rows;
    for (std::int64_t row = 0; row < model.numberOfRows(0); ++row) rows.push_back(model.value(0, 1, row).displayText());
    return rows;
}

TEST(ScriptFileRun, RunsAFileAsTheQueryScreenRunsItsText) {
    const fs::path dir = testing::makeTempDir("scriptrun");
    int number = 0;
    for (const ScriptCase& c : scriptCases()) {
        SCOPED_TRACE(c.what);
        const std::string n = std::to_string(number++);
        const fs::path script = dir / ("s" + n + ".sql");
        testing::writeFile(script, c.script);

        // The query screen's way: the whole text, decoded, in one run.
        ASSERT_TRUE(testing::runScript(dir / ("whole" + n + ".db"), "CREATE TABLE seed(x);"));
        ASSERT_TRUE(testing::runScript(dir / ("pieces" + n + ".db"), "CREATE TABLE seed(x);"));
        CMLocalDatabase wholeDb(dir / ("whole" + n + ".db"));
        std::optional<SQLiteError> wholeError;
        std::string text = c.script;
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        if (!isValidUTF8(text)) text = decodeDetectingEncoding(text).value_or(text);
        auto whole = wholeDb.executeSQLWithoutPrepare(text, wholeError);
        ASSERT_TRUE(whole);
        QueryResultsModel expected;
        expected.setResults(*whole);

        CMLocalDatabase piecesDb(dir / ("pieces" + n + ".db"));
        ScriptFileRunProgress last;
        const auto outcome = runScriptFile(piecesDb, script, "", [&](const ScriptFileRunProgress& p) { last = p; });
        ASSERT_TRUE(outcome.ran);
        QueryResultsModel actual;
        actual.setRunLog(outcome.log);

        EXPECT_EQ(messagesOf(actual), messagesOf(expected));
        // The same SQL; a statement that does not compile is shown alone, where the whole text's
        // run shows it with the rest of the script (which the file's run does not hold).
        for (std::int64_t row = 0; row < std::min(actual.numberOfRows(0), expected.numberOfRows(0)); ++row) {
            const std::string mine = actual.value(0, 0, row).displayText();
            const std::string theirs = expected.value(0, 0, row).displayText();
            const bool lastFailed = row + 1 == expected.numberOfRows(0) && wholeError;
            if (lastFailed) {
                EXPECT_EQ(theirs.substr(0, mine.size()), mine) << row;
            } else {
                EXPECT_EQ(mine, theirs) << row;
            }
        }
        EXPECT_EQ(outcome.error.has_value(), wholeError.has_value());
        if (outcome.error && wholeError) {
            EXPECT_EQ(outcome.error->errorDescription, wholeError->errorDescription);
        }
        EXPECT_EQ(actual.numberOfSegments(), expected.numberOfSegments());
        EXPECT_EQ(actual.initialSegment(), expected.initialSegment());
        EXPECT_EQ(last.totalBytes, c.script.size());
        EXPECT_EQ(outcome.progress.statements, static_cast<std::uint64_t>(expected.numberOfRows(0)));
        // What reached the two files.
        const std::string dump = ".dump";
        EXPECT_EQ(testing::sqlite3Output(dir / ("pieces" + n + ".db"), dump),
                  testing::sqlite3Output(dir / ("whole" + n + ".db"), dump));
    }
}

// Pieces of any size cut the file into the same statements, which put together give the file.
TEST(ScriptFileRun, StatementsDoNotDependOnWhereThePiecesEnd) {
    const fs::path dir = testing::makeTempDir("scriptpieces");
    for (const ScriptCase& c : scriptCases()) {
        SCOPED_TRACE(c.what);
        const fs::path script = dir / "s.sql";
        testing::writeFile(script, c.script);
        auto statementsWith = [&](std::size_t bytesPerRead) {
            std::string error;
            auto reader = ScriptStatementReader::open(script, error, bytesPerRead);
            std::vector<std::string> texts;
            std::string joined = c.script.rfind("\xEF\xBB\xBF", 0) == 0 ? "\xEF\xBB\xBF" : "";  // skipped
            while (auto statement = reader->next()) {
                EXPECT_EQ(statement->offset, joined.size());
                joined += statement->text;
                texts.push_back(statement->text);
            }
            EXPECT_EQ(joined, c.script.substr(0, joined.size()));
            EXPECT_EQ(c.script.find_first_not_of(" \n", joined.size()), std::string::npos) << "only blanks left out";
            return texts;
        };
        const auto reference = statementsWith(ScriptStatementReader::defaultBytesPerRead);
        for (std::size_t bytes : {1u, 2u, 3u, 7u}) EXPECT_EQ(statementsWith(bytes), reference) << bytes;
    }
}

// Another connection begins a read half way through the script's own transaction, larger than
// the page cache, and keeps it until the run has ended: the run ends without an error and every
// row is in the file (rollback journal: the reader is kept out; WAL: both go on).
TEST(ScriptFileRun, AReaderMeanwhileCostsTheScriptsTransactionNothing) {
    const fs::path dir = testing::makeTempDir("scriptreader");
    struct Case {
        const char* what;
        const char* head;
        const char* tail;
    };
    int number = 0;
    for (const Case& c : {Case{"BEGIN … COMMIT", "BEGIN TRANSACTION;\n", "COMMIT;\n"},
                          Case{"SAVEPOINT … RELEASE", "SAVEPOINT s;\n", "RELEASE s;\n"},
                          Case{"WAL, BEGIN … COMMIT", "PRAGMA journal_mode = WAL;\nBEGIN;\n", "COMMIT;\n"}}) {
        SCOPED_TRACE(c.what);
        const std::string n = std::to_string(number++);
        const fs::path db = dir / ("r" + n + ".db");
        testing::runScript(db,
                           "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);"
                           "INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bo'); CREATE TABLE log(n, note);");
        // 8 MB of rows; a statement that takes a while in the middle has the run tell its
        // progress right after it.
        const fs::path script = dir / ("r" + n + ".sql");
        const std::string insert =
            "INSERT INTO log WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
            "WHERE i < 10) SELECT i, zeroblob(1000) FROM c;\n";
        {
            std::ofstream out(script);
            out << c.head;
            for (int i = 0; i < 400; ++i) out << insert;
            out << "SELECT count(*) FROM (WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                   "WHERE i < 2000000) SELECT i FROM c);\n";
            for (int i = 0; i < 400; ++i) out << insert;
            out << c.tail;
        }
        const std::uint64_t statements = std::string(c.head).find("WAL") != std::string::npos ? 804 : 803;
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &reader), SQLITE_OK);
        bool began = false;
        CMLocalDatabase database(db);
        const auto outcome = runScriptFile(database, script, "", [&](const ScriptFileRunProgress& progress) {
            if (began || progress.statements * 2 < statements) return;
            began = true;
            sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM customers;", nullptr, nullptr, nullptr);
        });
        sqlite3_exec(reader, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        EXPECT_TRUE(began);
        EXPECT_FALSE(outcome.error) << outcome.error->errorDescription;
        EXPECT_EQ(outcome.progress.statements, statements);
        EXPECT_EQ(testing::sqlite3Output(db, "SELECT count(*) FROM log;"), "8000\n");
    }
}

}  // namespace
}  // namespace cobblemere
