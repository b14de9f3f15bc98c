// A dump restores full-text tables of every kind exactly: their index, their stored text and
// their configuration, judged through the sqlite3 shell on the restored file.
#include "transfer/SQLDump.h"

#include "database/CMLocalDatabase.h"

#include "CSVTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace cobblemere {
namespace {

using testing::runCommand;
using testing::shellQuoted;

// What the sqlite3 shell prints for the queries on the file (one script, stops at an error).
std::string shell(const std::filesystem::path& db, const std::string& queries) {
    const auto script = db.parent_path() / "queries.sql";
    testing::writeFile(script, queries);
    const auto out =
        runCommand("sqlite3 -bail " + shellQuoted(db.string()) + " < " + shellQuoted(script.string()) + " 2>&1");
    return out.status == 0 ? out.output : "status " + std::to_string(out.status) + ": " + out.output;
}

std::string dump(const std::filesystem::path& source, const std::filesystem::path& out, bool dataOnly,
                 bool preserveRowids = false) {
    CMLocalDatabase database(source);
    std::optional<SQLiteError> error;
    dumpDatabaseSQL(out, preserveRowids, dataOnly, true, error, database);
    return error ? "dump error: " + error->description() : "";
}

TEST(SQLDumpFullText, RestoredTablesAnswerEveryQueryAndKeepTheirConfiguration) {
    const struct {
        const char* name;
        const char* setup;
        // MATCH queries; the first line's output is given to make sure they find something.
        const char* matches;
        const char* firstLine;
        // Shadow rows by hex() and the module's own checks.
        const char* stored;
        const char* table;
        // Data only: whether the table is contentless; its MATCH answers where they differ from
        // the source's; whether the stored rows above come back as they are.
        bool contentless;
        const char* dataOnlyMatches;
        bool storedKept;
    } cases[] = {
        {"contentless fts5 with its ranking and page size",
         "CREATE VIRTUAL TABLE f USING fts5(a, content='');"
         "INSERT INTO f(rowid, a) VALUES(3, 'hello world'), (7, 'other world');"
         "INSERT INTO f(f, rank) VALUES('rank', 'bm25(10.0, 1.0)');"
         "INSERT INTO f(f, rank) VALUES('pgsz', 64);",
         "SELECT group_concat(rowid) FROM f WHERE f MATCH 'hello';\n"
         "SELECT rowid FROM f WHERE f MATCH 'world' ORDER BY rank;\n",
         "3",
         "SELECT hex(k), hex(v) FROM f_config ORDER BY k;\n"
         "INSERT INTO f(f) VALUES('integrity-check');\n",
         "f", true, nullptr, true},
        {"contentless fts4",
         "CREATE VIRTUAL TABLE g USING fts4(b, content='');"
         "INSERT INTO g(docid, b) VALUES(5, 'alpha beta'), (9, 'beta gamma');",
         "SELECT group_concat(docid) FROM g WHERE g MATCH 'beta';\n"
         "SELECT docid FROM g WHERE g MATCH 'gamma';\n",
         "5,9",
         "SELECT hex(id), hex(value) FROM g_stat;\n"
         "SELECT hex(docid), hex(size) FROM g_docsize;\n",
         "g", true, nullptr, true},
        {"external-content fts5 whose index has drifted from its content",
         "CREATE TABLE src(id INTEGER PRIMARY KEY, body TEXT);"
         "INSERT INTO src VALUES(1, 'one two'), (2, 'three');"
         "CREATE VIRTUAL TABLE e USING fts5(body, content='src', content_rowid='id');"
         "INSERT INTO e(rowid, body) VALUES(1, 'drift text'), (2, 'three');",
         "SELECT group_concat(rowid) FROM e WHERE e MATCH 'drift';\n"
         "SELECT rowid FROM e WHERE e MATCH 'one';\n"
         "SELECT rowid FROM e WHERE e MATCH 'three';\n",
         "1", "SELECT hex(id), hex(block) FROM e_data ORDER BY id;\n", "e", false, "\n1\n2\n", false},
        {"fts5 with its own content, detail and column sizes left out",
         "CREATE VIRTUAL TABLE c USING fts5(x, y, detail=column, columnsize=0);"
         "INSERT INTO c(rowid, x, y) VALUES(2, 'red fox', 'lazy'), (40, 'brown dog', 'red');"
         "INSERT INTO c(c, rank) VALUES('automerge', 2);",
         "SELECT group_concat(rowid) FROM c WHERE c MATCH 'red';\n"
         "SELECT rowid, x FROM c WHERE c MATCH 'y:red';\n",
         "2,40",
         "SELECT hex(k), hex(v) FROM c_config ORDER BY k;\n"
         "INSERT INTO c(c) VALUES('integrity-check');\n",
         "c", false, nullptr, true},
        {"fts3 after an incremental merge made its stat table",
         "CREATE VIRTUAL TABLE h USING fts3(t);"
         "INSERT INTO h(docid, t) VALUES(4, 'delta epsilon'), (6, 'epsilon');"
         "INSERT INTO h(h) VALUES('automerge=4');",
         "SELECT group_concat(docid) FROM h WHERE h MATCH 'epsilon';\n"
         "SELECT docid, t FROM h WHERE h MATCH 'delta';\n",
         "4,6",
         "SELECT hex(id), hex(value) FROM h_stat;\n"
         "INSERT INTO h(h) VALUES('integrity-check');\n",
         "h", false, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = testing::makeTempDir();
        const auto source = dir / "source.db";
        ASSERT_EQ(shell(source, c.setup), "");
        const std::string expected = shell(source, c.matches);
        ASSERT_EQ(expected.substr(0, expected.find('\n')), c.firstLine);
        const std::string expectedStored = shell(source, c.stored);

        ASSERT_EQ(dump(source, dir / "dump.sql", false), "");
        const auto copy = dir / "copy.db";
        ASSERT_EQ(shell(copy, testing::readFile(dir / "dump.sql")), "");
        EXPECT_EQ(shell(copy, "PRAGMA integrity_check;"), "ok\n");
        EXPECT_EQ(shell(copy, c.matches), expected);
        EXPECT_EQ(shell(copy, c.stored), expectedStored);
        EXPECT_EQ(shell(copy, "SELECT type, name, sql FROM sqlite_schema ORDER BY name;"),
                  shell(source, "SELECT type, name, sql FROM sqlite_schema ORDER BY name;"));

        // Data only, into the same tables freshly made (the shell's copy of the schema), with and
        // without Preserve Rowids: every table answers as the source does, with its docids and
        // settings. An external-content table's index is made anew from its content (so it
        // follows the content where the source's had drifted); a contentless one gets its stored
        // index, said in a note before the first line.
        const auto filled = dir / "filled.db";
        const std::string tables = shell(source,
                                         "SELECT sql || ';' FROM sqlite_schema WHERE name NOT IN "
                                         "(SELECT name FROM pragma_table_list WHERE type = 'shadow');");
        for (const bool preserveRowids : {false, true}) {
            SCOPED_TRACE(preserveRowids);
            ASSERT_EQ(dump(source, dir / "data.sql", true, preserveRowids), "");
            const std::string data = testing::readFile(dir / "data.sql");
            std::filesystem::remove(filled);
            ASSERT_EQ(shell(filled, tables), "");
            ASSERT_EQ(shell(filled, data), "");
            EXPECT_EQ(shell(filled, c.matches), c.dataOnlyMatches ? c.dataOnlyMatches : expected);
            if (c.storedKept) EXPECT_EQ(shell(filled, c.stored), expectedStored);
            EXPECT_EQ(shell(filled, "PRAGMA integrity_check;"), "ok\n");
            const auto note = data.find("-- " + std::string(c.table) + ": full-text table without text of its own");
            if (c.contentless) {
                EXPECT_LT(note, data.find("PRAGMA")) << data;
            } else {
                EXPECT_EQ(note, std::string::npos) << data;
            }
        }
    }
}

// Data only loads into tables that hold rows of their own: the rows go in through the full-text
// tables themselves, so their indexes stay whole and find the target's rows and the new ones.
TEST(SQLDumpFullText, DataOnlyAddsRowsToTablesThatHaveTheirOwn) {
    const auto dir = testing::makeTempDir();
    const auto source = dir / "source.db";
    const std::string tables =
        "CREATE VIRTUAL TABLE f USING fts5(a, b);"
        "CREATE VIRTUAL TABLE g USING fts4(a);";
    ASSERT_EQ(shell(source, tables + "INSERT INTO f(rowid, a, b) VALUES(1, 'apple pie', 'x'), (2, 'apple tart', 'y');"
                                     "INSERT INTO g(docid, a) VALUES(1, 'pear jam'), (2, 'pear cake');"),
              "");
    for (const bool preserveRowids : {false, true}) {
        SCOPED_TRACE(preserveRowids);
        ASSERT_EQ(dump(source, dir / "data.sql", true, preserveRowids), "");
        const auto target = dir / ("target" + std::to_string(preserveRowids) + ".db");
        ASSERT_EQ(shell(target, tables + "INSERT INTO f(rowid, a, b) VALUES(7, 'apple own', 'z');"
                                         "INSERT INTO g(docid, a) VALUES(7, 'pear own');"),
                  "");
        ASSERT_EQ(shell(target, testing::readFile(dir / "data.sql")), "");
        EXPECT_EQ(shell(target,
                        "INSERT INTO f(f) VALUES('integrity-check');"
                        "INSERT INTO g(g) VALUES('integrity-check');"
                        "SELECT count(*) FROM f WHERE f MATCH 'apple';"
                        "SELECT count(*) FROM g WHERE g MATCH 'pear';"
                        "SELECT rowid, a, b FROM f WHERE f MATCH 'own';"
                        "SELECT b FROM f WHERE f MATCH 'tart';"),
                  "3\n3\n7|apple own|z\ny\n");
        if (preserveRowids) {
            EXPECT_EQ(shell(target, "SELECT group_concat(rowid) FROM f; SELECT group_concat(docid) FROM g;"),
                      "1,2,7\n1,2,7\n");
        }
    }
}

// Data only into an empty copy of the schema (the sqlite3 shell's ".schema"), without Preserve
// Rowids: every full-text table answers as the source's does, and a user's table that SQLite
// counts among a full-text table's shadow tables gets its rows as any table.
TEST(SQLDumpFullText, DataOnlyCarriesWhatEachFullTextTableHolds) {
    const struct {
        const char* name;
        const char* setup;
        const char* queries;
        const char* answers;
    } cases[] = {
        {"fts4 language ids",
         "CREATE VIRTUAL TABLE l USING fts4(a, languageid='lid');"
         "INSERT INTO l(docid, a, lid) VALUES(11, 'hello', 1), (22, 'hello', 0);",
         "SELECT docid FROM l WHERE l MATCH 'hello' AND lid = 1; SELECT docid, lid FROM l ORDER BY docid;",
         "11\n11|1\n22|0\n"},
        {"docids of every module",
         "CREATE VIRTUAL TABLE t3 USING fts3(a); CREATE VIRTUAL TABLE t4 USING fts4(a);"
         "CREATE VIRTUAL TABLE t5 USING fts5(a);"
         "INSERT INTO t3(docid, a) VALUES(11, 'x'), (22, 'y'), (31, 'x y');"
         "INSERT INTO t4(docid, a) SELECT docid, a FROM t3; INSERT INTO t5(rowid, a) SELECT docid, a FROM t3;",
         "SELECT group_concat(docid) FROM t3 WHERE t3 MATCH 'x'; SELECT group_concat(docid) FROM t4;"
         "SELECT group_concat(rowid) FROM t5 WHERE t5 MATCH 'y';",
         "11,31\n11,22,31\n22,31\n"},
        {"external-content fts4 and fts5",
         "CREATE TABLE src(id INTEGER PRIMARY KEY, body TEXT);"
         "INSERT INTO src VALUES(1, 'one two'), (2, 'three');"
         "CREATE VIRTUAL TABLE e5 USING fts5(body, content='src', content_rowid='id');"
         "CREATE VIRTUAL TABLE e4 USING fts4(body, content='src');"
         "INSERT INTO e5(e5) VALUES('rebuild'); INSERT INTO e4(e4) VALUES('rebuild');"
         "INSERT INTO e4(e4) VALUES('automerge=4');",
         "SELECT rowid FROM e5 WHERE e5 MATCH 'three'; SELECT docid FROM e4 WHERE e4 MATCH 'one';"
         "INSERT INTO e5(e5) VALUES('integrity-check'); INSERT INTO e4(e4) VALUES('integrity-check');"
         "SELECT value FROM e4_stat WHERE id = 2;",
         "2\n1\n4\n"},
        {"contentless fts5 beside a user table named after its content",
         "CREATE VIRTUAL TABLE f USING fts5(a, content='');"
         "INSERT INTO f(rowid, a) VALUES(3, 'red fox'), (8, 'fox');"
         "INSERT INTO f(f, rank) VALUES('rank', 'bm25(2.0)');"
         "CREATE TABLE f_content(x, y); INSERT INTO f_content VALUES('mine', 1), ('also', 2);",
         "SELECT group_concat(rowid) FROM f WHERE f MATCH 'fox'; SELECT count(*) FROM f;"
         "SELECT x, y FROM f_content ORDER BY y; SELECT v FROM f_config WHERE k = 'rank';"
         "INSERT INTO f(f) VALUES('integrity-check');",
         "3,8\n2\nmine|1\nalso|2\nbm25(2.0)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = testing::makeTempDir();
        const auto source = dir / "source.db";
        ASSERT_EQ(shell(source, c.setup), "");
        ASSERT_EQ(shell(source, c.queries), c.answers);
        ASSERT_EQ(dump(source, dir / "data.sql", true), "");
        const auto copy = dir / "copy.db";
        ASSERT_EQ(shell(copy, shell(source, ".schema")), "");
        ASSERT_EQ(shell(copy, testing::readFile(dir / "data.sql")), "");
        EXPECT_EQ(shell(copy, c.queries), c.answers);
        EXPECT_EQ(shell(copy, "PRAGMA integrity_check;"), "ok\n");
    }
}

// A contentless table's stored index goes only into a table that has never held rows: one with
// rows of its own is left exactly as it was, and the rest of the script loads.
TEST(SQLDumpFullText, DataOnlyLeavesAContentlessTableWithRowsOfItsOwnAsItIs) {
    const auto dir = testing::makeTempDir();
    const auto source = dir / "source.db";
    const std::string tables =
        "CREATE VIRTUAL TABLE f USING fts5(a, content=''); CREATE VIRTUAL TABLE g USING fts4(a, content='');"
        "CREATE TABLE plain(a);";
    ASSERT_EQ(
        shell(source, tables + "INSERT INTO f(rowid, a) VALUES(1, 'alpha'); INSERT INTO g(docid, a) VALUES(1, 'alpha');"
                               "INSERT INTO plain VALUES('new');"),
        "");
    std::vector<std::string> notes;
    {
        CMLocalDatabase database(source);
        std::optional<SQLiteError> error;
        dumpDatabaseSQL(dir / "data.sql", false, true, true, error, database, &notes);
        ASSERT_FALSE(error) << error->description();
    }
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].rfind("f: full-text table without text of its own (contentless)", 0), 0u) << notes[0];
    EXPECT_EQ(notes[1].rfind("g: full-text table without text of its own (contentless)", 0), 0u) << notes[1];
    const auto target = dir / "target.db";
    ASSERT_EQ(shell(target, tables + "INSERT INTO f(rowid, a) VALUES(5, 'beta'), (6, 'gamma');"
                                     "INSERT INTO g(docid, a) VALUES(5, 'beta');"),
              "");
    const std::string shadows = ".dump f_% g_%\n";
    const std::string before = shell(target, shadows);
    ASSERT_EQ(shell(target, testing::readFile(dir / "data.sql")), "");
    EXPECT_EQ(shell(target, shadows), before);
    EXPECT_EQ(shell(target,
                    "SELECT group_concat(rowid) FROM f; SELECT count(*) FROM g WHERE g MATCH 'alpha';"
                    "SELECT a FROM plain; INSERT INTO f(f) VALUES('integrity-check'); PRAGMA integrity_check;"),
              "5,6\n0\nnew\nok\n");
}

// A full-text table that cannot be read here (a tokenizer or compress function of another
// application) does not stop the dump: the other tables are written, the table is named in the
// notes, and its stored index and text load into a table that has never held rows. fts3, which
// keeps no row that tells such a table, is left out. Each is made here with what SQLite has,
// then given the application's arguments; the judge gives them back.
TEST(SQLDumpFullText, DataOnlyWritesTheRestAndNamesATableItCannotRead) {
    const auto dir = testing::makeTempDir();
    const std::string tables =
        "CREATE TABLE plain(a); CREATE VIRTUAL TABLE apps USING fts5(body);"
        "CREATE VIRTUAL TABLE zipped USING fts4(body); CREATE VIRTUAL TABLE old USING fts3(body);";
    const std::string foreign =
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_schema SET sql = 'CREATE VIRTUAL TABLE apps USING fts5(body, tokenize=apptok)' WHERE name = "
        "'apps';"
        "UPDATE sqlite_schema SET sql = 'CREATE VIRTUAL TABLE zipped USING fts4(body, compress=zip, uncompress=unzip)' "
        "WHERE name = 'zipped';"
        "UPDATE sqlite_schema SET sql = 'CREATE VIRTUAL TABLE old USING fts3(body, tokenize=apptok)' WHERE name = "
        "'old';";
    const std::string readable =
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_schema SET sql = 'CREATE VIRTUAL TABLE apps USING fts5(body)' WHERE name = 'apps';"
        "UPDATE sqlite_schema SET sql = 'CREATE VIRTUAL TABLE zipped USING fts4(body)' WHERE name = 'zipped';";
    const auto source = dir / "source.db";
    ASSERT_EQ(shell(source, tables +
                                "INSERT INTO plain VALUES('kept');"
                                "INSERT INTO apps(rowid, body) VALUES(4, 'custom words'), (9, 'more words');"
                                "INSERT INTO zipped(docid, body) VALUES(6, 'packed text');"
                                "INSERT INTO old(docid, body) VALUES(2, 'old text');" +
                                foreign),
              "");
    ASSERT_NE(shell(source, "SELECT * FROM apps;").find("apptok"), std::string::npos);
    std::vector<std::string> notes;
    {
        CMLocalDatabase database(source);
        std::optional<SQLiteError> error;
        dumpDatabaseSQL(dir / "data.sql", false, true, true, error, database, &notes);
        ASSERT_FALSE(error) << error->description();
    }
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].rfind("apps: full-text table this program cannot read (", 0), 0u) << notes[0];
    EXPECT_NE(notes[0].find("apptok"), std::string::npos) << notes[0];
    EXPECT_EQ(notes[1].rfind("old: full-text table left out; this program cannot read it (", 0), 0u) << notes[1];
    EXPECT_EQ(notes[2].rfind("zipped: full-text table this program cannot read (", 0), 0u) << notes[2];
    const std::string data = testing::readFile(dir / "data.sql");
    for (const auto& note : notes) EXPECT_LT(data.find("-- " + note), data.find("PRAGMA")) << data;
    EXPECT_EQ(data.find("INTO old"), std::string::npos) << data;

    // Into the same tables made anew: the stored index and text, exactly.
    const auto copy = dir / "copy.db";
    ASSERT_EQ(shell(copy, tables + foreign), "");
    ASSERT_EQ(shell(copy, data), "");
    const std::string stored =
        "SELECT id, hex(block) FROM apps_data ORDER BY id; SELECT * FROM apps_docsize; SELECT * FROM apps_content;"
        "SELECT hex(root) FROM zipped_segdir; SELECT * FROM zipped_content; SELECT hex(value) FROM zipped_stat;"
        "SELECT a FROM plain;";
    EXPECT_EQ(shell(copy, stored), shell(source, stored));
    EXPECT_EQ(shell(copy, "SELECT count(*) FROM old_content;"), "0\n");
    const std::string answers =
        "SELECT group_concat(rowid) FROM apps WHERE apps MATCH 'words'; SELECT docid, body FROM zipped WHERE "
        "zipped MATCH 'packed'; INSERT INTO apps(apps) VALUES('integrity-check');"
        "INSERT INTO zipped(zipped) VALUES('integrity-check'); PRAGMA integrity_check;";
    ASSERT_EQ(shell(copy, readable), "");
    EXPECT_EQ(shell(copy, answers), "4,9\n6|packed text\nok\n");

    // Into tables with rows of their own: those tables are left as they were.
    const auto target = dir / "target.db";
    ASSERT_EQ(shell(target, tables +
                                "INSERT INTO apps(rowid, body) VALUES(1, 'own words');"
                                "INSERT INTO zipped(docid, body) VALUES(1, 'own text');" +
                                foreign),
              "");
    const std::string shadows = ".dump apps_% zipped_%\n";
    const std::string before = shell(target, shadows);
    ASSERT_EQ(shell(target, data), "");
    EXPECT_EQ(shell(target, shadows), before);
    EXPECT_EQ(shell(target, "SELECT a FROM plain;"), "kept\n");
}

