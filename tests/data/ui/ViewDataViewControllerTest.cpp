/*
 * Runs the read-only data screen against a real SQLite view and checks what it shows, refuses and
 * opens. The fixture builds a two-row table with a view over it and shows the screen. The tests
 * then call the screen directly, as its grid would. Requests for text and hex editors are
 * collected in lists that grow throughout a test, while exports report through callbacks that the
 * test must wait for.
 */
#include "DataScreenTestSupport.h"

namespace cobblemere::testing {
namespace {

class ViewDataScreenTest : public DataScreenTest {
protected:
    void SetUp() override {
        // Four cells cover the four kinds the viewers must tell apart: single-line text, text with
        // a line break, a blob and NULL. The view has to exist before the screen is shown for it.
        setUpDatabase(
            "CREATE TABLE t(name TEXT, b BLOB);"
            "INSERT INTO t VALUES ('one line', x'0A0B'), ('two' || char(10) || 'lines', NULL);"
            "CREATE VIEW v AS SELECT * FROM t;");
        screen = show<ViewDataViewController>(view("v"));
    }
    // Passes the same cell as both selections in one call, which is how a repeated touch on a
    // selected cell looks to the screen.
    void touchTwice(SpreadsheetIndexPath cell, SpreadsheetSelectionChangeCause cause) {
        screen->didChangeSelection(*screen->spreadsheetView, SpreadsheetSelection::cell(cell),
                                   SpreadsheetSelection::cell(cell), cause);
    }
    ViewDataViewController* screen = nullptr;
};

TEST_F(ViewDataScreenTest, ShowsEveryColumnAndEditsNothing) {
    auto& grid = *screen->spreadsheetView;
    EXPECT_EQ(screen->querySQL(), "SELECT * FROM v LIMIT 1000;");
    EXPECT_EQ(screen->numberOfColumns(grid), 2);
    EXPECT_EQ(countText(screen), "2 record(s)");
    EXPECT_FALSE(screen->allowsEditing(grid));
    EXPECT_FALSE(screen->canDeleteRows(grid));
    // A refused write returns false and must also leave no edit mark on the cell, which the next
    // check confirms.
    EXPECT_FALSE(screen->sqliteResultManager().setValue(0, 0, SQLiteValue::text("x")));
    EXPECT_FALSE(screen->isCellEdited(grid, 0, 0));
    EXPECT_FALSE(screen->canExportStatements());
    EXPECT_FALSE(grid.enableSelectedHighlighting());
    EXPECT_EQ(screen->table()->tableInfo().size(), 2u);  // reloaded for the filter editor
}

TEST_F(ViewDataScreenTest, SecondTouchOpensReadOnlyViewers) {
    struct Case {
        SpreadsheetIndexPath cell;
        SpreadsheetSelectionChangeCause cause;
        std::size_t texts, hexes;
    };
    // A cell is given as column, then row, so {0, 1} is the text "two\nlines". The counts are
    // running totals: the blob case expects one text request because the case before it made one.
    // The cases that open nothing therefore come first.
    const std::vector<Case> cases = {
        {{0, 0}, SpreadsheetSelectionChangeCause::touch, 0, 0},        // single-line text
        {{0, 1}, SpreadsheetSelectionChangeCause::keyboard, 0, 0},     // multi-line, by keyboard
        {{0, 1}, SpreadsheetSelectionChangeCause::contextMenu, 0, 0},  // multi-line, by menu
        {{1, 1}, SpreadsheetSelectionChangeCause::touch, 0, 0},        // NULL
        {{0, 1}, SpreadsheetSelectionChangeCause::touch, 1, 0},        // multi-line text
        {{1, 0}, SpreadsheetSelectionChangeCause::touch, 1, 1},        // blob
    };
    for (const auto& c : cases) {
        touchTwice(c.cell, c.cause);
        EXPECT_EQ(textRequests.size(), c.texts) << c.cell.item << "," << c.cell.section;
        EXPECT_EQ(hexRequests.size(), c.hexes) << c.cell.item << "," << c.cell.section;
    }
    ASSERT_EQ(textRequests.size(), 1u);
    EXPECT_EQ(textRequests[0].presetText, "two\nlines");
    EXPECT_TRUE(textRequests[0].readOnly);
    ASSERT_EQ(hexRequests.size(), 1u);
    EXPECT_TRUE(hexRequests[0].readOnly);
    EXPECT_EQ(hexRequests[0].presetData, (std::vector<std::uint8_t>{0x0A, 0x0B}));

    // The cell menu's text editor: NULL opens empty, a blob opens nothing.
    screen->openTextEditor(*screen->spreadsheetView, SQLiteValue::null());
    // Had the blob opened an editor, the count below would be 3 instead of 2.
    screen->openTextEditor(*screen->spreadsheetView, SQLiteValue::blob({1}));
    ASSERT_EQ(textRequests.size(), 2u);
    EXPECT_EQ(textRequests[1].presetText, "");
}

TEST_F(ViewDataScreenTest, WholeViewExportIsNotSupported) {
    // Each callback fills its own slot before it raises the atomic counter, so both slots are
    // complete once the counter reads 2, whichever export finishes first.
    std::atomic<int> done{0};
    std::vector<ExportTextResult> results(2);
    screen->exportText(ExportDataProtocolExportType::csv(ExportDataProtocolExportRangeType::wholeTable(), true, ","),
                       [&](ExportTextResult r) {
                           results[0] = std::move(r);
                           ++done;
                       });
    screen->exportText(ExportDataProtocolExportType::markdown(ExportDataProtocolExportRangeType::displayingRows()),
                       [&](ExportTextResult r) {
                           results[1] = std::move(r);
                           ++done;
                       });
    ASSERT_TRUE(waitFor([&] { return done.load() == 2; }));
    // Exporting the whole table fails through the callback with an error value, while the
    // displayed rows of the same view export normally.
    ASSERT_TRUE(std::holds_alternative<SQLiteError>(results[0]));
    EXPECT_EQ(std::get<SQLiteError>(results[0]).errorDescription, "The Export Type is Not Supported.");
    ASSERT_TRUE(std::holds_alternative<std::string>(results[1]));
    EXPECT_NE(std::get<std::string>(results[1]).find("one line"), std::string::npos);
}

}  // namespace
}  // namespace cobblemere::testing
