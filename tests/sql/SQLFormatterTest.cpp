/*
 * Pins the exact text that formatSQL returns for chosen inputs. Layouts run through a
 * parameterized suite, in which each Golden pairs an input and its options with an expected file.
 * The plain tests further down carry their expected text inline and cover letter case, names
 * spelled like keywords, blanks that keep tokens apart, and blank or malformed input. They share
 * the option set trailing: trailing commas, upper-case keywords and an indent of four blanks.
 */
#include "sql/SQLFormatter.h"
#include "sql/SQLIndent.h"

#include <gtest/gtest.h>

#include "Golden.h"

#include <string>

namespace cobblemere {
namespace {

// Sets each option it has a parameter for, so a changed default of these options in
// SQLFormatOptions does not shift the expected texts.
SQLFormatOptions makeOptions(SQLCommaStyle comma, SQLKeywordStyle style = SQLKeywordStyle::upperCase,
                             int indentWidth = 4, bool tabs = false, int tabWidth = 4, bool semicolonLine = false) {
    SQLFormatOptions options;
    options.commaStyle = comma;
    options.keywordStyle = style;
    options.indentWidth = indentWidth;
    options.preferTabs = tabs;
    options.tabWidth = tabWidth;
    options.semicolonInASeparateLine = semicolonLine;
    return options;
}

const SQLFormatOptions trailing = makeOptions(SQLCommaStyle::trailing);
const SQLFormatOptions leading = makeOptions(SQLCommaStyle::leading);

// The expected layout of each case is tests/golden/formatter/<name>.sql.
struct Golden {
    const char* name;
    SQLFormatOptions options;
    const char* input;
};

class SQLFormatterGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(SQLFormatterGolden, formatsAsExpected) {
    const Golden& golden = GetParam();
    const std::string formatted = formatSQL(golden.input, golden.options);
    EXPECT_TRUE(testing::matchesGolden(std::string("formatter/") + golden.name + ".sql", formatted));
    // Runs even when the golden comparison fails, as EXPECT_TRUE does not leave the test. The
    // second pass must use the same options, or a different layout would be correct.
    EXPECT_EQ(formatSQL(formatted, golden.options), formatted) << "not idempotent";
}

// Inputs shared by several cases, so that the expected files of those cases differ only through
// the options.
const char* const selectList = "select a, b from t where x = 1 and y = 2 order by a";
const char* const createTable = "create table t (id integer primary key, name text not null)";
const char* const insertValues = "insert into t (a, b) values (1, 2), (3, 4);";

// The lambda at the end makes the case name the suffix of the test name, as in
// formatsAsExpected/selectTrailing, in place of a running number. A new entry also needs its
// golden file. Some inputs are chosen for one decision: "between 1 and 2 and b = 3" has two ANDs,
// of which only the second joins conditions, and tabsWiderThanIndent uses an indent of 6 columns
// with tabs of 4, so one level is not a whole number of tabs.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SQLFormatterGolden,
    ::testing::Values(
        Golden{"selectTrailing", trailing, selectList}, Golden{"selectLeading", leading, selectList},
        Golden{"selectLowerCase", makeOptions(SQLCommaStyle::trailing, SQLKeywordStyle::lowerCase),
               "SELECT A, b FROM T WHERE X = 1 Or y = 2"},
        Golden{"selectOriginalCase", makeOptions(SQLCommaStyle::trailing, SQLKeywordStyle::original),
               "Select a, b From t"},
        Golden{"indentWidthTwoLeading", makeOptions(SQLCommaStyle::leading, SQLKeywordStyle::upperCase, 2),
               "select a, b from t"},
        Golden{"indentWidthOneLeading", makeOptions(SQLCommaStyle::leading, SQLKeywordStyle::upperCase, 1),
               "select a, b from t"},
        Golden{"tabsLeading", makeOptions(SQLCommaStyle::leading, SQLKeywordStyle::upperCase, 4, true),
               "select a, b from t"},
        Golden{"tabsWiderThanIndent", makeOptions(SQLCommaStyle::trailing, SQLKeywordStyle::upperCase, 6, true, 4),
               "select a, b from t"},
        Golden{"distinctJoinGroupHaving", trailing,
               "select distinct a, b from t left outer join u on t.id = u.id group by a having count(*) > 1 "
               "order by b desc limit 10 offset 5"},
        Golden{"createTableTrailing", trailing, createTable}, Golden{"createTableLeading", leading, createTable},
        Golden{"createTableTabs", makeOptions(SQLCommaStyle::trailing, SQLKeywordStyle::upperCase, 4, true),
               createTable},
        Golden{"createTableConstraints", trailing,
               "create table c (a int references p(id) on delete cascade deferrable initially deferred, "
               "b varchar(10) check (b <> ''), unique (a, b)) without rowid, strict;"},
        Golden{"caseExpression", trailing, "select case when a = 1 then 'x' else 'y' end from t"},
        Golden{"insertTrailing", trailing, insertValues}, Golden{"insertLeading", leading, insertValues},
        Golden{"nestedSubquery", trailing, "select (select max(a) from t) as m from u"},
        Golden{"topLevelSubquery", trailing, "select * from (select a from t) as x"},
        Golden{"commonTableExpression", trailing, "with x as (select a from t) select * from x"},
        Golden{"update", trailing, "update t set a = 1, b = 2 where id = 3"},
        Golden{"twoStatements", trailing, "select 1; select 2"},
        Golden{"semicolonOnItsOwnLine",
               makeOptions(SQLCommaStyle::trailing, SQLKeywordStyle::upperCase, 4, false, 4, true),
               "select 1; select 2"},
        Golden{"betweenKeepsItsAnd", trailing, "select a from t where a between 1 and 2 and b = 3"},
        Golden{"deleteKeepsFrom", trailing, "delete from t where a in (1, 2)"},
        Golden{"triggerHeading", trailing, "create trigger tr after update of a on t begin delete from u; end"},
        Golden{"upsert", trailing, "insert into t(a) values(1) on conflict(a) do update set a = 2"},
        Golden{"lineCommentAtEnd", trailing, "select a -- done"},
        Golden{"trailingCommaComment", trailing, "select a, -- first\n b from t"},
        Golden{"leadingCommaComment", leading, "select a, -- first\n b from t"},
        Golden{"blockCommentBetweenItems", trailing, "select a, /* x */ b from t"},
        Golden{"signSticksToNumber", trailing, "select -1, a - 2"}),
    [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.name); });

