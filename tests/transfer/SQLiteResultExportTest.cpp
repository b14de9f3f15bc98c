/*
 * Checks how rows of a query result become text: INSERT and UPDATE statements, CSV, JSON and
 * Markdown. The first fixture compares exact strings made from small results built by hand; the
 * one derived from it runs the statements in the sqlite3 shell and lets sqldiff compare the
 * outcome with the database the rows came from. Rows and columns are chosen by zero-based
 * position, and std::nullopt stands for no particular choice of columns. Keyword case comes from
 * stored preferences, which are shared by the whole process and so are cleared around each test.
 */
#include "transfer/SQLiteResultExport.h"

#include "database/CMLocalDatabaseTable.h"

#include "TestEnvironment.h"
#include "TransferTestSupport.h"
#include "foundation/preferences/Preferences.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using testing::queryResult;
using testing::runCommand;
using testing::runShellScript;
using testing::shellQuoted;

// Rows are taken as given, without checking that they are as long as the column list; one test
// relies on this to build a row that is too short.
std::shared_ptr<SQLiteResult> makeResult(std::vector<std::string> columns, std::vector<SQLiteResult::Row> rows) {
    auto result = std::make_shared<SQLiteResult>();
    // Has to run before columns is moved from below. For a repeated name the last position wins.
    for (std::size_t i = 0; i < columns.size(); ++i) result->columnKeyMap[columns[i]] = static_cast<std::int64_t>(i);
    result->columns = std::move(columns);
    result->typedData = std::move(rows);
    return result;
}

class StatementExport : public ::testing::Test {
protected:
    // A stored keyword style would change the expected text, so each test starts from the
    // defaults; if clearing fails, the test body is not run.
    void SetUp() override { ASSERT_TRUE(UserDefaults::standard().removeAll()); }
    // Keeps the lower-case style set by one test from reaching the next.
    void TearDown() override { UserDefaults::standard().removeAll(); }

    // The two rows hold the values that need care in a literal: a quote inside text, a blob, an
    // empty blob that must not turn into NULL, and NULL itself.
    std::shared_ptr<SQLiteResult> person = makeResult(
        {"id", "name", "photo", "note"},
        {{SQLiteValue::integer("1"), SQLiteValue::text("O'Hara"), SQLiteValue::blob({0xca, 0xfe}), SQLiteValue::null()},
         {SQLiteValue::integer("2"), SQLiteValue::text("Lee"), SQLiteValue::blob({}), SQLiteValue::null()}});
    // id is the key column, by which an UPDATE finds its row.
    StatementExportTable personTable{"person", {"id"}, {}, {}};
};

TEST_F(StatementExport, InsertStatementsWithTransaction) {
    // The rows are asked for as {1, 0} but come out in the order of the result.
    EXPECT_EQ(insertStatementsText(*person, personTable, {1, 0}, false, true, std::nullopt),
              "BEGIN;\n"
              "\n"
              "INSERT INTO person(id, name, photo, note) VALUES(1, 'O''Hara', x'cafe', NULL);\n"
              "INSERT INTO person(id, name, photo, note) VALUES(2, 'Lee', x'', NULL);\n"
              "\n"
              "COMMIT;");
    // A column list, unlike the rows, sets the order: {3, 1} gives note before name.
    EXPECT_EQ(insertStatementsText(*person, personTable, {1}, false, false, std::vector<std::size_t>{3, 1}),
              "INSERT INTO person(note, name) VALUES(NULL, 'Lee');");
    // With no rows the transaction lines remain, and without a transaction the text is empty.
    EXPECT_EQ(insertStatementsText(*person, personTable, {}, false, true, std::nullopt), "BEGIN;\n\n\n\nCOMMIT;");
    EXPECT_EQ(insertStatementsText(*person, personTable, {}, false, false, std::nullopt), "");
    // Names that need quoting; REAL values keep every digit.
    auto odd = makeResult({"first name", "say \"x\"", "r"},
                          {{SQLiteValue::integer("1"), SQLiteValue::null(), SQLiteValue::real(0.1 + 0.2)}});
    // A quote inside a name is doubled, and r, a plain name, stays unquoted. 0.1 + 0.2 needs 17
    // digits to read back as the same double.
    EXPECT_EQ(insertStatementsText(*odd, {"my table", {}, {}, {}}, {0}, false, false, std::nullopt),
              "INSERT INTO \"my table\"(\"first name\", \"say \"\"x\"\"\", r) VALUES(1, NULL, 0.30000000000000004);");
}

