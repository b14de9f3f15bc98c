/*
 * Tests database dumps by round trip: a database is built in a temporary folder, written out as an
 * SQL script and loaded into another file, and the two files are compared by sqldiff, by their
 * sqlite_schema rows and by queries. The fixture's source path is the shared state, so a test
 * fills that file before it calls dump(), which reads whatever source names at that moment.
 * Scripts mostly go through the sqlite3 shell, whose line reading alters some text, and in two
 * tests also through executeSQLWithoutPrepare. Other checks look at the script text itself or at
 * what a failed dump leaves on disk.
 */
#include "transfer/SQLDump.h"

#include "database/CMLocalDatabase.h"

#include "CSVTestSupport.h"
#include "ShellCommand.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using testing::runCommand;
using testing::shellQuoted;

struct SQLDumpTest : ::testing::Test {
    // Has to stay above source: members are initialised in declaration order, and source is built
    // from dir.
    std::filesystem::path dir = testing::makeTempDir();
    std::filesystem::path source = dir / "source.db";

    // Runs SQL over a direct connection, not the sqlite3 shell, so a CR inside a literal or a name
    // reaches SQLite unchanged. A failed ASSERT_EQ returns from this helper alone; the calling
    // test carries on.
    void sql(const std::filesystem::path& path, const std::string& text) {
        testing::Connection c(path.string());
        ASSERT_EQ(testing::execError(c.db, text), "");
    }
    // With no arguments this is a full dump: schema, rows and system tables, without explicit
    // rowids. Every call writes the same dump.sql, so the text is returned and a test can hold
    // several scripts at once.
    std::string dump(bool preserveRowids = false, bool dataOnly = false, bool includeSystemTables = true) {
        CMLocalDatabase database(source);
        std::optional<SQLiteError> error;
        const auto out = dir / "dump.sql";
        dumpDatabaseSQL(out, preserveRowids, dataOnly, includeSystemTables, error, database);
        // A function that returns a value cannot use ASSERT_FALSE. The streamed part is evaluated
        // only when the check fails, so error is dereferenced only when it holds a value.
        EXPECT_FALSE(error) << error->description();
        return testing::readFile(out);
    }
    // Loads the script into a new file with the sqlite3 shell; the shell's output.
    std::string restore(const std::string& script, const std::filesystem::path& target) {
        // The script reaches the shell as redirected input, so it passes through the shell's own
        // line reading, which is what several tests depend on. The target may also be a file that
        // already has tables, as the data-only tests need.
        testing::writeFile(dir / "restore.sql", script);
        const auto out = runCommand("sqlite3 -bail " + shellQuoted(target.string()) + " < " +
                                    shellQuoted((dir / "restore.sql").string()));
        // With -bail the shell stops at the first error and exits with a nonzero status, which is
        // put in front of the output. Comparing the result with "" therefore checks both that the
        // script succeeded and that it printed nothing.
        return out.status == 0 ? out.output : "status " + std::to_string(out.status) + ": " + out.output;
    }
    // sqldiff prints the SQL that would turn a into b, so empty output means equal table content.
    // It pairs rows by rowid, or by primary key in a WITHOUT ROWID table, and does not report
    // views or triggers; schema() covers those.
    std::string sqldiff(const std::filesystem::path& a, const std::filesystem::path& b) {
        return runCommand("sqldiff " + shellQuoted(a.string()) + " " + shellQuoted(b.string())).output;
    }
    // What the sqlite3 shell prints for the SQL on the file, or its failure.
    std::string shell(const std::filesystem::path& path, const std::string& text) {
        return testing::sqlite3Output(path, text);
    }
    // Dumps with system tables but without rowids and gives back the error text, or "" on success.
    // The script has a name of its own, failed.sql, so a test can check afterwards that a refused
    // dump left no file.
    std::string dumpError(bool dataOnly) {
        CMLocalDatabase database(source);
        std::optional<SQLiteError> error;
        dumpDatabaseSQL(dir / "failed.sql", false, dataOnly, true, error, database);
        return error ? error->errorDescription : "";
    }
    // Leaves out rootpage, which may differ between two equal databases, and sorts the rows so
    // that the order of creation does not matter.
    testing::TextRows schema(const std::filesystem::path& path) {
        testing::Connection c(path.string());
        return testing::queryRows(c.db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
    }
};

TEST_F(SQLDumpTest, EmptyDatabaseGivesOnlyTheOpeningAndClosingLines) {
    // Creating and dropping a table leaves a real database file whose schema is empty.
    sql(source, "CREATE TABLE gone (a); DROP TABLE gone;");
    // user_version and application_id are both 0 here and get no line in the script.
    EXPECT_EQ(dump(), "PRAGMA foreign_keys = OFF;\n\nBEGIN;\n\nSAVEPOINT dump;\n\nRELEASE dump;\n\nCOMMIT;\n\n");
}

TEST_F(SQLDumpTest, RestoresEveryKindOfTableExactly) {
    // The values sit at the edges of what a literal can carry: the largest and smallest 64-bit
    // integers, a REAL that needs 17 digits, and 9e999, which overflows to infinity beside the
    // text '9e999'. Column n has no declared type, so 1.0 and 100.0 stay REAL and would come back
    // as integers if the script lost their decimal point. Deleting id 3 from auto leaves its
    // counter at 3 while the highest id is 2, so the counter cannot be worked out from the rows.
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
    // A missing INSERT would make the left side npos, the largest size_t, and so fail the
    // comparison too.
    EXPECT_LT(script.find("INSERT INTO auto("), script.find("CREATE TRIGGER auto_log"));
    // Creating the fts5 table also creates its shadow tables, docs_data among them, so the index
    // content can be loaded only after that statement.
    EXPECT_LT(script.find("CREATE VIRTUAL TABLE docs"), script.find("INSERT INTO docs_data("));
    // s is computed from a and b, and SQLite rejects an INSERT that names a generated column.
    EXPECT_EQ(script.find("INSERT INTO gen(a, b, s"), std::string::npos);

    const auto copy = dir / "copy.db";
    ASSERT_EQ(restore(script, copy), "");
    EXPECT_EQ(sqldiff(source, copy), "");
    // Needed beside sqldiff to catch a lost or altered trigger or view.
    EXPECT_EQ(schema(source), schema(copy));
    testing::Connection c(copy.string());
    // The trigger did not fire while restoring; the view and the full-text index work.
    EXPECT_EQ(testing::queryRows(c.db, "SELECT count(*) FROM log"), (testing::TextRows{{"0"}}));
    // s is computed anew in the copy: 1 + 2 = 3 and 10 + 20 = 30.
    EXPECT_EQ(testing::queryRows(c.db, "SELECT * FROM v_sum"), (testing::TextRows{{"1", "3"}, {"10", "30"}}));
    EXPECT_EQ(testing::queryRows(c.db, "SELECT rowid FROM docs WHERE docs MATCH 'comma'"), (testing::TextRows{{"7"}}));
    EXPECT_EQ(testing::queryRows(c.db, "SELECT hex(b), typeof(r) FROM \"all types\" WHERE id = 1"),
              (testing::TextRows{{"00FF00FF", "real"}}));
    // The counter is still 3 although id 3 is gone, so the next row would get 4 and not reuse 3.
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
    // Makes the file before CMLocalDatabase opens it, without adding a table the script would not
    // expect.
    sql(viaRunner, "PRAGMA user_version = 0;");
    CMLocalDatabase database(viaRunner);
    std::optional<SQLiteError> error;
    // The same script has to work without the shell too, where no CR is dropped on reading, so
    // whatever protects the CR for the shell must not add or change bytes here.
    database.executeSQLWithoutPrepare(script, error);
    ASSERT_FALSE(error) << error->description();
    EXPECT_EQ(sqldiff(source, viaRunner), "");
    testing::Connection c(viaRunner.string());
    // hex() shows the bytes past a NUL, where printed text could end early. Row 1 is a, CR, LF, b,
    // so 61 0D 0A 62; row 3 is x, NUL, y, CR, so 78 00 79 0D.
    EXPECT_EQ(testing::queryRows(c.db, "SELECT hex(v) FROM t WHERE id IN (1, 3) ORDER BY id"),
              (testing::TextRows{{"610D0A62"}, {"7800790D"}}));
}

TEST_F(SQLDumpTest, OptionsShapeTheScript) {
    // Deleting 'a' leaves plain with rowids 2 and 3. The other tables differ in how a rowid can be
    // kept: keyed has it as its id column, textkey has a hidden one beside its key, and wr has
    // none.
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
    // 'b' was the second row inserted, so it keeps rowid 2. The rowid column is named only where
    // no INTEGER PRIMARY KEY already carries the value and the table has a rowid at all, hence its
    // absence for keyed and wr below.
    EXPECT_NE(withRowids.find("INSERT INTO plain(rowid, name) VALUES(2, 'b');"), std::string::npos);
    EXPECT_NE(withRowids.find("INSERT INTO textkey(rowid, k) VALUES(1, 'z');"), std::string::npos);
    EXPECT_NE(withRowids.find("INSERT INTO keyed(id, v) VALUES(5, 'x');"), std::string::npos);
    EXPECT_NE(withRowids.find("INSERT INTO wr(k) VALUES(1);"), std::string::npos);
    EXPECT_NE(withRowids.find("INSERT INTO \"odd \"\"name\"\"\"(rowid, x) VALUES(1, 1);"), std::string::npos);
    // Loading the rows of an AUTOINCREMENT table already makes SQLite add a row to
    // sqlite_sequence, which has no unique key. Without the DELETE first, the table would end with
    // two counter rows.
    EXPECT_LT(withRowids.find("DELETE FROM sqlite_sequence;"), withRowids.find("INSERT INTO sqlite_sequence("));
    // Names starting with sqlite_ are reserved, so CREATE TABLE cannot make sqlite_stat1. This
    // ANALYZE brings the table into being so that the rows after it can be inserted.
    EXPECT_NE(withRowids.find("ANALYZE sqlite_master;"), std::string::npos);
    EXPECT_NE(withRowids.find("INSERT INTO sqlite_stat1("), std::string::npos);
    const auto copy = dir / "copy.db";
    ASSERT_EQ(restore(withRowids, copy), "");
    EXPECT_EQ(sqldiff(source, copy), "");

    const std::string plainDump = dump();
    // With no rowid named, 'b' loads as row 1 and 'c' as row 2.
    EXPECT_NE(plainDump.find("INSERT INTO plain(name) VALUES('b');"), std::string::npos);

    // The arguments are preserveRowids, dataOnly and includeSystemTables: rows only, with neither
    // counters nor statistics.
    const std::string dataOnly = dump(false, true, false);
    EXPECT_EQ(dataOnly.find("CREATE"), std::string::npos);
    EXPECT_EQ(dataOnly.find("sqlite_sequence"), std::string::npos);
    EXPECT_EQ(dataOnly.find("ANALYZE"), std::string::npos);
    EXPECT_EQ(dataOnly.find("sqlite_stat1"), std::string::npos);
    // rfind with position 0 can match only at the start, so this checks the opening lines.
    EXPECT_EQ(dataOnly.rfind("PRAGMA foreign_keys = OFF;\n\nBEGIN;\n\nSAVEPOINT dump;\n\n", 0), 0u);
    EXPECT_NE(dataOnly.find("INSERT INTO keyed(id, v) VALUES(5, 'x');"), std::string::npos);
    // 25 is the length of the expected ending, counting its newlines.
    EXPECT_EQ(dataOnly.substr(dataOnly.size() - 25), "\nRELEASE dump;\n\nCOMMIT;\n\n");
}

TEST_F(SQLDumpTest, FailureWritesNothing) {
    sql(source, "CREATE TABLE t (a); INSERT INTO t VALUES (1);");
    CMLocalDatabase database(source);
    std::optional<SQLiteError> error;
    // The parent folder does not exist. The dump has to report that and not create the folder.
    dumpDatabaseSQL(dir / "no such folder" / "d.sql", false, false, true, error, database);
    ASSERT_TRUE(error);
    EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));

    // An existing file is replaced only by a complete dump.
    testing::writeFile(dir / "keep.sql", "old");
    // This time the output path is fine and the database cannot be opened, since its folder is
    // absent.
    CMLocalDatabase missing(dir / "missing" / "x.db");
    dumpDatabaseSQL(dir / "keep.sql", false, false, true, error, missing);
    ASSERT_TRUE(error);
    EXPECT_EQ(testing::readFile(dir / "keep.sql"), "old");
    // A temporary file left behind by either failed dump would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // source.db and keep.sql
}