// Data only writes into a full-text table by its name: one the shell would read as another
// (a carriage return before a line break) is left out with a note, of whatever kind, and the
// rest of the file is dumped and loads.
TEST(SQLDumpFullText, DataOnlyLeavesOutAFullTextTableItCannotNameAndDumpsTheRest) {
    const auto dir = testing::makeTempDir();
    const auto source = dir / "source.db";
    const std::string tables =
        "CREATE TABLE plain(a); CREATE TABLE src(id INTEGER PRIMARY KEY, body TEXT);"
        "CREATE VIRTUAL TABLE \"c\r\nx\" USING fts5(a, content='');"
        "CREATE VIRTUAL TABLE \"e\r\nx\" USING fts4(body, content='src');"
        "CREATE VIRTUAL TABLE \"o\r\nx\" USING fts4(a);"
        "CREATE VIRTUAL TABLE fine USING fts5(a);";
    {
        testing::Connection c(source.string());
        ASSERT_EQ(
            testing::execError(c.db, tables + "INSERT INTO plain VALUES('kept'); INSERT INTO src VALUES(1, 'one');"
                                              "INSERT INTO \"c\r\nx\"(rowid, a) VALUES(3, 'gone');"
                                              "INSERT INTO \"e\r\nx\"(\"e\r\nx\") VALUES('rebuild');"
                                              "INSERT INTO \"o\r\nx\"(docid, a) VALUES(4, 'gone too');"
                                              "INSERT INTO fine(rowid, a) VALUES(5, 'here');"),
            "");
    }
    std::vector<std::string> notes;
    {
        CMLocalDatabase database(source);
        std::optional<SQLiteError> error;
        dumpDatabaseSQL(dir / "data.sql", false, true, true, error, database, &notes);
        ASSERT_FALSE(error) << error->description();
    }
    ASSERT_EQ(notes.size(), 3u);
    for (const char* name : {"\"c??x\"", "\"e??x\"", "\"o??x\""}) {
        const std::string note =
            std::string(name) + ": full-text table left out; its name holds a carriage return before a line break.";
        EXPECT_NE(std::find(notes.begin(), notes.end(), note), notes.end()) << note;
    }
    const auto copy = dir / "copy.db";
    {
        testing::Connection c(copy.string());
        ASSERT_EQ(testing::execError(c.db, tables), "");
    }
    ASSERT_EQ(shell(copy, testing::readFile(dir / "data.sql")), "");
    EXPECT_EQ(shell(copy, "SELECT a FROM plain; SELECT body FROM src; SELECT rowid FROM fine WHERE fine MATCH 'here';"),
              "kept\none\n5\n");
    testing::Connection c(copy.string());
    EXPECT_EQ(testing::queryRows(c.db,
                                 "SELECT (SELECT count(*) FROM \"o\r\nx_content\") + (SELECT count(*) FROM "
                                 "\"c\r\nx_docsize\") + (SELECT count(*) FROM \"e\r\nx_docsize\")"),
              testing::TextRows{{"0"}});
}

