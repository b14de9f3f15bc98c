/*
 * Checks how one SELECT is built out of its clauses, how text with more than one statement is told
 * apart, how a frozen copy of the loaded rows is exported, and how filter files are deleted
 * strictly inside one folder. The SELECT tests compare whole strings, so spacing and quoting are
 * part of what they fix. A snapshot is taken from the manager once and then answers an export with
 * either text or an SQLiteError in a variant.
 */
#include "data/DataQuerySQL.h"
#include "data/DataExportSnapshot.h"
#include "data/TemporaryFilterFile.h"
#include "database/CMDatabaseView.h"

#include "DataTestSupport.h"

#include <fstream>

namespace cobblemere::testing {
namespace {

TEST(DataQuerySQL, BuildsTheSelectFromItsParts) {
    struct Case {
        std::string selectAll, where;
        std::optional<SortDescriptor> sort;
        PreferencesLimitRowsStyle limit;
        std::string expected;
    };
    // A name is quoted just when it has to be: name stays bare, while a space, an embedded quote
    // (doubled) or the keyword select calls for quotes. Ascending order adds no keyword, and a
    // descriptor without a column adds no ORDER BY at all.
    const std::vector<Case> cases = {
        {"SELECT * FROM v", "", std::nullopt, PreferencesLimitRowsStyle::noLimit, "SELECT * FROM v;"},
        {"SELECT * FROM v", "", std::nullopt, PreferencesLimitRowsStyle::limit1000, "SELECT * FROM v LIMIT 1000;"},
        {"SELECT * , rowid AS rowid FROM t", "", SortDescriptor{"name", false}, PreferencesLimitRowsStyle::limit1000,
         "SELECT * , rowid AS rowid FROM t ORDER BY name DESC LIMIT 1000;"},
        {"SELECT * FROM t", "WHERE a > 1", SortDescriptor{"my col", true}, PreferencesLimitRowsStyle::noLimit,
         "SELECT * FROM t WHERE a > 1 ORDER BY \"my col\";"},
        {"SELECT * FROM \"a\"\"b\"", "", SortDescriptor{"x\"y", false}, PreferencesLimitRowsStyle::noLimit,
         "SELECT * FROM \"a\"\"b\" ORDER BY \"x\"\"y\" DESC;"},
        {"SELECT * FROM t", "", SortDescriptor{std::nullopt, false}, PreferencesLimitRowsStyle::noLimit,
         "SELECT * FROM t;"},
        {"SELECT * FROM t", "", SortDescriptor{"select", true}, PreferencesLimitRowsStyle::noLimit,
         "SELECT * FROM t ORDER BY \"select\";"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dataQuerySQL(c.selectAll, c.where, orderByClause(c.sort), c.limit), c.expected) << c.expected;
}

TEST(DataQuerySQL, TableAndViewSelectAllTexts) {
    EditFixture f(
        "CREATE TABLE \"my t\"(name TEXT, \"q\"\"c\" INT); CREATE TABLE k(id INTEGER PRIMARY KEY, v);"
        "CREATE VIEW v AS SELECT * FROM \"my t\";");
    // The table "my t" declares no primary key, so its select-all adds the row id as an extra
    // column; k has its own key and v is a view, so both are read with a plain star.
    EXPECT_EQ(dataQuerySQL(f.table("my t")->selectAllSQL(), "", orderByClause(SortDescriptor{"name", false}),
                           PreferencesLimitRowsStyle::limit1000),
              "SELECT * , rowid AS rowid FROM \"my t\" ORDER BY name DESC LIMIT 1000;");
    EXPECT_EQ(dataQuerySQL(f.table("k")->selectAllSQL(), "", "", PreferencesLimitRowsStyle::noLimit),
              "SELECT * FROM k;");
    CMDatabaseView view(&f.db, "v");
    EXPECT_EQ(dataQuerySQL(view.selectAllSQL(), "", "", PreferencesLimitRowsStyle::noLimit), "SELECT * FROM v;");
}

TEST(DataQuerySQL, SingleStatementCheck) {
    struct Case {
        std::string sql;
        bool single;
    };
    // A semicolon counts only outside strings, comments and quoted or bracketed names. In the
    // third case the one inside the comment is skipped up to the newline, and the last one ends
    // the single statement. An extra semicolon after the end, or one at the start, already makes
    // the answer false, and so does empty text.
    const std::vector<Case> cases = {
        {"SELECT * FROM t;", true},
        {"SELECT * FROM t WHERE a = ';DROP TABLE t' LIMIT 1000;", true},
        {"SELECT * FROM t WHERE a = 1 -- c; DELETE FROM t\n;", true},
        {"SELECT * FROM t; -- trailing\n /* c */ ", true},
        {"SELECT * FROM t WHERE 1; DELETE FROM t LIMIT 1000;", false},
        {"SELECT * FROM t WHERE 1;;", false},
        {"; DELETE FROM t;", false},
        {"", false},
        {"SELECT * FROM \"t;x\" WHERE [a;b] = 1;", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isSingleStatement(c.sql), c.single) << c.sql;
}

TEST(DataExportSnapshot, AddedRowExportsFromItsOwnValuesOnly) {
    EditFixture f("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x'), (2, 'y');");
    CMSQLiteResultManager manager;
    manager.setTable(f.table("t"));
    manager.sqliteResult = f.load(*manager.table());
    ASSERT_EQ(manager.sqliteResult->columns.size(), 3u);  // a, b and the row-id alias
    manager.isAddingRow = true;
    // Row 2 lies past the two loaded rows, so the value belongs to the added row; its other
    // columns stay unset.
    ASSERT_TRUE(manager.setValue(2, 0, SQLiteValue::integer("9")));

    auto snapshot = DataExportSnapshot::take(manager, SpreadsheetSelection::cell({1, 2}), 2);
    // The live manager may change afterwards; the snapshot does not follow.
    manager.sqliteResult->typedData->clear();
    const auto csv = [](ExportDataProtocolExportRangeType range) {
        return ExportDataProtocolExportType::csv(std::move(range), true, ",");
    };
    auto rows = snapshot.exportText(csv(ExportDataProtocolExportRangeType::displayingRows()));
    ASSERT_TRUE(std::holds_alternative<std::string>(rows)) << std::get<SQLiteError>(rows).description();
    const auto& text = std::get<std::string>(rows);
    EXPECT_NE(text.find("rowid"), std::string::npos) << text;  // the alias column is exported
    EXPECT_NE(text.find("9,,"), std::string::npos) << text;    // the added row: typed a, NULL b and key
    EXPECT_NE(text.find("2,y,2"), std::string::npos) << text;

    auto field = snapshot.exportText(csv(ExportDataProtocolExportRangeType::selectedFields()));
    ASSERT_TRUE(std::holds_alternative<std::string>(field));
    // The letter x occurs only in b of the first row and in no column name, so finding it would
    // mean that cells outside the selection were exported.
    EXPECT_EQ(std::get<std::string>(field).find("x"), std::string::npos);

    // With no selection there are no fields to export: the result is empty text, without even the
    // header line, and not an error.
    auto empty = DataExportSnapshot::take(manager, std::nullopt, 2)
                     .exportText(csv(ExportDataProtocolExportRangeType::selectedFields()));
    ASSERT_TRUE(std::holds_alternative<std::string>(empty));
    EXPECT_EQ(std::get<std::string>(empty), "");
}

TEST(DataExportSnapshot, WholeViewAndOtherObjectsAreNotSupported) {
    EditFixture f("CREATE TABLE t(a); CREATE VIEW v AS SELECT a FROM t;");
    CMSQLiteResultManager manager;  // a view screen never gives its manager a table
    manager.sqliteResult = f.run("SELECT * FROM v;").front();
    auto snapshot = DataExportSnapshot::take(manager, std::nullopt, 1);
    for (auto range :
         {ExportDataProtocolExportRangeType::wholeTable(), ExportDataProtocolExportRangeType::table(f.table("t"))}) {
        auto result = snapshot.exportText(ExportDataProtocolExportType::json(range));
        ASSERT_TRUE(std::holds_alternative<SQLiteError>(result));
        EXPECT_EQ(std::get<SQLiteError>(result).errorDescription, "The Export Type is Not Supported.");
    }
}

TEST(TemporaryFilterFile, RemovesOnlyFilesInsideTheFolder) {
    const auto root = makeTempDir("filters");
    const auto folder = root / "TempFilter";
    std::filesystem::create_directories(folder / "sub");
    // TempFilterX begins with the folder's own name, so a plain text-prefix test would take its
    // files for inside ones.
    std::filesystem::create_directories(root / "TempFilterX");
    const auto write = [](const std::filesystem::path& p) { std::ofstream(p) << "{}"; };
    const auto inside = folder / "sub" / "f.json";
    const auto sibling = root / "TempFilterX" / "f.json";
    const auto outside = root / "f.json";
    for (const auto& p : {inside, sibling, outside}) write(p);

    // The refusals run while the files exist, so a false answer cannot come from a missing file.
    EXPECT_FALSE(removeTemporaryFilterFile(sibling, folder));
    // The path starts with the folder, but the .. leads back out to f.json in root, the same file
    // as outside, which must survive.
    EXPECT_FALSE(removeTemporaryFilterFile(folder / ".." / "f.json", folder));
    EXPECT_FALSE(removeTemporaryFilterFile(folder, folder));
    EXPECT_TRUE(removeTemporaryFilterFile(inside, folder));
    EXPECT_FALSE(std::filesystem::exists(inside));
    EXPECT_TRUE(std::filesystem::exists(sibling));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_FALSE(isInsideFolder(outside, folder));
}

}  // namespace
}  // namespace cobblemere::testing
