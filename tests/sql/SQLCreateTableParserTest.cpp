/*
 * Feeds CREATE TABLE statements to the parser and checks the model it builds: columns, groups of
 * constraints, the units inside a group and the table's options. Most tests parse one statement
 * and then reach into it with unitAt(), which also checks the exact class of a unit. Others parse
 * rendered text again, feed in broken statements, or ask a real SQLite database for the table
 * options and compare. Unit references point into the parsed table, so the table is kept in a
 * local variable while they are used.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <typeinfo>

#include "sql/CMDatabaseParsedTable.h"
#include "sql/SQLCreateTableParser.h"

namespace cobblemere {
namespace {

// The null first argument is enough here, as the tests need only the SQL text to be parsed.
CMDatabaseParsedTable parse(const std::string& sql) { return CMDatabaseParsedTable(nullptr, sql); }

// Gives the unit at an index as its concrete class. The class must match exactly, so a unit of a
// class derived from T is reported too. The reference stays valid only as long as the group keeps
// the unit.
template <typename T>
const T& unitAt(const ParsedTableConstraint& group, std::size_t index) {
    // Records the bad index in the test's output; at() then throws and so does not read past the
    // end.
    EXPECT_LT(index, group.constraints.size());
    const auto& unit = *group.constraints.at(index);
    EXPECT_EQ(typeid(unit), typeid(T)) << unit.sqlText();
    return static_cast<const T&>(unit);
}

// Gives the column names in the order of the statement.
std::vector<std::string> columnNames(const CMDatabaseParsedTable& table) {
    std::vector<std::string> names;
    for (auto& c : table.columnDefs) names.push_back(c->columnName);
    return names;
}

// One statement with the common parts together, so that a constraint attached to the wrong column
// or group would show.
TEST(SQLCreateTableParserTest, ReadsColumnsConstraintsAndOptionsOfATypicalTable) {
    auto t = parse(
        "CREATE TABLE t(a INTEGER PRIMARY KEY AUTOINCREMENT, b TEXT NOT NULL DEFAULT 'x', c REAL CHECK (c>0), "
        "CONSTRAINT fk FOREIGN KEY (b) REFERENCES p(name) ON DELETE CASCADE) WITHOUT ROWID");
    EXPECT_EQ(t.tableName, "t");
    ASSERT_EQ(columnNames(t), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(t.columnDefs[0]->typeName, "INTEGER");
    EXPECT_EQ(unitAt<ColumnConstraintUnitPrimaryKey>(*t.columnDefs[0]->tableConstraints[0], 0).autoIncrement,
              "AUTOINCREMENT");
    auto& b = *t.columnDefs[1]->tableConstraints[0];
    EXPECT_EQ(t.columnDefs[1]->typeName, "TEXT");
    unitAt<ColumnConstraintUnitNotNull>(b, 0);
    EXPECT_EQ(unitAt<ColumnConstraintUnitDefault>(b, 1).expr, "'x'");
    // Expressions are rebuilt from tokens with blanks between them, so \"c>0\" comes back as \"c >
    // 0\".
    EXPECT_EQ(unitAt<ColumnConstraintUnitCheck>(*t.columnDefs[2]->tableConstraints[0], 0).expr, "c > 0");

    // The named foreign key is the table's only constraint group; the column constraints stay with
    // their columns.
    ASSERT_EQ(t.tableConstraints.size(), 1u);
    EXPECT_EQ(t.tableConstraints[0]->name, "fk");
    auto& fk = unitAt<TableConstraintUnitForeignKey>(*t.tableConstraints[0], 0);
    EXPECT_EQ(fk.columnNames, std::vector<std::string>{"b"});
    ASSERT_TRUE(fk.foreignKeyClause);
    EXPECT_EQ(fk.foreignKeyClause->foreignTable, "p");
    EXPECT_EQ(fk.foreignKeyClause->columnNames, std::vector<std::string>{"name"});
    EXPECT_EQ(fk.foreignKeyClause->onDelete, "CASCADE");
    EXPECT_TRUE(t.withoutRowID);
    EXPECT_FALSE(t.isStrict);
    EXPECT_FALSE(t.isVirtualTable);
}

// Shows where a column's type ends and its default begins, and how both are spaced when written
// back.
TEST(SQLCreateTableParserTest, ColumnTypesAndDefaults) {
    struct Case {
        const char* definition;
        const char* type;
        const char* defaultExpr;  // nullptr: no DEFAULT unit
    };
    const Case cases[] = {
        {"a", "", nullptr},
        {"a UNSIGNED BIG INT", "UNSIGNED BIG INT", nullptr},
        {"a DECIMAL(10,2) NOT NULL", "DECIMAL(10, 2)", nullptr},
        {"a VARCHAR (255)", "VARCHAR(255)", nullptr},
        {"a ANY", "ANY", nullptr},
        {"a INT DEFAULT -1", "INT", "-1"},
        {"a INT DEFAULT +7", "INT", "+7"},
        {"a INT DEFAULT (1+2)", "INT", "(1 + 2)"},
        {"a TEXT DEFAULT CURRENT_TIMESTAMP", "TEXT", "CURRENT_TIMESTAMP"},
        {"a TEXT DEFAULT 'it''s'", "TEXT", "'it''s'"},
        {"a DEFAULT NULL", "", "NULL"},
    };
    for (const auto& c : cases) {
        // The second column z shows that the definition under test ends at its comma. For
        // DECIMAL(10,2) the comma inside the parentheses must not start a new column.
        auto t = parse(std::string("CREATE TABLE t(") + c.definition + ", z)");
        ASSERT_EQ(columnNames(t), (std::vector<std::string>{"a", "z"})) << c.definition;
        EXPECT_EQ(t.columnDefs[0]->typeName, c.type) << c.definition;
        std::string found;
        // Kept apart from the text so that a missing DEFAULT and an empty one can be told apart.
        bool hasDefault = false;
        for (auto& unit : t.columnDefs[0]->tableConstraints[0]->constraints) {
            if (typeid(*unit) == typeid(ColumnConstraintUnitDefault)) {
                hasDefault = true;
                found = static_cast<ColumnConstraintUnitDefault&>(*unit).expr;
            }
        }
        EXPECT_EQ(hasDefault, c.defaultExpr != nullptr) << c.definition;
        if (c.defaultExpr) {
            // (skip)
            EXPECT_EQ(found, c.defaultExpr) << c.definition;
        }
    }
}

// Covers the rule for groups: a CONSTRAINT name opens a new group, unless the column's first group
// is still empty and can take the name.
TEST(SQLCreateTableParserTest, ConflictClausesCollationAndNamedGroups) {
    auto t = parse(
        "CREATE TABLE t(a TEXT NOT NULL ON CONFLICT IGNORE COLLATE NOCASE, b INTEGER CONSTRAINT nn NOT NULL, "
        "c INTEGER NOT NULL CONSTRAINT pk PRIMARY KEY DESC ON CONFLICT FAIL, d UNIQUE ON CONFLICT REPLACE)");
    auto& a = *t.columnDefs[0]->tableConstraints[0];
    EXPECT_EQ(unitAt<ColumnConstraintUnitNotNull>(a, 0).conflictClause, "ON CONFLICT IGNORE");
    EXPECT_EQ(unitAt<ColumnConstraintUnitCollate>(a, 1).collationName, "NOCASE");

    ASSERT_EQ(t.columnDefs[1]->tableConstraints.size(), 1u);  // the empty first group is reused
    EXPECT_EQ(t.columnDefs[1]->tableConstraints[0]->name, "nn");

    auto& c = t.columnDefs[2]->tableConstraints;
    // Here the first group already holds NOT NULL, so it stays unnamed and \"pk\" gets a group of
    // its own.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0]->name, "");
    unitAt<ColumnConstraintUnitNotNull>(*c[0], 0);
    EXPECT_EQ(c[1]->name, "pk");
    auto& pk = unitAt<ColumnConstraintUnitPrimaryKey>(*c[1], 0);
    EXPECT_EQ(pk.desc, "DESC");
    EXPECT_EQ(pk.conflictClause, "ON CONFLICT FAIL");
    // The column renders to the same text as it was written, which shows that the order of groups
    // and units is kept.
    EXPECT_EQ(t.columnDefs[2]->sqlText(), "c INTEGER NOT NULL CONSTRAINT pk PRIMARY KEY DESC ON CONFLICT FAIL");
    EXPECT_EQ(unitAt<ColumnConstraintUnitUnique>(*t.columnDefs[3]->tableConstraints[0], 0).conflictClause,
              "ON CONFLICT REPLACE");
}

// Separates two kinds of name: the one on the group, and the constraintName on each unit. They can
// differ within one group.
TEST(SQLCreateTableParserTest, TableKeysGroupAndReadIndexedColumns) {
    auto named = parse("CREATE TABLE t(a, b, CONSTRAINT pk PRIMARY KEY (a), UNIQUE (b))");
    // The unnamed UNIQUE does not open a group; it joins the one that \"pk\" opened, which then
    // holds two units.
    ASSERT_EQ(named.tableConstraints.size(), 1u);
    EXPECT_EQ(named.tableConstraints[0]->name, "pk");
    EXPECT_EQ(named.tableConstraints[0]->constraints.size(), 2u);
    unitAt<TableConstraintUnitUnique>(*named.tableConstraints[0], 1);
    // A CONSTRAINT name holds up to the next comma: the UNIQUE after it is unnamed.
    EXPECT_EQ(named.tableConstraints[0]->constraints[0]->constraintName, "pk");
    EXPECT_EQ(named.tableConstraints[0]->constraints[1]->constraintName, "");
    // Names in double quotes and in square brackets are read without their quoting.
    auto chained = parse(
        "CREATE TABLE t(a CONSTRAINT \"n n\" NOT NULL UNIQUE, b, CONSTRAINT c1 CHECK (b > 0) "
        "CHECK (b < 9), FOREIGN KEY (b) REFERENCES p, CONSTRAINT [f] FOREIGN KEY (a) REFERENCES q)");
    EXPECT_EQ(unitAt<ColumnConstraintUnitUnique>(*chained.columnDefs[0]->tableConstraints[0], 1).constraintName, "n n");
    std::vector<std::string> names;
    for (const auto& group : chained.tableConstraints)
        for (const auto& unit : group->constraints) names.push_back(unit->constraintName);
    // Both checks follow c1 without a comma between them and so share its name. The comma before
    // FOREIGN KEY ends it, which gives the empty third entry.
    EXPECT_EQ(names, (std::vector<std::string>{"c1", "c1", "", "f"}));
    // The name is also on the clause inside the key, not just on the unit around it.
    EXPECT_EQ(chained.foreignKeyConstraints().back()->foreignKeyClause->constraintName, "f");

    // With no name anywhere, both keys land in the one unnamed group, and the commas inside the
    // key's parentheses separate its columns.
    auto plain = parse("CREATE TABLE t(a, b, PRIMARY KEY (a COLLATE NOCASE DESC, b) ON CONFLICT REPLACE, UNIQUE(b))");
    ASSERT_EQ(plain.tableConstraints.size(), 1u);
    EXPECT_EQ(plain.tableConstraints[0]->name, "");
    auto& pk = unitAt<TableConstraintUnitPrimaryKey>(*plain.tableConstraints[0], 0);
    ASSERT_EQ(pk.columns.size(), 2u);
    EXPECT_EQ(pk.columns[0].columnName, "a");
    EXPECT_EQ(pk.columns[0].collationName, "NOCASE");
    EXPECT_EQ(pk.columns[0].desc, "DESC");
    // COLLATE and DESC belong to the first indexed column and must not carry over to the second.
    EXPECT_EQ(pk.columns[1].collationName, "");
    EXPECT_EQ(pk.columns[1].desc, "");
    EXPECT_EQ(pk.conflictClause, "ON CONFLICT REPLACE");
    EXPECT_EQ(pk.sqlText(), "PRIMARY KEY(a COLLATE NOCASE DESC, b) ON CONFLICT REPLACE");
    EXPECT_EQ(unitAt<TableConstraintUnitUnique>(*plain.tableConstraints[0], 1).sqlText(), "UNIQUE(b)");
    // The key definitions after the columns must not be taken for more columns.
    EXPECT_EQ(columnNames(plain), (std::vector<std::string>{"a", "b"}));
}

TEST(SQLCreateTableParserTest, GeneratedColumnsLongAndShortForm) {
    auto t = parse(
        "CREATE TABLE t(b TEXT, c TEXT GENERATED ALWAYS AS (upper(b)) STORED, d TEXT AS (lower(b)), "
        "e INT GENERATED ALWAYS AS (1) virtual)");
    auto& c = unitAt<ColumnConstraintGeneratedColumn>(*t.columnDefs[1]->tableConstraints[0], 0);
    EXPECT_EQ(c.storeType, "STORED");
    // Only the function name is looked for, so the blanks around the parentheses are left open.
    EXPECT_NE(c.expr.find("upper"), std::string::npos);
    // The whole GENERATED ALWAYS AS phrase is one unit, with its storage word inside it.
    EXPECT_EQ(t.columnDefs[1]->tableConstraints[0]->constraints.size(), 1u);
    auto& d = unitAt<ColumnConstraintGeneratedColumn>(*t.columnDefs[2]->tableConstraints[0], 0);
    EXPECT_EQ(d.storeType, "");
    // The short form is written back in the long form. The blank at the end stays because the
    // storage word after it is empty.
    EXPECT_EQ(d.sqlText(), "GENERATED ALWAYS AS (" + d.expr + ") ");
    // The storage word is put into upper case, and it must not become part of the type, which
    // stays INT.
    EXPECT_EQ(unitAt<ColumnConstraintGeneratedColumn>(*t.columnDefs[3]->tableConstraints[0], 0).storeType, "VIRTUAL");
    EXPECT_EQ(t.columnDefs[3]->typeName, "INT");
}

// The parts of a REFERENCES clause may come in different orders, and each must land in its own
// field without ending the clause too early.
TEST(SQLCreateTableParserTest, ReferencesClauseOptions) {
    auto t = parse(
        "CREATE TABLE t(a REFERENCES p(id) ON UPDATE SET NULL NOT DEFERRABLE INITIALLY IMMEDIATE MATCH SIMPLE, "
        "b INTEGER REFERENCES q ON DELETE no action deferrable initially deferred NOT NULL, "
        "c REFERENCES r(\"key\", key, action), "
        "d REFERENCES p(x) MATCH FULL ON DELETE CASCADE MATCH SIMPLE ON UPDATE RESTRICT DEFERRABLE INITIALLY DEFERRED, "
        "FOREIGN KEY (a) REFERENCES p MATCH NONE ON DELETE SET DEFAULT)");
    auto& a = unitAt<ColumnConstraintUnitForeignKeyClause>(*t.columnDefs[0]->tableConstraints[0], 0);
    EXPECT_EQ(a.onUpdate, "SET NULL");
    // NOT belongs to the clause here because DEFERRABLE follows it; in column b the NOT before
    // NULL does not.
    EXPECT_EQ(a.deferrable, "NOT DEFERRABLE INITIALLY IMMEDIATE");
    EXPECT_EQ(a.match, "SIMPLE");
    EXPECT_EQ(a.onDelete, "");

    auto& bGroup = *t.columnDefs[1]->tableConstraints[0];
    auto& b = unitAt<ColumnConstraintUnitForeignKeyClause>(bGroup, 0);
    EXPECT_EQ(b.foreignTable, "q");
    EXPECT_TRUE(b.columnNames.empty());
    // Actions keep the letter case in which they were written.
    EXPECT_EQ(b.onDelete, "no action");
    EXPECT_EQ(b.deferrable, "deferrable initially deferred");
    // NOT NULL after the clause stays the column's constraint.
    unitAt<ColumnConstraintUnitNotNull>(bGroup, 1);
    // Each part that is present gets its own line; the missing ON UPDATE and MATCH leave none
    // behind.
    EXPECT_EQ(b.sqlText(), "REFERENCES q \n   ON DELETE no action \n   deferrable initially deferred");

    // Keywords that SQLite accepts as column names are names here too.
    auto& c = unitAt<ColumnConstraintUnitForeignKeyClause>(*t.columnDefs[2]->tableConstraints[0], 0);
    // The quoted and the bare form of key give the same name.
    EXPECT_EQ(c.columnNames, (std::vector<std::string>{"key", "key", "action"}));

    // MATCH may stand anywhere among the other parts and hides none of them.
    auto& d = unitAt<ColumnConstraintUnitForeignKeyClause>(*t.columnDefs[3]->tableConstraints[0], 0);
    EXPECT_EQ(d.onDelete, "CASCADE");
    EXPECT_EQ(d.onUpdate, "RESTRICT");
    // The clause has MATCH FULL first and MATCH SIMPLE later, and the later one counts.
    EXPECT_EQ(d.match, "SIMPLE");
    EXPECT_EQ(d.deferrable, "DEFERRABLE INITIALLY DEFERRED");
    const auto keys = t.foreignKeyConstraints();
    // Four keys come from the columns and the fifth from the table's FOREIGN KEY, so index 4 is
    // the last one. Its two-word action SET DEFAULT stands behind a MATCH.
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[4]->foreignKeyClause->onDelete, "SET DEFAULT");
}

TEST(SQLCreateTableParserTest, OptionsVirtualTablesAndQuotedNames) {
    auto strict = parse("CREATE TABLE t(a INT) STRICT");
    EXPECT_TRUE(strict.isStrict);
    EXPECT_FALSE(strict.withoutRowID);
    // The two options are separated by a comma and either one must be found without hiding the
    // other.
    auto both = parse("CREATE TABLE t(a INT PRIMARY KEY) WITHOUT ROWID, STRICT");
    EXPECT_TRUE(both.isStrict);
    EXPECT_TRUE(both.withoutRowID);
    // STRICT as a column name or type word is not a table option.
    EXPECT_FALSE(parse("CREATE TABLE t(\"strict\" INT)").isStrict);

    auto fts = parse("CREATE VIRTUAL TABLE docs USING fts5(title, body, tokenize = 'porter')");
    EXPECT_TRUE(fts.isVirtualTable);
    EXPECT_EQ(fts.tableName, "docs");
    EXPECT_EQ(fts.virtualTableModuleName, "fts5");
    // A module argument of the form name = value counts as a column with that name, and its value
    // does not become a type.
    EXPECT_EQ(columnNames(fts), (std::vector<std::string>{"title", "body", "tokenize"}));
    for (auto& c : fts.columnDefs) EXPECT_EQ(c->typeName, "");

    // Without an argument list neither the table name nor the module name is filled in, though the
    // table is still marked as virtual and has its one constraint group.
    auto bare = parse("CREATE VIRTUAL TABLE t USING m");
    EXPECT_TRUE(bare.isVirtualTable);
    EXPECT_EQ(bare.tableName, "");
    EXPECT_EQ(bare.virtualTableModuleName, "");
    EXPECT_EQ(bare.tableConstraints.size(), 1u);

    // Covers double quotes, square brackets, backticks and single quotes. A doubled quote inside
    // the name stands for one, so the table is called my \"t\".
    auto quoted = parse("CREATE TABLE \"my \"\"t\"\"\"([my col] TEXT, `b c`, 'd', CONSTRAINT [x y] CHECK (1))");
    EXPECT_EQ(quoted.tableName, "my \"t\"");
    EXPECT_EQ(columnNames(quoted), (std::vector<std::string>{"my col", "b c", "d"}));
    EXPECT_EQ(quoted.tableConstraints[0]->name, "x y");
    // Neither IF NOT EXISTS nor the schema before the dot becomes part of the name.
    EXPECT_EQ(parse("CREATE TABLE IF NOT EXISTS main.x(a)").tableName, "x");
}

// Places comments before a name, between a keyword and its value, and inside expressions, where a
// line comment is ended only by its line break.
TEST(SQLCreateTableParserTest, CommentsNeitherBecomeNamesNorSwallowExpressions) {
    auto t = parse(
        "CREATE TABLE t( -- the key\n id INTEGER, /* note */ b TEXT DEFAULT /* d */ 'x',\n"
        " c INT CHECK (c > 0 -- positive\n AND c < 10),\n"
        " d INT DEFAULT (1 -- one\n))");
    ASSERT_EQ(columnNames(t), (std::vector<std::string>{"id", "b", "c", "d"}));
    EXPECT_EQ(t.columnDefs[0]->typeName, "INTEGER");
    EXPECT_EQ(unitAt<ColumnConstraintUnitDefault>(*t.columnDefs[1]->tableConstraints[0], 0).expr, "'x'");

    auto check = unitAt<ColumnConstraintUnitCheck>(*t.columnDefs[2]->tableConstraints[0], 0).sqlText();
    auto dflt = unitAt<ColumnConstraintUnitDefault>(*t.columnDefs[3]->tableConstraints[0], 0).sqlText();
    // The rendered constraints must still be valid SQL with the whole expression in force.
    auto rebuilt = parse("CREATE TABLE u(c INT " + check + ", d INT " + dflt + ")");
    auto& recheck = unitAt<ColumnConstraintUnitCheck>(*rebuilt.columnDefs[0]->tableConstraints[0], 0);
    EXPECT_NE(recheck.expr.find("c < 10"), std::string::npos) << check;
    // Two columns mean that the closing parentheses of both expressions were still read.
    EXPECT_EQ(rebuilt.columnDefs.size(), 2u) << check << dflt;
}

