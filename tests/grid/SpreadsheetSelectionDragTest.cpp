/*
 * Checks how dragging a selection handle changes the selection and scrolls the grid.
 * updateSelectionForDrag turns one point in content coordinates into a new selection, and
 * autoScrollNearEdge works out the next content offset. SpreadsheetSelectionDragSession combines
 * them: begin picks the handle, dragChanged handles moves, timerFired keeps scrolling under a
 * still finger, and end stops it. The session is given points relative to the view, so the same
 * finger position reaches other rows once the offset changes.
 */
#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "grid/SpreadsheetSelectionDrag.h"

namespace cobblemere {
namespace {

using testing::columns;
using testing::GridFixture;
using testing::items;
using testing::rows;
using Kind = SpreadsheetDecorationKind;

SpreadsheetSelection cell(std::int64_t item, std::int64_t section) {
    return SpreadsheetSelection::cell({item, section});
}

// A point inside a cell of the fixture grid (52-point data columns from x 35.5, rows from
// y 35), at fractions fx and fy of the cell's width and height.
GridPoint at(std::int64_t item, std::int64_t section, double fx = 0.5, double fy = 0.5) {
    // Item 0 is narrower and starts at 0.5, so it needs its own numbers. For example, at(2, 3) is
    // x = 87.5 + 26 = 113.5 and y = 35 + 105 + 17.5 = 157.5.
    double x = item == 0 ? 0.5 : 35.5 + 52.0 * static_cast<double>(item - 1);
    double width = item == 0 ? 35 : 52;
    return {x + width * fx, 35 + 35 * static_cast<double>(section) + 35 * fy};
}

// 5 data columns and 20 rows, content 303.5 x 743, all of it visible.
TEST(SpreadsheetSelectionDrag, SelectionForADragPoint) {
    // Item 3 starts at 139.5, so its first third ends at about 156.83. The comparison is strict:
    // this very point leaves the column out and 0.01 more takes it in.
    const GridPoint oneThirdIntoItem3{139.5 + 52.0 / 3, at(3, 2).y};
    struct Case {
        const char* name;
        SpreadsheetSelection selection;
        bool beginHandle;
        GridPoint point;
        SpreadsheetSelection expected;
    };
    // A cell is taken once the point is far enough into it, seen from the selection, so small
    // movements across an edge change nothing. Rows end at 735 and the content at 743: y 741 is in
    // the margin and still selects row 19, while 744 is outside and is ignored. A whole column
    // reacts to sideways movement only, and a whole row to vertical movement.
    const Case cases[] = {
        {"right: exactly one third does not take the column", cell(2, 2), false, oneThirdIntoItem3, cell(2, 2)},
        {"right: past the third takes it",
         cell(2, 2),
         false,
         {oneThirdIntoItem3.x + 0.01, oneThirdIntoItem3.y},
         items({2, 2}, {3, 2})},
        {"over the leading column: item 1, never 0", cell(3, 2), true, {10, at(0, 2).y}, items({1, 2}, {3, 2})},
        {"end handle above-left: from that cell to the block's end", items({3, 4}, {4, 6}), false, at(1, 1, 0.1, 0.1),
         items({1, 1}, {4, 6})},
        {"begin handle above-left: the same block", items({3, 4}, {4, 6}), true, at(1, 1, 0.1, 0.1),
         items({1, 1}, {4, 6})},
        {"diagonal cell's nearest third is not taken", items({3, 4}, {4, 6}), true, at(2, 3, 0.9, 0.9),
         items({3, 4}, {4, 6})},
        {"diagonal cell's middle is taken", items({3, 4}, {4, 6}), true, at(2, 3), items({2, 3}, {4, 6})},
        {"below-right grows the block", cell(2, 2), false, at(4, 5), items({2, 2}, {4, 5})},
        {"above-right", cell(2, 5), false, at(4, 3), items({2, 3}, {4, 5})},
        {"below-left", cell(3, 2), true, at(1, 4), items({1, 2}, {3, 4})},
        {"inside the block shrinks it", items({2, 2}, {4, 5}), false, at(3, 3), items({2, 2}, {3, 3})},
        {"above, same column: the middle third is not enough", cell(2, 5), true, at(2, 4, 0.5, 0.5), cell(2, 5)},
        {"above, same column: the far third takes the row", cell(2, 5), true, at(2, 4, 0.5, 0.2),
         items({2, 4}, {2, 5})},
        {"bottom margin selects up to the last row", cell(2, 2), false, {at(2, 0).x, 741}, items({2, 2}, {2, 19})},
        {"whole column along itself changes nothing", columns(2, 2, 19), false, at(2, 10), columns(2, 2, 19)},
        {"whole column sideways takes the next column", columns(2, 2, 19), false, at(3, 10), columns(2, 3, 19)},
        {"whole row along itself changes nothing", rows(3, 3, 5), false, at(4, 3), rows(3, 3, 5)},
        {"whole row dragged down", rows(3, 3, 5), false, at(3, 6), rows(3, 6, 5)},
        {"left of the content", cell(2, 2), false, {-1, 100}, cell(2, 2)},
        {"below the content", cell(2, 2), false, {100, 744}, cell(2, 2)},
    };
    for (const Case& c : cases) {
        GridFixture grid(5, 20);
        grid.layout.setSelection(c.selection, SpreadsheetSelectionChangeCause::touch);
        // Setting the starting selection is itself reported to the delegate, so that entry has to
        // go before the drag's own reports are counted.
        grid.delegate.changes.clear();
        bool stored = updateSelectionForDrag(grid.layout, c.selection, c.beginHandle,
                                             SpreadsheetSelectionChangeCause::dragHandle, c.point);
        EXPECT_EQ(grid.layout.selection(), c.expected) << c.name;
        bool changed = c.expected != c.selection;
        EXPECT_EQ(stored, changed) << c.name;
        // A move that yields the current selection is not reported.
        ASSERT_EQ(grid.delegate.changes.size(), changed ? 1u : 0u) << c.name;
        if (changed) {
            EXPECT_EQ(grid.delegate.changes[0].cause, SpreadsheetSelectionChangeCause::dragHandle);
        }
    }
}

TEST(SpreadsheetSelectionDrag, EmptyGridHasNothingToDrag) {
    GridFixture grid(3, 0);
    EXPECT_FALSE(
        updateSelectionForDrag(grid.layout, cell(1, 0), false, SpreadsheetSelectionChangeCause::dragHandle, {60, 60}));
    // With no rows, begin refuses the handle and the session stays inactive. Later moves and ticks
    // must then do nothing and reach no delegate, since a caller may still deliver them.
    SpreadsheetSelectionDragSession session(grid.layout);
    EXPECT_FALSE(session.begin(Kind::selectionDragButton2));
    EXPECT_FALSE(session.isActive());
    session.dragChanged({60, 60});
    EXPECT_FALSE(session.timerFired({60, 60}));
    EXPECT_TRUE(grid.delegate.dragsBegun.empty());
    EXPECT_TRUE(grid.delegate.changes.empty());
}

// Content 303.5 x 3543 (5 columns, 100 rows).
TEST(SpreadsheetSelectionDrag, AutoScrollNearEdges) {
    struct Case {
        const char* name;
        GridSize bounds;
        GridPoint offset;
        GridPoint point;
        GridPoint expected;
    };
    // A point within 50 points of an edge moves the offset by 150, clamped between 0 and content
    // size minus view size. Near the right, 50 + 150 = 200 is cut to 303.5 - 200 = 103.5. In the
    // 80-point view the point is 40 from both top and bottom, and the top is tested first: 500 -
    // 150 = 350.
    const Case cases[] = {
        {"near the bottom", {200, 200}, {0, 0}, {100, 180}, {0, 150}},
        {"near the top", {200, 200}, {0, 1000}, {100, 1020}, {0, 850}},
        {"clamped at the content end", {200, 200}, {0, 3343}, {100, 3530}, {0, 3343}},
        {"clamped at the start", {200, 200}, {0, 0}, {10, 100}, {0, 0}},
        {"near the right, clamped to the content width", {200, 200}, {50, 0}, {240, 100}, {103.5, 0}},
        {"middle of the view stays", {200, 200}, {0, 500}, {100, 600}, {0, 500}},
        {"point past the content height", {200, 200}, {0, 3343}, {100, 3543}, {0, 3343}},
        {"top wins over bottom in a short view", {200, 80}, {0, 500}, {100, 540}, {0, 350}},
    };
    for (const Case& c : cases) {
        GridFixture grid(5, 100, c.bounds);
        grid.layout.setContentOffset(c.offset);
        // The function returns the new offset without applying it, so the layout must still have
        // its old one afterwards.
        EXPECT_EQ(autoScrollNearEdge(grid.layout, c.point), c.expected) << c.name;
        EXPECT_EQ(grid.layout.contentOffset(), c.offset) << c.name;
    }
}

TEST(SpreadsheetSelectionDrag, HoldingNearTheBottomScrollsAndExtendsToTheEnd) {
    GridFixture grid(5, 100, {200, 200});
    grid.layout.setSelection(cell(2, 2), SpreadsheetSelectionChangeCause::touch);
    SpreadsheetSelectionDragSession session(grid.layout);
    ASSERT_TRUE(session.begin(Kind::selectionDragButton2));
    EXPECT_EQ(grid.delegate.dragsBegun, std::vector<Kind>{Kind::selectionDragButton2});
    EXPECT_FALSE(session.isDraggingBeginDragButton());
    EXPECT_FALSE(session.timerFired({100, 190}));  // not moved yet

    const GridPoint finger{100, 190};  // within 50 points of the bottom edge, in item 2
    session.dragChanged(finger);
    // At offset 0 the finger is at content y 190, and (190 - 35) / 35 = 4.4 is far enough into row
    // 4 to take it.
    EXPECT_EQ(grid.layout.selection(), items({2, 2}, {2, 4}));

    // One tick scrolls by 150 and then selects again from the new position: y 340 lies in row 8.
    auto offset = session.timerFired(finger);
    EXPECT_EQ(offset, (GridPoint{0, 150}));
    EXPECT_EQ(grid.layout.selection(), items({2, 2}, {2, 8}));  // the still finger moved through the content
    // Reaching the end at 3543 - 200 = 3343 takes 23 ticks in all, so the later ones show that the
    // offset stays put there. The finger is then at y 3533, in row 99.
    for (int tick = 0; tick < 40; ++tick) offset = session.timerFired(finger);
    EXPECT_EQ(offset, (GridPoint{0, 3343}));
    EXPECT_EQ(grid.layout.selection(), items({2, 2}, {2, 99}));

    session.end();
    EXPECT_EQ(grid.delegate.dragsEnded, 1);
    // After end a tick gives no offset, so a timer that fires late cannot scroll the grid. A tap
    // needs no active drag.
    EXPECT_FALSE(session.timerFired(finger));
    session.tap();
    EXPECT_EQ(grid.delegate.menuToggles, 1);
}

TEST(SpreadsheetSelectionDrag, CollapsedHandleIgnoresMoves) {
    GridFixture grid(5, 100, {200, 200});
    grid.layout.setSelection(rows(1, 2, 5), SpreadsheetSelectionChangeCause::touch);
    SpreadsheetSelectionDragSession session(grid.layout);
    ASSERT_TRUE(session.begin(Kind::selectionDragButton2));
    // The scroll comes after begin because the handle has to collapse in the middle of the drag.
    // The move below would otherwise point at content y 1000, in row 27, and stretch the selection
    // down to it.
    grid.layout.setContentOffset({0, 900});  // the selection's lines are out of view
    grid.delegate.changes.clear();
    session.dragChanged({100, 100});
    EXPECT_TRUE(grid.delegate.changes.empty());
    EXPECT_EQ(grid.layout.selection(), rows(1, 2, 5));
}

}  // namespace
}  // namespace cobblemere
