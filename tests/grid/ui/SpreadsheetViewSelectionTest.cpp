/*
 * Drives the grid's selection with clicks, drags, keys and a few direct calls, and checks both the
 * block the view holds and the changes it reports. Each test sets up the fixture's screen first
 * and then calls attach(), after which cell and header positions can be asked of the view.
 * Expected selections are in data coordinates, column before row, while header items count the
 * leading column as 0, so header item 2 is data column 1. The last tests cover scrolling and the
 * place where the selection's menu points.
 */
#include <QScrollBar>
#include <gtest/gtest.h>

#include "SpreadsheetViewTestSupport.h"
#include "foundation/ui/EditMenu.h"

namespace cobblemere {
namespace {

using testing::GridFixture;
using testing::selectionOf;
using Type = SpreadsheetSelection::SelectionType;
using Cause = SpreadsheetSelectionChangeCause;

// A small in-memory grid: 4 columns by 6 rows of text.
void fillSmall(testing::FakeGridScreen& screen, std::int64_t rows = 6) {
    // Each text names its row and then its column, so row 2, column 3 holds "v23". With zero rows
    // the values are empty but the four columns remain.
    screen.columns = 4;
    screen.rows = rows;
    screen.values.assign(static_cast<std::size_t>(rows), {});
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < 4; ++c)
            screen.values[r].push_back(SQLiteValue::text("v" + std::to_string(r) + std::to_string(c)));
}

TEST(SpreadsheetViewSelection, ClickSelectsACellAndShiftClickExtendsFromIt) {
    GridFixture f;
    fillSmall(f.screen);
    f.attach();

    f.click(f.cellCentre(1, 2));
    ASSERT_EQ(f.view.selection(), selectionOf(1, 2, 1, 2));
    ASSERT_FALSE(f.screen.selectionChanges.empty());
    EXPECT_EQ(f.screen.selectionChanges.back().cause, Cause::touch);

    // The first click at column 1, row 2 stays the anchor. A second corner at column 3, row 0
    // gives columns 1 to 3 and rows 0 to 2, stored with the smaller corner first.
    f.click(f.cellCentre(3, 0), Qt::ShiftModifier);
    EXPECT_EQ(f.view.selection(), selectionOf(1, 0, 3, 2));
    // The block shrinks back toward the first click, not toward its top-left corner.
    f.click(f.cellCentre(2, 4), Qt::ShiftModifier);
    // Measured from the anchor (1, 2) the block is columns 1 to 2, rows 2 to 4; measured from the
    // old corner (1, 0) it would have begun at row 0.
    EXPECT_EQ(f.view.selection(), selectionOf(1, 2, 2, 4));
    EXPECT_EQ(f.screen.selectionChanges.back().previous, selectionOf(1, 0, 3, 2));
}

TEST(SpreadsheetViewSelection, HeaderAndLeadingClicksSelectColumnsAndRows) {
    GridFixture f;
    fillSmall(f.screen);
    // canDeleteRows() answers from this flag, and the row menu checked below is expected to list
    // Delete.
    f.screen.deletable = true;
    registerAppMenuItems();
    f.attach();

    f.click(f.headerCentre(2));
    EXPECT_EQ(f.view.selection(), selectionOf(1, 0, 1, 5, Type::columns));
    // Extends from data column 1 to data column 3; the rows stay 0 to 5, the whole height.
    f.click(f.headerCentre(4), Qt::ShiftModifier);
    EXPECT_EQ(f.view.selection(), selectionOf(1, 0, 3, 5, Type::columns));

    // A plain click on the leading column drops the column selection and starts a new one of type
    // rows, spanning all four columns.
    f.click(f.leadingCentre(3));
    EXPECT_EQ(f.view.selection(), selectionOf(0, 3, 3, 3, Type::rows));
    EXPECT_TRUE(f.view.isEditMenuVisible());
    EXPECT_EQ(testing::actionTitles(f.view.editMenu()), (std::vector<std::string>{"Copy", "Delete", "Share..."}));
    f.click(f.leadingCentre(1), Qt::ShiftModifier);
    EXPECT_EQ(f.view.selection(), selectionOf(0, 1, 3, 3, Type::rows));

    // The corner above the leading column selects nothing.
    const auto before = f.view.selection();
    f.click(f.headerCentre(0));
    EXPECT_EQ(f.view.selection(), before);
}

TEST(SpreadsheetViewSelection, EmptyGridShowsHeadersButRefusesSelection) {
    GridFixture f;
    fillSmall(f.screen, 0);
    f.attach();

    EXPECT_EQ(f.view.layout().rowCount(), 1);  // one section keeps the header row
    // Four data columns and the leading one.
    EXPECT_EQ(f.view.layout().columnCount(), 5);
    EXPECT_FALSE(f.view.headerRect(3).isEmpty());
    f.click(f.headerCentre(2));
    // The header is 35 pixels high, so y 60 falls where the first row would be.
    f.click(QPoint(f.headerCentre(2).x(), 60));
    f.key(Qt::Key_Down);
    EXPECT_FALSE(f.view.selection().has_value());
    EXPECT_FALSE(f.view.canPerformAction(SpreadsheetViewAction::copy));
}

TEST(SpreadsheetViewSelection, ArrowKeysMoveAndExtendTheSelection) {
    GridFixture f;
    // At 35 pixels a row, 200 rows make 7000 pixels, far more than the 600-pixel view, so reaching
    // the last row has to scroll.
    fillSmall(f.screen, 200);
    f.attach();

    f.click(f.cellCentre(0, 0));
    f.key(Qt::Key_Right);
    EXPECT_EQ(f.view.selection(), selectionOf(1, 0, 1, 0));
    EXPECT_EQ(f.screen.selectionChanges.back().cause, Cause::keyboard);
    f.key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.view.selection(), selectionOf(1, 0, 1, 1));
    // Ctrl stands for Command: Ctrl+Shift+Down extends to the last row and scrolls to it.
    f.key(Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(f.view.selection(), selectionOf(1, 0, 1, 199));
    EXPECT_GT(f.view.contentOffset().y, 0);
    // cellCentre() follows the scrolling, so this holds only if the last row was really brought
    // into view.
    EXPECT_TRUE(f.view.viewport()->rect().contains(f.cellCentre(1, 199)));
    EXPECT_EQ(f.view.verticalScrollBar()->value(), static_cast<int>(f.view.contentOffset().y));
}

TEST(SpreadsheetViewSelection, DraggingTheEndHandleExtendsTheSelectionAndShowsTheMenu) {
    GridFixture f;
    fillSmall(f.screen);
    registerAppMenuItems();
    f.attach();

    f.click(f.cellCentre(0, 1));
    const QRect handle = f.view.dragHandleRect(SpreadsheetDecorationKind::selectionDragButton2);
    ASSERT_FALSE(handle.isEmpty());
    // Press, move and release are sent one by one, because a drag needs a move while the button is
    // held.
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, handle.center());
    f.moveMouse(f.cellCentre(2, 3));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.cellCentre(2, 3));

    EXPECT_EQ(f.view.selection(), selectionOf(0, 1, 2, 3));
    EXPECT_EQ(f.screen.dragsBegun,
              std::vector<SpreadsheetDecorationKind>{SpreadsheetDecorationKind::selectionDragButton2});
    EXPECT_EQ(f.screen.selectionChanges.back().cause, Cause::dragHandle);
    EXPECT_TRUE(f.view.isEditMenuVisible());

    // A press and release without moving is a tap: it toggles the menu and starts no drag.
    const QRect begin = f.view.dragHandleRect(SpreadsheetDecorationKind::selectionDragButton1);
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, begin.center());
    EXPECT_FALSE(f.view.isEditMenuVisible());
    // Still the one drag recorded above; the tap has added none.
    EXPECT_EQ(f.screen.dragsBegun.size(), 1u);
    EXPECT_EQ(f.view.selection(), selectionOf(0, 1, 2, 3));
}