TEST_F(StatementExport, CreatePartComesFirst) {
    StatementExportTable table = personTable;
    // The schema text has stray newlines at both ends, to show that they are trimmed: exactly one
    // blank line follows BEGIN and one stands before the first INSERT.
    table.schemaSQL = [](std::optional<SQLiteError>&) {
        return std::string("\n\nCREATE TABLE person(id INTEGER PRIMARY KEY, name, photo, note);\n");
    };
    const std::string text = insertStatementsText(*person, table, {0}, true, true, std::nullopt);
    EXPECT_EQ(text.rfind("BEGIN;\n\nCREATE TABLE person", 0), 0u) << text;
    EXPECT_NE(text.find(");\n\nINSERT INTO person(id, name, photo, note) VALUES(1, "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" NULL);\n\nCOMMIT;")) << text;

    // An unreadable schema leaves the CREATE part out and nothing else.
    table.schemaSQL = [](std::optional<SQLiteError>& error) {
        error = SQLiteError{1, "no such table"};
        return std::string();
    };
    // The error goes no further: nothing is thrown, and the text equals the one made without
    // asking for a CREATE part.
    EXPECT_EQ(insertStatementsText(*person, table, {0}, true, false, std::nullopt),
              insertStatementsText(*person, personTable, {0}, false, false, std::nullopt));
}

TEST_F(StatementExport, UpdateStatements) {
    // Without a column list every column but the key is assigned, and the key goes into the
    // condition.
    EXPECT_EQ(updateStatementsText(*person, personTable, {1}, false, std::nullopt),
              "UPDATE person SET name = 'Lee', photo = x'', note = NULL WHERE id == 2;");
    // id is not among the chosen columns, yet its value is still taken from the row for the
    // condition.
    EXPECT_EQ(updateStatementsText(*person, personTable, {0, 1}, true, std::vector<std::size_t>{1}),
              "BEGIN;\n\nUPDATE person SET name = 'O''Hara' WHERE id == 1;\n"
              "UPDATE person SET name = 'Lee' WHERE id == 2;\n\nCOMMIT;");
    // Only key columns chosen: an empty assignment list.
    EXPECT_EQ(updateStatementsText(*person, personTable, {0}, false, std::vector<std::size_t>{0}),
              "UPDATE person SET  WHERE id == 1;");
    // Keys in key order, NULL keys with IS; a table without keys gets a bare WHERE.
    auto keyed =
        makeResult({"nm", "note", "v"}, {{SQLiteValue::text("a b"), SQLiteValue::null(), SQLiteValue::float_("1.5")}});
    // The keys are given as note, nm while the result has nm first; the condition follows the key
    // list. NULL needs IS because a comparison with == is never true for it.
    EXPECT_EQ(updateStatementsText(*keyed, {"t", {"note", "nm"}, {}, {}}, {0}, false, std::nullopt),
              "UPDATE t SET v = 1.5 WHERE note IS NULL AND nm == 'a b';");
    EXPECT_EQ(updateStatementsText(*keyed, {"t", {}, {}, {}}, {0}, false, std::vector<std::size_t>{2}),
              "UPDATE t SET v = 1.5 WHERE ;");
    EXPECT_EQ(rowConditionText(*keyed, 0, {"nm"}), "WHERE nm == 'a b'");
}

TEST_F(StatementExport, KeywordsFollowTheFormatPreferences) {
    Preferences::formatQuery().setKeywordStyle(PreferencesFormatQueryKeywordStyle::lowerCase);
    // Keywords change case, while names and values are left as they are.
    EXPECT_EQ(insertStatementsText(*person, personTable, {1}, false, true, std::vector<std::size_t>{0}),
              "begin;\n\ninsert into person(id) values(2);\n\ncommit;");
    auto keyed =
        makeResult({"a", "b", "v"}, {{SQLiteValue::integer("1"), SQLiteValue::null(), SQLiteValue::integer("3")}});
    // "is" is a keyword and turns lower-case, but NULL is written as a value and stays in
    // capitals.
    EXPECT_EQ(updateStatementsText(*keyed, {"t", {"a", "b"}, {}, {}}, {0}, true, std::nullopt),
              "begin;\n\nupdate t set v = 3 where a == 1 and b is NULL;\n\ncommit;");
}