TEST(SQLFormatter, emptyAndBlankInputGiveEmptyText) {
    EXPECT_EQ(formatSQL("", trailing), "");
    EXPECT_EQ(formatSQL(" \t\r\n ", trailing), "");
    // These three bytes are the UTF-8 byte order mark; a text with nothing else counts as empty.
    EXPECT_EQ(formatSQL("\xEF\xBB\xBF", trailing), "");
}

// Only keywords change their letter case; variables are case-sensitive parameter names, and
// numbers and blobs stay as typed.
TEST(SQLFormatter, onlyKeywordsChangeCase) {
    EXPECT_EQ(formatSQL("select :Name, @v, x'ab', 0x1f, 1e5, \"Mixed\" from t", trailing),
              "SELECT\n    :Name,\n    @v,\n    x'ab',\n    0x1f,\n    1e5,\n    \"Mixed\"\nFROM t");
}

// A keyword where SQLite reads a name is a name: its spelling is part of the schema.
TEST(SQLFormatter, keywordsUsedAsNamesKeepTheirSpelling) {
    // Several cases hold the same word in both roles. In the first, key is a table and a column
    // and stays in lower case, but becomes KEY after primary. The word strict is a column inside
    // the parentheses and an option behind them. Before an argument list like(a, b) is a function
    // name, while in "x not like" it is an operator, gets upper case and keeps a blank before the
    // parenthesis.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"create table key (key text, action integer, replace int, primary key (key, action))",
         "CREATE TABLE key (\n    key text,\n    action integer,\n    replace int,\n    PRIMARY KEY(key, action)\n)"},
        {"select replace(a, 'x', 'y'), t.key, like(a, b) from t",
         "SELECT\n    replace(a, 'x', 'y'),\n    t.key,\n    like(a, b)\nFROM t"},
        {"update t set key = 1 where action = 2", "UPDATE t\nSET\n    key = 1\nWHERE action = 2"},
        {"select a as first, b as last from t order by key desc",
         "SELECT\n    a AS first,\n    b AS last\nFROM t\nORDER BY\n    key DESC"},
        {"create table t (strict int, stored) strict", "CREATE TABLE t (\n    strict int,\n    stored\n) STRICT"},
        {"alter table t rename column key to action", "ALTER TABLE t RENAME COLUMN key TO action"},
        {"select a from t where x not like (select 1) limit 1 offset (2)",
         "SELECT\n    a\nFROM t\nWHERE x NOT LIKE (\nSELECT\n    1)\nLIMIT 1 OFFSET (2)"},
    };
    // The input is added to the message because the cases share one test and could not be told
    // apart otherwise.
    for (const auto& c : cases) EXPECT_EQ(formatSQL(c.input, trailing), c.expected) << c.input;
}

