// The change script applies whatever moves between rows: keys and unique values that swap, keys
// that change only in case, text with CR and NUL bytes; and it never cascades a delete that the
// change does not imply. sqldiff (and our own comparison) must find nothing left afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "TestEnvironment.h"
#include "WorkspaceTestSupport.h"
#include "workspace/SQLiteDiff.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::runScript;
using testing::sqldiffOutput;

struct Applied {
    fs::path first, second, copy;
    std::string script;
};

// Makes the pair, writes the script and applies it to a copy of the first database (with the
// foreign keys on, as a user's connection may have them) in process, or with the sqlite3 shell.
Applied applyScript(const std::string& dirName, const std::string& both, const std::string& first,
                    const std::string& second, bool withShell) {
    const auto dir = testing::makeTempDir(dirName.c_str());
    Applied a{dir / "first.db", dir / "second.db", dir / "copy.db", {}};
    // One transaction each, no syncs: the fixtures are many small statements.
    runScript(a.first, "PRAGMA synchronous=OFF; BEGIN;" + both + first + "COMMIT;");
    runScript(a.second, "PRAGMA synchronous=OFF; BEGIN;" + both + second + "COMMIT;");
    fs::copy_file(a.first, a.copy);
    std::optional<SQLiteDiffError> error;
    a.script = SQLiteDiff::diff(a.first.string(), a.second.string(), nullptr, nullptr, "", false, error);
    EXPECT_FALSE(error) << error->description;
    if (withShell) {
        {
            std::ofstream out(dir / "script.sql", std::ios::binary);
            out << "PRAGMA foreign_keys=ON;\n" << a.script;
        }
        const auto shell = testing::runCommand("sqlite3 -bail " + testing::shellQuoted(a.copy.string()) + " < " +
                                               testing::shellQuoted((dir / "script.sql").string()));
        EXPECT_EQ(shell.status, 0) << shell.output << a.script;
    } else {
        runScript(a.copy, "PRAGMA synchronous=OFF; PRAGMA foreign_keys=ON;" + a.script);
    }
    return a;
}

void expectNothingLeft(const Applied& a) {
    EXPECT_EQ(sqldiffOutput(a.copy, a.second), "") << a.script;
    std::optional<SQLiteDiffError> error;
    EXPECT_EQ(SQLiteDiff::diff(a.copy.string(), a.second.string(), nullptr, nullptr, "", false, error),
              "No differences in content.")
        << a.script;
}

// The sqlite3 shell's answer to a few checks on a database (stopping at the first error).
auto shellChecks(const fs::path& db, const std::string& sql) {
    const auto file = db.parent_path() / "checks.sql";
    std::ofstream(file, std::ios::binary) << sql;
    return testing::runCommand("sqlite3 -bail " + testing::shellQuoted(db.string()) + " < " +
                               testing::shellQuoted(file.string()));
}

struct MoveCase {
    const char* name;
    std::string both, first, second;
};

TEST(SQLiteDiffApplyTest, KeysAndUniqueValuesThatMoveBetweenRows) {
    const MoveCase cases[] = {
        {"unique values swap and one is taken by a new row",
         "CREATE TABLE u(id INTEGER PRIMARY KEY, name TEXT UNIQUE);",
         "INSERT INTO u VALUES(1, 'x'), (2, 'y'), (3, 'z');", "INSERT INTO u VALUES(1, 'y'), (2, 'x'), (4, 'z');"},
        {"NOCASE key of a WITHOUT ROWID table changes case",
         "CREATE TABLE w(k TEXT PRIMARY KEY COLLATE NOCASE, v) WITHOUT ROWID;",
         "INSERT INTO w VALUES('a', 1), ('B', 2), ('c', 3);", "INSERT INTO w VALUES('A', 1), ('b', 5), ('c', 3);"},
        {"NOCASE column changes case", "CREATE TABLE n(id INTEGER PRIMARY KEY, s TEXT COLLATE NOCASE);",
         "INSERT INTO n VALUES(1, 'bob');", "INSERT INTO n VALUES(1, 'Bob');"},
        {"rowid table keyed by its row id with a composite key that moves",
         "CREATE TABLE r(a INT, b INT, v, PRIMARY KEY(a, b));",
         "INSERT INTO r(rowid, a, b, v) VALUES(1, 1, 1, 'p'), (2, 1, 2, 'q');",
         "INSERT INTO r(rowid, a, b, v) VALUES(1, 1, 2, 'p'), (2, 1, 1, 'q');"},
        {"unique expression index",
         "CREATE TABLE e(id INTEGER PRIMARY KEY, s TEXT); CREATE UNIQUE INDEX e_lower ON e(lower(s));",
         "INSERT INTO e VALUES(1, 'A'), (2, 'b');", "INSERT INTO e VALUES(1, 'B'), (2, 'a');"},
        {"parents swap codes; their children stay although deletes cascade",
         "CREATE TABLE p(id INTEGER PRIMARY KEY, code TEXT UNIQUE);"
         "CREATE TABLE c(id INTEGER PRIMARY KEY, pid INTEGER REFERENCES p(id) ON DELETE CASCADE);",
         "INSERT INTO p VALUES(1, 'one'), (2, 'two'); INSERT INTO c VALUES(10, 1), (20, 2);",
         "INSERT INTO p VALUES(1, 'two'), (2, 'one'); INSERT INTO c VALUES(10, 1), (20, 2), (30, 2);"},
        {"text with CR, CR LF and NUL", "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);",
         "INSERT INTO t VALUES(1, 'same'), (2, 'old');",
         "INSERT INTO t VALUES(1, 'a' || char(13, 10) || 'b'), (2, char(13)), (3, 'x' || char(0) || char(13) || 'y');"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool withShell : {false, true}) {
            expectNothingLeft(applyScript("apply", c.both, c.first, c.second, withShell));
        }
    }
}