TEST_F(StatementExport, EmptyResultsAndBadPositions) {
    const SQLiteResult none;
    const auto csv = ExportDataProtocolExportType::csv(ExportDataProtocolExportRangeType::displayingRows(), true, ",");
    // A result without columns gives no text at all, not even the transaction lines that a result
    // with columns but no chosen rows still gets.
    EXPECT_EQ(insertStatementsText(none, personTable, {}, true, true, std::nullopt), "");
    EXPECT_EQ(updateStatementsText(none, personTable, {}, true, std::nullopt), "");
    EXPECT_EQ(exportText(none, std::nullopt, csv, std::nullopt), "");

    // person has rows 0 and 1 and columns 0 to 3, so row 2 and column 4 are the first positions
    // past the end.
    EXPECT_THROW(insertStatementsText(*person, personTable, {2}, false, false, std::nullopt), SQLiteError);
    EXPECT_THROW(insertStatementsText(*person, personTable, {0}, false, false, std::vector<std::size_t>{4}),
                 SQLiteError);
    // A key column that the result does not hold leaves no value for the condition, so this throws
    // and does not produce an UPDATE without it.
    EXPECT_THROW(updateStatementsText(*person, {"person", {"missing"}, {}, {}}, {0}, false, std::nullopt), SQLiteError);
    EXPECT_THROW(exportText(*person, std::set<std::size_t>{7}, csv, std::nullopt), SQLiteError);
    // The row has a value for id and none for v, which the assignment needs.
    auto shortRow = makeResult({"id", "v"}, {{SQLiteValue::integer("1")}});
    EXPECT_THROW(updateStatementsText(*shortRow, {"t", {"id"}, {}, {}}, {0}, false, std::nullopt), SQLiteError);
}

TEST_F(StatementExport, ExportTextDispatchesByFormat) {
    const auto range = ExportDataProtocolExportRangeType::selectedFields();
    // Position 1 is Lee's row, and the columns below put name before id.
    const std::set<std::size_t> second{1};
    const std::vector<std::size_t> columns{1, 0};
    // Lines are parted by CR LF, with none after the last one.
    EXPECT_EQ(exportText(*person, second, ExportDataProtocolExportType::csv(range, true, ";"), columns),
              "name;id\r\nLee;2");
    EXPECT_EQ(exportText(*person, second, ExportDataProtocolExportType::csv(range, false, ";"), columns), "Lee;2");
    EXPECT_EQ(exportText(*person, second, ExportDataProtocolExportType::json(range), columns),
              "[\n  {\n    \"name\": \"Lee\",\n    \"id\": 2\n  }\n]");
    // Cells are padded to the widest entry of their column.
    EXPECT_EQ(exportText(*person, second, ExportDataProtocolExportType::markdown(range), columns),
              "| name | id |\n|:-----|:---|\n| Lee  | 2  |");
    // exportText is given no table name or keys, so the two statement formats yield empty text
    // here.
    EXPECT_EQ(exportText(*person, second, ExportDataProtocolExportType::insertStatement(range, true, true), columns),
              "");
    EXPECT_EQ(exportText(*person, second, ExportDataProtocolExportType::updateStatement(range, true), columns), "");
}

