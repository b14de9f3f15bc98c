// The export formats and the dump of one small database holding awkward values, against their
// expected files in tests/golden/exports/ (scripts/regenerate-golden rewrites them).
#include "transfer/SQLDump.h"
#include "transfer/SQLiteResultExport.h"

#include "Golden.h"
#include "TestEnvironment.h"
#include "TransferTestSupport.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using Type = ExportDataProtocolExportType;
using Range = ExportDataProtocolExportRangeType;

// Each row brings values that some format has to quote, escape or tell apart: both kinds of quote,
// a comma, newline, tab, pipe, a leading equals sign, NULL beside empty text and an empty blob.
// 0.1 + 0.2 is stored as a double slightly above 0.3, which shows how many digits are written, and
// the last id is the largest 64-bit integer. The second table adds a keyword and spaces as names,
// a two-column key and no rowid.
const char* const fixture = R"(
CREATE TABLE person(id INTEGER PRIMARY KEY, name TEXT NOT NULL, score REAL, photo BLOB, note TEXT);
INSERT INTO person VALUES(1, 'O''Hara, "Sr."', 1.5, x'cafe', NULL);
INSERT INTO person VALUES(2, 'Zoë' || char(10) || 'second line', 0.1 + 0.2, x'', 'tab' || char(9) || 'here');
INSERT INTO person VALUES(3, '', -2.5e-300, NULL, '=1+1');
INSERT INTO person VALUES(9223372036854775807, 'pipe | bar', 1e300, zeroblob(3), '');
CREATE TABLE "order items"("order" INTEGER, "item name" TEXT, qty INTEGER DEFAULT 1,
  PRIMARY KEY("order", "item name")) WITHOUT ROWID;
INSERT INTO "order items" VALUES(1, 'pen', 2), (1, 'ink', NULL);
CREATE INDEX person_name ON person(name);
CREATE VIEW busy AS SELECT "order", sum(qty) AS total FROM "order items" GROUP BY "order";
CREATE TRIGGER person_note AFTER UPDATE OF note ON person BEGIN SELECT 1; END;
)";

class ExportGolden : public ::testing::Test {
protected:
    // Stored preferences are cleared before and after each test, so that settings from elsewhere
    // can't change the text compared with the expected files. If clearing fails, the assertion
    // returns early and the test body is skipped.
    void SetUp() override {
        ASSERT_TRUE(UserDefaults::standard().removeAll());
        testing::runShellScript(db, fixture);
    }
    void TearDown() override { UserDefaults::standard().removeAll(); }

    std::filesystem::path dir = testing::makeTempDir();
    // Must stay declared after dir: members are initialised in declaration order, and this path is
    // built from dir.
    std::filesystem::path db = dir / "shop.db";
};

TEST_F(ExportGolden, TextFormatsOfEveryKindOfValue) {
    const auto result = testing::queryResult(db, "SELECT * FROM person ORDER BY id");
    ASSERT_EQ(result->typedData->size(), 4u);
    const struct {
        const char* file;
        Type type;
        // Zero-based positions into the result; nullopt sets no column selection. In the tab case,
        // 4 and 1 pick note and name, the two columns holding the tab and the newline.
        ExportColumnSelection columns;
    } cases[] = {
        {"person.csv", Type::csv(Range::wholeTable(), true, ","), std::nullopt},
        {"person_semicolon_no_header.csv", Type::csv(Range::wholeTable(), false, ";"), std::nullopt},
        {"person_tab_two_columns.tsv", Type::csv(Range::wholeTable(), true, "\t"), std::vector<std::size_t>{4, 1}},
        {"person.json", Type::json(Range::wholeTable()), std::nullopt},
        {"person.md", Type::markdown(Range::wholeTable()), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(testing::matchesGolden(std::string("exports/") + c.file,
                                           exportText(*result, std::nullopt, c.type, c.columns)));
}

TEST_F(ExportGolden, StatementsWriteTheRowsBack) {
    const auto result = testing::queryResult(db, "SELECT * FROM person ORDER BY id");
    // The key column id is what can single out a row in an update. The callback returns a fixed
    // one-column CREATE TABLE instead of reading the schema, so the statement differs on purpose
    // from the fixture's table.
    const StatementExportTable person{
        "person",
        {"id"},
        [](std::optional<SQLiteError>&) { return std::string("CREATE TABLE person(id INTEGER);"); },
        {}};
    EXPECT_TRUE(testing::matchesGolden("exports/person_insert.sql",
                                       insertStatementsText(*result, person, {0, 1, 2, 3}, true, true, std::nullopt)));
    EXPECT_TRUE(testing::matchesGolden("exports/person_update.sql",
                                       updateStatementsText(*result, person, {0, 1, 2, 3}, true, std::nullopt)));

    // Sorting by both key columns fixes the positions used below: 0 is ink with a NULL qty, 1 is
    // pen with qty 2.
    const auto items = testing::queryResult(db, "SELECT * FROM \"order items\" ORDER BY 1, 2");
    // Both key columns are listed because order 1 occurs in two rows. The callback is left empty,
    // so this update export has to work without one.
    const StatementExportTable orderItems{"order items", {"order", "item name"}, {}, {}};
    EXPECT_TRUE(testing::matchesGolden("exports/order_items_update.sql",
                                       updateStatementsText(*items, orderItems, {0, 1}, false, std::nullopt)));
}

TEST_F(ExportGolden, Dump) {
    CMLocalDatabase database(db);
    std::optional<SQLiteError> error;
    dumpDatabaseSQL(dir / "dump.sql", false, false, true, error, database);
    // Stops on an error, so that a missing or partial dump isn't compared with the expected file.
    ASSERT_FALSE(error) << error->description();
    EXPECT_TRUE(testing::matchesGolden("exports/dump.sql", testing::readFile(dir / "dump.sql")));
}

}  // namespace
}  // namespace cobblemere