// Schemas that differ in ways where a name is taken or owned by SQLite: each script applies with
// the shell and leaves nothing for sqldiff.
TEST(SQLiteDiffApplyTest, SchemasWhoseNamesCollideStillApply) {
    const MoveCase cases[] = {
        {"the second file has the first AUTOINCREMENT table", "CREATE TABLE t(id INTEGER PRIMARY KEY, v);",
         "INSERT INTO t VALUES(1, 'x');",
         "CREATE TABLE a(id INTEGER PRIMARY KEY AUTOINCREMENT, v); INSERT INTO a(v) VALUES('p'), ('q'), ('r');"
         "DELETE FROM a WHERE id = 3;"},
        {"a table renamed keeps its index name", "",
         "CREATE TABLE old(id INTEGER PRIMARY KEY, x); CREATE UNIQUE INDEX io ON old(x); INSERT INTO old VALUES(1, 2);",
         "CREATE TABLE new(id INTEGER PRIMARY KEY, x); CREATE UNIQUE INDEX io ON new(x);"
         "INSERT INTO new VALUES(1, 3);"},
        {"one table spelt in two cases", "", "CREATE TABLE T(id INTEGER PRIMARY KEY, v); INSERT INTO T VALUES(1, 'a');",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t VALUES(1, 'b'), (2, 'c');"},
        {"a trigger name moves to a new table", "CREATE TABLE t1(a); CREATE TABLE log(x); INSERT INTO t1 VALUES(1);",
         "CREATE TRIGGER tr AFTER INSERT ON t1 BEGIN INSERT INTO log VALUES('t1'); END;",
         "CREATE TABLE t2(b); CREATE TRIGGER tr AFTER INSERT ON t2 BEGIN INSERT INTO log VALUES('t2'); END;"
         "INSERT INTO t2 VALUES(5);"},
        {"the second file has statistics",
         "CREATE TABLE s(id INTEGER PRIMARY KEY, v); CREATE INDEX sv ON s(v);"
         "INSERT INTO s VALUES(1, 1), (2, 1);",
         "", "ANALYZE;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNothingLeft(applyScript("collide", c.both, c.first, c.second, true));
    }
}

// More INSERT text than one block goes through a temporary file and still follows every DELETE;
// the script arrives in blocks, never as one piece.
TEST(SQLiteDiffApplyTest, LongScriptsArriveInBlocksAndStillApply) {
    const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) ";
    const auto a = applyScript("long", "CREATE TABLE t(id INTEGER PRIMARY KEY, u TEXT UNIQUE, pad TEXT);",
                               rows + "INSERT INTO t SELECT i, 'u' || i, printf('%.100c', 'a') FROM n;",
                               rows + "INSERT INTO t SELECT i + 10, 'u' || i, printf('%.100c', 'b') FROM n;", false);
    expectNothingLeft(a);
    std::size_t blocks = 0, largest = 0, total = 0;
    std::optional<SQLiteDiffError> error;
    SQLiteDiff::diff(
        a.first.string(), a.second.string(), nullptr, nullptr, "", false,
        [&](std::string_view block) {
            ++blocks;
            largest = std::max(largest, block.size());
            total += block.size();
        },
        error);
    ASSERT_FALSE(error) << error->description;
    EXPECT_EQ(total, a.script.size());
    EXPECT_GT(blocks, 2u);
    EXPECT_LT(largest, 2u << 20);
}

// What the sqlite3 shell shows of a database: every row of every table with each value's storage
// class and bytes, the triggers and the statistics. sqldiff compares numbers by value and cannot
// see the rows of a table whose row id no name reaches; this sees both.
std::string shellContent(const fs::path& db) {
    const auto shell = [&](const std::string& sql) {
        const auto file = db.parent_path() / "content.sql";
        std::ofstream(file, std::ios::binary) << sql;
        return testing::commandOutput("sqlite3 -bail " + testing::shellQuoted(db.string()) + " < " +
                                      testing::shellQuoted(file.string()));
    };
    // One query per table, made by the shell from the table's columns: each row as one text of
    // its values' storage classes and literals, the rows in the order of those texts. A table's
    // name is taken without its ASCII case, which SQL cannot change in place.
    const std::string queries = shell(
        "SELECT 'SELECT x FROM (SELECT ' || quote(lower(m.name)) || group_concat(' || ''|'' || typeof(\"' || p.name || "
        "'\") || '':'' || quote(\"' || p.name || '\")', '') || ' AS x FROM \"' || m.name || '\") ORDER BY x;' "
        "FROM sqlite_master AS m, pragma_table_info(m.name) AS p WHERE m.type = 'table' "
        "AND (m.name NOT LIKE 'sqlite%' OR m.name = 'sqlite_stat1') GROUP BY m.name ORDER BY lower(m.name);");
    return shell("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type <> 'table' ORDER BY name;" + queries);
}

// Storage classes, triggers and tables that no key reaches: applying the script leaves the copy
// as the second database, as the shell shows both (sqldiff sees none of these differences).
TEST(SQLiteDiffApplyTest, StorageClassesTriggersAndUnkeyedTablesArriveExactly) {
    const std::vector<MoveCase> cases = {
        {"integer against real",
         "CREATE TABLE n(id INTEGER PRIMARY KEY, v); CREATE TABLE w(k PRIMARY KEY, v) WITHOUT ROWID;",
         "INSERT INTO n VALUES (1, 0), (2, -9223372036854775808), (3, 1), (4, 2.5);"
         "INSERT INTO w VALUES (1, 'one'), (2.0, 'two');",
         "INSERT INTO n VALUES (1, 0.0), (2, -9.2233720368547758e18), (3, 1.0), (4, 2.5);"
         "INSERT INTO w VALUES (1.0, 'one'), (2, 'two');"},
        {"triggers do not fire",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v); CREATE TABLE log(x);"
         "CREATE TRIGGER ti AFTER INSERT ON t BEGIN INSERT INTO log VALUES ('i' || new.v); END;"
         "CREATE TRIGGER tu AFTER UPDATE ON t BEGIN INSERT INTO log VALUES ('u' || new.v); END;"
         "CREATE TRIGGER td BEFORE DELETE ON t BEGIN INSERT INTO log VALUES ('d' || old.v); END;",
         "INSERT INTO t VALUES (1, 'a'), (2, 'b');", "INSERT INTO t VALUES (1, 'c'), (3, 'd');"},
        {"a table whose row id no name reaches",
         "CREATE TABLE h(rowid TEXT, _rowid_ INT, oid BLOB, v); CREATE TABLE log(x);"
         "CREATE TRIGGER hu AFTER UPDATE ON h BEGIN INSERT INTO log VALUES (new.v); END;"
         "CREATE INDEX hv ON h(v);",
         "INSERT INTO h VALUES ('a', 1, x'01', 'x'), ('a', 1, x'01', 'x'), ('b', 2, NULL, 1); ANALYZE;",
         "INSERT INTO h VALUES ('a', 1, x'01', 'x'), ('a', 1, x'01', 'x'), ('b', 2, NULL, 1.0); ANALYZE;"},
        {"text that is not UTF-8", "CREATE TABLE u(k TEXT PRIMARY KEY, v) WITHOUT ROWID;",
         "INSERT INTO u VALUES (cast(x'fffe' as text), 1), (cast(x'c080' as text), cast(x'ff' as text));",
         "INSERT INTO u VALUES (cast(x'fffe' as text), cast(x'e282' as text)), (cast(x'c0' as text), 2);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Applied applied = applyScript("exact", c.both, c.first, c.second, true);
        EXPECT_EQ(applied.script.find("DROP TABLE"), std::string::npos) << applied.script;
        EXPECT_NE(applied.script.find("BEGIN;"), std::string::npos) << applied.script;
        EXPECT_EQ(shellContent(applied.copy), shellContent(applied.second)) << applied.script;
        EXPECT_NE(shellContent(applied.copy), shellContent(applied.first)) << applied.script;
    }
}

// Random small tables whose keys and unique values swap between the two databases, with
// triggers, INTEGER and REAL values of one number, and text that is not UTF-8; and schemas that
// differ: an AUTOINCREMENT table that appears (SQLite's sqlite_sequence with it), a table renamed
// whose index keeps its name, a table spelt in another case, a trigger name that moves to a new
// table.
TEST(SQLiteDiffApplyTest, RandomPairsWithSwappingKeysAndUniqueValuesAlwaysApply) {
    const std::string schema =
        "CREATE TABLE t1(id INTEGER PRIMARY KEY, u TEXT UNIQUE, v INT UNIQUE, w);"
        "CREATE TABLE t2(k TEXT PRIMARY KEY COLLATE NOCASE, u INT UNIQUE, w) WITHOUT ROWID;"
        "CREATE TABLE t3(a INT, b INT, w, PRIMARY KEY(a, b), UNIQUE(w));"
        "CREATE TABLE t4(id INTEGER PRIMARY KEY, pid INTEGER REFERENCES t1(id) ON DELETE CASCADE, u UNIQUE);"
        // Triggers that would write a log row for every statement the script runs.
        "CREATE TABLE log(what);"
        "CREATE TRIGGER t1i AFTER INSERT ON t1 BEGIN INSERT INTO log VALUES ('i' || new.id); END;"
        "CREATE TRIGGER t1u AFTER UPDATE ON t1 BEGIN INSERT INTO log VALUES ('u' || new.id); END;"
        "CREATE TRIGGER t2d BEFORE DELETE ON t2 BEGIN INSERT INTO log VALUES ('d' || old.k); END;"
        "CREATE TRIGGER t3i AFTER INSERT ON t3 BEGIN UPDATE t4 SET u = u WHERE 0; END;";
    std::mt19937 random(20261212);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Distinct values from a small pool, in random order: what is left of a swap.
    auto distinct = [&](int count, int pool) {
        std::vector<int> values(static_cast<std::size_t>(pool));
        for (int i = 0; i < pool; ++i) values[static_cast<std::size_t>(i)] = i;
        std::shuffle(values.begin(), values.end(), random);
        values.resize(static_cast<std::size_t>(count));
        return values;
    };
    auto content = [&]() {
        std::string sql;
        const int rows = pick(6);
        const auto ids = distinct(rows, 7), us = distinct(rows, 7), vs = distinct(rows, 7);
        // INTEGERs and REALs of equal value, and text that is not UTF-8, among them.
        const std::vector<std::string> other = {"NULL",
                                                "'w'",
                                                "'x' || char(13, 10) || 'y'",
                                                "3",
                                                "3.0",
                                                "x'00'",
                                                "-9223372036854775808",
                                                "-9.2233720368547758e18",
                                                "cast(x'fffe' as text)",
                                                "cast(x'c080' as text)"};
        const auto anyOther = [&]() { return other[static_cast<std::size_t>(pick(static_cast<int>(other.size())))]; };
        for (int i = 0; i < rows; ++i) {
            const auto r = static_cast<std::size_t>(i);
            sql += "INSERT INTO t1 VALUES(" + std::to_string(ids[r]) + ", " +
                   (pick(5) == 0 ? std::string("NULL") : "'u" + std::to_string(us[r]) + "'") + ", " +
                   std::to_string(vs[r]) + ", " + anyOther() + ");";
            sql += "INSERT INTO t4 VALUES(" + std::to_string(ids[r] + 100) + ", " + std::to_string(ids[r]) + ", " +
                   std::to_string(vs[r]) + ");";
        }
        const auto keys = distinct(pick(5), 5), units = distinct(static_cast<int>(keys.size()), 5);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::string key(1, static_cast<char>((pick(2) ? 'a' : 'A') + keys[i]));
            sql += "INSERT INTO t2 VALUES('" + key + "', " + std::to_string(units[i]) + ", " + anyOther() + ");";
        }
        const auto cells = distinct(pick(5), 6), ws = distinct(static_cast<int>(cells.size()), 6);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            sql += "INSERT INTO t3(rowid, a, b, w) VALUES(" + std::to_string(pick(4) + 1 + 10 * static_cast<int>(i)) +
                   ", " + std::to_string(cells[i] / 3) + ", " + std::to_string(cells[i] % 3) + ", " +
                   std::to_string(ws[i]) + ");";
        }
        return sql;
    };
    // What one file has of the differing schemas: `sequence` 0 none, 1 an AUTOINCREMENT table, 2
    // only the sqlite_sequence of one made and dropped again.
    auto shapes = [&](int sequence, bool renamed, bool upperCase, bool triggerMoved) {
        std::string sql;
        if (sequence == 1) {
            sql += "CREATE TABLE ai(id INTEGER PRIMARY KEY AUTOINCREMENT, v);";
            for (int i = pick(5); i > 0; --i) sql += "INSERT INTO ai(v) VALUES(" + std::to_string(pick(3)) + ");";
            sql += "DELETE FROM ai WHERE id > " + std::to_string(pick(4)) + ";";
        } else if (sequence == 2) {
            sql +=
                "CREATE TABLE made(id INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO made DEFAULT VALUES;"
                "DROP TABLE made;";
        }
        const std::string table = renamed ? "new" : "old";
        sql += "CREATE TABLE " + table + "(id INTEGER PRIMARY KEY, x); CREATE INDEX io ON " + table + "(x);";
        for (int i = pick(3); i > 0; --i)
            sql += "INSERT INTO " + table + "(x) VALUES(" + std::to_string(pick(3)) + ");";
        const std::string spelt = upperCase ? "Mixed" : "mixed";
        sql += "CREATE TABLE " + spelt + "(id INTEGER PRIMARY KEY, v);";
        for (int i = pick(3); i > 0; --i)
            sql += "INSERT INTO " + spelt + "(v) VALUES(" + std::to_string(pick(3)) + ");";
        const std::string on = triggerMoved ? "t5" : "t1";
        if (triggerMoved) sql += "CREATE TABLE t5(a);";
        sql += "CREATE TRIGGER tr AFTER INSERT ON " + on + " BEGIN INSERT INTO log VALUES ('tr'); END;";
        return sql;
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // SQLite never drops sqlite_sequence, and the triggers of a table both files have are not
        // compared: the second file keeps any sqlite_sequence of the first, and only the second
        // moves the trigger.
        const int sequenceFirst = pick(2), sequenceSecond = sequenceFirst ? 1 + pick(2) : pick(3);
        const std::string first = shapes(sequenceFirst, pick(2) == 1, pick(2) == 1, false) + content(),
                          second = shapes(sequenceSecond, pick(2) == 1, pick(2) == 1, pick(2) == 1) + content();
        const Applied applied = applyScript("random", schema, first, second, true);
        expectNothingLeft(applied);
        EXPECT_EQ(shellContent(applied.copy), shellContent(applied.second)) << applied.script;
        if (::testing::Test::HasFailure()) break;
    }
}