// The statements, run by the sqlite3 shell, rebuild exactly the rows they were made from.
class StatementExportOracle : public StatementExport {
protected:
    // Hides the base SetUp, so it has to call it for the preferences to be cleared.
    void SetUp() override {
        StatementExport::SetUp();
        dir = testing::makeTempDir("stmt");
        original = dir / "original.db";
        // Names need quoting in the table and in two of its columns, and the key spans two
        // columns, one of them text with characters outside ASCII. The values include the smallest
        // 64-bit integer as a key, very large and very small REALs, a CR and LF inside text, and
        // text stored in the BLOB column.
        runShellScript(original,
                       "CREATE TABLE \"odd \"\"name\"\" t\"(\"k 1\" INTEGER, k2 TEXT, \"value\" ANY, r REAL, b BLOB,"
                       " PRIMARY KEY(\"k 1\", k2));\n"
                       "CREATE INDEX odd_r ON \"odd \"\"name\"\" t\"(r);\n"
                       "CREATE TRIGGER odd_keep AFTER DELETE ON \"odd \"\"name\"\" t\" BEGIN SELECT 1; END;\n"
                       "INSERT INTO \"odd \"\"name\"\" t\" VALUES\n"
                       " (1, 'a', 'it''s', 0.1 + 0.2, x'00ff'),\n"
                       " (2, 'a', 'two\nlines\r\n', 1e300 * 10, x''),\n"
                       " (3, 'b', NULL, -2.5e-300, NULL),\n"
                       " (-9223372036854775808, 'ü 😀', 9223372036854775807, 1.0/3, zeroblob(3)),\n"
                       " (5, 'c', 4.0, -1e300 * 10, 'text in blob column');\n");
    }

    std::shared_ptr<SQLiteResult> tableRows() { return queryResult(original, "SELECT * FROM \"odd \"\"name\"\" t\""); }

    // The table as the schema model loads it.
    StatementExportTable table() {
        std::optional<SQLiteError> error;
        // The database and the loaded table are kept in the fixture, so both are still alive when
        // the schema text is asked for during the export, after this method has returned.
        database = std::make_unique<CMLocalDatabase>(original);
        loaded = CMLocalDatabaseTable::makeForLocalDatabase(*database, "odd \"name\" t", error);
        EXPECT_FALSE(error) << error->description();
        // If loading fails, the check above has recorded it, and an empty table lets the test go
        // on without dereferencing null.
        return loaded ? statementExportTable(*loaded) : StatementExportTable{};
    }

    void expectSameAsOriginal(const std::filesystem::path& copy) {
        const auto diff = runCommand("sqldiff " + shellQuoted(original.string()) + " " + shellQuoted(copy.string()));
        // The status is checked as well as the output, so a run of sqldiff that fails cannot pass
        // for equality.
        EXPECT_EQ(diff.status, 0) << diff.output;
        EXPECT_EQ(diff.output, "");
        // The --schema option limits the comparison to the schema.
        const auto schema =
            runCommand("sqldiff --schema " + shellQuoted(original.string()) + " " + shellQuoted(copy.string()));
        EXPECT_EQ(schema.output, "");
    }

    std::filesystem::path dir, original;
    std::unique_ptr<CMLocalDatabase> database;
    // Declared after database, so it is destroyed before the database it was loaded from.
    std::shared_ptr<CMLocalDatabaseTable> loaded;
};

TEST_F(StatementExportOracle, InsertTextRebuildsTheTable) {
    auto result = tableRows();
    // Makes sure the rows were really read before a script is built from them.
    ASSERT_EQ(result->typedData->size(), 5u);
    const std::string script = insertStatementsText(*result, table(), cobblemere::allRows(result->typedData->size()),
                                                    true, true, std::nullopt);
    const auto copy = dir / "copy.db";
    // copy.db does not exist yet, so the script has to create the table as well as fill it.
    runShellScript(copy, script);
    expectSameAsOriginal(copy);
}