// Mostly statements cut off in the middle of a construct, where the parser looks for a token that
// is not there. It must stop without failing.
TEST(SQLCreateTableParserTest, MalformedStatementsStillGiveAModel) {
    for (const char* sql : {"",
                            "CREATE TABLE",
                            "CREATE TABLE t",
                            "CREATE TABLE t(",
                            "CREATE TABLE t(a,",
                            "CREATE TABLE t(a DECIMAL(10",
                            "CREATE TABLE t(a DEFAULT",
                            "CREATE TABLE t(a REFERENCES",
                            "CREATE TABLE t(a, CONSTRAINT",
                            "CREATE TABLE t(a, PRIMARY KEY (",
                            "CREATE TABLE t(a CHECK (",
                            "CREATE TABLE t(a GENERATED",
                            "CREATE TABLE t(a AS",
                            "CREATE TABLE t(a COLLATE",
                            "CREATE TABLE t(a, FOREIGN KEY",
                            "(",
                            ")",
                            "((((",
                            "CREATE VIRTUAL TABLE (",
                            "CREATE TABLE t()",
                            "CREATE TABLE t(a,)",
                            "CREATE TABLE t AS SELECT (1) AS x",
                            "CREATE TABLE t(a NOT NULL ON",
                            "CREATE TABLE t(a REFERENCES p ON DELETE SET"}) {
        auto t = parse(sql);
        // Even the empty text yields a table with one constraint group, so readers may use the
        // first group without checking for it.
        EXPECT_GE(t.tableConstraints.size(), 1u) << sql;
        EXPECT_EQ(t.sql, sql);
        // The result is not compared; the call shows that a half-filled model can still be
        // rendered.
        t.debugDescription();
    }
    // The parentheses here belong to the SELECT, so they must not be read as a column list.
    auto ctas = parse("CREATE TABLE t AS SELECT (1) AS x");
    EXPECT_EQ(ctas.tableName, "t");
    EXPECT_TRUE(ctas.columnDefs.empty());
}

