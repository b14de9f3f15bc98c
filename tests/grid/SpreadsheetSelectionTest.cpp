/*
 * Checks a selection as a plain value: when it counts as a single cell, when two are equal, and
 * which corner an index path lies on. Short helpers build the selections, and no view or layout
 * takes part.
 */
#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "grid/SpreadsheetSelection.h"

namespace cobblemere {
namespace {

using testing::columns;
using testing::items;
using testing::rows;
using Corner = SpreadsheetSelectionCorner;

TEST(SpreadsheetSelection, SingleCellOnlyForOneCellItems) {
    EXPECT_EQ(items({2, 3}, {2, 3}).singleCellIndexPath(), (SpreadsheetIndexPath{2, 3}));
    EXPECT_FALSE(items({2, 3}, {3, 3}).singleCellIndexPath());
    // Whole columns and rows never count as a single cell, even when they cover one.
    EXPECT_FALSE(columns(2, 2, 0).singleCellIndexPath());
    EXPECT_FALSE(rows(0, 0, 1).singleCellIndexPath());
}

TEST(SpreadsheetSelection, EqualityComparesCornersAndType) {
    SpreadsheetSelection a = items({1, 0}, {1, 4});
    SpreadsheetSelection b = a;
    EXPECT_EQ(a, b);
    // Both corners stay as they were here, so the type alone makes the two differ.
    b.selectionType = SpreadsheetSelection::SelectionType::columns;
    EXPECT_NE(a, b);
    b = a;
    b.endIndexPath.section = 5;
    EXPECT_NE(a, b);
}

TEST(SpreadsheetSelection, CornerOfIndexPath) {
    struct Case {
        SpreadsheetSelection selection;
        SpreadsheetIndexPath probe;
        std::optional<Corner> expected;
    };
    // Index paths are {item, section}: in the block from {2, 2} to {4, 6}, {2, 6} joins the item
    // of begin to the section of end and so is beginItemEndSection.
    const Case cases[] = {
        {items({2, 2}, {4, 6}), {2, 2}, Corner::begin},
        {items({2, 2}, {4, 6}), {2, 6}, Corner::beginItemEndSection},
        {items({2, 2}, {4, 6}), {4, 6}, Corner::end},
        {items({2, 2}, {4, 6}), {4, 2}, Corner::endItemBeginSection},
        {items({2, 2}, {4, 6}), {3, 4}, std::nullopt},  // inside, not a corner
        {items({2, 2}, {4, 6}), {9, 9}, std::nullopt},
        {items({3, 3}, {3, 3}), {3, 3}, Corner::begin},  // the first test wins
        // One row of several cells: bottom-left is begin itself and reports begin.
        {items({1, 5}, {4, 5}), {1, 5}, Corner::begin},
        {items({1, 5}, {4, 5}), {4, 5}, Corner::end},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.selection.corner(c.probe), c.expected)
            << ::testing::PrintToString(c.selection) << " probe " << ::testing::PrintToString(c.probe);
        if (c.expected) {
            // The lookup must also work backwards: the reported corner gives the probe again.
            // Probes without a corner have nothing to look up.
            EXPECT_EQ(c.selection.indexPath(*c.expected), c.probe);
        }
    }
}

}  // namespace
}  // namespace cobblemere