// A docid the target's table holds already stops the load at that row, as the module refuses it
// ("constraint failed"): the comment before the table's rows names the table and says where its
// docid stands, and the row the shell names is that row.
TEST(SQLDumpFullText, DataOnlyNamesTheTableBeforeRowsWhoseDocidTheTargetHolds) {
    const auto dir = testing::makeTempDir();
    const auto source = dir / "source.db";
    const std::string tables = "CREATE VIRTUAL TABLE docs USING fts4(a); CREATE VIRTUAL TABLE notes USING fts5(b);";
    ASSERT_EQ(shell(source, tables + "INSERT INTO docs(docid, a) VALUES(1, 'one'), (2, 'two');"
                                     "INSERT INTO notes(rowid, b) VALUES(8, 'eight');"),
              "");
    ASSERT_EQ(dump(source, dir / "data.sql", true), "");
    const std::string data = testing::readFile(dir / "data.sql");
    for (const char* table : {"docs", "notes"}) {
        const std::string comment = std::string("-- ") + table +
                                    ": its rows keep their docids (the first value of each row); a docid the "
                                    "target's table holds already stops the load at that row (\"constraint failed\").";
        const std::size_t at = data.find(comment);
        ASSERT_NE(at, std::string::npos) << data;
        EXPECT_EQ(data.find(std::string("INSERT INTO ") + table, at), data.find('\n', at) + 1) << data;
    }

    const auto target = dir / "target.db";
    ASSERT_EQ(shell(target, tables + "INSERT INTO docs(docid, a) VALUES(2, 'own');"), "");
    const std::string out = shell(target, data);
    const std::string prefix = "status 256: Runtime error near line ";
    ASSERT_EQ(out.rfind(prefix, 0), 0u) << out;
    EXPECT_NE(out.find(": constraint failed (19)"), std::string::npos) << out;
    const int line = std::stoi(out.substr(prefix.size()));
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = data.find('\n', at) + 1;
    EXPECT_EQ(data.substr(at, data.find('\n', at) - at).rfind("INSERT INTO docs(rowid, a) VALUES(2, 'two');", 0), 0u)
        << data;
    EXPECT_EQ(shell(target, "SELECT docid, a FROM docs; SELECT count(*) FROM notes;"), "2|own\n0\n");
}

