// Formatted DDL stores what the original stores: SQLite derives column names from the text of
// unaliased result columns and hands module arguments to the module as written.
#include "sql/SQLFormatter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace cobblemere {
namespace {

// Runs one query and returns a line per row, with the columns joined by "|". A statement that does
// not compile is recorded as a test failure and gives an empty list, so the caller carries on.
std::vector<std::string> rows(sqlite3* db, const std::string& sql) {
    std::vector<std::string> lines;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
        return lines;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string line;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // sqlite3_column_text returns a null pointer for an SQL NULL, from which no
            // std::string may be built. The text is copied into line at once, because the next
            // step invalidates the pointer.
            const auto* text = sqlite3_column_text(statement, i);
            line += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        lines.push_back(std::move(line));
    }
    // Must come before schemaOf closes the database: sqlite3_close refuses while a statement is
    // still open.
    sqlite3_finalize(statement);
    return lines;
}

// Runs the script in a new database: the names of what it made, each with its columns.
std::vector<std::string> schemaOf(const std::string& script) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    std::vector<std::string> lines;
    char* message = nullptr;
    if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // A failing script is no test failure here but becomes the first line of the result, where
        // the test looks for the prefix "error". The message was allocated by SQLite and has to go
        // back through sqlite3_free.
        lines.push_back(std::string("error: ") + (message ? message : ""));
        sqlite3_free(message);
    }
    // The escaped underscore drops main schema names that contain one, such as the ft_content
    // table that FTS4 creates for ft. A test object named with an underscore would drop out of the
    // comparison as well. The sort makes the result independent of the order of creation.
    for (const auto& object : rows(db,
                                   "SELECT type || '|' || name, name FROM sqlite_schema WHERE name NOT LIKE '%\\_%' "
                                   "ESCAPE '\\' UNION ALL SELECT type || '|' || name, name FROM temp.sqlite_schema "
                                   "ORDER BY 1")) {
        // A row reads "view|v|v": the part after the last bar is the bare name for the column
        // query, the part before it is the line to keep.
        const std::string name = object.substr(object.rfind('|') + 1);
        lines.push_back(object.substr(0, object.rfind('|')));
        for (const auto& column : rows(db, "SELECT name, type FROM pragma_table_info('" + name + "')"))
            lines.push_back("  " + column);
    }
    sqlite3_close(db);
    return lines;
}

TEST(SQLFormatterSchema, FormattedDefinitionsStoreTheSameNames) {
    const char* const base = "CREATE TABLE t(a INT, b TEXT, \"from\", \"to\");\n";
    const char* const scripts[] = {
        "CREATE VIEW v AS SELECT a+b, null, a || 'x', count(*), max( a ), t.a, \"from\"   +1 FROM t GROUP BY a;",
        "create view w(x, y) as select a*2, b from t where a>1;",
        "CREATE TABLE c AS SELECT a+b, upper(b), cast(a as text), a   AS  kept FROM t;",
        "CREATE VIEW s AS SELECT * FROM (SELECT a  +  1, b FROM t) UNION SELECT 1, 2 ORDER BY 1;",
        "CREATE VIEW q AS WITH d AS (SELECT a-b, case when a then 'y' else 'n' end FROM t) SELECT * FROM d;",
        "CREATE TEMP VIEW tv AS SELECT DISTINCT a /* note */ + b, (SELECT max(a) FROM t) FROM t;",
        "CREATE VIRTUAL TABLE ft USING fts4(body, prefix=2, order=desc);",
        "CREATE VIRTUAL TABLE f3 USING fts3(from,to);",
        "CREATE VIRTUAL TABLE f5 USING fts5(title, body, tokenize = 'porter ascii', prefix='2 3');",
        "CREATE TABLE indexed(x, y); CREATE TABLE \"select\"(key, match); CREATE VIEW \"order\" AS SELECT x FROM "
        "indexed;",
        "CREATE TABLE IF NOT EXISTS k(action INT PRIMARY KEY, no TEXT, plan ANY) WITHOUT ROWID, STRICT;",
    };
    // Both styles rewrite keywords, so a column named key or match would show up in the schema
    // with changed letters if it were taken for a keyword.
    const SQLKeywordStyle styles[] = {SQLKeywordStyle::upperCase, SQLKeywordStyle::lowerCase};
    for (const char* script : scripts) {
        // The base table goes through the formatter together with the script, so its quoted
        // columns "from" and "to" are checked too.
        const std::string original = std::string(base) + script;
        const auto expected = schemaOf(original);
        // Without this check, a script that fails with the same error before and after formatting
        // would count as a match.
        ASSERT_TRUE(expected.empty() || !expected.front().starts_with("error")) << expected.front();
        for (const auto style : styles) {
            for (const auto comma : {SQLCommaStyle::leading, SQLCommaStyle::trailing}) {
                SQLFormatOptions options;
                options.keywordStyle = style;
                options.commaStyle = comma;
                const std::string formatted = formatSQL(original, options);
                // The view column a+b is named by its text. Written as "a + b" it would get
                // another name, and the two lists would differ.
                EXPECT_EQ(schemaOf(formatted), expected) << formatted;
                EXPECT_EQ(formatSQL(formatted, options), formatted);
            }
        }
    }
}

// The module's arguments and the unaliased result columns are written as they stand; the rest
// of the statement is still laid out.
TEST(SQLFormatterSchema, KeepsWrittenTextOnlyWhereItIsStored) {
    SQLFormatOptions options;
    EXPECT_EQ(formatSQL("create virtual table ft using fts4(body, prefix=2)", options),
              "CREATE VIRTUAL TABLE ft USING fts4 (body, prefix=2)");
    // a+b has no alias and keeps its spelling, while the keyword in "c as d" is still put in upper
    // case.
    EXPECT_EQ(formatSQL("create view v as select a+b, c as d from t", options),
              "CREATE VIEW v AS\nSELECT\n    a+b\n  , c AS d\nFROM t");
    // A plain query is laid out in full: its result names are the formatted text.
    EXPECT_EQ(formatSQL("select a+b, null from t", options), "SELECT\n    a + b\n  , NULL\nFROM t");
}

}  // namespace
}  // namespace cobblemere
