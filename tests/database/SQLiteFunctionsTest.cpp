/*
 * Tests two SQL functions, one behind the REGEXP operator and one that extracts the module name
 * from a CREATE VIRTUAL TABLE text. Most cases are run as a SELECT on a scratch connection and
 * reduced to one string for comparison. The compile-count test instead registers its own callback,
 * with a library table whose auxiliary-data entry is replaced by a counter.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "database/SQLiteFunctions.h"
#include "database/SQLiteLocalDatabase.h"

namespace cobblemere {
namespace {

// Runs one statement on a fresh scratch connection with both functions registered.
std::shared_ptr<SQLiteResult> evaluate(const std::string& sql, const SQLite3Lib& lib = SQLite3LibSystem) {
    SQLiteLocalDatabase db({}, lib);
    // Set before opening, as the tests here do in both directions, and followed by the explicit
    // registration of the second function. The last result is returned and outlives the
    // connection.
    db.setEnableRegexpOperator(true);
    EXPECT_FALSE(db.open());
    EXPECT_EQ(db.registerGetVirtualTableModuleFunction(), SQLITE_OK);
    return db.execute(sql).back();
}

// Folds errors, NULL and values into one string, so a table of cases can expect any of the three.
std::string cellText(const std::shared_ptr<SQLiteResult>& result) {
    if (result->error) return "error: " + result->error->errorDescription;
    const auto& cell = result->typedData->at(0).at(0);
    return cell.isNull() ? "NULL" : cell.displayText();
}

TEST(SQLiteFunctionsTest, Regexp) {
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"'abc' REGEXP 'b'", "1"},                                     // a partial match suffices
        {"'ABC' REGEXP 'b'", "0"},                                     // case-sensitive
        {"'abc' REGEXP '^b'", "0"},        {"123 REGEXP '^12'", "1"},  // numbers are matched as their text
        {"'a\nb' REGEXP 'a.b'", "0"},                                  // the dot stops at line ends
        {"'héllo' REGEXP '^h.llo$'", "1"}, {"NULL REGEXP 'a'", "NULL"}, {"'a' REGEXP NULL", "NULL"},
    };
    for (auto& c : cases)
        EXPECT_EQ(cellText(evaluate(std::string("SELECT ") + c.expression)), c.expected) << c.expression;

    auto bad = evaluate("SELECT 'a' REGEXP '('");
    ASSERT_TRUE(bad->error);
    // The message must name the offending pattern, so that the user can find it in a longer
    // statement.
    EXPECT_NE(bad->error->errorDescription.find("("), std::string::npos);
}

TEST(SQLiteFunctionsTest, RegexpWithoutThePreferenceIsUnknown) {
    SQLiteLocalDatabase db({});
    db.setEnableRegexpOperator(false);
    ASSERT_FALSE(db.open());
    auto result = db.execute("SELECT 'a' REGEXP 'a'").back();
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->errorDescription, "no such function: REGEXP");
}

TEST(SQLiteFunctionsTest, RegexpRunawayPatternHitsItsTimeLimit) {
    // The text is 40 times "a" followed by "b", so the pattern can never match. The nested
    // repetition lets a backtracking engine split the run of letters in exponentially many ways,
    // and the time limit turns that into an error.
    auto result = evaluate("SELECT printf('%.40c', 'a') || 'b' REGEXP '^(a+)+$'");
    ASSERT_TRUE(result->error);
    EXPECT_NE(result->error->errorDescription.find("too long"), std::string::npos);
}

// SQLite calls plain function pointers, so the counter and the altered library table are static.
// The replacement forwards to the real call; without that nothing would be cached and the count
// for a constant pattern would be wrong.
struct Compiles {
    static inline int count = 0;
    static inline SQLite3Lib lib = SQLite3LibSystem;
    static void countingSetAuxdata(sqlite3_context* c, int n, void* data, void (*destroy)(void*)) {
        ++count;  // each fresh compile hands its pattern over once
        sqlite3_set_auxdata(c, n, data, destroy);
    }
    static void callback(sqlite3_context* c, int, sqlite3_value** values) { regexpFunction(lib, c, values); }
};

TEST(SQLiteFunctionsTest, ConstantPatternIsCompiledOncePerStatement) {
    // Must be in place before the first query, since the callback passes this table to
    // regexpFunction on each call.
    Compiles::lib.set_auxdata = Compiles::countingSetAuxdata;
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    ASSERT_EQ(sqlite3_create_function(db.dbHandler(), "regexp", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      Compiles::callback, nullptr, nullptr),
              SQLITE_OK);
    // Fills 500 rows in which p carries the last digit of the row's own number, 7 for "row 37", so
    // each row matches its own pattern.
    auto results = db.execute(
        "CREATE TABLE t(s, p); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
        " INSERT INTO t SELECT 'row ' || i, i % 10 || '$' FROM n;");
    ASSERT_FALSE(results.back()->error);

    Compiles::count = 0;
    auto constant = db.execute("SELECT count(*) FROM t WHERE s REGEXP '5$'").back();
    // From 1 to 500, one number in ten ends in 5: 5, 15, up to 495, which makes 50.
    EXPECT_EQ(cellText(constant), "50");
    EXPECT_EQ(Compiles::count, 1);

    Compiles::count = 0;  // a pattern that changes per row is compiled per row, and still right
    auto varying = db.execute("SELECT count(*) FROM t WHERE s REGEXP p").back();
    EXPECT_EQ(cellText(varying), "500");
    EXPECT_EQ(Compiles::count, 500);
}

TEST(SQLiteFunctionsTest, GetVirtualTableModule) {
    struct Case {
        const char* sql;  // NULL → NULL argument
        const char* expected;
    } cases[] = {
        {"CREATE VIRTUAL TABLE f USING fts5(a, b)", "fts5"},
        {"CREATE VIRTUAL TABLE IF NOT EXISTS f USING rtree(id, x0, x1)", "rtree"},
        {"CREATE VIRTUAL TABLE \"my t\" USING \"quoted\"(x)", "\"quoted\""},
        {"CREATE VIRTUAL TABLE f /* c */ USING csv(x)", "csv"},
        {"CREATE TABLE t(x)", "NULL"},
        {"", "NULL"},
        {"CREATE VIRTUAL TABLE f", "NULL"},
        {"CREATE VIRTUAL TABLE f x y USING", "NULL"},
        {"create virtual table f using fts5(a)", "NULL"},
    };
    for (auto& c : cases) {
        // The case text is placed between single quotes unescaped, so a new case must not contain
        // an apostrophe.
        std::string sql = std::string("SELECT getVirtualTableModule('") + c.sql + "')";
        EXPECT_EQ(cellText(evaluate(sql)), c.expected) << c.sql;
    }
    // A NULL argument is an error, unlike text without a module name, which gives NULL.
    EXPECT_EQ(cellText(evaluate("SELECT getVirtualTableModule(NULL)")), "error: Invalid parameter");
}

}  // namespace
}  // namespace cobblemere