// An external-content table's index is made anew from its content after the rows: where the
// source's index held other rows than its content (fewer, or ones its content no longer has),
// the notes say so; where it held them all, nothing is said.
TEST(SQLDumpFullText, DataOnlySaysWhereAnExternalContentIndexHeldOtherRowsThanItsContent) {
    const struct {
        const char* name;
        const char* table;
        const char* index;
        const char* note;  // after "e: external-content full-text table whose index "
    } cases[] = {
        {"fts5, some rows", "CREATE VIRTUAL TABLE e USING fts5(body, content='src', content_rowid='id');",
         "INSERT INTO e(rowid, body) VALUES(1, 'one');", "held 1 of its content's 3 rows"},
        {"fts4, some rows", "CREATE VIRTUAL TABLE e USING fts4(body, content='src');",
         "INSERT INTO e(docid, body) VALUES(1, 'one'), (3, 'three');", "held 2 of its content's 3 rows"},
        {"fts5 without column sizes",
         "CREATE VIRTUAL TABLE e USING fts5(body, content='src', content_rowid='id', "
         "columnsize=0);",
         "INSERT INTO e(rowid, body) VALUES(2, 'two');", "held 1 of its content's 3 rows"},
        {"fts4 without column sizes", "CREATE VIRTUAL TABLE e USING fts4(body, content='src', matchinfo=fts3);",
         "INSERT INTO e(docid, body) VALUES(2, 'two');", "held 1 of its content's 3 rows"},
        {"fts5, a row its content lacks", "CREATE VIRTUAL TABLE e USING fts5(body, content='src', content_rowid='id');",
         "INSERT INTO e(e) VALUES('rebuild'); INSERT INTO e(rowid, body) VALUES(9, 'gone');",
         "held 4 rows where its content has 3"},
        // A column sizes table that is not the module's: the comparison's failure is said.
        {"fts5, sizes table replaced", "CREATE VIRTUAL TABLE e USING fts5(body, content='src', content_rowid='id');",
         "INSERT INTO e(e) VALUES('rebuild'); DROP TABLE e_docsize; CREATE TABLE e_docsize(x);",
         "could not be compared with its content (no such column: id)"},
        {"fts4, every row", "CREATE VIRTUAL TABLE e USING fts4(body, content='src');",
         "INSERT INTO e(e) VALUES('rebuild');", nullptr},
        {"fts5, every row", "CREATE VIRTUAL TABLE e USING fts5(body, content='src', content_rowid='id');",
         "INSERT INTO e(e) VALUES('rebuild');", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = testing::makeTempDir();
        const auto source = dir / "source.db";
        const std::string tables = std::string("CREATE TABLE src(id INTEGER PRIMARY KEY, body TEXT);") + c.table;
        ASSERT_EQ(shell(source, tables + "INSERT INTO src VALUES(1, 'one'), (2, 'two'), (3, 'three');" + c.index), "");
        std::vector<std::string> notes;
        {
            CMLocalDatabase database(source);
            std::optional<SQLiteError> error;
            dumpDatabaseSQL(dir / "data.sql", false, true, true, error, database, &notes);
            ASSERT_FALSE(error) << error->description();
        }
        if (!c.note) {
            EXPECT_TRUE(notes.empty()) << notes.front();
            continue;
        }
        const std::string note = std::string("e: external-content full-text table whose index ") + c.note +
                                 ": its index is made anew from its content after the rows, so MATCH answers from "
                                 "every content row, not as the source's index did.";
        EXPECT_EQ(notes, std::vector<std::string>{note});
        const std::string data = testing::readFile(dir / "data.sql");
        EXPECT_LT(data.find("-- " + note), data.find("PRAGMA")) << data;
        // What the note says: the copy's index holds every row of its content.
        const auto copy = dir / "copy.db";
        ASSERT_EQ(shell(copy, tables), "");
        ASSERT_EQ(shell(copy, data), "");
        EXPECT_EQ(shell(copy, "SELECT count(*) FROM e WHERE e MATCH 'one OR two OR three OR gone';"), "3\n");
    }
}

}  // namespace
}  // namespace cobblemere