// Data only loads into the target's own tables: sqlite_sequence ends with one row per table
// holding the source's value (or the target's own when higher), and statistics rows, which the
// target may have no table for, are left out and named before the first line.
TEST_F(SQLDumpTest, DataOnlyKeepsOneSequenceRowAndLeavesStatisticsOut) {
    // auto ends with ids 1 and 2 and counter 3, other with the single id 5 and counter 5. ANALYZE
    // adds the statistics that the script has to leave out.
    sql(source, R"SQL(
        CREATE TABLE auto (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);
        CREATE INDEX auto_name ON auto (name);
        INSERT INTO auto (name) VALUES ('a'), ('b'), ('c');
        DELETE FROM auto WHERE id = 3;
        CREATE TABLE other (id INTEGER PRIMARY KEY AUTOINCREMENT);
        INSERT INTO other VALUES (5);
        ANALYZE;
    )SQL");
    const std::string script = dump(false, true, true);
    // A full dump empties sqlite_sequence before filling it; doing so here would throw away the
    // target's own counters.
    EXPECT_EQ(script.find("DELETE"), std::string::npos);
    EXPECT_EQ(script.find("ANALYZE sqlite"), std::string::npos);
    EXPECT_EQ(script.find("INSERT INTO sqlite_stat1"), std::string::npos);
    EXPECT_LT(script.find("-- sqlite_stat1: statistics rows are left out"), script.find("PRAGMA")) << script;
    // The source's tables without ANALYZE, so a target has no sqlite_stat1 and an INSERT into it
    // would fail the restore.
    const std::string tables =
        "CREATE TABLE auto (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
        "CREATE INDEX auto_name ON auto (name);"
        "CREATE TABLE other (id INTEGER PRIMARY KEY AUTOINCREMENT);";
    const struct {
        const char* name;
        const char* own;  // the target's own rows, or its own tables when they start with CREATE
        // The sqlite_sequence rows expected after loading, as the shell prints them: name|seq,
        // sorted by name.
        const char* sequence;
        // The id the next row of auto should get, one above its counter: 3 gives 4, and 1000 gives
        // 1001.
        const char* nextId;
    } cases[] = {
        {"empty target", "", "auto|3\nother|5\n", "4\n"},
        {"target with the higher counter", "INSERT INTO auto VALUES (1000, 'z'); DELETE FROM auto;",
         "auto|1000\nother|5\n", "1001\n"},
        {"target with a lower counter", "INSERT INTO other VALUES (2); DELETE FROM other;", "auto|3\nother|5\n", "4\n"},
        // SQLite finds the table without regard to case and its sequence row by the name the
        // target spells it with.
        {"target spelling the table in capitals",
         "CREATE TABLE AUTO (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT); CREATE TABLE other (id INTEGER "
         "PRIMARY KEY AUTOINCREMENT); INSERT INTO AUTO VALUES (2, 'z'); DELETE FROM AUTO;",
         "AUTO|3\nother|5\n", "4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = dir / (std::string(c.name) + ".db");
        // Rows in own are added to the standard tables, while text that starts with CREATE
        // replaces them. An empty own gives the standard tables alone.
        sql(target, std::string(c.own).rfind("CREATE", 0) == 0 ? std::string(c.own) : tables + c.own);
        ASSERT_EQ(restore(script, target), "");
        // Read before the insert below, which raises the counter. An exact match also rules out a
        // second row for the same table.
        EXPECT_EQ(shell(target, "SELECT name, seq FROM sqlite_sequence ORDER BY name;"), c.sequence);
        EXPECT_EQ(shell(target, "SELECT group_concat(id) FROM auto;"), "1,2\n");
        EXPECT_EQ(shell(target, "INSERT INTO auto (name) VALUES ('next'); SELECT max(id) FROM auto;"), c.nextId);
        EXPECT_EQ(shell(target, "PRAGMA integrity_check;"), "ok\n");
    }
}

// The header's user_version and application_id come back with a full dump; data only leaves the
// target's own.
TEST_F(SQLDumpTest, FullDumpKeepsTheApplicationsHeaderNumbers) {
    // The application_id is negative, so it has to be written and read back as a signed number.
    sql(source,
        "CREATE TABLE t (a); INSERT INTO t VALUES (1); PRAGMA user_version = 42; "
        "PRAGMA application_id = -559038737;");
    const auto copy = dir / "copy.db";
    ASSERT_EQ(restore(dump(), copy), "");
    EXPECT_EQ(shell(copy, "PRAGMA user_version; PRAGMA application_id;"), "42\n-559038737\n");
    EXPECT_EQ(sqldiff(source, copy), "");

    // The target has its own user_version, 7, and an application_id never set, 0. Both must
    // outlive the load, while the row with 1 arrives.
    const auto target = dir / "target.db";
    sql(target, "CREATE TABLE t (a); PRAGMA user_version = 7;");
    ASSERT_EQ(restore(dump(false, true), target), "");
    EXPECT_EQ(shell(target, "PRAGMA user_version; PRAGMA application_id; SELECT a FROM t;"), "7\n0\n1\n");
}

// A virtual table is never taken for the owner of another's shadow tables, and one whose module
// this SQLite lacks is written as the sqlite3 shell's dump writes it: the scripts restore.
TEST_F(SQLDumpTest, VirtualTablesOfEveryKindRestore) {
    // By name alone docs_en could pass for a shadow table of docs, yet it is an fts5 table in its
    // own right and docs merely lists its terms. The entry elsewhere is put straight into
    // sqlite_schema, because CREATE VIRTUAL TABLE would fail for a module that is not there.
    sql(source, R"SQL(
        CREATE VIRTUAL TABLE docs_en USING fts5 (body);
        INSERT INTO docs_en (rowid, body) VALUES (1, 'hello world'), (4, 'other words');
        CREATE VIRTUAL TABLE docs USING fts5vocab (docs_en, row);
        CREATE VIRTUAL TABLE box USING rtree (id, x0, x1);
        INSERT INTO box VALUES (1, 0, 10), (2, 5, 6);
        CREATE TABLE plain (a);
        INSERT INTO plain VALUES ('x');
        PRAGMA writable_schema = ON;
        INSERT INTO sqlite_schema (type, name, tbl_name, rootpage, sql)
            VALUES ('table', 'elsewhere', 'elsewhere', 0, 'CREATE VIRTUAL TABLE elsewhere USING nosuchmodule(a, ''it''''s'')');
        PRAGMA writable_schema = OFF;
    )SQL");
    const std::string script = dump();
    // An fts5vocab table is read-only and gets its content from docs_en, so an INSERT into it
    // would stop the restore.
    EXPECT_EQ(script.find("INSERT INTO docs("), std::string::npos);
    const auto copy = dir / "copy.db";
    ASSERT_EQ(restore(script, copy), "");
    EXPECT_EQ(schema(source), schema(copy));
    EXPECT_EQ(shell(copy,
                    "SELECT rowid FROM docs_en WHERE docs_en MATCH 'world'; SELECT term, doc FROM docs ORDER "
                    "BY term; SELECT id FROM box WHERE x0 <= 5.5 AND x1 >= 5.5 ORDER BY id; "
                    "INSERT INTO docs_en(docs_en) VALUES('integrity-check'); PRAGMA integrity_check;"),
              "1\nhello|1\nother|1\nwords|1\nworld|1\n1\n2\nok\n");

    // Data only into the same tables: rows through the tables themselves, none for the others.
    const std::string data = dump(false, true);
    EXPECT_LT(data.find("-- elsewhere: virtual table left out; this SQLite lacks its module nosuchmodule."),
              data.find("PRAGMA"));
    const auto target = dir / "target.db";
    // elsewhere is not made here, so any statement for it in the data script would fail the
    // restore.
    sql(target,
        "CREATE VIRTUAL TABLE docs_en USING fts5 (body); CREATE VIRTUAL TABLE docs USING fts5vocab "
        "(docs_en, row); CREATE VIRTUAL TABLE box USING rtree (id, x0, x1); CREATE TABLE plain (a);");
    ASSERT_EQ(restore(data, target), "");
    EXPECT_EQ(shell(target,
                    "SELECT count(*) FROM docs_en WHERE docs_en MATCH 'world'; SELECT count(*) FROM box; "
                    "INSERT INTO docs_en(docs_en) VALUES('integrity-check'); PRAGMA integrity_check;"),
              "1\n2\nok\n");
}

// A CREATE text holding a carriage return before a line end (which the sqlite3 shell drops as
// it reads a script) comes back byte for byte, and the rows its CHECK admits load.
TEST_F(SQLDumpTest, SchemaTextWithCarriageReturnsComesBackAsStored) {
    for (const std::string encoding : {"UTF-8", "UTF-16le"}) {
        SCOPED_TRACE(encoding);
        // dump() and dumpError() read the member, so it is pointed at a new file for each
        // encoding.
        source = dir / (encoding + ".db");
        // An encoding can be set only before a database has content, so this goes in front of the
        // SQL that fills the source and in front of each script that is restored.
        const std::string setEncoding = "PRAGMA encoding = '" + encoding + "';\n";
        // Some constraints and rows differ by one CR, so losing it breaks the load. The CHECK on
        // t.b forbids p, CR, LF, q while a row holds p, LF, q: drop the CR from the CHECK and that
        // row is refused. The second table has it the other way round, with the CR in the row.
        // Names, defaults, index conditions, triggers, views and virtual table arguments carry the
        // pair too.
        sql(source,
            setEncoding +
                "CREATE TABLE t (a DEFAULT 'x\r\ny', b CHECK (b <> 'p\r\nq'), g AS ('g\r\n' || b) STORED);"
                "INSERT INTO t (b) VALUES ('p\nq'), ('z');"
                "CREATE VIEW v AS SELECT 'p\r\nq' AS w;"
                "CREATE TABLE \"n\r\nm\" (id INTEGER PRIMARY KEY AUTOINCREMENT, u UNIQUE, \"c\r\nd\" TEXT "
                "CHECK (\"c\r\nd\" <> 'p\nq'));"
                "INSERT INTO \"n\r\nm\" (u, \"c\r\nd\") VALUES (1, 'p\r\nq'), (2, 'r'), (3, 'r\n'), (4, 'r\r\n');"
                "CREATE INDEX \"i\r\nj\" ON \"n\r\nm\" (u) WHERE \"c\r\nd\" <> 'r\r\n';"
                "CREATE INDEX k ON t (b) WHERE b <> 'z\r\n';"
                "CREATE TRIGGER tr AFTER DELETE ON \"n\r\nm\" BEGIN SELECT 'x\r\n'; END;"
                "CREATE VIEW \"v\r\nw\" AS SELECT u AS one FROM \"n\r\nm\" WHERE u = 1;"
                "CREATE TRIGGER vt INSTEAD OF DELETE ON \"v\r\nw\" BEGIN SELECT 1; END;"
                "CREATE VIRTUAL TABLE f USING fts5 (a,\r\nb);"
                "INSERT INTO f (rowid, a, b) VALUES (3, 'red', 'x\r\ny');"
                "CREATE VIRTUAL TABLE r USING rtree (id,\r\nx0, x1);"
                "INSERT INTO r VALUES (1, 0, 10), (2, 20, 30);");
        const std::string script = dump();
        const auto copy = dir / (encoding + "-copy.db");
        ASSERT_EQ(restore(setEncoding + script, copy), "");
        // hex() makes a lost CR visible in text that would look the same when printed.
        const std::string entries = "SELECT type, hex(name), hex(tbl_name), hex(sql) FROM sqlite_schema ORDER BY name;";
        EXPECT_EQ(shell(copy, entries), shell(source, entries));
        EXPECT_EQ(sqldiff(source, copy), "");
        EXPECT_EQ(sqldiff(copy, source), "");
        // Joins a CR and LF made by char() into the expected values, so they do not rest on how a
        // literal CR is read.
        const std::string crlf = " || char(13, 10) || ";
        // In order: the view's text matches; the default and the generated column match for a new
        // row, 1|1; three of the four rows pass the partial index's condition; the counter is 4;
        // the fts5 row 3 matches; and 25 lies in box 2, 20 to 30. INDEXED BY makes the query fail
        // if the index condition came back different from the one in the query.
        EXPECT_EQ(shell(copy, "PRAGMA integrity_check; SELECT w = 'p'" + crlf +
                                  "'q' FROM v; INSERT INTO t (b) VALUES ('n'); SELECT a = 'x'" + crlf + "'y', g = 'g'" +
                                  crlf +
                                  "'n' FROM t WHERE b = 'n'; SELECT count(*) FROM \"n\r\nm\" INDEXED BY \"i\r\nj\" "
                                  "WHERE \"c\r\nd\" <> 'r\r\n' AND u > 0; SELECT seq FROM sqlite_sequence;"
                                  "SELECT rowid, b = 'x'" +
                                  crlf +
                                  "'y' FROM f WHERE f MATCH 'red'; INSERT INTO f (f) VALUES ('integrity-check');"
                                  "SELECT id FROM r WHERE x0 <= 25 AND x1 >= 25; SELECT rtreecheck('r');"
                                  "SELECT one FROM \"v\r\nw\"; DELETE FROM \"v\r\nw\";"),
                  "ok\n1\n1|1\n3\n4\n3|1\n2\nok\n1\n");

        // Without the system tables the sequence row the rows made gets the table's stored name.
        const auto withoutSystem = dir / (encoding + "-nosystem.db");
        ASSERT_EQ(restore(setEncoding + dump(false, false, false), withoutSystem), "");
        const std::string sequence = "SELECT hex(name), seq FROM sqlite_sequence;";
        // SQLite adds this row itself while the rows load, with counter 4 for the highest id.
        EXPECT_EQ(shell(withoutSystem, sequence), shell(source, sequence));
        EXPECT_EQ(shell(withoutSystem, entries), shell(source, entries));

        // The program's own script runner reads the same script to the same schema.
        const auto viaRunner = dir / (encoding + "-runner.db");
        // The first write fixes the encoding in the file. Dropping the table again leaves the
        // schema empty for the script.
        sql(viaRunner, setEncoding + "CREATE TABLE gone (a); DROP TABLE gone;");
        {
            // The inner scope ends the database object before the shell and sqldiff open the file.
            CMLocalDatabase database(viaRunner);
            std::optional<SQLiteError> error;
            database.executeSQLWithoutPrepare(script, error);
            ASSERT_FALSE(error) << error->description();
        }
        EXPECT_EQ(shell(viaRunner, entries), shell(source, entries));
        EXPECT_EQ(sqldiff(source, viaRunner), "");

        // Data only cannot name a table whose name the shell would read as another.
        EXPECT_NE(dumpError(true).find("cannot be written to a script"), std::string::npos);
        // The refusal must come without leaving a partial script behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "failed.sql"));
    }
}

// Data only writes nothing for a table without rows, so a name of it that the shell would read
// as another does not stop the script.
TEST_F(SQLDumpTest, DataOnlyPassesOverEmptyTablesWhoseNamesTheShellReadsOtherwise) {
    // One empty table has the CR in its own name, the other in a column's name. Only u gets a row,
    // so u alone needs an INSERT.
    const std::string tables = "CREATE TABLE \"a\r\nb\" (x); CREATE TABLE t (\"c\r\nd\", y); CREATE TABLE u (v);";
    sql(source, tables + "INSERT INTO u VALUES (1);");
    const auto target = dir / "target.db";
    sql(target, tables);
    ASSERT_EQ(restore(dump(false, true), target), "");
    EXPECT_EQ(shell(target, "SELECT v FROM u;"), "1\n");
}

TEST(SQLDumpFileURL, NamesTheDumpAfterTheDatabaseAndTheTime) {
    const auto url = dumpFileURL("shop");
    const std::string name = url.filename().string();
    // The time varies, so only the shape is compared, using a sample name of the same length. This
    // must be an ASSERT, since name[11] is read below.
    ASSERT_EQ(name.size(), std::string("shop_250203_140509.sql").size());
    EXPECT_EQ(name.rfind("shop_", 0), 0u);
    EXPECT_EQ(url.extension(), ".sql");
    // "shop_" takes positions 0 to 4 and the six date digits 5 to 10, which puts the separator
    // before the time at 11.
    EXPECT_EQ(name[11], '_');
}

}  // namespace
}  // namespace cobblemere
