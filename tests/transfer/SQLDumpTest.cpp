#include "transfer/SQLDump.h"

#include "database/CMLocalDatabase.h"

#include "CSVTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using testing::runCommand;
using testing::shellQuoted;

struct SQLDumpTest : ::testing::Test {
    std::filesystem::path dir = testing::makeTempDir();
    std::filesystem::path source = dir / "source.db";

    void sql(const std::filesystem::path& path, const std::string& text) {
        testing::Connection c(path.string());
        ASSERT_EQ(testing::execError(c.db, text), "");
    }
    std::string dump(bool preserveRowids = false, bool dataOnly = false, bool includeSystemTables = true) {
        CMLocalDatabase database(source);
        std::optional<SQLiteError> error;
        const auto out = dir / "dump.sql";
        dumpDatabaseSQL(out, preserveRowids, dataOnly, includeSystemTables, error, database);
        EXPECT_FALSE(error) << error->description();
        return testing::readFile(out);
    }
    // Loads the script into a new file with the sqlite3 shell; the shell's output.
    std::string restore(const std::string& script, const std::filesystem::path& target) {
        testing::writeFile(dir / "restore.sql", script);
        const auto out = runCommand("sqlite3 -bail " + shellQuoted(target.string()) + " < " +
                                    shellQuoted((dir / "restore.sql").string()));
        return out.status == 0 ? out.output : "status " + std::to_string(out.status) + ": " + out.output;
    }
    std::string sqldiff(const std::filesystem::path& a, const std::filesystem::path& b) {
        return runCommand("sqldiff " + shellQuoted(a.string()) + " " + shellQuoted(b.string())).output;
    }
    testing::TextRows schema(const std::filesystem::path& path) {
        testing::Connection c(path.string());
        return testing::queryRows(c.db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
    }
};

TEST_F(SQLDumpTest, EmptyDatabaseGivesOnlyTheOpeningAndClosingLines) {
    sql(source, "PRAGMA user_version = 1;");
    EXPECT_EQ(dump(), "PRAGMA foreign_keys = OFF;\n\nBEGIN;\n\nSAVEPOINT dump;\n\nRELEASE dump;\n\nCOMMIT;\n\n");
}

TEST_F(SQLDumpTest, RestoresEveryKindOfTableExactly) {
    sql(source, R"SQL(
        CREATE TABLE "all types" (id INTEGER PRIMARY KEY, i INTEGER, r REAL, t TEXT, b BLOB, n, "we""ird" TEXT);
        INSERT INTO "all types" VALUES
            (1, 9223372036854775807, 0.1, 'it''s', x'00ff00ff', NULL, 'line1
line2'),
            (2, -9223372036854775808, 1e300, '', x'', 1.0, 'ü'),
            (3, 0, 0.30000000000000004, 'x', x'ff', 100.0, NULL),
            (4, 1, -2.5e-308, 'tab	in', zeroblob(3), 'NaN?', 'q'),
            (5, 2, 9e999, '9e999', x'7f', -9e999, '');
        CREATE TABLE strict_t (k TEXT PRIMARY KEY, v ANY, w INT) STRICT;
        INSERT INTO strict_t VALUES ('a', 1.5, 2), ('b', x'01', NULL), ('c', 'text', -7);
        CREATE TABLE wr (a INT, b TEXT, c REAL, PRIMARY KEY (b, a)) WITHOUT ROWID;
        INSERT INTO wr VALUES (1, 'x', 0.5), (2, 'x', 1e-5), (1, 'y', 123456789.125);
        CREATE TABLE gen (a INT, b INT, s INT GENERATED ALWAYS AS (a + b) STORED, v TEXT AS (a || '-' || b));
        INSERT INTO gen (a, b) VALUES (1, 2), (10, 20);
        CREATE TABLE auto (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);
        INSERT INTO auto (name) VALUES ('a'), ('b'), ('c');
        DELETE FROM auto WHERE id = 3;
        CREATE TABLE log (msg TEXT);
        CREATE TRIGGER auto_log AFTER INSERT ON auto BEGIN INSERT INTO log VALUES ('inserted ' || new.name); END;
        CREATE INDEX lower_name ON auto (lower(name));
        CREATE    VIEW   v_sum AS SELECT a, s FROM gen   -- spacing kept as stored
        ;
        CREATE VIRTUAL TABLE docs USING fts5 (title, body);
        INSERT INTO docs (rowid, title, body) VALUES (1, 'one', 'first text'), (7, 'two', 'second, with comma');
    )SQL");
    const std::string script = dump();
    // The stored text is written as it stands, and the trigger comes after the rows.
    EXPECT_NE(script.find("CREATE VIEW v_sum AS SELECT a, s FROM gen   -- spacing kept as stored\n;"),
              std::string::npos);
    EXPECT_LT(script.find("INSERT INTO auto("), script.find("CREATE TRIGGER auto_log"));
    EXPECT_LT(script.find("CREATE VIRTUAL TABLE docs"), script.find("INSERT INTO docs_data("));
    EXPECT_EQ(script.find("INSERT INTO gen(a, b, s"), std::string::npos);

    const auto copy = dir / "copy.db";
    ASSERT_EQ(restore(script, copy), "");
    EXPECT_EQ(sqldiff(source, copy), "");
    EXPECT_EQ(schema(source), schema(copy));
    testing::Connection c(copy.string());
    // The trigger did not fire while restoring; the view and the full-text index work.
    EXPECT_EQ(testing::queryRows(c.db, "SELECT count(*) FROM log"), (testing::TextRows{{"0"}}));
    EXPECT_EQ(testing::queryRows(c.db, "SELECT * FROM v_sum"), (testing::TextRows{{"1", "3"}, {"10", "30"}}));
    EXPECT_EQ(testing::queryRows(c.db, "SELECT rowid FROM docs WHERE docs MATCH 'comma'"), (testing::TextRows{{"7"}}));
    EXPECT_EQ(testing::queryRows(c.db, "SELECT hex(b), typeof(r) FROM \"all types\" WHERE id = 1"),
              (testing::TextRows{{"00FF00FF", "real"}}));
    EXPECT_EQ(testing::queryRows(c.db, "SELECT seq FROM sqlite_sequence WHERE name = 'auto'"),
              (testing::TextRows{{"3"}}));
}

TEST_F(SQLDumpTest, TextWithCarriageReturnsAndNULComesBackByteExact) {
    // The sqlite3 shell drops a CR before a line end inside a literal; a NUL cannot stand in one.
    sql(source, R"SQL(
        CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);
        INSERT INTO t VALUES
            (1, 'a' || char(13, 10) || 'b'), (2, char(13)), (3, 'x' || char(0) || 'y' || char(13)),
            (4, 'tab' || char(9) || 'sep' || char(8232) || 'end'), (5, 'has \r and \\r' || char(13, 10)),
            (6, char(13, 10)), (7, 'it''s' || char(13) || '''');
    )SQL");
    const std::string script = dump();
    const auto viaShell = dir / "shell.db";
    ASSERT_EQ(restore(script, viaShell), "");
    EXPECT_EQ(sqldiff(source, viaShell), "");

    const auto viaRunner = dir / "runner.db";
    sql(viaRunner, "PRAGMA user_version = 0;");
    CMLocalDatabase database(viaRunner);
    std::optional<SQLiteError> error;
    database.executeSQLWithoutPrepare(script, error);
    ASSERT_FALSE(error) << error->description();
    EXPECT_EQ(sqldiff(source, viaRunner), "");
    testing::Connection c(viaRunner.string());
    EXPECT_EQ(testing::queryRows(c.db, "SELECT hex(v) FROM t WHERE id IN (1, 3) ORDER BY id"),
              (testing::TextRows{{"610D0A62"}, {"7800790D"}}));
}

TEST_F(SQLDumpTest, OptionsShapeTheScript) {
    sql(source, R"SQL(
        CREATE TABLE plain (name TEXT);
        INSERT INTO plain VALUES ('a'), ('b'), ('c');
        DELETE FROM plain WHERE name = 'a';
        CREATE TABLE keyed (id INTEGER PRIMARY KEY, v);
        INSERT INTO keyed VALUES (5, 'x');
        CREATE TABLE textkey (k TEXT PRIMARY KEY);
        INSERT INTO textkey VALUES ('z');
        CREATE TABLE wr (k PRIMARY KEY) WITHOUT ROWID;
        INSERT INTO wr VALUES (1);
        CREATE TABLE seq (id INTEGER PRIMARY KEY AUTOINCREMENT);
        INSERT INTO seq DEFAULT VALUES;
        CREATE TABLE "odd ""name""" (x);
        INSERT INTO "odd ""name""" VALUES (1);
        ANALYZE;
    )SQL");
    // Without the rowids the gaps of "plain" close up; with them the copy is exact.
    const std::string withRowids = dump(true);
    EXPECT_NE(withRowids.find("INSERT INTO plain(rowid, name) VALUES(2, 'b');"), std::string::npos);
    EXPECT_NE(withRowids.find("INSERT INTO textkey(rowid, k) VALUES(1, 'z');"), std::string::npos);
    EXPECT_NE(withRowids.find("INSERT INTO keyed(id, v) VALUES(5, 'x');"), std::string::npos);
    EXPECT_NE(withRowids.find("INSERT INTO wr(k) VALUES(1);"), std::string::npos);
    EXPECT_NE(withRowids.find("INSERT INTO \"odd \"\"name\"\"\"(rowid, x) VALUES(1, 1);"), std::string::npos);
    EXPECT_LT(withRowids.find("DELETE FROM sqlite_sequence;"), withRowids.find("INSERT INTO sqlite_sequence("));
    EXPECT_NE(withRowids.find("ANALYZE sqlite_master;"), std::string::npos);
    EXPECT_NE(withRowids.find("INSERT INTO sqlite_stat1("), std::string::npos);
    const auto copy = dir / "copy.db";
    ASSERT_EQ(restore(withRowids, copy), "");
    EXPECT_EQ(sqldiff(source, copy), "");

    const std::string plainDump = dump();
    EXPECT_NE(plainDump.find("INSERT INTO plain(name) VALUES('b');"), std::string::npos);

    const std::string dataOnly = dump(false, true, false);
    EXPECT_EQ(dataOnly.find("CREATE"), std::string::npos);
    EXPECT_EQ(dataOnly.find("sqlite_sequence"), std::string::npos);
    EXPECT_EQ(dataOnly.find("ANALYZE"), std::string::npos);
    EXPECT_EQ(dataOnly.find("sqlite_stat1"), std::string::npos);
    EXPECT_EQ(dataOnly.rfind("PRAGMA foreign_keys = OFF;\n\nBEGIN;\n\nSAVEPOINT dump;\n\n", 0), 0u);
    EXPECT_NE(dataOnly.find("INSERT INTO keyed(id, v) VALUES(5, 'x');"), std::string::npos);
    EXPECT_EQ(dataOnly.substr(dataOnly.size() - 25), "\nRELEASE dump;\n\nCOMMIT;\n\n");
}

TEST_F(SQLDumpTest, FailureWritesNothing) {
    sql(source, "CREATE TABLE t (a); INSERT INTO t VALUES (1);");
    CMLocalDatabase database(source);
    std::optional<SQLiteError> error;
    dumpDatabaseSQL(dir / "no such folder" / "d.sql", false, false, true, error, database);
    ASSERT_TRUE(error);
    EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));

    // An existing file is replaced only by a complete dump.
    testing::writeFile(dir / "keep.sql", "old");
    CMLocalDatabase missing(dir / "missing" / "x.db");
    dumpDatabaseSQL(dir / "keep.sql", false, false, true, error, missing);
    ASSERT_TRUE(error);
    EXPECT_EQ(testing::readFile(dir / "keep.sql"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // source.db and keep.sql
}

TEST(SQLDumpFileURL, NamesTheDumpAfterTheDatabaseAndTheTime) {
    const auto url = dumpFileURL("shop");
    const std::string name = url.filename().string();
    ASSERT_EQ(name.size(), std::string("shop_250203_140509.sql").size());
    EXPECT_EQ(name.rfind("shop_", 0), 0u);
    EXPECT_EQ(url.extension(), ".sql");
    EXPECT_EQ(name[11], '_');
}

}  // namespace
}  // namespace cobblemere