// Text with NUL and CR bytes survives the sqlite3 shell; generated columns are never written.
TEST_F(StatementExportOracle, HostileTextAndGeneratedColumnsRebuildTheTable) {
    const auto hostile = dir / "hostile.db";
    // g is computed when read and s is stored, and both come back from SELECT *, so the result
    // holds two columns that no statement may write.
    runShellScript(hostile,
                   "CREATE TABLE h(id INTEGER PRIMARY KEY, v TEXT, n INT, g TEXT GENERATED ALWAYS AS (v || n),"
                   " s INT AS (n * 2) STORED);\n"
                   "INSERT INTO h(id, v, n) VALUES (1, 'a' || char(0) || 'b', 1), (2, 'c' || char(13, 10) || 'd', 2),"
                   " (3, char(13), 3), (4, 'e' || char(9) || char(8232), 4);\n");
    auto result = queryResult(hostile, "SELECT * FROM h");
    ASSERT_EQ(result->typedData->size(), 4u);
    CMLocalDatabase hostileDatabase(hostile);
    std::optional<SQLiteError> error;
    auto hostileTable = CMLocalDatabaseTable::makeForLocalDatabase(hostileDatabase, "h", error);
    ASSERT_FALSE(error) << error->description();
    const auto exported = statementExportTable(*hostileTable);

    const std::string inserts =
        insertStatementsText(*result, exported, cobblemere::allRows(4), true, true, std::nullopt);
    // The column list ends after n. Naming g or s would make SQLite reject the INSERT.
    EXPECT_NE(inserts.find("INSERT INTO h(id, v, n) VALUES("), std::string::npos) << inserts;
    const auto copy = dir / "copy.db";
    runShellScript(copy, inserts);
    auto diff = runCommand("sqldiff " + shellQuoted(hostile.string()) + " " + shellQuoted(copy.string()));
    EXPECT_EQ(diff.output, "") << inserts;

    // Changes the plain columns but not the ids, by which the UPDATE statements find their rows.
    // The generated columns follow once v and n are back.
    runShellScript(copy, "UPDATE h SET v = 'changed', n = 0;");
    const std::string updates = updateStatementsText(*result, exported, cobblemere::allRows(4), true, std::nullopt);
    runShellScript(copy, updates);
    diff = runCommand("sqldiff " + shellQuoted(hostile.string()) + " " + shellQuoted(copy.string()));
    EXPECT_EQ(diff.output, "") << updates;
}

// Text that is not UTF-8 keeps its bytes: keys that differ only in such bytes stay apart.
TEST_F(StatementExportOracle, TextThatIsNotUTF8KeepsItsBytes) {
    const auto source = dir / "bytes.db";
    // None of the cast byte strings is valid UTF-8. A conversion that put a replacement character
    // in place of each bad byte would turn the keys fffe and c080 into the same text, and the
    // second INSERT would break the primary key.
    runShellScript(source,
                   "CREATE TABLE w(k TEXT PRIMARY KEY, v) WITHOUT ROWID;\n"
                   "INSERT INTO w VALUES (cast(x'fffe' as text), cast(x'61c0' as text)),"
                   " (cast(x'c080' as text), 1.5), ('ok', cast(x'e282' as text));\n");
    auto result = queryResult(source, "SELECT * FROM w");
    ASSERT_EQ(result->typedData->size(), 3u);
    CMLocalDatabase database(source);
    std::optional<SQLiteError> error;
    auto table = CMLocalDatabaseTable::makeForLocalDatabase(database, "w", error);
    ASSERT_FALSE(error) << error->description();
    const auto exported = statementExportTable(*table);

    const std::string inserts =
        insertStatementsText(*result, exported, cobblemere::allRows(3), true, true, std::nullopt);
    const auto copy = dir / "bytes-copy.db";
    runShellScript(copy, inserts);
    EXPECT_EQ(runCommand("sqldiff " + shellQuoted(source.string()) + " " + shellQuoted(copy.string())).output, "")
        << inserts;

    // Keys stay as they are, so each UPDATE has to find its row by a key holding such bytes.
    runShellScript(copy, "UPDATE w SET v = 'changed';");
    const std::string updates = updateStatementsText(*result, exported, cobblemere::allRows(3), true, std::nullopt);
    runShellScript(copy, updates);
    EXPECT_EQ(runCommand("sqldiff " + shellQuoted(source.string()) + " " + shellQuoted(copy.string())).output, "")
        << updates;
}

TEST_F(StatementExportOracle, UpdateTextWritesTheRowsBack) {
    // Read from the original, which is not touched; only the copy is changed and then repaired.
    auto result = tableRows();
    const auto copy = dir / "copy.db";
    std::filesystem::copy_file(original, copy);
    runShellScript(copy, "UPDATE \"odd \"\"name\"\" t\" SET \"value\" = 'changed', r = 0, b = NULL;");
    // The columns are chosen in reverse and include both key columns, at 1 and 0. Those are used
    // in the condition and not assigned, so the three changed columns are the ones written back.
    const std::string script = updateStatementsText(*result, table(), cobblemere::allRows(result->typedData->size()),
                                                    true, std::vector<std::size_t>{4, 3, 2, 1, 0});
    runShellScript(copy, script);
    expectSameAsOriginal(copy);
}

}  // namespace
}  // namespace cobblemere
