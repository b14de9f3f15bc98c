/*
 * Drives a result manager over a small real database and checks that what it shows, commits,
 * deletes and exports agrees with the file. The fixture gives it a table and that table's loaded
 * rows; typed values are then held over those rows until commitEdits writes them or
 * resetEditedResult drops them. The two accessors order their indexes differently: value takes the
 * column first, setValue the row first. Deletes take the foreign-key setting from the shared
 * preferences, so a test that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "data/CMSQLiteResultManager.h"
#include "database/CMDatabaseView.h"
#include "foundation/preferences/Preferences.h"

namespace cobblemere {
namespace {

using testing::EditFixture;

// The base class creates the file and runs the script before the manager exists, and the manager
// is destroyed before the database its table came from.
struct ManagerFixture : EditFixture {
    ManagerFixture()
        : EditFixture(
              "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER);"
              "INSERT INTO t VALUES (1, 'Ann', 5), (2, 'Bob', NULL);"
              "CREATE VIEW v AS SELECT name FROM t;") {
        manager.setTable(table("t"));
        manager.sqliteResult = load(*manager.table());
        manager.resetEditedResult();
    }
    CMSQLiteResultManager manager;
};

TEST(CMSQLiteResultManagerTest, WithoutResultNothingIsShownOrEdited) {
    ManagerFixture f;
    f.manager.sqliteResult.reset();
    EXPECT_TRUE(f.manager.value(0, 0).isNull());
    EXPECT_FALSE(f.manager.setValue(0, 0, SQLiteValue::text("x")));
    std::optional<SQLiteError> error;
    // Having nothing to write or delete is not a failure: both calls come back empty and leave
    // error unset.
    EXPECT_FALSE(f.manager.commitEdits(error));
    EXPECT_TRUE(f.manager.deleteRows({0}, error).empty());
    EXPECT_FALSE(error);
    EXPECT_EQ(f.manager.exportText(
                  {0}, ExportDataProtocolExportType::json(ExportDataProtocolExportRangeType::displayingRows()), {0}),
              "");
}

TEST(CMSQLiteResultManagerTest, ViewsAreNotEdited) {
    ManagerFixture f;
    auto view = std::make_shared<CMDatabaseView>(&f.db, "v");
    f.manager.setTable(view);
    f.manager.sqliteResult = f.load(*view);
    EXPECT_FALSE(f.manager.editedResult());
    EXPECT_EQ(f.manager.value(0, 1).textValue(), "Bob");
    EXPECT_FALSE(f.manager.setValue(0, 0, SQLiteValue::text("x")));
    std::optional<SQLiteError> error;
    EXPECT_TRUE(f.manager.deleteRows({0}, error).empty());
    // Update statements need a key to address rows, which a view lacks; exportText throws here,
    // where exportWholeTableText reports through its error argument.
    EXPECT_THROW(f.manager.exportText({0},
                                      ExportDataProtocolExportType::updateStatement(
                                          ExportDataProtocolExportRangeType::displayingRows(), false),
                                      {0}),
                 SQLiteError);
}

TEST(CMSQLiteResultManagerTest, EditsAreLaidOverTheRowsAndCommitted) {
    ManagerFixture f;
    auto& m = f.manager;
    // Equal values record nothing; the same digits as text differ from an integer.
    EXPECT_FALSE(m.setValue(0, 1, SQLiteValue::text("Ann")));
    // Row 1 already holds NULL in n, so NULL over NULL counts as no change.
    EXPECT_FALSE(m.setValue(1, 2, SQLiteValue::null()));
    EXPECT_TRUE(m.setValue(0, 2, SQLiteValue::text("5")));
    EXPECT_TRUE(m.setValue(1, 1, SQLiteValue::text("Bea")));
    EXPECT_EQ(m.value(1, 1).textValue(), "Bea");
    EXPECT_EQ(m.value(1, 0).textValue(), "Ann");
    EXPECT_TRUE(m.value(9, 0).isNull());

    // The row being added reads NULL until typed.
    m.isAddingRow = true;
    EXPECT_TRUE(m.value(1, 2).isNull());
    EXPECT_TRUE(m.setValue(2, 1, SQLiteValue::text("Cy")));
    EXPECT_EQ(m.value(1, 2).textValue(), "Cy");

    std::optional<SQLiteError> error;
    auto changed = m.commitEdits(error);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(error) << error->errorDescription;
    EXPECT_FALSE(m.isAddingRow);
    EXPECT_EQ(changed->first, (CMSQLiteResultManager::IndexSet{0, 1, 2}));
    EXPECT_EQ(f.rows("SELECT * FROM t ORDER BY id"),
              (std::vector<std::string>{"1|'Ann'|5", "2|'Bea'|NULL", "3|'Cy'|NULL"}));
    // Column 2, row 0: the text 5 typed above went through the INTEGER column and came back as a
    // number, so the grid shows the stored value rather than the typed one.
    EXPECT_EQ(m.value(2, 0).textType(), SQLiteTextType::integer);
    EXPECT_FALSE(m.commitEdits(error));  // nothing pending any more
}

TEST(CMSQLiteResultManagerTest, ResetDiscardsPendingEditsAndDeleteUsesThePreference) {
    ManagerFixture f;
    auto& m = f.manager;
    m.isAddingRow = true;
    EXPECT_TRUE(m.setValue(0, 1, SQLiteValue::text("Zed")));
    m.resetEditedResult();
    EXPECT_FALSE(m.isAddingRow);
    EXPECT_EQ(m.value(1, 0).textValue(), "Ann");
    std::optional<SQLiteError> error;
    EXPECT_FALSE(m.commitEdits(error));

    f.run("CREATE TABLE c (p REFERENCES t(id)); INSERT INTO c VALUES (1);");
    Preferences::general().setForeignKeyConstraintsState(CMDatabaseConstants::ForeignKeyConstraintsState::on);
    // Only id 1 is referenced from c, so row 0 is refused with an error while row 1 still goes.
    EXPECT_EQ(m.deleteRows({0, 1}, error), (CMSQLiteResultManager::IndexSet{1}));
    EXPECT_TRUE(error);
    // The preference outlives this test, and the EXPECT checks above do not stop on failure, so
    // this line is still reached.
    Preferences::general().setForeignKeyConstraintsState(CMDatabaseConstants::ForeignKeyConstraintsState::default_);
    EXPECT_EQ(m.sqliteResult->typedData->size(), 1u);
    EXPECT_EQ(f.rows("SELECT id FROM t"), (std::vector<std::string>{"1"}));
}

TEST(CMSQLiteResultManagerTest, ExportTexts) {
    ManagerFixture f;
    auto& m = f.manager;
    const auto csv = ExportDataProtocolExportType::csv(ExportDataProtocolExportRangeType::wholeTable(), true, ",");
    // Rows come first and columns last; the column list also sets the order of the output, and no
    // line break follows the final row.
    EXPECT_EQ(m.exportText({1}, csv, {1, 0}), "name,id\r\nBob,2");
    std::optional<SQLiteError> error;
    f.run("INSERT INTO t VALUES (3, 'Cy, Jr.', 1);");  // read afresh, not from the loaded rows
    // NULL becomes an empty field, and a field containing the separator is quoted.
    EXPECT_EQ(m.exportWholeTableText(csv, error), "id,name,n\r\n1,Ann,5\r\n2,Bob,\r\n3,\"Cy, Jr.\",1");
    const auto updates = m.exportWholeTableText(
        ExportDataProtocolExportType::updateStatement(ExportDataProtocolExportRangeType::wholeTable(), false), error);
    ASSERT_TRUE(updates);
    EXPECT_NE(updates->find("WHERE id == 3"), std::string::npos) << *updates;

    CMSQLiteResultManager empty;
    EXPECT_FALSE(empty.exportWholeTableText(csv, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription, "The Export Type is Not Supported.");

    // The database file is gone: the connection's error comes back.
    std::filesystem::remove(f.db.url());
    EXPECT_FALSE(m.exportWholeTableText(csv, error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->code, 0);
}

}  // namespace
}  // namespace cobblemere