// SQLite deletes the statistics rows of every table and index the script drops, so sqlite_stat1
// is compared with what the drops leave of it: no row of the second file's is lost when a drop
// frees the row id it had in the first.
TEST(SQLiteDiffApplyTest, StatisticsRowsFreedByDropsAreWrittenAgain) {
    const MoveCase cases[] = {
        {"a dropped table's row had the row id of the second file's row", "",
         "CREATE TABLE a(x); CREATE INDEX ia ON a(x); INSERT INTO a VALUES(1), (2), (3);"
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v); CREATE INDEX it ON t(v); INSERT INTO t VALUES(1, 1), (2, 1);"
         "ANALYZE;",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v); CREATE INDEX it ON t(v);"
         "INSERT INTO t VALUES(1, 1), (2, 1), (3, 2), (4, 2); ANALYZE;"},
        {"a dropped index's row",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v, w); INSERT INTO t VALUES(1, 1, 1), (2, 1, 2);",
         "CREATE INDEX iv ON t(v); CREATE INDEX iw ON t(w); ANALYZE;", "CREATE INDEX iw ON t(w); ANALYZE;"},
        {"a table dropped for a new schema and an index made anew",
         "CREATE TABLE keep(id INTEGER PRIMARY KEY, v); CREATE INDEX kv ON keep(v); INSERT INTO keep VALUES(1, 2);",
         "CREATE TABLE r(a, b); CREATE INDEX rb ON r(b); INSERT INTO r VALUES(1, 2); ANALYZE;",
         "CREATE TABLE r(b, a); CREATE INDEX rb ON r(b); INSERT INTO r VALUES(2, 1), (3, 1); ANALYZE;"},
        {"a dropped table's rows and rows whose index is NULL", "CREATE TABLE plain(v); INSERT INTO plain VALUES(1);",
         "CREATE TABLE gone(v); INSERT INTO gone VALUES(1), (2); ANALYZE;",
         "ANALYZE; INSERT INTO sqlite_stat1 VALUES('plain', NULL, '7');"},
        {"a dropped full-text table's shadow tables",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v); CREATE INDEX it ON t(v);",
         "CREATE VIRTUAL TABLE f USING fts5(a); INSERT INTO f VALUES('one two'); ANALYZE;",
         "INSERT INTO t VALUES(1, 1), (2, 2); ANALYZE;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Applied applied = applyScript("statistics", c.both, c.first, c.second, true);
        expectNothingLeft(applied);
        const auto stat = [](const fs::path& db) {
            return testing::commandOutput("sqlite3 " + testing::shellQuoted(db.string()) +
                                          " 'SELECT rowid, tbl, idx, stat FROM sqlite_stat1 ORDER BY rowid'");
        };
        EXPECT_EQ(stat(applied.copy), stat(applied.second)) << applied.script;
    }
}

