/*
 * Checks the designer's table model at three stages: what loading reads from a real SQLite schema,
 * what SQL text the model's parts render, and how edits to fields spread into the key, uniques,
 * foreign keys and indexes. Load and edit tests build a database from a script through
 * DesignerDatabase and inspect the CMAlterTable it returns, while the render tests fill in
 * FieldInfo, TablePrimaryKey and Unique by hand and need no database. Expected SQL is compared as
 * exact text, so spacing, quoting and clause order are all pinned.
 */
#include <gtest/gtest.h>

#include "DesignerFixture.h"

namespace cobblemere {
namespace {

using testing::DesignerDatabase;
using Column = CMAlterTable::AlterTableIndexedColumn;

// Flattens a key into one string, so a single comparison covers columns, collations, directions,
// conflict clause and autoincrement. No separator stands before the conflict clause, and a key
// without columns gives an empty string.
std::string keyText(const CMAlterTable::TablePrimaryKey& key) {
    std::string text;
    for (const auto& column : key.primaryKeys)
        text += "[" + column->field + "," + column->collation + "," + column->desc + "]";
    text += key.conflictClause;
    if (key.autoIncrement) text += " autoinc";
    return text;
}

TEST(CMAlterTableLoad, PrimaryKeyForms) {
    struct Case {
        const char* create;
        const char* key;
        // Expected declaredAsTableConstraint. It is true for the one-column keys written as a
        // table constraint; the two-column keys are written that way too, yet expect false.
        bool tableForm;
    };
    // A written direction is kept apart from an omitted one: "b asc" comes back as ASC in upper
    // case, while a plain a keeps an empty direction.
    const Case cases[] = {
        {"CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, a)", "[id,,] autoinc", false},
        {"CREATE TABLE t(id INTEGER PRIMARY KEY DESC ON CONFLICT FAIL, a)", "[id,,DESC]ON CONFLICT FAIL", false},
        {"CREATE TABLE t(a, b)", "", false},
        {"CREATE TABLE t(a, b, PRIMARY KEY(a, b DESC) ON CONFLICT REPLACE) WITHOUT ROWID",
         "[a,,][b,,DESC]ON CONFLICT REPLACE", false},
        // The key clause's own collation is kept.
        {"CREATE TABLE t(a TEXT, b, PRIMARY KEY(a COLLATE NOCASE, b asc))", "[a,NOCASE,][b,,ASC]", false},
        // A one-column table key keeps its clause, direction and collation.
        {"CREATE TABLE t(id INTEGER, PRIMARY KEY(id DESC) ON CONFLICT IGNORE)", "[id,,DESC]ON CONFLICT IGNORE", true},
        {"CREATE TABLE t(a TEXT, PRIMARY KEY(a COLLATE NOCASE))", "[a,NOCASE,]", true},
    };
    for (const auto& c : cases) {
        DesignerDatabase db(c.create);
        auto model = db.load("t");
        // The pointer is dereferenced for the keyless table as well, so load has to supply a key
        // object without columns rather than null.
        EXPECT_EQ(keyText(*model->tablePrimaryKey), c.key) << c.create;
        EXPECT_EQ(model->tablePrimaryKey->declaredAsTableConstraint, c.tableForm) << c.create;
    }
}

TEST(CMAlterTableLoad, FieldsKeepEveryColumnConstraint) {
    DesignerDatabase db(
        "CREATE TABLE t(a INTEGER CHECK (a > 0) CHECK (a < 10), b TEXT NOT NULL ON CONFLICT IGNORE DEFAULT 'x' "
        "COLLATE nocase, c NOT NULL, d, e INTEGER GENERATED ALWAYS AS (a * 2) STORED, f DEFAULT '', "
        "CHECK (a <> 5), CHECK (b <> 'y'))");
    // Fields follow the order of the CREATE TABLE, so positions 0 to 5 below stand for a to f.
    auto model = db.load("t");
    ASSERT_EQ(model->fieldInfos.size(), 6u);
    const auto& a = *model->fieldInfos[0];
    // Both column CHECKs survive, joined so that either one failing still fails.
    EXPECT_EQ(a.check, "(a > 0) AND (a < 10)");
    EXPECT_EQ(a.originalName, "a");
    EXPECT_FALSE(a.isNewField);
    const auto& b = *model->fieldInfos[1];
    // ASSERT stops the test here on a null pointer; the next line dereferences it.
    ASSERT_TRUE(b.notNull);
    EXPECT_EQ(b.notNull->conflictClause, "ON CONFLICT IGNORE");
    EXPECT_EQ(b.defaultValue, "'x'");
    EXPECT_EQ(b.collation, "nocase");
    // A plain NOT NULL is an object with an empty clause, while a nullable column such as d has a
    // null pointer.
    ASSERT_TRUE(model->fieldInfos[2]->notNull);
    EXPECT_EQ(model->fieldInfos[2]->notNull->conflictClause, "");
    EXPECT_FALSE(model->fieldInfos[3]->notNull);
    // No DEFAULT leaves the optional empty. Column f below has DEFAULT '' and keeps the two quote
    // characters as its text, so the two cases stay distinct.
    EXPECT_FALSE(model->fieldInfos[3]->defaultValue);
    ASSERT_TRUE(model->fieldInfos[4]->generatedColumn);
    EXPECT_EQ(model->fieldInfos[4]->generatedColumn->expr, "a * 2");
    EXPECT_EQ(model->fieldInfos[4]->generatedColumn->storeType, "STORED");
    EXPECT_EQ(model->fieldInfos[5]->defaultValue, "''");
    // Table CHECKs keep their written order and lose the outer parentheses; the column CHECKs of a
    // are not among them.
    EXPECT_EQ(model->tableChecks, (std::vector<std::string>{"a <> 5", "b <> 'y'"}));
}

TEST(CMAlterTableLoad, UniquesForeignKeysAndOptions) {
    DesignerDatabase db(
        "CREATE TABLE p(id INTEGER PRIMARY KEY, k);"
        "CREATE TABLE t(a INT UNIQUE ON CONFLICT IGNORE, b TEXT, c INT REFERENCES p(id) on delete cascade deferrable "
        "initially "
        "deferred, UNIQUE(a, b) ON CONFLICT ROLLBACK, UNIQUE(b)) STRICT;"
        "CREATE INDEX ti ON t(b DESC);");
    auto model = db.load("t");
    // The UNIQUE written on column a joins the two table constraints in one list, while the plain
    // index ti stays out of it.
    ASSERT_EQ(model->tableUnique->uniques.size(), 3u);
    std::vector<std::string> clauses;
    for (const auto& unique : model->tableUnique->uniques) clauses.push_back(unique->uniqueClause());
    // In the order of the database's index list (newest first).
    EXPECT_EQ(clauses, (std::vector<std::string>{"UNIQUE ( b ASC )", "UNIQUE ( a ASC, b ASC ) ON CONFLICT ROLLBACK",
                                                 "UNIQUE ( a ASC ) ON CONFLICT IGNORE"}));
    ASSERT_EQ(model->foreignKeysInfo.size(), 1u);
    EXPECT_TRUE(model->foreignKeysInfo[0]->deferred);  // written in lower case
    // The action keeps the case it was written in.
    EXPECT_EQ(model->foreignKeysInfo[0]->onDelete, "cascade");
    // Three indexes that SQLite makes for the UNIQUE constraints, plus ti.
    EXPECT_EQ(model->indexesInfo.size(), 4u);
    EXPECT_TRUE(model->isStrictTable);
    EXPECT_FALSE(model->isWithoutRowIDTable);
    // The model's records are its own copies.
    EXPECT_NE(model->indexesInfo[0].get(), model->table->indexesInfo()[0].get());
    EXPECT_NE(model->foreignKeysInfo[0].get(), model->table->foreignKeysInfo()[0].get());
}

TEST(CMAlterTableRender, ColumnDefinitions) {
    struct Case {
        const char* name;
        const char* type;
        // Three outcomes: nullopt writes no DEFAULT, an empty string writes DEFAULT '', and other
        // text is written as it stands or, when it is an expression such as 1+2, in parentheses.
        std::optional<std::string> defaultValue;
        // BINARY is SQLite's default collation, so it is left out of the text in lower and upper
        // case alike.
        const char* collation;
        bool notNull;
        const char* check;
        const char* expected;
    };
    const Case cases[] = {
        {"a", "TEXT", "", "", false, "", "a TEXT DEFAULT ''"},
        {"a", "INTEGER", "0", "", true, "a > 0", "a INTEGER NOT NULL CHECK ( a > 0 ) DEFAULT 0"},
        // In parentheses a double-quoted string or a bare word would be a column name.
        {"a", "", "\"hello\"", "", false, "", "a DEFAULT \"hello\""},
        {"a", "", "hi", "", false, "", "a DEFAULT hi"},
        {"a", "", "-0x10", "", false, "", "a DEFAULT -0x10"},
        {"a", "", "1+2", "", false, "", "a DEFAULT (1+2)"},
        {"a", "", "'x' || 'y'", "", false, "", "a DEFAULT ('x' || 'y')"},
        // A type name that plain words cannot spell is quoted; SQLite stores the same name.
        {"a", "char.3", std::nullopt, "", false, "", "a \"char.3\""},
        {"a", "unique", std::nullopt, "", false, "", "a \"unique\""},
        {"a", "varchar(10, -2)", std::nullopt, "", false, "", "a varchar(10, -2)"},
        {"a", "unsigned big int", std::nullopt, "", false, "", "a unsigned big int"},
        {"order", "", std::nullopt, "nocase", false, "", "\"order\" COLLATE nocase"},
        {"a\"b", "", std::nullopt, "binary", false, "", "\"a\"\"b\""},
        {"x", "", std::nullopt, "BINARY", false, "", "x"},
    };
    for (const auto& c : cases) {
        CMAlterTable::FieldInfo field;
        field.name = c.name;
        field.type = c.type;
        field.defaultValue = c.defaultValue;
        field.collation = c.collation;
        field.check = c.check;
        if (c.notNull) field.notNull = std::make_shared<CMAlterTable::ColumnNotNull>();
        EXPECT_EQ(field.columnDefinition(), c.expected);
    }
    CMAlterTable::FieldInfo generated;
    generated.name = "g";
    generated.generatedColumn = std::make_shared<CMAlterTable::FieldInfo::GeneratedColumn>("a + 1", "");
    // With an empty store type the expected text ends in a space, so trimming the output would
    // fail this comparison.
    EXPECT_EQ(generated.columnDefinition(), "g GENERATED ALWAYS AS (a + 1) ");
}

TEST(CMAlterTableRender, KeyAndUniqueClauses) {
    CMAlterTable::TablePrimaryKey key;
    key.addColumn("a");
    key.conflictClause = "ON CONFLICT REPLACE";
    key.addColumn("b");
    key.primaryKeys[1]->desc = "DESC";
    // Set again after the second column, so the expected text does not depend on whether addColumn
    // kept the clause.
    key.conflictClause = "ON CONFLICT REPLACE";
    EXPECT_EQ(key.primaryKeyClause(), "PRIMARY KEY ( a, b DESC ) ON CONFLICT REPLACE");

    CMAlterTable::TablePrimaryKey single;
    single.conflictClause = "ON CONFLICT FAIL";
    single.addColumn("id");  // the first column clears the clause
    EXPECT_EQ(single.conflictClause, "");
    single.autoIncrement = true;
    single.primaryKeys[0]->desc = "DESC";
    // A one-column key renders in the column form, without a column list or name.
    EXPECT_EQ(single.primaryKeyClause(), "PRIMARY KEY DESC AUTOINCREMENT");
    single.addColumn("id");  // already there
    EXPECT_TRUE(single.autoIncrement);
    // A real second column switches autoincrement off, since SQLite allows AUTOINCREMENT only on a
    // single INTEGER PRIMARY KEY.
    single.addColumn("x");
    EXPECT_FALSE(single.autoIncrement);

    CMAlterTable::Unique unique;
    unique.addColumn("a");
    unique.addColumn("order");
    // The repeated a is ignored, as the two-column clause below shows.
    unique.addColumn("a");
    unique.fields[1]->collation = "NOCASE";
    unique.fields[1]->desc = "DESC";
    EXPECT_EQ(unique.uniqueClause(), "UNIQUE ( a, \"order\" COLLATE NOCASE DESC )");
    // columnsText leaves the name bare, where uniqueClause must quote order because it is an SQL
    // keyword.
    EXPECT_EQ(unique.columnsText(",\n"), "a,\norder COLLATE NOCASE DESC");
    EXPECT_EQ(CMAlterTable::CollationClauseFormat::collationClause("Binary"), "");
    EXPECT_EQ(CMAlterTable::CollationClauseFormat::collationClause("rtrim"), "COLLATE rtrim");

    CMAlterTable::TableUnique uniques;
    uniques.uniques.push_back(std::make_shared<CMAlterTable::Unique>(unique));
    uniques.addSingleColumnUnique("a");  // covered only by a unique of several columns
    // The first call added a unique on a alone, so this one finds it and adds nothing: 1 + 1 + 0 =
    // 2.
    uniques.addSingleColumnUnique("a");
    EXPECT_EQ(uniques.uniques.size(), 2u);
}

// Gives each test a fresh table whose column c sits in a unique, a foreign key and an index, so
// one edit has to reach several lists. The foreign key points back at t, which puts the table's
// own columns on both of its sides.
class CMAlterTableEdit : public ::testing::Test {
protected:
    DesignerDatabase db{
        "CREATE TABLE t(a INTEGER, b TEXT, c, PRIMARY KEY(a, b), UNIQUE(b, c), "
        "FOREIGN KEY(a, c) REFERENCES t(a, c));"
        "CREATE INDEX tc ON t(c, b);"};
    // Must stay declared after db: members are initialized in declaration order and this one calls
    // db.load. Destruction runs the other way, so the model goes before the database it was loaded
    // from.
    std::unique_ptr<CMAlterTable> model = db.load("t");

