// A dump restores full-text tables of every kind exactly: their index, their stored text and
// their configuration, judged through the sqlite3 shell on the restored file.
#include "transfer/SQLDump.h"

#include "database/CMLocalDatabase.h"

#include "CSVTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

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
        // The table, and whether it keeps its own text (data only carries its rows then).
        const char* table;
        bool ownText;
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
         "f", false},
        {"contentless fts4",
         "CREATE VIRTUAL TABLE g USING fts4(b, content='');"
         "INSERT INTO g(docid, b) VALUES(5, 'alpha beta'), (9, 'beta gamma');",
         "SELECT group_concat(docid) FROM g WHERE g MATCH 'beta';\n"
         "SELECT docid FROM g WHERE g MATCH 'gamma';\n",
         "5,9",
         "SELECT hex(id), hex(value) FROM g_stat;\n"
         "SELECT hex(docid), hex(size) FROM g_docsize;\n",
         "g", false},
        {"external-content fts5 whose index has drifted from its content",
         "CREATE TABLE src(id INTEGER PRIMARY KEY, body TEXT);"
         "INSERT INTO src VALUES(1, 'one two'), (2, 'three');"
         "CREATE VIRTUAL TABLE e USING fts5(body, content='src', content_rowid='id');"
         "INSERT INTO e(rowid, body) VALUES(1, 'drift text'), (2, 'three');",
         "SELECT group_concat(rowid) FROM e WHERE e MATCH 'drift';\n"
         "SELECT rowid FROM e WHERE e MATCH 'one';\n"
         "SELECT rowid FROM e WHERE e MATCH 'three';\n",
         "1", "SELECT hex(id), hex(block) FROM e_data ORDER BY id;\n", "e", false},
        {"fts5 with its own content, detail and column sizes left out",
         "CREATE VIRTUAL TABLE c USING fts5(x, y, detail=column, columnsize=0);"
         "INSERT INTO c(rowid, x, y) VALUES(2, 'red fox', 'lazy'), (40, 'brown dog', 'red');"
         "INSERT INTO c(c, rank) VALUES('automerge', 2);",
         "SELECT group_concat(rowid) FROM c WHERE c MATCH 'red';\n"
         "SELECT rowid, x FROM c WHERE c MATCH 'y:red';\n",
         "2,40",
         "SELECT hex(k), hex(v) FROM c_config ORDER BY k;\n"
         "INSERT INTO c(c) VALUES('integrity-check');\n",
         "c", true},
        {"fts3 after an incremental merge made its stat table",
         "CREATE VIRTUAL TABLE h USING fts3(t);"
         "INSERT INTO h(docid, t) VALUES(4, 'delta epsilon'), (6, 'epsilon');"
         "INSERT INTO h(h) VALUES('automerge=4');",
         "SELECT group_concat(docid) FROM h WHERE h MATCH 'epsilon';\n"
         "SELECT docid, t FROM h WHERE h MATCH 'delta';\n",
         "4,6",
         "SELECT hex(id), hex(value) FROM h_stat;\n"
         "INSERT INTO h(h) VALUES('integrity-check');\n",
         "h", true},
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

        // Data only, into the same tables freshly made: a table that keeps its own text gets its
        // rows through the table itself, which indexes them; one without is left out, named in a
        // comment before the first line, and its shadow tables are never written.
        ASSERT_EQ(dump(source, dir / "data.sql", true, true), "");
        const std::string data = testing::readFile(dir / "data.sql");
        const std::string table = c.table;
        EXPECT_EQ(data.find("INTO " + table + "_"), std::string::npos);
        const auto filled = dir / "filled.db";
        const std::string tables = shell(source,
                                         "SELECT sql || ';' FROM sqlite_schema WHERE name NOT IN "
                                         "(SELECT name FROM pragma_table_list WHERE type = 'shadow');");
        ASSERT_EQ(shell(filled, tables), "");
        const std::string shadowsBefore = shell(filled, ".dump " + table + "_%\n");
        ASSERT_EQ(shell(filled, data), "");
        if (c.ownText) {
            EXPECT_EQ(shell(filled, c.matches), expected);
            EXPECT_EQ(shell(filled, "INSERT INTO " + table + "(" + table + ") VALUES('integrity-check');"), "");
        } else {
            EXPECT_EQ(shell(filled, ".dump " + table + "_%\n"), shadowsBefore);
            const auto note = data.find("-- " + table + ": full-text table left out");
            EXPECT_LT(note, data.find("PRAGMA")) << data;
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

}  // namespace
}  // namespace cobblemere
