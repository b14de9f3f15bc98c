/*
 * Builds pairs of small SQLite files, compares them through SQLiteDiff::diff and checks the
 * returned text, which is either a change script or a summary, together with the optional error.
 * Most tests go from makePair to diffOf; the failure tests call the diff directly, because diffOf
 * itself expects success. Some generated scripts are run on a copy or set beside the sqldiff tool.
 * The prepare and step hooks share global countdowns that must be set before each run. The last
 * two tests need no files: they check the literal writer and the parser of CREATE VIRTUAL TABLE
 * statements.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "TestEnvironment.h"
#include "WorkspaceTestSupport.h"
#include "database/SQLiteLocalDatabase.h"
#include "workspace/SQLiteDiff.h"
#include "workspace/SQLiteDiffModuleName.h"
#include "workspace/SQLiteDiffSupport.h"
#include "workspace/SQLiteLocalDatabaseDiff.h"

namespace cobblemere {
namespace {

using testing::runScript;
namespace fs = std::filesystem;

// The complete text, without a final line break. It also answers a summary when neither file has a
// table, and a table name found in neither file.
constexpr const char* kNoDifferences = "No differences in content.";

// The order matters: the script turns the first database into the second, so a row found only in
// the second is an insert and one found only in the first is a delete.
struct Pair {
    fs::path first, second;
};

// The shared script runs ahead of each side's own, so the side scripts may fill or change tables
// it created. CREATE TABLE would fail on a file left from an earlier call, so two calls in one
// test rely on getting separate directories.
Pair makePair(const std::string& both, const std::string& first, const std::string& second) {
    const auto dir = testing::makeTempDir("diff");
    Pair pair{dir / "first.db", dir / "second.db"};
    runScript(pair.first, both + first);
    runScript(pair.second, both + second);
    return pair;
}

// An empty table name compares all tables. The streamed description is evaluated only when the
// check fails, so an empty error is not dereferenced. After a failure the text is still returned,
// and the caller's own check reports too.
std::string diffOf(const Pair& pair, bool summary = false, const std::string& table = "") {
    std::optional<SQLiteDiffError> error;
    auto text = SQLiteDiff::diff(pair.first.string(), pair.second.string(), nullptr, nullptr, table, summary, error);
    EXPECT_FALSE(error) << error->description;
    return text;
}

TEST(SQLiteDiffTest, IdenticalDatabasesAndDifferingViewsOrTriggersShowNoDifferences) {
    // Views and triggers are not content: they are never compared.
    const auto pair = makePair("CREATE TABLE t(a INTEGER PRIMARY KEY, b); INSERT INTO t VALUES(1, 'x');",
                               "CREATE VIEW v AS SELECT a FROM t;"
                               "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;",
                               "CREATE VIEW v AS SELECT b FROM t; CREATE VIEW w AS SELECT 2;");
    EXPECT_EQ(diffOf(pair), kNoDifferences);
    // The reference tool prints nothing for equal content, where diffOf returns a sentence.
    EXPECT_EQ(testing::sqldiffOutput(pair.first, pair.second), "");
    // The summary still has a line for every table.
    EXPECT_EQ(diffOf(pair, true), "t: 0 changes, 0 inserts, 0 deletes, 1 unchanged\n");

    // With views only, the summary has no table to write a line for, so it falls back to the
    // sentence instead of an empty text.
    const auto empty = makePair("", "CREATE VIEW v AS SELECT 1;", "");
    EXPECT_EQ(diffOf(empty), kNoDifferences);
    EXPECT_EQ(diffOf(empty, true), kNoDifferences);
}

TEST(SQLiteDiffTest, OneTableModeNamesTheTableAndIgnoresTheOthers) {
    // Both tables differ, so a script for b without any row of a shows that the choice of table is
    // applied.
    const auto pair =
        makePair("CREATE TABLE a(x); CREATE TABLE b(x);", "", "INSERT INTO a VALUES(1); INSERT INTO b VALUES(2);");
    // Table b declares no primary key, so its row id is the key and is written out: VALUES(1,2) is
    // row id 1 with x = 2. The exact comparison also fixes the header and the statements around
    // the transaction.
    EXPECT_EQ(diffOf(pair, false, "b"),
              "-- The SQL text can be used to transform the first database's table content \"b\" into the second "
              "database.\n\nPRAGMA foreign_keys=OFF;\nBEGIN;\n\nINSERT INTO b(rowid,x) VALUES(1,2);\n\nCOMMIT;\n");
    EXPECT_EQ(diffOf(pair, true, "a"), "a: 0 changes, 1 inserts, 0 deletes, 0 unchanged\n");
    // An unknown name is not an error; it reads like a table without changes.
    EXPECT_EQ(diffOf(pair, false, "nowhere"), kNoDifferences);
}

TEST(SQLiteDiffTest, LineBreakInTableNameCannotLeaveTheHeaderComment) {
    // The script names the table in a "--" comment, which ends at a line break. Written there
    // unchanged, this name would put DROP TABLE victim on a line of its own, where it would run.
    const std::string name = "x\nDROP TABLE victim;--";
    const auto pair = makePair("CREATE TABLE victim(v); CREATE TABLE \"x\nDROP TABLE victim;--\"(a);", "",
                               "INSERT INTO \"x\nDROP TABLE victim;--\"(a) VALUES(1);");
    const std::string script = diffOf(pair, false, name);
    // Without a difference there would be no header to test, and the checks below would pass for
    // nothing.
    ASSERT_NE(script, kNoDifferences);
    const auto dir = testing::makeTempDir("apply");
    fs::copy_file(pair.first, dir / "copy.db");
    runScript(dir / "copy.db", script);
    // Selecting from a dropped table is an error, so success shows that victim outlived the
    // script.
    EXPECT_TRUE(runScript(dir / "copy.db", "SELECT * FROM victim"));
}

TEST(SQLiteDiffTest, SummaryListsEveryTableOfEitherSideInNameOrderWithoutShadowTables) {
    // The line break between the name and USING must not hide the virtual table.
    const auto pair = makePair("CREATE TABLE b(x); CREATE VIRTUAL TABLE docs\n\tUSING  fts5(body);",
                               "CREATE TABLE a(x); INSERT INTO b VALUES(1);",
                               "CREATE TABLE c(x); INSERT INTO docs(body) VALUES('hello');");
    // Comparing the whole text also proves that no line such as docs_content slipped in. Table b
    // has its one row only in the first file, hence 1 deletes.
    EXPECT_EQ(diffOf(pair, true),
              "a: missing from second database\n"
              "b: 0 changes, 0 inserts, 1 deletes, 0 unchanged\n"
              "c: missing from first database\n"
              "docs: 0 changes, 1 inserts, 0 deletes, 0 unchanged\n");
    // The script carries the full-text table through its shadow tables, the index with the text.
    const std::string script = diffOf(pair);
    EXPECT_NE(script.find("INSERT INTO docs_content(id,c0) VALUES(1,'hello');"), std::string::npos) << script;
    EXPECT_NE(script.find("INSERT INTO docs_docsize("), std::string::npos) << script;
    // The parenthesis right after the name keeps this search from matching docs_content( or
    // docs_docsize(. A row inserted through docs as well would add the same text a second time.
    EXPECT_EQ(script.find("INSERT INTO docs("), std::string::npos) << script;
}

// SQLite resolves names without their ASCII case: a table spelt otherwise in one file is one
// table, with one summary line in the second file's spelling.
TEST(SQLiteDiffTest, ATableSpeltInAnotherCaseIsOneTable) {
    // Row 1 is in both files and row 2 only in the second, giving 1 unchanged and 1 insert.
    // Matching names by exact spelling would report two missing tables instead.
    const auto pair = makePair("", "CREATE TABLE Items(id INTEGER PRIMARY KEY); INSERT INTO Items VALUES(1);",
                               "CREATE TABLE items(id INTEGER PRIMARY KEY); INSERT INTO items VALUES(1), (2);");
    EXPECT_EQ(diffOf(pair, true), "items: 0 changes, 1 inserts, 0 deletes, 1 unchanged\n");
}

TEST(SQLiteDiffTest, IncompatibleTablesAreDroppedAndDumpedAgain) {
    // All three row-id names taken: no key to compare by.
    const auto pair =
        makePair("CREATE TABLE allTaken(rowid, _rowid_, oid); INSERT INTO allTaken VALUES(1, 2, 3);", "", "");
    EXPECT_EQ(diffOf(pair, true), "allTaken: incompatible schema\n");
    // With the same schema on both sides its rows are compared whole: the table stays.
    EXPECT_EQ(diffOf(pair), "No differences in content.");
    const auto changed =
        makePair("", "CREATE TABLE allTaken(rowid, _rowid_, oid); INSERT INTO allTaken VALUES(1, 2, 3);",
                 "CREATE TABLE allTaken(rowid, _rowid_, oid, x); INSERT INTO allTaken VALUES(1, 2, 3, 4);");
    // The order is part of the check: the new table takes the old one's name, so the drop must
    // come before the create, and the create before the rows.
    EXPECT_NE(diffOf(changed).find("DROP TABLE allTaken; -- due to schema mismatch\n"
                                   "CREATE TABLE allTaken(rowid, _rowid_, oid, x);\n"
                                   "INSERT INTO allTaken VALUES(1,2,3,4);\n"),
              std::string::npos)
        << diffOf(changed);
}

TEST(SQLiteDiffTest, FilesAreOpenedReadOnlyAndMissingFilesAreNeverCreated) {
    const auto pair = makePair("CREATE TABLE t(a);", "", "INSERT INTO t VALUES(1);");
    // The directory exists and already holds the pair, so an open that is allowed to create files
    // would succeed here and leave an empty database behind.
    const auto missing = pair.first.parent_path() / "missing.db";
    // Each side is missing once, because the two failures carry different messages.
    struct {
        fs::path first, second;
        int code;
        const char* description;
    } cases[] = {
        {missing, pair.second, SQLITE_CANTOPEN, "cannot open database file \""},
        {pair.first, missing, SQLITE_CANTOPEN, "unable to open database"},
    };
    for (const auto& c : cases) {
        std::optional<SQLiteDiffError> error;
        EXPECT_EQ(SQLiteDiff::diff(c.first.string(), c.second.string(), nullptr, nullptr, "", false, error), "");
        ASSERT_TRUE(error);
        // SQLite's extended result codes keep the primary code in the low byte: 526 & 0xff is 14,
        // SQLITE_CANTOPEN. The mask accepts either form.
        EXPECT_EQ(error->code & 0xff, c.code);
        EXPECT_NE(error->description.find(c.description), std::string::npos) << error->description;
        EXPECT_FALSE(fs::exists(missing));
    }

    // A read-only file compares, and is left untouched.
    fs::permissions(pair.first, fs::perms::owner_read);
    const auto before = fs::last_write_time(pair.first);
    EXPECT_NE(diffOf(pair), kNoDifferences);
    EXPECT_EQ(fs::last_write_time(pair.first), before);
}

TEST(SQLiteDiffTest, SecondFileThatIsNoDatabaseFailsWithSQLiteMessage) {
    const auto pair = makePair("CREATE TABLE t(a);", "", "");
    {
        // The inner scope closes the stream, so the bytes are in the file before the diff opens
        // it. The content must not be empty, since SQLite takes a file of zero bytes for a valid
        // empty database.
        std::ofstream junk(pair.second, std::ios::trunc);
        junk << std::string(4096, 'j');
    }
    std::optional<SQLiteDiffError> error;
    EXPECT_EQ(SQLiteDiff::diff(pair.first.string(), pair.second.string(), nullptr, nullptr, "", true, error), "");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, SQLITE_NOTADB);
    EXPECT_EQ(error->description, "file is not a database");
}

// A library table whose prepare fails from the n-th call on.
int preparesLeft = 0;
// With preparesLeft at 2, two calls reach SQLite and the third fails. The counter keeps falling
// below zero, so later calls fail as well. The statement is set to null as SQLite does on failure,
// and finalizing null does nothing.
int failingPrepare(sqlite3* db, const char* sql, int n, sqlite3_stmt** stmt, const char** tail) {
    if (preparesLeft-- <= 0) {
        *stmt = nullptr;
        return SQLITE_IOERR;
    }
    return sqlite3_prepare_v2(db, sql, n, stmt, tail);
}
int stepsLeft = 0;
// Counts down in the same way. A failed step never reaches SQLite, so the statement does not
// advance.
int failingStep(sqlite3_stmt* stmt) { return stepsLeft-- <= 0 ? SQLITE_IOERR : sqlite3_step(stmt); }

TEST(SQLiteDiffTest, AnyFailedInternalQueryIsAnErrorNeverNoDifferences) {
    // Both rows change, so an answer of no differences after a swallowed failure would be plainly
    // wrong.
    const auto pair = makePair(
        "CREATE TABLE t(a INTEGER PRIMARY KEY, b); CREATE INDEX tb ON t(b);"
        "INSERT INTO t VALUES(1, 2), (2, 3);",
        "", "UPDATE t SET b = 5;");
    for (bool summary : {false, true}) {
        // Count the calls of one good run, then fail each one in turn.
        SQLite3LibCustom lib = SQLite3LibCustomSystem;
        lib.prepare_v2 = failingPrepare;
        // The start value only has to exceed the calls of one run, whose number is the drop in the
        // counter: 988 left would mean 12 prepares.
        preparesLeft = 1000;
        std::optional<SQLiteDiffError> error;
        const std::string good =
            SQLiteDiff::diff(pair.first.string(), pair.second.string(), nullptr, nullptr, "", summary, error, lib);
        ASSERT_FALSE(error);
        const int prepares = 1000 - preparesLeft;
        // Shows that the hook is really used; with no counted calls the loop below would test
        // nothing.
        ASSERT_GT(prepares, 3);
        // failAt 0 breaks the very first prepare, and prepares - 1 lets all but the last succeed.
        for (int failAt = 0; failAt < prepares; ++failAt) {
            preparesLeft = failAt;
            const std::string text =
                SQLiteDiff::diff(pair.first.string(), pair.second.string(), nullptr, nullptr, "", summary, error, lib);
            EXPECT_TRUE(error) << "prepare " << failAt;
            // Text gathered before the failure must not be returned, as half a script could pass
            // for a whole one.
            EXPECT_EQ(text, "") << "prepare " << failAt;
        }
        // The real prepare goes back in, so that the errors below can come only from the step
        // hook.
        lib.prepare_v2 = SQLite3LibCustomSystem.prepare_v2;
        lib.step = failingStep;
        for (int failAt = 0; failAt < 6; ++failAt) {
            stepsLeft = failAt;
            const std::string text =
                SQLiteDiff::diff(pair.first.string(), pair.second.string(), nullptr, nullptr, "", summary, error, lib);
            ASSERT_TRUE(error) << "step " << failAt;
            EXPECT_EQ(error->code, SQLITE_IOERR);
            EXPECT_EQ(text, "");
        }
    }
}

TEST(SQLiteDiffTest, RunDatabaseDiffNeedsTwoLocalFiles) {
    const auto pair = makePair("CREATE TABLE t(a);", "", "INSERT INTO t VALUES(1);");
    SQLiteLocalDatabase first(pair.first), second(pair.second), missing(pair.first.parent_path() / "none.db");
    auto result = runDatabaseDiff(first, second, nullptr, nullptr, "", true);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.text, "t: 0 changes, 1 inserts, 0 deletes, 0 unchanged\n");

    result = runDatabaseDiff(first, missing, nullptr, nullptr, "", true);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.text, "");

    // A database of another class than SQLiteLocalDatabase. The stubs exist only so that it can be
    // instantiated; the expected error is about its type, not about what they return.
    struct Other : SQLiteDatabase {
        std::optional<SQLiteError> open() override { return std::nullopt; }
        std::vector<std::shared_ptr<SQLiteResult>> execute(std::string_view) override { return {}; }
        void close() override {}
        SQLiteColumnMetadata tableColumnMetadata(const std::string&, const std::string&,
                                                 std::optional<SQLiteError>&) override {
            return {};
        }
        int registerCSVModule() override { return SQLITE_ERROR; }
        int registerGetVirtualTableModuleFunction() override { return SQLITE_ERROR; }
    } other;
    result = runDatabaseDiff(first, other, nullptr, nullptr, "", false);
    // The code -1 is none of SQLite's own result codes, which are not negative.
    EXPECT_EQ(result.error, (SQLiteError{-1, "Incorrect database instance."}));
}

TEST(SQLiteDiffTest, ValuesAreWrittenAsLiteralsThatReadBackUnchanged) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The literals must keep type and value. 1.0 keeps its fraction to stay REAL, 0.1 + 0.2 needs
    // 17 digits, and 9e999 overflows to infinity when read. The bytes 61 00 62 are a, NUL, b; a
    // NUL cannot stand inside SQL text, so the literal rebuilds it with char(0).
    struct {
        const char* expression;
        const char* literal;  // nullptr: not fixed
    } cases[] = {
        {"42", "42"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1.0", "1.0"},
        {"0.1 + 0.2", "0.30000000000000004"},
        {"1e301", nullptr},  // SQLite's own reading of 1e301: only the read-back is checked
        {"-1.5e-300 / 7", nullptr},
        {"2.5", "2.5"},
        {"9e999", "9e999"},
        {"-9e999", "-9e999"},
        {"'it''s'", "'it''s'"},
        {"''", "''"},
        {"x''", "X''"},
        {"x'00ff'", "x'00ff'"},
        {"NULL", "NULL"},
        {"CAST(x'610062' AS TEXT)", "replace('a\\0b','\\0',char(0))"},
    };
    for (const auto& c : cases) {
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, (std::string("SELECT ") + c.expression).c_str(), -1, &stmt, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        std::string literal;
        // The column value belongs to the statement, so the literal has to be made before the
        // finalize below.
        diffAppendSQLLiteral(literal, SQLite3LibCustomSystem, sqlite3_column_value(stmt, 0));
        if (c.literal) {
            EXPECT_EQ(literal, c.literal) << c.expression;
        }
        sqlite3_finalize(stmt);

        // The literal reads back as the same value of the same type.
        sqlite3_stmt* check = nullptr;
        // IS is used because NULL = NULL yields NULL, while NULL IS NULL yields 1. The types are
        // compared separately, since 1 IS 1.0 is also true.
        const std::string sql = std::string("SELECT (") + c.expression + ") IS " + literal + ", typeof(" +
                                c.expression + ") = typeof(" + literal + ")";
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &check, nullptr), SQLITE_OK) << sql;
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(check, 0), 1) << sql;
        EXPECT_EQ(sqlite3_column_int(check, 1), 1) << sql;
        sqlite3_finalize(check);
    }
    // sqlite3_close refuses while statements are open, which is why each round finalizes both of
    // its own.
    sqlite3_close(db);
}

TEST(SQLiteDiffTest, ModuleNameOfCreateStatements) {
    // Keywords match in any case, but the module keeps its spelling, as with FTS4. Comments and
    // line breaks may stand between words, a doubled quote belongs to the quoted name, and `my
    // mod` comes back without its quotes. A statement that is not virtual, stops early or has AS
    // in place of USING gives no module.
    struct {
        const char* sql;
        const char* module;  // nullptr: none
    } cases[] = {
        {"CREATE VIRTUAL TABLE t USING fts5(a, b)", "fts5"},
        {"create virtual table t using FTS4", "FTS4"},
        {"CREATE\tVIRTUAL\nTABLE\r\n t\n  USING\trtree(id, x0, x1)", "rtree"},
        {"CREATE VIRTUAL TABLE /* c */ t -- c\n USING fts3(x)", "fts3"},
        {"CREATE VIRTUAL TABLE \"a \"\"b\" USING fts5 (x)", "fts5"},
        {"CREATE VIRTUAL TABLE [a b] USING `my mod`(x)", "my mod"},
        {"CREATE VIRTUAL TABLE IF NOT EXISTS t USING fts5(x)", "fts5"},
        {"CREATE TABLE t(a)", nullptr},
        {"CREATE VIRTUAL TABLE t", nullptr},
        {"CREATE VIRTUAL TABLE t USING", nullptr},
        {"CREATE VIRTUAL TABLE t AS fts5(x)", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto module = virtualTableModuleName(c.sql);
        if (c.module) {
            // Comparing optionals lets a missing result fail the check without being dereferenced.
            EXPECT_EQ(module, std::optional<std::string>(c.module)) << c.sql;
        } else {
            EXPECT_FALSE(module) << c.sql;
        }
    }
}

}  // namespace
}  // namespace cobblemere
