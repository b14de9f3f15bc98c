/*
 * Drives the cobblemere_csv virtual table through plain SQL: the fixture registers the module on
 * an in-memory database, a case declares temp.t with module arguments, and columns and rows are
 * read back by queries. Errors appear at two points, at CREATE VIRTUAL TABLE for bad arguments or
 * a bad first record, and during the scan for a later bad record. The helpers return both as text,
 * so they are compared like ordinary results. A large file, refused writes and use from a trigger
 * are tested at the end.
 */
#include "transfer/CSVVirtualTable.h"

#include "CSVTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using testing::Connection;
using testing::queryRows;
using testing::TextRows;

struct CSVTable : ::testing::Test {
    Connection connection;
    // A fatal failure here makes gtest skip the test body, so no test runs without the module.
    void SetUp() override { ASSERT_EQ(registerCSVModule(connection.db), SQLITE_OK); }

    // Declares t over the arguments; the error text, or empty.
    std::string declare(const std::string& arguments) {
        // The arguments are pasted into the SQL as they stand, so each case does its own SQL
        // quoting, such as data='it''s'.
        return testing::execError(connection.db, "CREATE VIRTUAL TABLE temp.t USING cobblemere_csv(" + arguments + ")");
    }
    std::vector<std::string> columnNames() {
        std::vector<std::string> names;
        // Asks SQLite for the declared columns, which works even if the table has no rows.
        for (auto& row : queryRows(connection.db, "SELECT name FROM pragma_table_info('t')")) names.push_back(row[0]);
        return names;
    }
    // rowid is named because * leaves it out. It counts data records from 1, not counting a
    // skipped header.
    TextRows rows() { return queryRows(connection.db, "SELECT rowid, * FROM t"); }
};

struct TableCase {
    const char* name;
    std::string arguments;
    std::vector<std::string> columns;
    TextRows rows;  // rowid first
};

