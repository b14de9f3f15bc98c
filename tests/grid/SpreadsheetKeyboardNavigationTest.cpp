/*
 * Runs arrow key presses against a prepared grid layout and compares the selection, the change
 * messages and the scroll offset. The table-driven tests build a fresh grid for each case, so
 * nothing carries over from one to the next; where a case has a setup, its selections go in before
 * the presses. Those selections pass through the layout, which also fixes the anchor that a Shift
 * press extends from. Items count columns including the leading one, so data starts at item 1,
 * while sections count rows from 0.
 */
#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "grid/SpreadsheetKeyboardNavigation.h"

namespace cobblemere {
namespace {

using testing::columns;
using testing::GridFixture;
using testing::items;
using testing::rows;

// Plain integers, because handleArrowKeyPress() takes a key code. That lets a case pass 40, which
// is not an arrow key.
constexpr int R = static_cast<int>(SpreadsheetArrowKey::right);
constexpr int L = static_cast<int>(SpreadsheetArrowKey::left);
constexpr int D = static_cast<int>(SpreadsheetArrowKey::down);
constexpr int U = static_cast<int>(SpreadsheetArrowKey::up);
constexpr std::uint64_t none = 0;
constexpr std::uint64_t shift = spreadsheetShiftModifier;
// Shift with Command extends the selection as far as the grid goes in the direction of the key.
constexpr std::uint64_t toEdge = spreadsheetShiftModifier | spreadsheetCommandModifier;

struct Press {
    int key;
    std::uint64_t modifiers;
};

SpreadsheetSelection cell(std::int64_t item, std::int64_t section) {
    return SpreadsheetSelection::cell({item, section});
}

// Puts the selections into the layout in order, which also places the keyboard anchor.
void select(GridFixture& grid, const std::vector<SpreadsheetSelection>& steps) {
    for (const auto& step : steps) grid.layout.setSelection(step, SpreadsheetSelectionChangeCause::touch);
    // Drops the messages caused by the setup, so that a case counts only those of its key presses.
    grid.delegate.changes.clear();
}

// 5 data columns (items 1 to 5) and 100 rows.
TEST(SpreadsheetKeyboardNavigation, MovesAndExtendsTheSelection) {
    struct Case {
        const char* name;
        // Applied in order. A single cell followed by a block fixes which end of the block is the
        // anchor: cell (2,6) and then (2,4)-(2,6) anchors it at the bottom.
        std::vector<SpreadsheetSelection> setup;
        std::vector<Press> presses;
        std::optional<SpreadsheetSelection> expected;
        // Messages expected from all presses together. With 0, a press that changes nothing must
        // also stay silent.
        std::size_t changes;
    };
    // Extending holds the anchor and moves the opposite edge. With (2,5)-(2,6) anchored at row 6,
    // Shift+Down first shrinks the block to the cell (2,6), and a second press grows it to
    // (2,6)-(2,7). Shift+Command takes that edge to the border of the grid: (2,8)-(3,12) anchored
    // at row 8 becomes (2,0)-(3,8), so rows 9 to 12 drop out while both columns stay. Whole
    // columns react only to Left and Right, whole rows only to Up and Down.
    const Case cases[] = {
        {"first Down: first cell of first row", {}, {{D, none}}, cell(1, 0), 1},
        {"first Right: first cell of first row", {}, {{R, none}}, cell(1, 0), 1},
        {"first Left: last cell of first row", {}, {{L, none}}, cell(5, 0), 1},
        {"first Up: first cell of last row", {}, {{U, none}}, cell(1, 99), 1},
        {"first press ignores modifiers", {}, {{D, spreadsheetControlModifier}}, cell(1, 0), 1},
        {"Right at the last column", {cell(5, 3)}, {{R, none}}, cell(5, 3), 0},
        {"Left at the first data column", {cell(1, 3)}, {{L, none}}, cell(1, 3), 0},
        {"Up at row 0", {cell(2, 0)}, {{U, none}}, cell(2, 0), 0},
        {"Down at the last row", {cell(2, 99)}, {{D, none}}, cell(2, 99), 0},
        {"Shift+Right at the last column", {cell(5, 3)}, {{R, shift}}, cell(5, 3), 0},
        {"Down on whole columns", {columns(2, 2, 99)}, {{D, none}}, columns(2, 2, 99), 0},
        {"Right on a whole column: next column", {columns(2, 2, 99)}, {{R, none}}, columns(3, 3, 99), 1},
        {"Left on a whole column: previous column", {columns(2, 2, 99)}, {{L, none}}, columns(1, 1, 99), 1},
        {"Left on a whole row", {rows(4, 4, 5)}, {{L, none}}, rows(4, 4, 5), 0},
        {"Right on a whole row, even with Shift", {rows(4, 4, 5)}, {{R, none}, {R, shift}}, rows(4, 4, 5), 0},
        {"Down on a whole row: next row", {rows(4, 4, 5)}, {{D, none}}, rows(5, 5, 5), 1},
        {"block collapses to the cell under its anchor",
         {cell(1, 2), items({1, 2}, {3, 4})},
         {{D, none}},
         cell(1, 3),
         1},
        {"Shift+Right twice, then Shift+Left",
         {cell(2, 2)},
         {{R, shift}, {R, shift}, {L, shift}},
         items({2, 2}, {3, 2}),
         3},
        {"Shift+Left from a cell grows left", {cell(3, 2)}, {{L, shift}}, items({2, 2}, {3, 2}), 1},
        {"Shift+Left on a block anchored left shrinks it",
         {cell(1, 0), items({1, 0}, {4, 0})},
         {{L, shift}},
         items({1, 0}, {3, 0}),
         1},
        {"Shift+Up on a block anchored at the bottom grows up",
         {cell(2, 6), items({2, 4}, {2, 6})},
         {{U, shift}},
         items({2, 3}, {2, 6}),
         1},
        {"Shift+Down on a block anchored at the bottom shrinks the top",
         {cell(2, 6), items({2, 4}, {2, 6})},
         {{D, shift}},
         items({2, 5}, {2, 6}),
         1},
        {"shrinking stops on the anchor, then grows the other way",
         {cell(2, 6), items({2, 5}, {2, 6})},
         {{D, shift}, {D, shift}},
         items({2, 6}, {2, 7}),
         2},
        {"Shift+Command+Down from row 5 to the last row", {cell(2, 5)}, {{D, toEdge}}, items({2, 5}, {2, 99}), 1},
        {"Shift+Command+Left from an anchor on the right",
         {cell(4, 1), items({3, 1}, {4, 1})},
         {{L, toEdge}},
         items({1, 1}, {4, 1}),
         1},
        {"Shift+Command+Left from an anchor on the left",
         {cell(3, 1), items({3, 1}, {5, 1})},
         {{L, toEdge}},
         items({1, 1}, {3, 1}),
         1},
        {"Shift+Command+Up spans anchor row to row 0",
         {cell(2, 8), items({2, 8}, {3, 12})},
         {{U, toEdge}},
         items({2, 0}, {3, 8}),
         1},
        {"Shift+Command+Down on whole columns changes nothing",
         {columns(2, 2, 99)},
         {{D, toEdge}},
         columns(2, 2, 99),
         0},
        {"Shift+Up on whole columns keeps every row", {columns(2, 2, 99)}, {{U, shift}}, columns(2, 2, 99), 0},
        {"Shift+Command+Up on whole columns keeps every row", {columns(2, 2, 99)}, {{U, toEdge}}, columns(2, 2, 99), 0},
        {"Shift+Right on whole columns adds a column", {columns(2, 2, 99)}, {{R, shift}}, columns(2, 3, 99), 1},
        {"Shift+Left on whole rows keeps every column", {rows(4, 4, 5)}, {{L, shift}, {L, toEdge}}, rows(4, 4, 5), 0},
        {"Shift+Down on whole rows adds a row", {rows(4, 4, 5)}, {{D, shift}}, rows(4, 5, 5), 1},
        {"Command alone", {cell(2, 2)}, {{R, spreadsheetCommandModifier}}, cell(2, 2), 0},
        {"Option+arrow", {cell(2, 2)}, {{R, spreadsheetOptionModifier}}, cell(2, 2), 0},
        {"Control+arrow", {cell(2, 2)}, {{R, spreadsheetControlModifier}}, cell(2, 2), 0},
        {"Shift+Control+arrow", {cell(2, 2)}, {{R, shift | spreadsheetControlModifier}}, cell(2, 2), 0},
        {"not an arrow key", {cell(2, 2)}, {{40, none}}, cell(2, 2), 0},
        {"not an arrow key, no selection", {}, {{40, none}}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        GridFixture grid(5, 100);
        select(grid, c.setup);
        // The row count is passed separately from the layout and has to match the 100 rows given
        // to the grid above.
        for (const Press& press : c.presses) handleArrowKeyPress(grid.layout, 100, press.key, press.modifiers);
        EXPECT_EQ(grid.layout.selection(), c.expected) << c.name;
        // Catches a press that stores the same selection again, which the comparison above would
        // let through.
        EXPECT_EQ(grid.delegate.changes.size(), c.changes) << c.name;
        for (const auto& change : grid.delegate.changes)
            EXPECT_EQ(change.cause, SpreadsheetSelectionChangeCause::keyboard) << c.name;
    }
}

TEST(SpreadsheetKeyboardNavigation, DoesNothingWithoutCellsToMoveTo) {
    struct Case {
        const char* name;
        // When set, this replaces the column count the source reports, leading column included, so
        // 1 means that only the leading one exists. Without it, a source with no data columns
        // reports 0.
        std::optional<std::int64_t> itemColumns;
        std::int64_t dataColumns;
        std::int64_t dataRows;
    };
    const Case cases[] = {
        {"rows but only the leading column", 1, 0, 5},
        {"rows but no columns", std::nullopt, 0, 5},
        {"columns but no rows", std::nullopt, 3, 0},
    };
    for (const Case& c : cases) {
        // Built empty, then given the counts of the case and prepared again, because the fixture
        // prepares the layout once in its constructor, before itemColumns can be set.
        GridFixture grid(0, 0);
        grid.source.itemColumns = c.itemColumns;
        grid.source.dataColumns = c.dataColumns;
        grid.source.dataRows = c.dataRows;
        grid.layout.prepareLayout();
        for (int key : {R, L, D, U}) {
            for (std::uint64_t modifiers : {none, shift, toEdge}) {
                // The source reports one section even without rows, so sections alone cannot tell
                // an empty grid from one with a single row. The row count passed here makes the
                // difference.
                auto result = handleArrowKeyPress(grid.layout, c.dataRows, key, modifiers);
                EXPECT_FALSE(result.selectionChanged) << c.name;
            }
        }
        EXPECT_FALSE(grid.layout.selection()) << c.name;
        EXPECT_TRUE(grid.delegate.changes.empty()) << c.name;
    }
}

TEST(SpreadsheetKeyboardNavigation, NeverSelectsPastAGridThatShrank) {
    GridFixture grid(5, 100);
    // The last cell of the large grid: after the change to 3 columns and 10 rows, both its column
    // and its row lie outside.
    select(grid, {cell(5, 99)});
    grid.source.dataColumns = 3;
    grid.source.dataRows = 10;
    // Set before preparing, so that the layout is worked out anew for the smaller counts.
    grid.layout.invalidateLayoutCache = true;
    grid.layout.prepareLayout();
    // The old selection and anchor lie outside the smaller grid: no key may build on them.
    for (Press press : {Press{D, none}, Press{U, none}, Press{L, none}, Press{L, shift}, Press{U, toEdge}})
        EXPECT_FALSE(handleArrowKeyPress(grid.layout, 10, press.key, press.modifiers).selectionChanged);
    EXPECT_TRUE(grid.delegate.changes.empty());
    // A fresh start works as usual.
    grid.layout.setSelection(std::nullopt, SpreadsheetSelectionChangeCause::touch);
    // Without a selection, Left starts at the last cell of the first row, which is now in column
    // 3.
    handleArrowKeyPress(grid.layout, 10, L, none);
    EXPECT_EQ(grid.layout.selection(), cell(3, 0));
}

// Columns are 52 points wide at x 35.5, 87.5, 139.5, 191.5, 243.5 (content width 303.5);
// rows start at y 35 + 35 * row (content height 3543); the view is 150 x 300.
TEST(SpreadsheetKeyboardNavigation, ScrollsJustEnoughToShowWhatMoved) {
    struct Case {
        const char* name;
        GridPoint offset;
        std::vector<SpreadsheetSelection> setup;
        Press press;
        // The offset after scrolling; std::nullopt means the press must not scroll at all.
        std::optional<GridPoint> expected;
    };
    // A cell beyond an edge is brought in with 12 points to spare. Down to row 7 ends at 35 + 35 *
    // 7 + 35 = 315, and 315 + 12 - 300 = 27. Up to row 54 starts at 1925, less 35 for the header
    // and 12, which gives 1878. Right to item 3 gives 139.5 + 52 + 12 - 150 = 53.5. The end of the
    // content is the limit: item 5 would need 157.5 but gets 303.5 - 150 = 153.5, and the last row
    // would need 3247 but gets 3543 - 300 = 3243.
    const Case cases[] = {
        {"cell below the bottom edge", {0, 0}, {cell(1, 6)}, {D, none}, GridPoint{0, 27}},
        {"cell under the header", {0, 2000}, {cell(1, 55)}, {U, none}, GridPoint{0, 1878}},
        {"cell past the right edge", {0, 0}, {cell(2, 0)}, {R, none}, GridPoint{53.5, 0}},
        {"never beyond the content width", {53.5, 0}, {cell(4, 0)}, {R, none}, GridPoint{153.5, 0}},
        {"cell left of the view", {100, 0}, {cell(3, 0)}, {L, none}, GridPoint{75, 0}},
        {"visible cell does not scroll", {0, 0}, {cell(1, 1)}, {D, none}, std::nullopt},
        {"first press scrolls to the first cell", {100, 500}, {}, {D, none}, GridPoint{100, 0}},
        {"shrinking from the right checks only the end cell",
         {200, 0},
         {cell(1, 0), items({1, 0}, {5, 0})},
         {L, shift},
         std::nullopt},
        {"extending to the last row scrolls to the end", {0, 0}, {cell(2, 5)}, {D, toEdge}, GridPoint{0, 3243}},
        {"next whole column past the right edge", {0, 0}, {columns(3, 3, 99)}, {R, none}, GridPoint{105.5, 0}},
    };
    for (const Case& c : cases) {
        GridFixture grid(5, 100, {150, 300});
        grid.layout.setContentOffset(c.offset);
        select(grid, c.setup);
        auto result = handleArrowKeyPress(grid.layout, 100, c.press.key, c.press.modifiers);
        EXPECT_TRUE(result.selectionChanged) << c.name;
        EXPECT_EQ(result.contentOffset, c.expected) << c.name;
        // The press has to move the layout itself and not just return the offset; without a
        // scroll, the starting offset remains.
        EXPECT_EQ(grid.layout.contentOffset(), c.expected.value_or(c.offset)) << c.name;
    }
}

}  // namespace
}  // namespace cobblemere
