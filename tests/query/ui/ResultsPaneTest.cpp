/*
 * Checks which segments a script run gives the results pane, which cell clicks ask for a viewer,
 * and what an export answers. Scripts go in through the text view and the screen's own run; the
 * outcome is read back through the same pane methods that take the grid as an argument. Several
 * runs share one pane within a test, so the expectations after a run describe that run alone.
 */
#include <QTest>

#include "QueryScreenTestSupport.h"
#include "data/ui/CMDataViewController.h"
#include "grid/ui/DataInputTextField.h"

namespace cobblemere {
namespace {

using testing::QueryScreenTest;

class ResultsPaneTest : public QueryScreenTest {
protected:
    // Replaces the whole editor text, runs it to the end and answers alerts with their first
    // choice, so a script that fails on purpose leaves no alert presented when the checks begin.
    void runScript(const std::string& script) {
        textView()->setPlainText(script);
        runAndWait([&] { screen->runQuery(); });
        while (auto* shown = dynamic_cast<AlertController*>(screen->presentedViewController())) {
            shown->choose(0);
            testing::drain();  // an alert queued behind it comes up now
        }
    }
    // Takes data coordinates. The grid has one extra column in front, so data column 2 is grid
    // column 3, while rows need no shift. selectCell and extendSelection below take grid
    // coordinates directly.
    void click(std::int64_t column, std::int64_t row) {
        SpreadsheetView* grid = pane()->spreadsheetView();
        const QRect rect = grid->cellRect({column + 1, row});
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
        testing::drain();  // a viewer's request, or none
    }
    // Folds the answer into one string: the exported text, or "error: " and the description. The
    // callback writes to a local by reference, so it has to run before exportText returns.
    std::string exported(const ExportDataProtocolExportType& type) {
        std::optional<ExportTextResult> answer;
        pane()->exportText(type, [&](ExportTextResult result) { answer = std::move(result); });
        EXPECT_TRUE(answer);  // answered at once
        if (!answer) return {};
        if (auto* error = std::get_if<SQLiteError>(&*answer)) return "error: " + error->errorDescription;
        return std::get<std::string>(*answer);
    }
};

TEST_F(ResultsPaneTest, SegmentsAndTheOpeningSegment) {
    show(std::make_shared<CMMemoryDatabase>(), "");
    EXPECT_EQ(pane()->title(), "Results");
    EXPECT_EQ(pane()->exportButton()->text().toStdString(), "Export...");
    EXPECT_EQ(segmentTitles(), std::vector<std::string>{"Message"});
    SpreadsheetView& grid = *pane()->spreadsheetView();
    EXPECT_EQ(pane()->numberOfColumns(grid), 3);
    EXPECT_EQ(pane()->columnTitle(grid, 2), "Duration (s)");

    runScript(
        "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'one'); SELECT b, a FROM t; SELECT a FROM t WHERE 0; "
        "UPDATE t SET a = 2;");
    // Five statements ran, but only the two SELECTs get a segment, the second one although WHERE 0
    // gives it no rows.
    EXPECT_EQ(segmentTitles(), (std::vector<std::string>{"Message", "Result 1", "Result 2"}));
    EXPECT_EQ(pane()->selectedSegment(), 1);
    EXPECT_EQ(pane()->exportName(), "Result1");
    EXPECT_EQ(pane()->numberOfColumns(grid), 2);
    EXPECT_EQ(pane()->columnTitle(grid, 0), "b");
    EXPECT_EQ(pane()->value(grid, 0, 0).textValue(), "one");
    pane()->segmentedView()->tapSegment(2);
    EXPECT_EQ(pane()->numberOfRows(grid), 0);
    pane()->segmentedView()->tapSegment(0);
    EXPECT_EQ(pane()->exportName(), "Message");
    EXPECT_EQ(pane()->numberOfRows(grid), 5);
    // The summary counts statements from row 0, so row 4 is the UPDATE, which touched the single
    // inserted row.
    EXPECT_EQ(pane()->value(grid, 1, 4).textValue(), "Affected rows: 1");

    runScript("CREATE TABLE t(a, b); SELECT * FROM t; UPDATE nope SET a = 2;");
    EXPECT_EQ(segmentTitles(), (std::vector<std::string>{"Message", "Result 1"}));
    // Result 1 exists, yet the failed UPDATE makes the summary the opening segment.
    EXPECT_EQ(pane()->selectedSegment(), 0);
    EXPECT_EQ(pane()->value(grid, 1, 2).textValue(), "no such table: nope");

    // Three writing statements: only the summary.
    runScript("CREATE TABLE t(a); INSERT INTO t VALUES (1), (2); DELETE FROM t;");
    EXPECT_EQ(segmentTitles(), std::vector<std::string>{"Message"});
    // The INSERT gives one value per row, which the two-column t of the earlier runs would refuse.
    // The count of 2 therefore also shows that a run does not see the tables of the run before.
    EXPECT_EQ(pane()->value(grid, 1, 1).textValue(), "Affected rows: 2");
    const std::string duration = pane()->value(grid, 2, 2).textValue();
    // Counts from the point to the end: "0.000123" has 8 characters with the point at index 1, so
    // 7 means six decimals.
    EXPECT_EQ(duration.size() - duration.find('.'), 7u) << duration;
}

TEST_F(ResultsPaneTest, ASecondClickOnTheOnlySelectedCellOpensAViewer) {
    show(std::make_shared<CMMemoryDatabase>(), "");
    runScript("SELECT 'line 1' || char(10) || 'line 2' AS multi, 'single' AS one, x'00ff' AS bytes, NULL AS absent;");
    ASSERT_EQ(pane()->selectedSegment(), 1);
    SpreadsheetView* grid = pane()->spreadsheetView();

    // A keyboard or menu selection of the selected cell opens nothing.
    grid->selectCell({1, 0}, SpreadsheetSelectionChangeCause::keyboard);
    grid->selectCell({1, 0}, SpreadsheetSelectionChangeCause::keyboard);
    grid->selectCell({1, 0}, SpreadsheetSelectionChangeCause::contextMenu);
    // Grid cell {1, 0} holds the two-line text that a second click opens further down, so it is
    // the cause of the selection that makes the difference.
    EXPECT_TRUE(textRequests.empty());

    // The cell is still selected from the calls above; unless that selection is dropped here, the
    // next click would already count as the second.
    grid->reloadData(true);
    click(0, 0);
    EXPECT_TRUE(textRequests.empty());  // the first click selects
    click(0, 0);
    ASSERT_EQ(textRequests.size(), 1u);
    EXPECT_EQ(textRequests[0].presetText, "line 1\nline 2");
    EXPECT_TRUE(textRequests[0].readOnly);

    click(1, 0);
    click(1, 0);  // one line of text: nothing
    click(3, 0);
    click(3, 0);  // NULL: nothing
    EXPECT_EQ(textRequests.size(), 1u);
    EXPECT_TRUE(hexRequests.empty());

    click(2, 0);
    click(2, 0);
    ASSERT_EQ(hexRequests.size(), 1u);
    EXPECT_EQ(hexRequests[0].presetData, (std::vector<std::uint8_t>{0x00, 0xff}));
    EXPECT_TRUE(hexRequests[0].readOnly);

    // The summary opens nothing.
    pane()->segmentedView()->tapSegment(0);
    click(0, 0);
    click(0, 0);
    EXPECT_EQ(textRequests.size(), 1u);
    EXPECT_EQ(hexRequests.size(), 1u);
    // The grid stays read-only: no inline editor came up.
    EXPECT_FALSE(grid->textField() && grid->textField()->isVisible());
}

TEST_F(ResultsPaneTest, ExportAnswers) {
    show(std::make_shared<CMMemoryDatabase>(), "");
    ViewController* sheetFrom = nullptr;
    ExportDataProtocol* sheetSource = nullptr;
    // Records who asked for the sheet and with which source, in place of showing one.
    routes->dataExportSheet = [&](ViewController& from, ExportDataProtocol& source) {
        sheetFrom = &from;
        sheetSource = &source;
    };
    runScript("SELECT 1 AS a, 'x' AS b, 2.5 AS c UNION ALL SELECT 2, 'y', 3.5 UNION ALL SELECT 3, 'z', 4.5;");
    EXPECT_TRUE(pane()->appendsDateToFileName());
    using Range = ExportDataProtocolExportRangeType;
    // Nothing selected: the selection is not offered.
    EXPECT_EQ(offeredExportRanges(*pane()), (std::vector<Range>{Range::displayingRows()}));
    EXPECT_FALSE(pane()->canExportStatements());

    const auto csv = ExportDataProtocolExportType::csv(Range::selectedFields(), true, ",");
    EXPECT_EQ(exported(csv), "");  // nothing selected
    SpreadsheetView* grid = pane()->spreadsheetView();
    grid->selectCell({2, 1}, SpreadsheetSelectionChangeCause::touch);
    grid->extendSelection({3, 2}, SpreadsheetSelection::SelectionType::items);
    EXPECT_EQ(offeredExportRanges(*pane()), (std::vector<Range>{Range::selectedFields(), Range::displayingRows()}));
    // Grid cells {2, 1} to {3, 2} are data columns b and c of rows 1 and 2. The header follows the
    // selected columns, and no line break comes after the last row.
    EXPECT_EQ(exported(csv), "b,c\r\ny,3.5\r\nz,4.5");
    EXPECT_EQ(exported(ExportDataProtocolExportType::json(Range::wholeTable())),
              "error: The Export Type is Not Supported.");

    QTest::mouseClick(pane()->exportButton(), Qt::LeftButton);
    EXPECT_EQ(sheetFrom, pane());
    EXPECT_EQ(sheetSource, static_cast<ExportDataProtocol*>(pane()));
}

}  // namespace
}  // namespace cobblemere