TEST_F(CSVTable, DeclaresColumnsAndReadsRows) {
    // Without columns= or schema= the first record sets the width; later records are cut or filled
    // with NULL to fit. Made-up names start at c0 without a header, but complete a short header by
    // one-based position: "a,b" with columns=4 gives a, b, c3, c4. An empty line is a record here,
    // one empty field and then NULL. When schema= names the columns, header still decides whether
    // the first record is skipped or becomes row 1.
    const std::vector<TableCase> cases = {
        {"generated names", "data='1,2,3'", {"c0", "c1", "c2"}, {{"1", "1", "2", "3"}}},
        {"column count pads with NULL", "data='a,b', columns=3", {"c0", "c1", "c2"}, {{"1", "a", "b", "<null>"}}},
        {"semicolon separator", "data='x;y;z', separator=';'", {"c0", "c1", "c2"}, {{"1", "x", "y", "z"}}},
        {"default separator keeps semicolons", "data='x;y;z'", {"c0"}, {{"1", "x;y;z"}}},
        {"pipe separator", "data='a|b\nc|d', separator='|'", {"c0", "c1"}, {{"1", "a", "b"}, {"2", "c", "d"}}},
        {"tab separator", "data='a\tb', separator='\t'", {"c0", "c1"}, {{"1", "a", "b"}}},
        {"header names columns", "data='name,age\nBob,3', header", {"name", "age"}, {{"1", "Bob", "3"}}},
        {"header = no", "data='name,age\nBob,3', header = no", {"c0", "c1"}, {{"1", "name", "age"}, {"2", "Bob", "3"}}},
        {"short header with columns",
         "data='a,b\n1,2,3,4', header=yes, columns=4",
         {"a", "b", "c3", "c4"},
         {{"1", "1", "2", "3", "4"}}},
        {"quoted argument undoubled", "data='it''s,\"q\"\"x\"'", {"c0", "c1"}, {{"1", "it's", "q\"x"}}},
        {"quoted field holds separator and line breaks",
         "data='\"a,b\nc\r\nd\",e'",
         {"c0", "c1"},
         {{"1", "a,b\nc\r\nd", "e"}}},
        {"doubled quote before CRLF stays content", "data='\"x\"\"\r\ny\",z'", {"c0", "c1"}, {{"1", "x\"\r\ny", "z"}}},
        {"CRLF line ends removed", "data='a,b\r\nc,d\r\n'", {"c0", "c1"}, {{"1", "a", "b"}, {"2", "c", "d"}}},
        {"CRLF after closing quote", "data='\"a\",\"b\"\r\nc,d'", {"c0", "c1"}, {{"1", "a", "b"}, {"2", "c", "d"}}},
        {"lone CR is content", "data='a\rb,c\rd'", {"c0", "c1"}, {{"1", "a\rb", "c\rd"}}},
        {"empty line gives empty then NULL",
         "data='a,b\n\nc,d\n'",
         {"c0", "c1"},
         {{"1", "a", "b"}, {"2", "", "<null>"}, {"3", "c", "d"}}},
        {"short and long rows",
         "data='a,b,c\nd\ne,f,g,h'",
         {"c0", "c1", "c2"},
         {{"1", "a", "b", "c"}, {"2", "d", "<null>", "<null>"}, {"3", "e", "f", "g"}}},
        {"byte-order mark skipped", "data='\xEF\xBB\xBFid,v\n1,2', header", {"id", "v"}, {{"1", "1", "2"}}},
        {"partial mark kept", "data='\xEF\xBBx,y'", {"c0", "c1"}, {{"1", "\xEF\xBBx", "y"}}},
        {"header, schema and columns skip the header",
         "data='h1,h2\n1,2', header, columns=2, schema='CREATE TABLE x(p,q)'",
         {"p", "q"},
         {{"1", "1", "2"}}},
        {"schema counts the first record",
         "data='1,2\n3,4', schema='CREATE TABLE x(p,q)'",
         {"p", "q"},
         {{"1", "1", "2"}, {"2", "3", "4"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case declares the same name. For the first there is nothing to drop, which IF
        // EXISTS allows.
        testing::execError(connection.db, "DROP TABLE IF EXISTS temp.t");
        ASSERT_EQ(declare(c.arguments), "");
        EXPECT_EQ(columnNames(), c.columns);
        EXPECT_EQ(rows(), c.rows);
    }
}

TEST_F(CSVTable, RejectsBadArgumentsWithTheirMessage) {
    // A bare header counts as the header parameter, so "header, header=no" is a repeat. Header
    // names go into a CREATE TABLE statement, where SQLite itself refuses the duplicate "a". The
    // open quote in the last case fails at once because the columns come from the first record.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"data='a', header = maybe", "bad parameter: 'header = maybe'"},
        {"data='a', colour=red", "bad parameter: 'colour=red'"},
        {"data='a', columns=0", "column= value must be positive"},
        {"data='a', columns=100000", "column= value must be at most 2000"},
        {"data='a', filename='b'", "must specify either filename= or data= but not both"},
        {"header", "must specify either filename= or data= but not both"},
        {"data='a', data='b'", "more than one 'data' parameter"},
        {"data='a', header, header=no", "more than one 'header' parameter"},
        {"data='a', columns=1, columns=2", "more than one 'columns' parameter"},
        {"filename='/nonexistent/x.csv'", "cannot open '/nonexistent/x.csv' for reading"},
        {"data='a,a\n1,2', header", "bad schema: 'CREATE TABLE x(\"a\" TEXT,\"a\" TEXT);' - duplicate column name: a"},
        {"data='\"abc'", "line 1: unterminated \"-quoted field"},
    };
    // A refused declaration leaves no table behind, so the next case can use the name t without a
    // drop.
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(declare(arguments), message);
    }
}

TEST_F(CSVTable, MalformedDataRowFailsTheScanNamingItsLine) {
    // Declaring succeeds because the bad record comes after the first one.
    ASSERT_EQ(declare("data='a,b\nc,d\n\"e\nf,g'"), "");
    // Two good rows precede the bad one, but queryRows replaces what it gathered when a step
    // fails, so the error stands alone.
    EXPECT_EQ(rows(), (TextRows{{"error: line 3: unterminated \"-quoted field"}}));
    testing::execError(connection.db, "DROP TABLE temp.t");
    ASSERT_EQ(declare("data='a,b\n\"c\"x,d'"), "");
    EXPECT_EQ(rows(), (TextRows{{"error: line 2: unescaped \" character"}}));
}

TEST_F(CSVTable, ReadsAFileAcrossBlocksAndCannotBeWritten) {
    const auto dir = testing::makeTempDir();
    std::string csv = "name,text\n";
    TextRows expected;
    // Fields longer than a read block, with quotes and line breaks across block edges.
    for (int i = 1; i <= 40; ++i) {
        // Lengths run from 3097 to 6880 characters. As each row differs, the line break and the
        // quote at fixed places in the text fall at ever new offsets in the file.
        std::string text(3000 + i * 97, static_cast<char>('a' + i % 26));
        text[100] = '\n';
        text[2000] = '"';
        std::string quoted;
        // The file gets each quote doubled, while expected keeps the text with the single one.
        for (char ch : text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        csv += "n" + std::to_string(i) + ",\"" + quoted + "\"\r\n";
        expected.push_back({std::to_string(i), "n" + std::to_string(i), text});
    }
    testing::writeFile(dir / "big.csv", csv);
    ASSERT_EQ(declare("filename='" + (dir / "big.csv").string() + "', header"), "");
    EXPECT_EQ(rows(), expected);
    // A second scan starts again after the header.
    EXPECT_EQ(queryRows(connection.db, "SELECT count(*) FROM t"), (TextRows{{"40"}}));
    // Any error will do: what counts is that writing is refused, not the wording.
    EXPECT_NE(testing::execError(connection.db, "INSERT INTO t VALUES('x','y')"), "");
    EXPECT_NE(testing::execError(connection.db, "DELETE FROM t"), "");
}

TEST_F(CSVTable, CannotBeReadFromATrigger) {
    // Creating the trigger is allowed; the refusal comes with the insert that would fire it.
    ASSERT_EQ(testing::execError(connection.db,
                                 "CREATE VIRTUAL TABLE m USING cobblemere_csv(data='1');"
                                 "CREATE TABLE log(v); CREATE TABLE src(v);"
                                 "CREATE TRIGGER tr AFTER INSERT ON src BEGIN INSERT INTO log SELECT * FROM m; END;"),
              "");
    EXPECT_EQ(testing::execError(connection.db, "INSERT INTO src VALUES(1)"), "unsafe use of virtual table \"m\"");
}

}  // namespace
}  // namespace cobblemere