TEST(SpreadsheetViewSelection, ReloadClearsTheSelectionWithCauseTouch) {
    GridFixture f;
    fillSmall(f.screen);
    f.attach();
    f.click(f.cellCentre(1, 1));
    f.view.reloadData(true);
    EXPECT_FALSE(f.view.selection().has_value());
    // The cleared selection is reported as a change whose current side is empty.
    EXPECT_FALSE(f.screen.selectionChanges.back().current.has_value());
    EXPECT_EQ(f.screen.selectionChanges.back().cause, Cause::touch);
}

TEST(SpreadsheetViewSelection, HundredMillionRowsScrollToTheEndThroughTheIntScrollBar) {
    GridFixture f;
    f.screen.columns = 3;
    // At 35 pixels a row this is about 3.5 billion pixels, beyond the 2,147,483,647 an int scroll
    // bar can hold, so bar values cannot be pixel offsets here and must be scaled.
    f.screen.rows = 100'000'000;
    f.screen.virtualRows = true;
    f.attach();

    QScrollBar* bar = f.view.verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const double contentHeight = f.view.layout().collectionViewContentSize().height;
    // The greatest offset puts the end of the content at the bottom of the viewport.
    EXPECT_NEAR(f.view.contentOffset().y, contentHeight - f.viewport()->height(), 1.0);
    EXPECT_TRUE(f.viewport()->rect().contains(f.cellCentre(0, 99'999'999)));
    f.click(f.cellCentre(0, 99'999'999));
    EXPECT_EQ(f.view.selection(), selectionOf(0, 99'999'999, 0, 99'999'999));

    // Halfway on the bar is halfway through the rows.
    bar->setValue(bar->maximum() / 2);
    // The 600-pixel viewport is negligible against the content height, so dividing by the full
    // height still gives one half within the tolerance.
    EXPECT_NEAR(f.view.contentOffset().y / contentHeight, 0.5, 0.001);
    // And an offset set in code shows on the bar.
    f.view.setContentOffset({0, 0});
    EXPECT_EQ(bar->value(), 0);
}

TEST(SpreadsheetViewSelection, MenuRectanglePointsAtTheHeaderOrJustAboveTheFirstRow) {
    GridFixture f;
    fillSmall(f.screen, 50);
    f.attach();

    f.click(f.headerCentre(2));
    QRect column = f.view.selectionMenuRect();
    EXPECT_EQ(column.y(), 0);
    EXPECT_EQ(column.height(), 35);
    EXPECT_NEAR(column.x(), f.view.headerRect(2).center().x(), 1);

    f.view.selectCell({1, 3}, Cause::touch);
    // Row 3 starts below the 35-pixel header and three rows of 35, at 140; the menu points 2
    // pixels above that.
    EXPECT_EQ(f.view.selectionMenuRect().y(), 35 * 4 - 2);
    // Scrolled past the first selected row: the menu stays below the pinned header.
    f.view.setContentOffset({0, 35 * 10});
    // Row 3 would now start at 140 - 350 = -210, so the position is held at the header's lower
    // edge.
    EXPECT_EQ(f.view.selectionMenuRect().y(), 35);
}

}  // namespace
}  // namespace cobblemere