// Where the layout would write two tokens without a blank, a blank stays when the two would
// otherwise read back as one different token.
TEST(SQLFormatter, neverMergesTokens) {
    // Without the blanks, "1 . 5" would read as the number 1.5, ":a (1)" as one parameter name
    // with a suffix in parentheses, "- -1" as the start of a line comment, and "x 'a'" as a single
    // token that begins like a blob literal.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"select 1 . 5", "SELECT\n    1 . 5"},
        {"select f(:a (1))", "SELECT\n    f(:a (1))"},
        {"select a - -1", "SELECT\n    a - -1"},
        {"select x 'a'", "SELECT\n    x 'a'"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatSQL(c.input, trailing), c.expected) << c.input;
}

TEST(SQLFormatter, unbalancedAndIllegalInputIsKept) {
    // Both parentheses are still open when from arrives, so it is indented with their content and
    // does not return to the margin.
    EXPECT_EQ(formatSQL("select ((a from t", trailing), "SELECT\n    ( (a\n        FROM t");
    // Surplus closing parentheses do not disturb the nesting: FROM still starts at the margin.
    EXPECT_EQ(formatSQL("select a)) from t", trailing), "SELECT\n    a))\nFROM t");
    // An open string runs to the end of the text as one token, and no closing quote is added. The
    // open comment in the next check is kept the same way, on a line of its own.
    EXPECT_EQ(formatSQL("select 'open", trailing), "SELECT\n    'open");
    EXPECT_EQ(formatSQL("select a /* open", trailing), "SELECT\n    a\n/* open");
    // Characters that have no meaning in SQL are separate tokens, so "{}" comes back with a blank
    // in between.
    EXPECT_EQ(formatSQL("select \\ ^ {}", trailing), "SELECT\n    \\ ^ { }");
}

}  // namespace
}  // namespace cobblemere

namespace cobblemere {
namespace {

// A NUL inside the text ends the token before it; nothing may come between the two. A
// vertical tab where a token would start is white space.
TEST(SQLFormatter, embeddedNulAndVerticalTab) {
    // The length must be given, since a std::string built from the bare literal would stop at the
    // NUL. It counts 6 for select, 1 blank, 2 for the backquote and a, the NUL and b: 11.
    const std::string open("select `a\0b", 11);
    // The NUL stays directly behind `a and the blank goes after it: 6 + 1 + 4 + 2 + 1 + 1 + 1 = 16
    // characters.
    EXPECT_EQ(formatSQL(open, trailing), std::string("SELECT\n    `a\0 b", 16));
    // The vertical tab disappears like a blank would, and the comma moves up to a.
    EXPECT_EQ(formatSQL("select a\v, b", trailing), "SELECT\n    a,\n    b");
}

}  // namespace
}  // namespace cobblemere
