// Each fixture pair is compared by our engine; the change script applied to a copy of the first
// database must leave nothing for sqldiff to report against the second, and our summary must
// read as sqldiff's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TestEnvironment.h"
#include "WorkspaceTestSupport.h"
#include "workspace/SQLiteDiff.h"

namespace cobblemere {
namespace {

using testing::runScript;
using testing::sqldiffOutput;

// One fixture, filled positionally in kCases, so the order of the members matters. The first
// database is built from both followed by first, the second from both followed by second; an empty
// string adds nothing to its side.
struct PairCase {
    // Becomes the last part of the test's name, so it must be unique in kCases and hold only
    // letters, digits and underscores.
    const char* name;
    std::string both;    // run on both databases first
    std::string first;   // then on the first only
    std::string second;  // then on the second only
    // True when sqldiff writes exactly our statements, in its own order (no REAL values, whose
    // digits differ).
    bool sameStatementsAsSqldiff;
    // Passed on every sqldiff call for the pair, so the check of the patched copy, the statement
    // comparison and the summary all run under the same options.
    const char* sqldiffOptions;
};

// 2000 rows mixing NULL, empty and filled blobs: row 10 gets NULL because 10 % 5 is 0, row 9 an
// empty blob because 9 % 9 is 0, row 12 three zero bytes. It must stay defined above kCases, which
// copies it during initialization; objects at namespace scope in one source file are initialized
// from top to bottom.
const std::string kGeneratedRows =
    "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, data BLOB);"
    "CREATE INDEX items_name ON items(name);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
    "INSERT INTO items SELECT i, 'item ' || i, i * 7 % 113, CASE WHEN i % 5 = 0 THEN NULL ELSE zeroblob(i % 9) END "
    "FROM n;";

// Most cases leave first empty and make their changes in second. The exception needs tables that
// exist only in the first database, and one whose columns are declared in another order on each
// side. Each pair must differ in content, or the test stops at its check for the no-differences
// text. In the last case, the table twice has columns called rowid and _ROWID_, which leaves oid
// as the only built-in name for its real row id.
const PairCase kCases[] = {
    {"GeneratedRowsUpdatedDeletedInserted", kGeneratedRows, "",
     // 1% updated, 0.5% deleted, 0.5% inserted
     "UPDATE items SET qty = qty + 1, name = name || '''s' WHERE id % 100 = 0;"
     "UPDATE items SET data = NULL WHERE id % 100 = 1;"
     "DELETE FROM items WHERE id % 200 = 3;"
     "WITH RECURSIVE n(i) AS (SELECT 2001 UNION ALL SELECT i + 1 FROM n WHERE i < 2010) "
     "INSERT INTO items SELECT i, NULL, -i, x'00ff' FROM n;",
     true, ""},
    {"WithoutRowidTableByDeclaredKey",
     "CREATE TABLE w(a TEXT, b INT, c, PRIMARY KEY(b, a)) WITHOUT ROWID;"
     "INSERT INTO w VALUES('x', 1, 'one'), ('y', 1, 'two'), ('x', 2, NULL), ('z', 3, 3);",
     "", "UPDATE w SET c = 'changed' WHERE a = 'y'; DELETE FROM w WHERE b = 3; INSERT INTO w VALUES('a', 0, x'01');",
     true, ""},
    {"AddedColumnSetForCommonRows",
     "CREATE TABLE t(a INTEGER PRIMARY KEY, b);"
     "INSERT INTO t VALUES(1, 'p'), (2, 'q'), (3, NULL);",
     "", "ALTER TABLE t ADD COLUMN c; UPDATE t SET c = a * 10 WHERE a <> 2; INSERT INTO t VALUES(4, 'r', NULL);", true,
     ""},
    {"KeyOnlyFirstTableGainsColumns", "CREATE TABLE k(id INTEGER PRIMARY KEY); INSERT INTO k VALUES(1), (2);", "",
     "ALTER TABLE k ADD COLUMN v; ALTER TABLE k ADD COLUMN w; UPDATE k SET v = 'x' WHERE id = 1; INSERT INTO k "
     "VALUES(3, NULL, 5);",
     // sqldiff itself writes a malformed query here (no separator after the row type).
     false, ""},
    {"FTS5TableButNotItsShadowTables",
     "CREATE VIRTUAL TABLE docs USING fts5(title, body);"
     "INSERT INTO docs(rowid, title, body) VALUES(1, 'alpha', 'first text'), (2, 'beta', 'second'), (3, 'gamma', "
     "'third');",
     "",
     "UPDATE docs SET body = 'rewritten' WHERE rowid = 2; DELETE FROM docs WHERE rowid = 3;"
     "INSERT INTO docs(rowid, title, body) VALUES(7, 'delta', 'new one');",
     // The script writes the shadow tables (the index with the text), sqldiff --vtab the columns;
     // the summary lists the table, not its shadow tables, as sqldiff --vtab does.
     false, "--vtab"},
    {"RealValuesRoundTrip",
     "CREATE TABLE r(id INTEGER PRIMARY KEY, v REAL);"
     "INSERT INTO r VALUES(1, 0.5), (2, 1.0), (3, 7.0);",
     "",
     "UPDATE r SET v = 0.1 + 0.2 WHERE id = 1; UPDATE r SET v = 1.0 / 3 WHERE id = 2; UPDATE r SET v = 9e999 WHERE id "
     "= 3;"
     "INSERT INTO r VALUES(4, 2.0), (5, 1e-300), (6, -123456789.12345679), (7, 4.9406564584124654e-324),"
     "(8, 1.7976931348623157e308), (9, -9e999), (10, 100.0);"
     "WITH RECURSIVE n(i) AS (SELECT 11 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
     "INSERT INTO r SELECT i, (i * 0.1) / 7.3 + i * 1e-17 FROM n;",
     false, ""},
    {"NamesWithQuotesBlanksAndKeywords",
     "CREATE TABLE \"my table\"(\"it's\" INTEGER PRIMARY KEY, \"select\" TEXT, \"a\"\"b\" BLOB);"
     "CREATE TABLE \"order\"(\"group\" TEXT PRIMARY KEY, col1) WITHOUT ROWID;"
     "INSERT INTO \"my table\" VALUES(1, 'it''s', x'00'), (2, 'b', NULL);"
     "INSERT INTO \"order\" VALUES('g1', 1), ('g2', 2);",
     "",
     "UPDATE \"my table\" SET \"select\" = 'x''y' WHERE \"it's\" = 1; INSERT INTO \"my table\" VALUES(3, '', X'');"
     "DELETE FROM \"order\" WHERE \"group\" = 'g1'; INSERT INTO \"order\" VALUES('g''3', NULL);",
     true, ""},
    {"TablesOnlyOnOneSideAndChangedSchemaOrIndex",
     "CREATE TABLE same(a INTEGER PRIMARY KEY, b); INSERT INTO same VALUES(1, 1);"
     "CREATE INDEX same_b ON same(b);",
     "CREATE TABLE gone(x); INSERT INTO gone VALUES(1);"
     "CREATE TABLE reshaped(a INTEGER PRIMARY KEY, b, c); INSERT INTO reshaped VALUES(1, 2, 3);",
     "CREATE TABLE fresh(k TEXT PRIMARY KEY, v); INSERT INTO fresh VALUES('b', 2), ('a', 1);"
     "CREATE INDEX fresh_v ON fresh(v);"
     "CREATE TABLE reshaped(a INTEGER PRIMARY KEY, c, b); INSERT INTO reshaped VALUES(1, 3, 2);"
     "DROP INDEX same_b; CREATE INDEX same_b ON same(b DESC);",
     true, ""},
    {"RowIdNamesTakenByColumns",
     "CREATE TABLE plain(v); INSERT INTO plain VALUES('a'), ('b');"
     "CREATE TABLE shadowed(rowid, v); INSERT INTO shadowed VALUES(10, 'a'), (20, 'b');"
     "CREATE TABLE twice(rowid, _ROWID_, v); INSERT INTO twice VALUES(1, 2, 'a');",
     "",
     "UPDATE plain SET v = 'c' WHERE v = 'b'; UPDATE shadowed SET v = 'z' WHERE rowid = 10;"
     "UPDATE twice SET v = 'b'; INSERT INTO twice VALUES(3, 4, 'c');",
     true, ""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PairCase. Failure messages then show the case name instead of the bytes of the struct.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

// Makes two outputs comparable regardless of line order. Duplicates and blank lines are kept, so a
// statement written twice on one side only still fails the comparison. "b\na\n" gives a, b; empty
// text gives no lines.
std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // Keeps a last line that has no newline. When the text ends in a newline, start equals the
    // size and no extra blank entry is added.
    if (start < text.size()) lines.push_back(text.substr(start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

class SQLiteDiffOracleTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(SQLiteDiffOracleTest, ScriptTurnsFirstIntoSecondAndSummaryMatchesSqldiff) {
    const PairCase& c = GetParam();
    const auto dir = testing::makeTempDir("oracle");
    const auto first = dir / "first.db", second = dir / "second.db", copy = dir / "copy.db";
    runScript(first, c.both + c.first);
    runScript(second, c.both + c.second);
    // The script is applied to the copy, because first must stay unchanged for the statement and
    // summary comparisons further down.
    std::filesystem::copy_file(first, copy);

    std::optional<SQLiteDiffError> error;
    const std::string script = SQLiteDiff::diff(first.string(), second.string(), nullptr, nullptr, "", false, error);
    ASSERT_FALSE(error) << error->description;
    // Guards against an empty pass: if no difference were found, the remaining checks would say
    // little about the script.
    ASSERT_NE(script, "No differences in content.");
    ASSERT_TRUE(runScript(copy, script)) << script;

    EXPECT_EQ(sqldiffOutput(copy, second, c.sqldiffOptions), "") << script;
    // The same engine must now agree with sqldiff that nothing is left, and must do so without
    // setting error.
    EXPECT_EQ(SQLiteDiff::diff(copy.string(), second.string(), nullptr, nullptr, "", false, error),
              "No differences in content.");
    EXPECT_FALSE(error);

    if (c.sameStatementsAsSqldiff) {
        const std::string reference = sqldiffOutput(first, second, c.sqldiffOptions);
        // The marker is 8 characters long, six for BEGIN; and two newlines, hence the 8 in the
        // substr below. With begin at 40 and end at 140, the body starts at 48 and is 92
        // characters long.
        const auto begin = script.find("BEGIN;\n\n");
        ASSERT_NE(begin, std::string::npos);
        // Searching from the back finds the closing COMMIT even if a statement's text contains the
        // same words. The newline before it is left out of the body, which sortedLines accepts.
        const auto end = script.rfind("\nCOMMIT;\n");
        EXPECT_EQ(sortedLines(script.substr(begin + 8, end - begin - 8)), sortedLines(reference));
    }

    // The sixth argument selects the summary instead of the script. Unlike the statements, the
    // summary is compared as a whole string, so line order and spacing count too.
    const std::string summary = SQLiteDiff::diff(first.string(), second.string(), nullptr, nullptr, "", true, error);
    ASSERT_FALSE(error) << error->description;
    EXPECT_EQ(summary, sqldiffOutput(first, second, std::string("--summary ") + c.sqldiffOptions));
}

INSTANTIATE_TEST_SUITE_P(Pairs, SQLiteDiffOracleTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cobblemere