    // Puts the four kinds of reference on one line, divided by " /": primary key, uniques, foreign
    // keys, then indexes.
    std::string references() const {
        std::string text = keyText(*model->tablePrimaryKey) + " /";
        for (const auto& unique : model->tableUnique->uniques) text += " " + unique->columnsText(",");
        text += " /";
        for (const auto& key : model->foreignKeysInfo) text += " " + key->constraintSQL();
        text += " /";
        for (const auto& index : model->indexesInfo) {
            // Indexes that SQLite made for the key and the unique are skipped, since those
            // constraints are already in the text.
            if (index->origin == CMDatabaseIndexInfo::Origin::createdByCreateIndexStatement)
                text += " " + index->createSQL();
        }
        return text;
    }
};

TEST_F(CMAlterTableEdit, RenameIsCarriedIntoKeysAndIndexes) {
    ASSERT_TRUE(model->renameField(2, "z"));
    EXPECT_EQ(references(),
              "[a,,][b,,] / b ASC,z ASC / FOREIGN KEY ( a, z ) REFERENCES t ( a, z ) ON DELETE NO ACTION ON UPDATE "
              "NO ACTION / CREATE INDEX tc ON t ( z COLLATE BINARY ASC, b COLLATE BINARY ASC );");
    // originalName stays at c, the name the column still has in the database.
    EXPECT_EQ(model->fieldInfos[2]->originalName, "c");
}

TEST_F(CMAlterTableEdit, RenameRefusesDuplicatesInAnyCase) {
    const std::string before = references();
    EXPECT_FALSE(model->renameField(0, "b"));
    EXPECT_FALSE(model->renameField(0, "B"));
    EXPECT_EQ(model->fieldInfos[0]->name, "a");
    EXPECT_TRUE(model->renameField(0, "a"));
    EXPECT_TRUE(model->renameField(0, "A"));  // its own name in another case
    // Only positions 0 to 2 exist, and a position past the end is refused with false.
    EXPECT_FALSE(model->renameField(7, "q"));
    EXPECT_TRUE(model->isFieldNameTaken("C"));
    // The second argument leaves one field out of the search, so a field does not clash with its
    // own name.
    EXPECT_FALSE(model->isFieldNameTaken("C", model->fieldInfos[2].get()));
}

TEST_F(CMAlterTableEdit, RemoveFieldTakesItOutOfEveryReference) {
    model->removeField(2);
    EXPECT_EQ(model->fieldInfos.size(), 2u);
    EXPECT_EQ(references(),
              "[a,,][b,,] / b ASC / FOREIGN KEY ( a ) REFERENCES t ( a ) ON DELETE NO ACTION ON UPDATE NO ACTION / "
              "CREATE INDEX tc ON t ( b COLLATE BINARY ASC );");
    // The later field goes first, so position 0 still means a.
    model->removeField(1);
    model->removeField(0);
    // Only the dividers remain. A unique or foreign key left in its list without columns would add
    // at least one more space, so this also shows that emptied entries are removed.
    EXPECT_EQ(references(), " / / /");
}

TEST_F(CMAlterTableEdit, ModelsAreIndependent) {
    auto other = db.load("t");
    model->renameField(0, "q");
    model->indexesInfo[0]->name = "changed";
    EXPECT_EQ(other->fieldInfos[0]->name, "a");
    // The rename also reaches the key of the edited model, so the key column is checked for
    // sharing as well as the field.
    EXPECT_EQ(other->tablePrimaryKey->primaryKeys[0]->field, "a");
    EXPECT_NE(other->indexesInfo[0]->name, "changed");
}

TEST(CMAlterTableFieldNames, OwnEditedNamesOrAnotherTable) {
    DesignerDatabase db("CREATE TABLE t(a, b); CREATE TABLE other(x, y)");
    std::optional<SQLiteError> error;
    db.database().reloadTablesAndViews(error);
    ASSERT_FALSE(error);
    auto model = db.load("t");
    model->fieldInfos.push_back(testing::newField("c", ""));
    // c exists only in the edited model, so finding it shows that the model's own table is
    // answered from fieldInfos rather than from the database.
    EXPECT_EQ(model->fieldNamesOfTable("t"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(model->fieldNamesOfTable("other"), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(model->fieldNamesOfTable("nosuch").empty());
}

TEST(CMAlterTableIndexColumns, RoundTrip) {
    CMDatabaseIndexInfo index("", "i", "t", {}, false, CMDatabaseIndexInfo::Origin::createdByCreateIndexStatement,
                              false, "");
    CMAlterTable::IndexedColumns columns{std::make_shared<Column>("a"), std::make_shared<Column>("b")};
    columns[1]->desc = "DESC";
    columns[1]->collation = "NOCASE";
    setIndexedColumnsOfIndex(index, columns);
    ASSERT_EQ(index.fieldInfos.size(), 2u);
    EXPECT_EQ(index.fieldInfos[1]->sequenceNumber, 1);
    EXPECT_TRUE(index.fieldInfos[1]->desc);
    auto back = indexedColumnsOfIndex(index);
    // The index record keeps the direction as a flag, so a column without a written direction
    // comes back as ASC. That is why only the second column, with its direction spelled out, is
    // compared whole.
    EXPECT_EQ(back[0]->desc, "ASC");
    EXPECT_EQ(*back[1], *columns[1]);
}

}  // namespace
}  // namespace cobblemere
