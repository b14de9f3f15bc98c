/*
 * Checks how the parts of a parsed CREATE TABLE statement are turned back into SQL text. Some
 * tests fill in constraint units and columns by hand and compare sqlText() exactly, blanks
 * included. The last one parses real statements and checks the lists that the table gathers from
 * its columns and its own constraints.
 */
#include <gtest/gtest.h>

#include "sql/AppendWithSpace.h"
#include "sql/CMDatabaseParsedTable.h"

namespace cobblemere {
namespace {

// The blank appears only between two non-empty parts; an empty text or an empty word adds none.
TEST(CMDatabaseParsedTableTest, AppendWithSpace) {
    struct Case {
        const char* text;
        const char* word;
        const char* result;
    };
    for (const auto& c : {Case{"", "a", "a"}, Case{"a", "b", "a b"}, Case{"a", "", "a"}, Case{"", "", ""}}) {
        std::string text = c.text;
        appendWithSpace(text, c.word);
        EXPECT_EQ(text, c.result);
    }
}

// Pins the exact text of units that are only partly filled in.
TEST(CMDatabaseParsedTableTest, UnitRenderings) {
    ColumnConstraintUnitNotNull notNull;
    notNull.conflictClause = "ON CONFLICT FAIL";
    ColumnConstraintUnitCheck emptyCheck;
    ColumnConstraintUnitDefault emptyDefault;
    TableConstraintUnitPrimaryKey emptyKey;
    // A conflict clause alone is not enough: without columns the key renders as nothing.
    emptyKey.conflictClause = "ON CONFLICT REPLACE";
    TableConstraintUnitForeignKey keyWithoutColumns;
    // Has a target table but no columns of its own, and so must also render as nothing.
    keyWithoutColumns.foreignKeyClause = std::make_shared<ColumnConstraintUnitForeignKeyClause>();
    keyWithoutColumns.foreignKeyClause->foreignTable = "p";
    ColumnConstraintUnitForeignKeyClause references;
    references.foreignTable = "p";
    references.columnNames = {"id", "x"};
    references.onDelete = "CASCADE";
    TableConstraintUnitUnique unique;
    unique.columns = {{"a", "", ""}, {"b", "NOCASE", ""}};
    unique.conflictClause = "ON CONFLICT REPLACE";

    EXPECT_EQ(notNull.sqlText(), "NOT NULL ON CONFLICT FAIL");
    EXPECT_EQ(emptyCheck.sqlText(), "");
    // Unlike the empty check, an empty default keeps its keyword and the blank after it.
    EXPECT_EQ(emptyDefault.sqlText(), "DEFAULT ");
    EXPECT_EQ(emptyKey.sqlText(), "");
    EXPECT_EQ(keyWithoutColumns.sqlText(), "");
    // Each action of the clause starts on a new line with three blanks of indent.
    EXPECT_EQ(references.sqlText(), "REFERENCES p(id, x) \n   ON DELETE CASCADE");
    EXPECT_EQ(unique.sqlText(), "UNIQUE(a, b COLLATE NOCASE) ON CONFLICT REPLACE");
    EXPECT_EQ(ParsedTableConstraintUnit().keyword(), "");
}

TEST(CMDatabaseParsedTableTest, ColumnAndGroupRenderings) {
    ParsedTableColumnDef bare;
    bare.columnName = "a";
    bare.tableConstraints = {std::make_shared<ParsedTableConstraint>()};
    // Name, type and constraints are joined with blanks even when empty, so a lone name is
    // followed by two of them.
    EXPECT_EQ(bare.sqlText(), "a  ");
    bare.typeName = "INT";
    EXPECT_EQ(bare.sqlText(), "a INT ");

    auto group = std::make_shared<ParsedTableConstraint>();
    group->name = "pk";
    auto key = std::make_shared<ColumnConstraintUnitPrimaryKey>();
    key->desc = "DESC";
    group->constraints = {key};
    bare.tableConstraints[0]->constraints = {std::make_shared<ColumnConstraintUnitNotNull>()};
    bare.tableConstraints.push_back(group);
    EXPECT_EQ(bare.sqlText(), "a INT NOT NULL CONSTRAINT pk PRIMARY KEY DESC");
    // An empty group keeps its place in the blank-joined list.
    bare.tableConstraints.insert(bare.tableConstraints.begin() + 1, std::make_shared<ParsedTableConstraint>());
    EXPECT_EQ(bare.sqlText(), "a INT NOT NULL  CONSTRAINT pk PRIMARY KEY DESC");
}

TEST(CMDatabaseParsedTableTest, ChecksAndForeignKeysByExactClass) {
    CMDatabaseParsedTable table(nullptr,
                                "CREATE TABLE t(a INT CHECK (a > 0) REFERENCES p(id), b, "
                                "CHECK (b <> 0), FOREIGN KEY (b) REFERENCES q(id), CHECK (a < b))");
    // Only the table's own checks are listed; the column check a > 0 is left out.
    EXPECT_EQ(table.checkConstraints(), (std::vector<std::string>{"b <> 0", "a < b"}));
    auto keys = table.foreignKeyConstraints();
    // One key comes from the column's REFERENCES and one from the table's FOREIGN KEY, columns
    // first.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]->columnNames, std::vector<std::string>{"a"});
    // The column clause is shared, not copied.
    auto& columnUnits = table.columnDefs[0]->tableConstraints[0]->constraints;
    // Index 0 of the column's units is the CHECK, so the REFERENCES clause is at index 1.
    EXPECT_EQ(keys[0]->foreignKeyClause.get(), columnUnits[1].get());
    EXPECT_EQ(keys[1]->foreignKeyClause->foreignTable, "q");
    EXPECT_EQ(keys[0]->sqlText(), "FOREIGN KEY(a) REFERENCES p(id)");

    CMDatabaseParsedTable none(nullptr, "CREATE TABLE t(a)");
    EXPECT_TRUE(none.foreignKeyConstraints().empty());
    EXPECT_EQ(none.debugDescription(), "a   , ");
    EXPECT_EQ(table.debugDescription().substr(0, 2), "a ");
}

}  // namespace
}  // namespace cobblemere