// Random tables and indexes on either side, with ANALYZE on either, both or neither: the script
// always applies and leaves sqlite_stat1 as in the second file.
TEST(SQLiteDiffApplyTest, RandomPairsWithStatisticsAlwaysApply) {
    std::mt19937 random(20261213);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto side = [&]() {
        std::string sql;
        for (const char* table : {"a", "b", "c", "d"}) {
            const int shape = pick(4);  // 0 absent, 1 (x, y), 2 (y, x), 3 (x, y) with other rows
            if (shape == 0) continue;
            const std::string t = table;
            sql += "CREATE TABLE " + t + (shape == 2 ? "(y, x);" : "(x, y);");
            if (pick(2)) sql += "CREATE INDEX " + t + "x ON " + t + "(x);";
            if (pick(2)) sql += "CREATE INDEX " + t + "y ON " + t + "(y" + (pick(2) ? ", x" : "") + ");";
            for (int i = pick(5) + (shape == 3 ? 2 : 0); i > 0; --i)
                sql +=
                    "INSERT INTO " + t + "(x, y) VALUES(" + std::to_string(pick(3)) + ", " + std::to_string(i) + ");";
        }
        if (pick(3)) sql += "ANALYZE;";
        return sql;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const Applied applied = applyScript("random-statistics", "", side(), side(), true);
        expectNothingLeft(applied);
        EXPECT_EQ(shellContent(applied.copy), shellContent(applied.second)) << applied.script;
        if (::testing::Test::HasFailure()) break;
    }
}

