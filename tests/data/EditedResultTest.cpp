/*
 * Checks how pending edits become UPDATE, INSERT and DELETE statements and how the stored rows
 * come back into the loaded result. The tests on EditedResult share one path: load a table and its
 * rows, record values by row index and column name, call saveStatements or deleteStatements, then
 * compare the returned indexes, the rows in memory and a fresh query. The loaded result is both
 * input and output: its old key values address the rows, and stored values are written back into
 * it. An index past the loaded rows stands for a new row, and a row whose write fails stays
 * pending.
 */
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "ShellCommand.h"
#include "data/EditStatements.h"
#include "data/EditedResult.h"
#include "foundation/preferences/CMDatabaseConstants.h"

namespace cobblemere {
namespace {

using testing::EditFixture;
using FK = CMDatabaseConstants::ForeignKeyConstraintsState;

// A value as it comes from a text cell: text whatever the column's type, so where a test finds an
// integer afterwards, the column's affinity converted it on storing.
SQLiteValue typed(const std::string& text) { return SQLiteValue::text(text); }

TEST(EditStatementsTest, ExactTextsForEachForeignKeyState) {
    // One value of each awkward kind: a quote that must be doubled, a bare number, bytes written
    // as lowercase hex, and NULL.
    const EditStatements::ColumnValueList values{{"first name", typed("O'Brien")},
                                                 {"n", SQLiteValue::integer("5")},
                                                 {"data", SQLiteValue::blob({0x0a, 0xff})},
                                                 {"gone", SQLiteValue::null()}};
    const std::string where = "WHERE id == 7";
    struct Case {
        FK state;
        std::string pragma;
    } cases[] = {{FK::default_, ""}, {FK::on, "PRAGMA foreign_keys = on;"}, {FK::off, "PRAGMA foreign_keys = off;"}};
    for (const auto& c : cases) {
        const std::string p = CMDatabaseConstants::foreignKeysPragma(c.state);
        EXPECT_EQ(p, c.pragma);
        EXPECT_EQ(EditStatements::updateStatement(p, "order", values, where),
                  c.pragma +
                      "\nUPDATE \"order\" \nSET \"first name\" = 'O''Brien' \n , n = 5 \n , data = x'0aff' "
                      "\n , gone = NULL \nWHERE id == 7;");
        // Without key columns the script ends by asking for the new row id, which identifies the
        // row for the read-back.
        EXPECT_EQ(EditStatements::insertScript(p, "order", values),
                  c.pragma +
                      "INSERT INTO \"order\" ( \"first name\"\n , n\n , data\n , gone)\n VALUES ( 'O''Brien' "
                      "\n , 5 \n , x'0aff' \n , NULL );\nSELECT last_insert_rowid();");
        EXPECT_EQ(EditStatements::deleteStatement(p, "my table", where),
                  c.pragma + "\nDELETE FROM \"my table\" \nWHERE id == 7");
    }
    // Given key columns, the script returns them from the INSERT itself: a WITHOUT ROWID table
    // does not set last_insert_rowid, so its stored key has to come from RETURNING.
    EXPECT_EQ(EditStatements::insertScript("", "w", {{"k", typed("a")}}, {"k", "sub key"}),
              "INSERT INTO w ( k)\n VALUES ( 'a' )\nRETURNING k, \"sub key\";");
    EXPECT_EQ(EditStatements::updateReadBack("SELECT * FROM t", where), "SELECT * FROM t\n\nWHERE id == 7;");
    EXPECT_EQ(EditStatements::rowIDReadBack("SELECT * , rowid AS rowid FROM t", "rowid", SQLiteValue::integer("12")),
              "SELECT * , rowid AS rowid FROM t\nWHERE rowid = 12; ");
    // A NULL key part needs IS NULL, since == NULL is never true and would find no row.
    EXPECT_EQ(EditStatements::keyReadBack("SELECT * FROM w", {{"a", typed("x'")}, {"b", SQLiteValue::null()}}),
              "SELECT * FROM w\n\nWHERE a == 'x'''\nAND b IS NULL;");
    EXPECT_EQ(EditStatements::wholeTableReadBack("SELECT * FROM t"), "SELECT * FROM t;\n");
}

TEST(EditedResultTest, WhereClauseAddressesKeysWithQuotesNullAndBlobs) {
    EditFixture f(
        "CREATE TABLE k (a TEXT, \"b b\" BLOB, c, v, PRIMARY KEY (a, \"b b\", c));"
        "INSERT INTO k VALUES ('O''Brien', x'0aff', NULL, 1);"
        "INSERT INTO k VALUES ('Zoë', x'', 2, 2);"
        "CREATE TABLE plain (x);"
        "INSERT INTO plain VALUES (1);");
    auto table = f.table("k");
    auto result = f.load(*table);
    EditedResult edited(table);
    // Row 0 covers a quote, a blob and a NULL key part in one clause. SQLite lets NULL into such a
    // primary key of an ordinary row-id table, so a row like this can exist.
    EXPECT_EQ(edited.whereClause(*result, 0), "WHERE a == 'O''Brien' AND \"b b\" == x'0aff' AND c IS NULL");
    EXPECT_EQ(edited.whereClause(*result, 1), "WHERE a == 'Zoë' AND \"b b\" == x'' AND c == 2");
    EXPECT_THROW(edited.whereClause(*result, 2), SQLiteError);

    // Each such key finds its row: the update changes exactly that row.
    edited.setEditedValue(0, "v", typed("first"));
    edited.setEditedValue(1, "v", typed("second"));
    std::optional<SQLiteError> error;
    auto outcome = edited.saveStatements(*result, FK::default_, error);
    EXPECT_FALSE(error) << error->errorDescription;
    EXPECT_EQ(outcome.changedRows, (EditedResult::IndexSet{0, 1}));
    EXPECT_EQ(f.rows("SELECT v FROM k ORDER BY a"), (std::vector<std::string>{"'first'", "'second'"}));

    auto plain = f.table("plain");
    auto plainResult = f.load(*plain);
    // Without a declared key, the row id that was loaded as an extra column takes its place.
    EXPECT_EQ(EditedResult(plain).whereClause(*plainResult, 0), "WHERE rowid == 1");
}

TEST(EditedResultTest, UpdatesAndInsertsInOneCommitAreReadBack) {
    EditFixture f(
        "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, n INTEGER DEFAULT 7);"
        "INSERT INTO people VALUES (1, 'Ann', 1), (2, 'Bob', 2), (3, 'Cy', 3);");
    auto table = f.table("people");
    auto result = f.load(*table);
    EditedResult edited(table);
    edited.setEditedValue(0, "n", typed("42"));   // typed text, stored as an integer
    edited.setEditedValue(1, "id", typed("20"));  // a key typed anew is read back under it
    edited.setEditedValue(1, "name", typed("Bo'b"));
    edited.setEditedValue(3, "name", typed("Dee"));            // the row being added
    edited.setEditedValue(2, std::nullopt, typed("ignored"));  // an entry without columns stays
    std::optional<SQLiteError> error;
    // Row 1 is found by its loaded id 2, but after the update it exists only under 20, so the
    // read-back must use the new key. Row 3 is inserted last and SQLite gives it the highest id
    // plus one, 21, with n taken from the default 7.
    auto outcome = edited.saveStatements(*result, FK::default_, error);
    ASSERT_FALSE(error) << error->errorDescription;
    EXPECT_TRUE(outcome.inserted);
    // Row 2 is missing here because its entry named no column and so led to no statement.
    EXPECT_EQ(outcome.changedRows, (EditedResult::IndexSet{0, 1, 3}));
    EXPECT_EQ(outcome.changedColumns, (EditedResult::IndexSet{0, 1, 2}));
    EXPECT_EQ(f.rows("SELECT * FROM people ORDER BY id"),
              (std::vector<std::string>{"1|'Ann'|42", "3|'Cy'|3", "20|'Bo''b'|2", "21|'Dee'|7"}));
    // All updates ran before the insert (the new row's id follows the updated one), and the
    // grid shows what was stored: integers as integers, the default filled in.
    ASSERT_EQ(result->typedData->size(), 4u);
    EXPECT_EQ(EditFixture::literals((*result->typedData)[0]), "1|'Ann'|42");
    EXPECT_EQ(EditFixture::literals((*result->typedData)[1]), "20|'Bo''b'|2");
    EXPECT_EQ(EditFixture::literals((*result->typedData)[3]), "21|'Dee'|7");
    EXPECT_EQ(edited.editedResults().size(), 1u);
    EXPECT_TRUE(edited.editedResults().count(2));
}

TEST(EditedResultTest, AnUpdateOrDeleteMustChangeExactlyOneRow) {
    // A TEXT primary key of a row-id table admits several NULLs: "IS NULL" matches them all.
    EditFixture f(
        "CREATE TABLE t (k TEXT PRIMARY KEY, v);"
        "INSERT INTO t VALUES (NULL, 'a'), (NULL, 'b'), ('x', 'c'), ('y', 'd');");
    auto table = f.table("t");
    auto result = f.load(*table);
    f.run("DELETE FROM t WHERE k = 'y';");  // row 3 is removed elsewhere after loading

    EditedResult edited(table);
    edited.setEditedValue(0, "v", typed("changed"));
    edited.setEditedValue(2, "v", typed("fine"));
    edited.setEditedValue(3, "v", typed("lost"));
    std::optional<SQLiteError> error;
    // Row 0 is addressed with k IS NULL, which matches two rows, and row 3 matches none since y is
    // gone. Neither update may leave a trace, while row 2, matching exactly one row, is kept.
    auto outcome = edited.saveStatements(*result, FK::default_, error);
    ASSERT_TRUE(error);
    // -1 is not an SQLite result code: the statements ran, and the error is about the number of
    // rows they changed.
    EXPECT_EQ(error->code, -1);
    EXPECT_EQ(outcome.changedRows, (EditedResult::IndexSet{2}));
    EXPECT_EQ(f.rows("SELECT v FROM t ORDER BY rowid"), (std::vector<std::string>{"'a'", "'b'", "'fine'"}));
    // The rows not written keep their pending values and their displayed ones.
    EXPECT_TRUE(edited.editedValue(0, "v"));
    EXPECT_TRUE(edited.editedValue(3, "v"));
    EXPECT_EQ((*result->typedData)[0][1].textValue(), "a");

    error.reset();
    // The same rule holds for deleting: two matches for row 0, none for row 3, so the file keeps
    // its three rows and the grid its four.
    auto deleted = edited.deleteStatements(*result, {0, 3}, FK::default_, error);
    EXPECT_TRUE(deleted.empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(f.rows("SELECT count(*) FROM t"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(result->typedData->size(), 4u);

    // A REAL key is addressed with its exact number, so it finds its row.
    f.run("CREATE TABLE r (k REAL PRIMARY KEY, v); INSERT INTO r VALUES (0.1 + 0.2, 'a');");
    auto real = f.table("r");
    auto realResult = f.load(*real);
    EditedResult realEdits(real);
    realEdits.setEditedValue(0, "v", typed("b"));
    error.reset();
    // The stored sum is 0.30000000000000004. Written with 15 digits it would read 0.3, a different
    // number, and the WHERE would match nothing.
    EXPECT_EQ(realEdits.saveStatements(*realResult, FK::default_, error).changedRows, (EditedResult::IndexSet{0}));
    EXPECT_FALSE(error);
    EXPECT_EQ(f.rows("SELECT v FROM r"), (std::vector<std::string>{"'b'"}));
}

// Keys that are not valid UTF-8 are named by their stored bytes, so their rows can be edited and
// deleted; the shell judges what the file holds.
TEST(EditedResultTest, KeysThatAreNotUTF8AddressTheirRows) {
    EditFixture f(
        "CREATE TABLE w (k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
        "INSERT INTO w VALUES (cast(x'fffe' as text), 'a'), (cast(x'c080' as text), 'b'), ('ok', 'c');");
    auto table = f.table("w");
    auto result = f.load(*table);
    ASSERT_EQ(result->typedData->size(), 3u);
    // The separate sqlite3 program prints the key bytes as hex, so the check does not depend on
    // how this code decodes text.
    const auto shell = [&](const std::string& sql) { return testing::sqlite3Output(f.db.url(), sql); };
    const std::string before = shell("SELECT hex(k), v FROM w ORDER BY k");

    EditedResult edited(table);
    // The table is read in key order, byte by byte: 6F6B, C080 and FFFE are rows 0, 1 and 2. A key
    // altered while decoding would no longer match its row.
    for (std::size_t row = 0; row < 3; ++row) edited.setEditedValue(row, "v", typed("new"));
    std::optional<SQLiteError> error;
    EXPECT_EQ(edited.saveStatements(*result, FK::default_, error).changedRows, (EditedResult::IndexSet{0, 1, 2}));
    EXPECT_FALSE(error) << error->description();
    EXPECT_EQ(shell("SELECT hex(k), v FROM w ORDER BY k"), "6F6B|new\nC080|new\nFFFE|new\n") << before;

    EXPECT_EQ(edited.deleteStatements(*result, {1, 2}, FK::default_, error), (EditedResult::IndexSet{1, 2}));
    EXPECT_FALSE(error) << error->description();
    EXPECT_EQ(shell("SELECT hex(k) FROM w"), "6F6B\n");
}

TEST(EditedResultTest, OneFailingDeleteAmongSeveral) {
    EditFixture f(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE child (p REFERENCES parent(id));"
        "INSERT INTO parent VALUES (1), (2), (3), (4), (5), (6);"
        "INSERT INTO child VALUES (6);");
    auto table = f.table("parent");
    auto result = f.load(*table);
    EditedResult edited(table);
    // Typed but not saved: the delete must go by the loaded id 6 and not by 60.
    edited.setEditedValue(5, "id", typed("60"));
    std::optional<SQLiteError> error;
    // With enforcement on, row 5 (id 6) is still referenced.
    auto deleted = edited.deleteStatements(*result, {2, 5}, FK::on, error);
    EXPECT_EQ(deleted, (EditedResult::IndexSet{2}));
    ASSERT_TRUE(error);
    EXPECT_NE(error->errorDescription.find("FOREIGN KEY"), std::string::npos) << error->errorDescription;
    EXPECT_EQ(f.rows("SELECT id FROM parent"), (std::vector<std::string>{"1", "2", "4", "5", "6"}));
    ASSERT_EQ(result->typedData->size(), 5u);
    // With id 3 gone from the grid, id 6 has moved from index 5 to 4, the index used for the
    // second delete.
    EXPECT_EQ((*result->typedData)[4][0].textValue(), "6");
    EXPECT_TRUE(edited.editedValue(5, "id"));  // pending values are not touched by deleting

    // With enforcement off the same delete goes through.
    error.reset();
    EXPECT_EQ(edited.deleteStatements(*result, {4}, FK::off, error), (EditedResult::IndexSet{4}));
    EXPECT_FALSE(error);
    EXPECT_EQ(f.rows("SELECT id FROM parent"), (std::vector<std::string>{"1", "2", "4", "5"}));
}

TEST(EditedResultTest, WithoutRowIDInsertsReadBackTheStoredKey) {
    EditFixture f(
        "CREATE TABLE w (code TEXT PRIMARY KEY, n INTEGER) WITHOUT ROWID;"
        "CREATE TABLE d (id INTEGER PRIMARY KEY DEFAULT (abs(random()) % 1000 + 1), v) WITHOUT ROWID;"
        "INSERT INTO w VALUES ('a', 1);");
    auto w = f.table("w");
    auto wResult = f.load(*w);
    EditedResult wEdits(w);
    wEdits.setEditedValue(1, "code", typed("it's"));
    wEdits.setEditedValue(1, "n", typed("5"));
    std::optional<SQLiteError> error;
    auto outcome = wEdits.saveStatements(*wResult, FK::default_, error);
    ASSERT_FALSE(error) << error->errorDescription;
    EXPECT_TRUE(outcome.inserted);
    ASSERT_EQ(wResult->typedData->size(), 2u);
    // The key keeps its quote and the text 5 is now an integer, so these are the values read from
    // the file, not those typed.
    EXPECT_EQ(EditFixture::literals((*wResult->typedData)[1]), "'it''s'|5");

    // A key filled by its DEFAULT expression is found through the value actually stored.
    auto d = f.table("d");
    auto dResult = f.load(*d);
    EditedResult dEdits(d);
    // The table d is empty, so row 0 is new. The blob starts and ends with a zero byte, which
    // would be lost if it were handled as a C string.
    dEdits.setEditedValue(0, "v", SQLiteValue::blob({0, 1, 0}));
    outcome = dEdits.saveStatements(*dResult, FK::default_, error);
    ASSERT_FALSE(error) << error->errorDescription;
    ASSERT_EQ(dResult->typedData->size(), 1u);
    // The default draws a random key from 1 to 1000, so no fixed text can be expected, and
    // evaluating it again would most likely give another key. The grid is therefore compared with
    // the table itself.
    EXPECT_EQ(EditFixture::literals((*dResult->typedData)[0]), f.rows("SELECT * FROM d").at(0));
    EXPECT_EQ((*dResult->typedData)[0][1].blobValue(), (std::vector<std::uint8_t>{0, 1, 0}));

    // A key that was not typed and has no default cannot be inserted: error, row stays pending.
    wEdits.setEditedValue(2, "n", typed("9"));
    outcome = wEdits.saveStatements(*wResult, FK::default_, error);
    EXPECT_TRUE(error);
    EXPECT_FALSE(outcome.inserted);
    EXPECT_TRUE(wEdits.editedValue(2, "n"));
    EXPECT_EQ(f.rows("SELECT count(*) FROM w"), (std::vector<std::string>{"2"}));
}

TEST(EditedResultTest, AutoKeyAndKeylessTables) {
    EditFixture f(
        "CREATE TABLE plain (a, b);"
        "INSERT INTO plain VALUES ('x', 1);"
        "CREATE TABLE taken (rowid, oid, _rowid_);"
        "INSERT INTO taken VALUES (1, 2, 3);");
    auto plain = f.table("plain");
    auto result = f.load(*plain);
    ASSERT_EQ(result->columns, (std::vector<std::string>{"a", "b", "rowid"}));
    EditedResult edited(plain);
    edited.setEditedValue(1, "a", typed("new"));
    std::optional<SQLiteError> error;
    auto outcome = edited.saveStatements(*result, FK::default_, error);
    ASSERT_FALSE(error) << error->errorDescription;
    EXPECT_TRUE(outcome.inserted);
    ASSERT_EQ(result->typedData->size(), 2u);
    EXPECT_EQ(EditFixture::literals((*result->typedData)[1]), "'new'|NULL|2");

    // No key at all: no update runs (the warning says why), new rows are still inserted and the
    // whole table is read again.
    auto taken = f.table("taken");
    // Its columns use up rowid, oid and _rowid_, the three names SQLite offers for the row id, so
    // no name is left to reach it.
    auto takenResult = f.load(*taken);
    EditedResult takenEdits(taken);
    takenEdits.setEditedValue(0, "oid", typed("20"));
    takenEdits.setEditedValue(1, "oid", typed("5"));
    outcome = takenEdits.saveStatements(*takenResult, FK::default_, error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription, takenEdits.missingPrimaryKeyError().errorDescription);
    EXPECT_NE(error->errorDescription.find("\"taken\""), std::string::npos);
    // The error and the outcome are independent: the update was refused and the insert still went
    // through.
    EXPECT_TRUE(outcome.inserted);
    // ORDER BY 2 sorts on oid, where the number 2 precedes the text 5 because SQLite puts numbers
    // before text; the columns have no type, so 5 stays text.
    EXPECT_EQ(f.rows("SELECT * FROM taken ORDER BY 2"), (std::vector<std::string>{"1|2|3", "NULL|'5'|NULL"}));
    EXPECT_EQ(takenResult->typedData->size(), 2u);
    EXPECT_TRUE(takenEdits.editedValue(0, "oid"));
    error.reset();
    EXPECT_TRUE(takenEdits.deleteStatements(*takenResult, {0}, FK::default_, error).empty());
    EXPECT_TRUE(error);
    EXPECT_EQ(f.rows("SELECT count(*) FROM taken"), (std::vector<std::string>{"2"}));
}

TEST(EditedResultTest, InsertThatChangesNothingDropsThePendingRowQuietly) {
    EditFixture f(
        "CREATE TABLE t (id INTEGER PRIMARY KEY, v);"
        "CREATE TRIGGER skip BEFORE INSERT ON t BEGIN SELECT RAISE(IGNORE); END;");
    auto table = f.table("t");
    auto result = f.load(*table);
    EditedResult edited(table);
    edited.setEditedValue(0, "v", typed("x"));
    std::optional<SQLiteError> error;
    // RAISE(IGNORE) abandons the insert without an error, so the statement succeeds with no row
    // added and last_insert_rowid names nothing new to read back.
    auto outcome = edited.saveStatements(*result, FK::default_, error);
    EXPECT_FALSE(error);
    EXPECT_FALSE(outcome.inserted);
    // The row still counts as changed and its entry is dropped, so the next save does not try it
    // again.
    EXPECT_EQ(outcome.changedRows, (EditedResult::IndexSet{0}));
    EXPECT_TRUE(edited.editedResults().empty());
}

// A table whose read-back statement fails, as when the table changed under the screen.
class BrokenReadBackTable : public CMLocalDatabaseTable {
public:
    using CMLocalDatabaseTable::CMLocalDatabaseTable;
    std::string selectAllSQL() const override { return "SELECT * FROM no_such_table"; }
};

TEST(EditedResultTest, FailedReadBackNeverInsertsTwice) {
    EditFixture f("CREATE TABLE t (id INTEGER PRIMARY KEY, v);");
    auto loaded = f.table("t");
    auto table = std::make_shared<BrokenReadBackTable>(&f.db, "t");
    // This table comes from its constructor and not from makeForLocalDatabase, so the key columns
    // are handed over from the one loaded the usual way.
    table->setPrimaryKeysInfo(loaded->primaryKeysInfo());
    auto result = f.load(*loaded);
    EditedResult edited(table);
    edited.setEditedValue(0, "v", typed("once"));
    std::optional<SQLiteError> error;
    auto outcome = edited.saveStatements(*result, FK::default_, error);
    EXPECT_TRUE(error);
    // The row is in the file although reading it back failed, so its pending entry has to go;
    // otherwise the second save would insert it again.
    EXPECT_TRUE(outcome.inserted);
    EXPECT_TRUE(edited.editedResults().empty());
    error.reset();
    edited.saveStatements(*result, FK::default_, error);
    EXPECT_EQ(f.rows("SELECT v FROM t"), (std::vector<std::string>{"'once'"}));
    EXPECT_TRUE(result->typedData->empty());
}

TEST(EditedResultTest, KeyColumnsMissingFromTheResultChangeNothing) {
    EditFixture f(
        "CREATE TABLE t (id INTEGER PRIMARY KEY, v);"
        "INSERT INTO t VALUES (1, 'a');");
    auto table = f.table("t");
    // The query leaves id out, so the row's key value is unknown. The save names the missing
    // column and must not guess an address for the row.
    auto result = f.run("SELECT v FROM t").front();
    EditedResult edited(table);
    edited.setEditedValue(0, "v", typed("b"));
    std::optional<SQLiteError> error;
    auto outcome = edited.saveStatements(*result, FK::default_, error);
    ASSERT_TRUE(error);
    EXPECT_NE(error->errorDescription.find("\"id\""), std::string::npos) << error->errorDescription;
    EXPECT_TRUE(outcome.changedRows.empty());
    EXPECT_EQ(f.rows("SELECT v FROM t"), (std::vector<std::string>{"'a'"}));
}

// The foreign-key setting still applies although the rows are written in one transaction (the
// pragma has no effect inside one); a failing row is undone alone and stays pending.
TEST(EditedResultTest, ForeignKeySettingHoldsForEveryRowOfTheSave) {
    const std::string script =
        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE child (id INTEGER PRIMARY KEY, p REFERENCES parent(id), v);"
        "INSERT INTO parent VALUES (1);"
        "INSERT INTO child VALUES (1, 1, 'a'), (2, 1, 'b');";
    // Each state gets a new database, so the second round does not start from rows saved in the
    // first.
    for (const FK state : {FK::on, FK::off}) {
        EditFixture f(script);
        auto table = f.table("child");
        auto result = f.load(*table);
        EditedResult edited(table);
        edited.setEditedValue(0, "p", typed("99"));  // no such parent
        edited.setEditedValue(1, "v", typed("saved"));
        std::optional<SQLiteError> error;
        const auto outcome = edited.saveStatements(*result, state, error);
        if (state == FK::on) {
            ASSERT_TRUE(error);
            EXPECT_NE(error->errorDescription.find("FOREIGN KEY"), std::string::npos) << error->errorDescription;
            EXPECT_EQ(outcome.changedRows, (EditedResult::IndexSet{1}));
            EXPECT_TRUE(edited.editedValue(0, "p"));
            EXPECT_EQ(f.rows("SELECT * FROM child"), (std::vector<std::string>{"1|1|'a'", "2|1|'saved'"}));
        } else {
            EXPECT_FALSE(error) << error->errorDescription;
            EXPECT_EQ(outcome.changedRows, (EditedResult::IndexSet{0, 1}));
            EXPECT_EQ(f.rows("SELECT * FROM child"), (std::vector<std::string>{"1|'99'|'a'", "2|1|'saved'"}));
            EXPECT_EQ(EditFixture::literals((*result->typedData)[0]), "1|'99'|'a'");
        }
        EXPECT_EQ(EditFixture::literals((*result->typedData)[1]), "2|1|'saved'");
    }
}

// A deferred foreign key fails only at COMMIT: then nothing of the save or the deletion is
// kept, every row stays pending (or in the grid) and the error says why.
TEST(EditedResultTest, FailedCommitKeepsEveryRowPending) {
    EditFixture f(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY, v);"
        "CREATE TABLE child (id INTEGER PRIMARY KEY,"
        "  p REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
        "INSERT INTO parent VALUES (1, 'a'), (2, 'b');"
        "INSERT INTO child VALUES (1, 1);");
    auto children = f.table("child");
    auto childRows = f.load(*children);
    EditedResult edits(children);
    // The deferred key lets this update pass; the missing parent 99 is noticed only when the
    // transaction commits.
    edits.setEditedValue(0, "p", typed("99"));
    edits.setEditedValue(1, "p", typed("2"));  // a new row, fine on its own
    std::optional<SQLiteError> error;
    auto outcome = edits.saveStatements(*childRows, FK::on, error);
    ASSERT_TRUE(error);
    EXPECT_NE(error->errorDescription.find("FOREIGN KEY"), std::string::npos) << error->errorDescription;
    EXPECT_TRUE(outcome.changedRows.empty());
    // The INSERT itself had worked, but the failed commit took it back, so the outcome must not
    // report it.
    EXPECT_FALSE(outcome.inserted);
    EXPECT_EQ(edits.editedResults().size(), 2u);
    EXPECT_EQ(f.rows("SELECT * FROM child"), (std::vector<std::string>{"1|1"}));
    // The new row must not have been appended to the grid, nor the loaded p overwritten with 99.
    ASSERT_EQ(childRows->typedData->size(), 1u);
    EXPECT_EQ(EditFixture::literals((*childRows->typedData)[0]), "1|1");

    auto parents = f.table("parent");
    auto parentRows = f.load(*parents);
    EditedResult parentEdits(parents);
    error.reset();
    // Only parent 1 is referenced, yet parent 2 stays too, because both deletes share the
    // transaction that could not commit.
    EXPECT_TRUE(parentEdits.deleteStatements(*parentRows, {0, 1}, FK::on, error).empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(f.rows("SELECT id FROM parent"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(parentRows->typedData->size(), 2u);

    // Once the child is gone, both go in the same transaction.
    f.run("DELETE FROM child;");
    error.reset();
    EXPECT_EQ(parentEdits.deleteStatements(*parentRows, {0, 1}, FK::on, error), (EditedResult::IndexSet{0, 1}));
    EXPECT_FALSE(error);
    EXPECT_TRUE(parentRows->typedData->empty());
}

// Many rows in one save: each is read back into its own place, a key typed anew included.
TEST(EditedResultTest, ManyRowsAreReadBackInPlace) {
    EditFixture f(
        "CREATE TABLE t (a TEXT, b INTEGER, v, PRIMARY KEY (a, b));"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500)"
        " INSERT INTO t SELECT 'k' || x, x, NULL FROM c;");
    auto table = f.table("t");
    auto result = f.load(*table);
    EditedResult edited(table);
    // Row i holds the key made of k followed by i + 1, and i + 1, and gets the value 2i, so row 7
    // gets 14 and row 1499 gets 2998.
    for (std::size_t row = 0; row < 1500; ++row) edited.setEditedValue(row, "v", typed(std::to_string(row * 2)));
    // One half of a composite key changes: the row is found under (k8, 8) and read back under (k8,
    // -8).
    edited.setEditedValue(7, "b", typed("-8"));
    std::optional<SQLiteError> error;
    const auto outcome = edited.saveStatements(*result, FK::default_, error);
    ASSERT_FALSE(error) << error->errorDescription;
    EXPECT_EQ(outcome.changedRows.size(), 1500u);
    EXPECT_TRUE(edited.editedResults().empty());
    // "v" has no affinity: the typed text is stored as text and read back as such.
    EXPECT_EQ(EditFixture::literals((*result->typedData)[0]), "'k1'|1|'0'");
    EXPECT_EQ(EditFixture::literals((*result->typedData)[7]), "'k8'|-8|'14'");
    EXPECT_EQ(EditFixture::literals((*result->typedData)[1499]), "'k1500'|1500|'2998'");
    // With b = i + 1 the value 2i equals b * 2 - 2. Row 7 no longer fits, as its b became -8 while
    // its value is 14, so the second condition lets it in.
    EXPECT_EQ(f.rows("SELECT count(*) FROM t WHERE v = CAST(b * 2 - 2 AS TEXT) OR b = -8"),
              (std::vector<std::string>{"1500"}));
}

}  // namespace
}  // namespace cobblemere
