/*
 * Compares the SQL that rebuildScript writes with the expected statements. Each test holds two
 * models of one table, changes one of them and asks it for the script that leads from the other to
 * it. The result is empty for equal models, a few index statements when only indexes differ, and
 * otherwise a CREATE TABLE or a full rebuild through a temporary table. Several tests also run the
 * script, to show that SQLite accepts it.
 */
#include <gtest/gtest.h>

#include "DesignerFixture.h"

namespace cobblemere {
namespace {

using testing::DesignerDatabase;
using testing::newField;

// True when every piece occurs in the text in the given order.
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& pieces) {
    // The search resumes after the previous match, so text between pieces is ignored but pieces
    // cannot overlap: "ab" then "b" fails on the text "ab", because the second search starts at 2.
    std::size_t at = 0;
    for (const auto& piece : pieces) {
        const auto found = text.find(piece, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing in order: «" << piece << "» in\n" << text;
        at = found + piece.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(CMAlterTableScriptText, UnchangedGivesNothing) {
    DesignerDatabase db("CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT); CREATE INDEX tb ON t(b);");
    auto [edited, original] = db.models("t");
    EXPECT_EQ(edited->rebuildScript(*original), "");
    EXPECT_TRUE(edited->rebuildWarnings(*original).empty());

    // A table that does not exist yet and was not edited gives no CREATE either.
    CMAlterTable fresh(std::make_shared<CMLocalDatabaseTable>(&db.database(), "n"));
    std::optional<SQLiteError> error;
    fresh.load(error);
    EXPECT_FALSE(error);
    // This second model is never loaded, so loading a table the file lacks must leave nothing that
    // counts as a change.
    CMAlterTable freshOriginal(fresh.table);
    EXPECT_EQ(fresh.rebuildScript(freshOriginal), "");
}

TEST(CMAlterTableScriptText, NewTable) {
    DesignerDatabase db("");
    auto table = std::make_shared<CMLocalDatabaseTable>(&db.database(), "n");
    CMAlterTable edited(table), original(table);
    // Neither model is loaded, so the fields and key set here are the whole difference. The
    // one-column key is written as a clause of id, not as a table constraint.
    edited.fieldInfos = {newField("id", "INTEGER"), newField("b", "TEXT")};
    edited.tablePrimaryKey->addColumn("id");
    EXPECT_EQ(edited.rebuildScript(original), "BEGIN; CREATE TABLE n ( id INTEGER PRIMARY KEY, b TEXT ) ; COMMIT;");
    ASSERT_FALSE(db.run(edited.rebuildScript(original)));
    EXPECT_EQ(db.value("SELECT count(*) FROM pragma_table_info('n')"), "2");
}

TEST(CMAlterTableScriptText, RenamedFieldRebuild) {
    DesignerDatabase db(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT);"
        "CREATE INDEX ta ON t(a);"
        "CREATE TABLE log(x);"
        "CREATE TRIGGER tt AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.id); END;");
    auto [edited, original] = db.models("t");
    // Field 1 is a. The rename alone must reach the copy, which selects a into b, and the index,
    // which is recreated on b.
    ASSERT_TRUE(edited->renameField(1, "b"));
    const std::string script = edited->rebuildScript(*original);
    EXPECT_TRUE(inOrder(script, {"PRAGMA foreign_keys = off; BEGIN;",
                                 // the rows breaking a foreign key before anything changes
                                 "pragma_foreign_key_check('t')",
                                 "CREATE TABLE _t_new ( id INTEGER PRIMARY KEY, b "
                                 "TEXT ) ; INSERT OR ABORT INTO _t_new(id, b)\nSELECT id, a\nFROM t;",
                                 " DROP TABLE t; PRAGMA legacy_alter_table = on; ALTER TABLE _t_new RENAME TO t; "
                                 "PRAGMA legacy_alter_table = off; CREATE INDEX ta ON t ( b COLLATE BINARY ASC );",
                                 " CREATE TRIGGER tt AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.id); END;",
                                 "pragma_foreign_key_check", "COMMIT; PRAGMA foreign_keys = on;"}));
    // inOrder accepts trailing text, so the end is checked separately.
    EXPECT_TRUE(script.ends_with(" COMMIT; PRAGMA foreign_keys = on;"));
}

TEST(CMAlterTableScriptText, NewAndGeneratedFieldsAreNotCopied) {
    DesignerDatabase db("CREATE TABLE t(a, b, g GENERATED ALWAYS AS (a + b))");
    auto [edited, original] = db.models("t");
    edited->fieldInfos.push_back(newField("c", "TEXT"));
    edited->fieldInfos.back()->defaultValue = "'x'";
    const std::string script = edited->rebuildScript(*original);
    // SQLite refuses inserts into a generated column, so g is only declared, and c is left to its
    // default 'x'. Without an INTEGER PRIMARY KEY the rowid must be copied explicitly, or rows
    // could be renumbered.
    EXPECT_TRUE(inOrder(script, {"CREATE TABLE _t_new ( a, b, g GENERATED ALWAYS AS (a + b) , c TEXT DEFAULT 'x' ) ;",
                                 "INSERT OR ABORT INTO _t_new(rowid, a, b)\nSELECT rowid, a, b\nFROM t;"}));
}

TEST(CMAlterTableScriptText, IndexOnlyChanges) {
    DesignerDatabase db("CREATE TABLE t(a, b); CREATE INDEX ta ON t(a); CREATE INDEX tb ON t(b DESC);");
    {
        // Every block loads fresh models, and the first two scripts are not run, so the edits do
        // not add up.
        auto [edited, original] = db.models("t");
        edited->indexesInfo.push_back(std::make_shared<CMDatabaseIndexInfo>(
            "", "tab", "t",
            std::vector<std::shared_ptr<CMDatabaseIndexFieldInfo>>{
                std::make_shared<CMDatabaseIndexFieldInfo>("a", false, "", 0)},
            true, CMDatabaseIndexInfo::Origin::createdByCreateIndexStatement, false, ""));
        EXPECT_EQ(edited->rebuildScript(*original), "BEGIN; CREATE UNIQUE INDEX tab ON t ( a ASC ); COMMIT;");
    }
    {
        auto [edited, original] = db.models("t");
        std::erase_if(edited->indexesInfo, [](const auto& index) { return index->name == "ta"; });
        EXPECT_EQ(edited->rebuildScript(*original), "BEGIN; DROP INDEX ta ; COMMIT;");
    }
    {
        auto [edited, original] = db.models("t");
        for (auto& index : edited->indexesInfo) {
            if (index->name == "tb") index->name = "tb2";
        }
        // SQLite has no statement to rename an index, so it is dropped and created again, keeping
        // DESC.
        EXPECT_EQ(edited->rebuildScript(*original),
                  "BEGIN; DROP INDEX tb ; CREATE INDEX tb2 ON t ( b COLLATE BINARY DESC ); COMMIT;");
        ASSERT_FALSE(db.run(edited->rebuildScript(*original)));
        EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
                  (std::vector<std::string>{"ta", "tb2"}));
    }
}

TEST(CMAlterTableScriptText, DeletedIndexIsNotRecreatedByRebuild) {
    DesignerDatabase db("CREATE TABLE t(a, b); CREATE INDEX ta ON t(a);");
    auto [edited, original] = db.models("t");
    edited->indexesInfo.clear();
    // The type change calls for a rebuild of the table. DROP TABLE already removes ta, so the
    // script needs no index statement at all.
    edited->fieldInfos[1]->type = "TEXT";
    const std::string script = edited->rebuildScript(*original);
    EXPECT_EQ(script.find("INDEX"), std::string::npos) << script;
}

TEST(CMAlterTableScriptText, ConstraintsAndOptions) {
    struct Case {
        const char* create;
        // Runs to the closing parenthesis, options and semicolon, so an extra clause in the
        // generated table breaks the match.
        const char* expected;
    };
    // Key columns of a WITHOUT ROWID table are implicitly NOT NULL, so b gains it in the second
    // case; in the first, an ordinary table, a and b do not.
    const Case cases[] = {
        {"CREATE TABLE t(a INTEGER, b TEXT, c, PRIMARY KEY(a, b), UNIQUE(c), CHECK (a > 0))",
         "CREATE TABLE _t_new ( a INTEGER, b TEXT, c , PRIMARY KEY ( a, b ) , UNIQUE ( c ASC ) , CHECK (a > 0) ) ;"},
        {"CREATE TABLE t(a INTEGER NOT NULL, b ANY, PRIMARY KEY(a, b)) WITHOUT ROWID, STRICT",
         "CREATE TABLE _t_new ( a INTEGER NOT NULL, b ANY NOT NULL , PRIMARY KEY ( a, b ) ) WITHOUT ROWID, STRICT ;"},
        {"CREATE TABLE t(id INTEGER PRIMARY KEY DESC, c)", "CREATE TABLE _t_new ( id INTEGER PRIMARY KEY DESC, c ) ;"},
        // A one-column table key stays a table key: as a column clause it would lose its
        // collation, and for an INTEGER column DESC it would stop being the row id.
        {"CREATE TABLE t(id INTEGER, c, PRIMARY KEY(id DESC))",
         "CREATE TABLE _t_new ( id INTEGER, c , PRIMARY KEY ( id DESC ) ) ;"},
        {"CREATE TABLE \"order\"(\"a\"\"b\" TEXT, c)", "CREATE TABLE _order_new ( \"a\"\"b\" TEXT, c ) ;"},
    };
    for (const auto& c : cases) {
        DesignerDatabase db(c.create);
        const std::string name = db.value("SELECT name FROM sqlite_master WHERE type = 'table'");
        auto [edited, original] = db.models(name);
        // Only an option changed: still the full rebuild.
        edited->isStrictTable = !edited->isStrictTable;
        // This script is only searched, not run: SQLite would refuse STRICT on the columns
        // declared without a type.
        EXPECT_NE(edited->rebuildScript(*original).find("DROP TABLE"), std::string::npos) << c.create;
        edited->isStrictTable = !edited->isStrictTable;
        // The unedited model differs, so the loaded definition itself is rebuilt.
        original->tableChecks.push_back("0");
        const std::string script = edited->rebuildScript(*original);
        const std::string quotedName = name == "order" ? "\"order\"" : name;
        EXPECT_TRUE(inOrder(script, {"PRAGMA foreign_keys = off; BEGIN; ", c.expected, "DROP TABLE " + quotedName + ";",
                                     "ALTER TABLE _" + name + "_new RENAME TO " + quotedName + ";"}))
            << c.create;
        ASSERT_FALSE(db.run(script)) << script;
        EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
    }
}

}  // namespace
}  // namespace cobblemere