// A full-text table's index and settings live in its shadow tables: the script carries them, so
// that after it the second file's MATCH and rank answers hold, the index passes its integrity
// check and sqldiff finds nothing, whether the table keeps its text, has none (contentless) or
// indexes another table's (external content, kept in step by triggers).
TEST(SQLiteDiffApplyTest, FullTextTablesArriveWithTheirIndexAndSettings) {
    struct FullTextCase {
        const char* name;
        std::string both, first, second;
        std::string checks;  // run by the shell on the copy and on the second file: same answers
    };
    const std::string external =
        "CREATE TABLE docs(id INTEGER PRIMARY KEY, body);"
        "CREATE VIRTUAL TABLE ex USING fts5(body, content='docs', content_rowid='id');"
        "CREATE TRIGGER docs_ai AFTER INSERT ON docs BEGIN INSERT INTO ex(rowid, body) VALUES(new.id, new.body); END;"
        "CREATE TRIGGER docs_ad AFTER DELETE ON docs BEGIN "
        "INSERT INTO ex(ex, rowid, body) VALUES('delete', old.id, old.body); END;"
        "CREATE TRIGGER docs_au AFTER UPDATE ON docs BEGIN "
        "INSERT INTO ex(ex, rowid, body) VALUES('delete', old.id, old.body);"
        "INSERT INTO ex(rowid, body) VALUES(new.id, new.body); END;"
        "INSERT INTO docs VALUES(1, 'red apple'), (2, 'green pear'), (3, 'red cherry');";
    const std::vector<FullTextCase> cases = {
        {"a contentless fts5 table gains a row",
         "CREATE VIRTUAL TABLE cl USING fts5(a, content=''); INSERT INTO cl(rowid, a) VALUES(1, 'alpha beta');", "",
         "INSERT INTO cl(rowid, a) VALUES(2, 'gamma delta');",
         "INSERT INTO cl(cl) VALUES('integrity-check');"
         "SELECT rowid FROM cl WHERE cl MATCH 'gamma'; SELECT rowid FROM cl WHERE cl MATCH 'alpha';"},
        {"an fts5 table's rank setting changes",
         "CREATE VIRTUAL TABLE rk USING fts5(a, b);"
         "INSERT INTO rk VALUES('alpha alpha beta', 'x'), ('alpha gamma', 'alpha alpha alpha'), ('beta', 'alpha');",
         "", "INSERT INTO rk(rk, rank) VALUES('rank', 'bm25(10.0, 0.1)');",
         "INSERT INTO rk(rk) VALUES('integrity-check');"
         "SELECT rowid, round(rank, 6) FROM rk WHERE rk MATCH 'alpha' ORDER BY rank;"
         "SELECT k, v FROM rk_config ORDER BY k;"},
        {"an external-content fts5 table kept in step by triggers", external, "",
         "DELETE FROM docs WHERE id = 2; UPDATE docs SET body = 'yellow banana' WHERE id = 3;"
         "INSERT INTO docs VALUES(4, 'red grape');",
         "INSERT INTO ex(ex) VALUES('integrity-check');"
         "SELECT rowid FROM ex WHERE ex MATCH 'red' ORDER BY rank; SELECT rowid FROM ex WHERE ex MATCH 'pear';"
         "SELECT rowid FROM ex WHERE ex MATCH 'cherry'; SELECT rowid, body FROM ex WHERE ex MATCH 'banana';"},
        {"fts4 and fts3 tables change rows",
         "CREATE VIRTUAL TABLE f4 USING fts4(a); INSERT INTO f4 VALUES('one two'), ('two three');"
         "CREATE VIRTUAL TABLE f3 USING fts3(a); INSERT INTO f3 VALUES('one two'), ('two three');",
         "",
         "INSERT INTO f4 VALUES('three four'); DELETE FROM f4 WHERE rowid = 1; UPDATE f3 SET a = 'five' WHERE rowid = "
         "2;",
         "INSERT INTO f4(f4) VALUES('integrity-check'); INSERT INTO f3(f3) VALUES('integrity-check');"
         "SELECT rowid FROM f4 WHERE f4 MATCH 'three'; SELECT rowid FROM f4 WHERE f4 MATCH 'one';"
         "SELECT rowid, a FROM f3 WHERE f3 MATCH 'five OR three';"},
        {"an fts3 table whose merge settings table only the second file has",
         "CREATE VIRTUAL TABLE m3 USING fts3(a); INSERT INTO m3 VALUES('one two'), ('two three');", "",
         "INSERT INTO m3(m3) VALUES('automerge=2'); INSERT INTO m3 VALUES('four');",
         "INSERT INTO m3(m3) VALUES('integrity-check'); SELECT rowid FROM m3 WHERE m3 MATCH 'two OR four';"
         "SELECT count(*) FROM sqlite_master WHERE name = 'm3_stat';"},
        {"a contentless fts4 table gains a row",
         "CREATE VIRTUAL TABLE c4 USING fts4(a, content=''); INSERT INTO c4(docid, a) VALUES(1, 'one two');", "",
         "INSERT INTO c4(docid, a) VALUES(2, 'three four');",
         // fts4 has no integrity check for a contentless table.
         "SELECT docid FROM c4 WHERE c4 MATCH 'three'; SELECT docid FROM c4 WHERE c4 MATCH 'one';"},
        {"a contentless fts5 table only in the second file, and one made otherwise", "",
         "CREATE VIRTUAL TABLE re USING fts5(a); INSERT INTO re VALUES('old text'); ANALYZE;",
         "CREATE VIRTUAL TABLE cl USING fts5(a, content=''); INSERT INTO cl(rowid, a) VALUES(5, 'alpha beta');"
         "CREATE VIRTUAL TABLE re USING fts5(a, tokenize='porter'); INSERT INTO re VALUES('running texts'); ANALYZE;",
         "INSERT INTO cl(cl) VALUES('integrity-check'); INSERT INTO re(re) VALUES('integrity-check');"
         "SELECT rowid FROM cl WHERE cl MATCH 'beta'; SELECT rowid, a FROM re WHERE re MATCH 'run';"},
        {"a full-text table only in the first file", "CREATE TABLE t(x); INSERT INTO t VALUES(1);",
         "CREATE VIRTUAL TABLE gone USING fts5(a); INSERT INTO gone VALUES('x');", "INSERT INTO t VALUES(2);",
         "SELECT count(*) FROM sqlite_master WHERE name LIKE 'gone%';"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Applied applied = applyScript("fulltext", c.both, c.first, c.second, true);
        expectNothingLeft(applied);
        EXPECT_EQ(sqldiffOutput(applied.copy, applied.second, "--vtab"), "") << applied.script;
        const auto copy = shellChecks(applied.copy, c.checks), second = shellChecks(applied.second, c.checks);
        EXPECT_EQ(copy.status, 0) << copy.output << applied.script;
        EXPECT_EQ(second.status, 0) << second.output;
        EXPECT_EQ(copy.output, second.output) << applied.script;
    }
}

// A table of one file whose name a virtual table of the other file claims for its shadow tables
// is that file's own: a user table arrives, and one in the way of a shadow table made anew goes
// first. Each file's names are judged by its own tables' modules (and options: a contentless
// table keeps no "_content" table of its own).
TEST(SQLiteDiffApplyTest, TablesNamedLikeTheOtherFilesShadowTablesArrive) {
    struct Case {
        const char* name;
        std::string first, second;
        std::string checks;  // run by the shell on the copy and on the second file: same answers
    };
    const std::vector<Case> cases = {
        {"an fts5 table becomes an ordinary one beside a user table named like its settings",
         "CREATE VIRTUAL TABLE f USING fts5(a); INSERT INTO f VALUES('one two');",
         "CREATE TABLE f(a); INSERT INTO f VALUES('one'); CREATE TABLE f_config(k PRIMARY KEY, v);"
         "INSERT INTO f_config VALUES('kept', 1);",
         "SELECT * FROM f_config; SELECT * FROM f;"},
        {"an fts4 table beside a user table named like fts5 settings becomes an fts5 table",
         "CREATE VIRTUAL TABLE x USING fts4(a); INSERT INTO x VALUES('one two');"
         "CREATE TABLE x_config(k PRIMARY KEY, v); INSERT INTO x_config VALUES('mine', 1);",
         "CREATE VIRTUAL TABLE x USING fts5(a); INSERT INTO x VALUES('alpha beta');",
         "INSERT INTO x(x) VALUES('integrity-check'); SELECT rowid FROM x WHERE x MATCH 'beta';"
         "SELECT k, v FROM x_config ORDER BY k;"},
        {"a user table named like an fts5 table's only becomes a full-text table's own",
         "CREATE TABLE x_data(id INTEGER PRIMARY KEY, block); INSERT INTO x_data VALUES(1, 'mine');",
         "CREATE VIRTUAL TABLE x USING fts5(a); INSERT INTO x VALUES('alpha beta');",
         "INSERT INTO x(x) VALUES('integrity-check'); SELECT rowid FROM x WHERE x MATCH 'alpha';"},
        {"a contentless fts5 table goes, its neighbour named like its text stays",
         "CREATE VIRTUAL TABLE cl USING fts5(a, content=''); INSERT INTO cl(rowid, a) VALUES(1, 'one');"
         "CREATE TABLE cl_content(id INTEGER PRIMARY KEY, note); INSERT INTO cl_content VALUES(1, 'old');",
         "CREATE TABLE cl(a); CREATE TABLE cl_content(id INTEGER PRIMARY KEY, note);"
         "INSERT INTO cl_content VALUES(1, 'new'), (2, 'two');",
         "SELECT * FROM cl_content ORDER BY id; SELECT count(*) FROM cl;"},
        {"a contentless fts5 table and its neighbour named like its text both go",
         "CREATE VIRTUAL TABLE cl USING fts5(a, content=''); INSERT INTO cl(rowid, a) VALUES(1, 'one');"
         "CREATE TABLE cl_content(id INTEGER PRIMARY KEY, note); INSERT INTO cl_content VALUES(1, 'old');",
         "CREATE TABLE other(a);", "SELECT name FROM sqlite_master ORDER BY name;"},
        {"an rtree table becomes an ordinary one beside a user table named like its nodes",
         "CREATE VIRTUAL TABLE r USING rtree(id, x0, x1); INSERT INTO r VALUES(1, 0, 5);",
         "CREATE TABLE r(id, lo, hi); CREATE TABLE r_node(n PRIMARY KEY); INSERT INTO r_node VALUES('kept');",
         "SELECT * FROM r_node; SELECT count(*) FROM r;"},
        {"a user table named like an rtree table's nodes gives way to it",
         "CREATE TABLE r_node(n PRIMARY KEY); INSERT INTO r_node VALUES('mine');",
         "CREATE VIRTUAL TABLE r USING rtree(id, x0, x1); INSERT INTO r VALUES(1, 0, 5), (2, 3, 9);",
         "SELECT id FROM r WHERE x1 > 6; SELECT count(*) FROM r_node;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Applied applied = applyScript("shadow-names", "", c.first, c.second, true);
        expectNothingLeft(applied);
        const auto copy = shellChecks(applied.copy, c.checks), second = shellChecks(applied.second, c.checks);
        EXPECT_EQ(copy.status, 0) << copy.output << applied.script;
        EXPECT_EQ(second.status, 0) << second.output;
        EXPECT_EQ(copy.output, second.output) << applied.script;
    }
}

}  // namespace
}  // namespace cobblemere