// The options read from the tokens alone are SQLite's own (its table list says) and the full
// parse's, for statements whose parentheses, comments and names could mislead a reader.
TEST(SQLCreateTableParserTest, TableOptionsReadAloneAreSQLitesAndTheFullParses) {
    // The option words also appear in comments and as column names, and parentheses appear in
    // strings, comments and a table name. Only words after the real closing parenthesis of the
    // column list may count.
    const char* statements[] = {
        "CREATE TABLE t(a)",
        "CREATE TABLE t(a INT PRIMARY KEY) WITHOUT ROWID",
        "CREATE TABLE t(a INT PRIMARY KEY) STRICT, WITHOUT ROWID",
        "CREATE TABLE t(a INT) /* WITHOUT ROWID */ STRICT -- without rowid",
        "CREATE TABLE t(\"without\" INT, \"strict\" TEXT, b DECIMAL(10, 2) DEFAULT (abs(-1)))",
        "CREATE TABLE t(a INT CHECK ((a) > (0)), b AS ((a * (2))) STORED, c DEFAULT ')(', "
        "PRIMARY KEY (a, c), UNIQUE (c), FOREIGN KEY (b) REFERENCES p (x) ON DELETE CASCADE) WITHOUT ROWID",
        "CREATE TABLE \"(\"(k TEXT PRIMARY KEY /* ) */, v ANY) STRICT",
        "CREATE TABLE t(strict INT, without TEXT)",
        "CREATE TABLE t AS SELECT 1 AS x",
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const char* sql : statements) {
        // Each statement creates either t or a table named \"(\", so both are dropped first.
        // Otherwise the next CREATE would fail, or the query below could find the table of an
        // earlier round.
        ASSERT_EQ(sqlite3_exec(db, "DROP TABLE IF EXISTS t; DROP TABLE IF EXISTS \"(\";", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // SQLite has to accept the statement, or there would be no table to compare with.
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT wr, strict FROM pragma_table_list WHERE schema = 'main' AND name IN "
                                     "('t', '(')",
                                     -1, &statement, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW) << sql;
        const bool withoutRowID = sqlite3_column_int(statement, 0) != 0;
        const bool strict = sqlite3_column_int(statement, 1) != 0;
        // Finalized in every round, since sqlite3_close() refuses to close a connection that still
        // has open statements.
        sqlite3_finalize(statement);

        // The token reader and the full parser are each compared with SQLite's answer, so a
        // failure shows which of the two is wrong.
        const auto options = SQLCreateTableParser::readTableOptions(sql);
        EXPECT_EQ(options.withoutRowID, withoutRowID) << sql;
        EXPECT_EQ(options.isStrict, strict) << sql;
        const auto full = parse(sql);
        EXPECT_EQ(full.withoutRowID, withoutRowID) << sql;
        EXPECT_EQ(full.isStrict, strict) << sql;
    }
    sqlite3_close(db);
}

TEST(SQLCreateTableParserTest, TableConstraintKeywords) {
    // Every code from 0 to 190 is tried, so the neighbours of the accepted ones are covered too:
    // 119 and 122 pass, while 120 and 121 must not.
    for (int code = 0; code <= 190; ++code) {
        bool expected = code == 119 || code == 122 || code == 123 || code == 124 || code == 132;
        EXPECT_EQ(SQLCreateTableParser::isTableConstraintKeyword(code), expected) << code;
    }
}

}  // namespace
}  // namespace cobblemere
