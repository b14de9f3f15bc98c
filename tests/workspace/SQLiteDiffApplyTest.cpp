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
        testing::commandOutput("sqlite3 -bail " + testing::shellQuoted(a.copy.string()) + " < " +
                               testing::shellQuoted((dir / "script.sql").string()));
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

// Random small tables whose keys and unique values swap between the two databases.
TEST(SQLiteDiffApplyTest, RandomPairsWithSwappingKeysAndUniqueValuesAlwaysApply) {
    const std::string schema =
        "CREATE TABLE t1(id INTEGER PRIMARY KEY, u TEXT UNIQUE, v INT UNIQUE, w);"
        "CREATE TABLE t2(k TEXT PRIMARY KEY COLLATE NOCASE, u INT UNIQUE, w) WITHOUT ROWID;"
        "CREATE TABLE t3(a INT, b INT, w, PRIMARY KEY(a, b), UNIQUE(w));"
        "CREATE TABLE t4(id INTEGER PRIMARY KEY, pid INTEGER REFERENCES t1(id) ON DELETE CASCADE, u UNIQUE);";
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
        const char* other[] = {"NULL", "'w'", "'x' || char(13, 10) || 'y'", "3", "x'00'"};
        for (int i = 0; i < rows; ++i) {
            const auto r = static_cast<std::size_t>(i);
            sql += "INSERT INTO t1 VALUES(" + std::to_string(ids[r]) + ", " +
                   (pick(5) == 0 ? std::string("NULL") : "'u" + std::to_string(us[r]) + "'") + ", " +
                   std::to_string(vs[r]) + ", " + other[pick(5)] + ");";
            sql += "INSERT INTO t4 VALUES(" + std::to_string(ids[r] + 100) + ", " + std::to_string(ids[r]) + ", " +
                   std::to_string(vs[r]) + ");";
        }
        const auto keys = distinct(pick(5), 5), units = distinct(static_cast<int>(keys.size()), 5);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::string key(1, static_cast<char>((pick(2) ? 'a' : 'A') + keys[i]));
            sql += "INSERT INTO t2 VALUES('" + key + "', " + std::to_string(units[i]) + ", " + other[pick(5)] + ");";
        }
        const auto cells = distinct(pick(5), 6), ws = distinct(static_cast<int>(cells.size()), 6);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            sql += "INSERT INTO t3(rowid, a, b, w) VALUES(" + std::to_string(pick(4) + 1 + 10 * static_cast<int>(i)) +
                   ", " + std::to_string(cells[i] / 3) + ", " + std::to_string(cells[i] % 3) + ", " +
                   std::to_string(ws[i]) + ");";
        }
        return sql;
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const std::string first = content(), second = content();
        expectNothingLeft(applyScript("random", schema, first, second, false));
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace cobblemere
