#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "grid/SpreadsheetLayout.h"

namespace cobblemere {
namespace {

using testing::FakeGridDataSource;

// A reload that keeps the columns measures its rows again but only widens: a column whose new
// rows need more room grows (pushing the next ones along), one whose rows got shorter keeps its
// width, and it is measured once, not on every later preparation.
TEST(SpreadsheetLayoutGrowing, NewRowsWidenAColumnButNeverNarrowIt) {
    FakeGridDataSource source;
    source.dataColumns = 2;
    source.dataRows = 3;
    source.cells = {{"1", "22", "333"}, {std::string(20, 'w'), "x", "y"}};
    testing::CountingMeasurer measurer;
    SpreadsheetLayout layout(measurer.function());
    layout.dataSource = &source;
    layout.prepareLayout();
    const std::vector<double> before = layout.columnsWidth();
    ASSERT_EQ(before.size(), 3u);

    source.dataRows = 4;
    source.cells = {{"1", "22", "333", std::string(12, '9')}, {"x", "y", "z", "q"}};
    layout.growColumnsToFitNextPreparation();
    layout.prepareLayout();
    const std::vector<double>& after = layout.columnsWidth();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], 12 * 5.5 + 28) << "grown to the twelve digits";
    EXPECT_EQ(after[2], before[2]) << "kept, not narrowed";
    EXPECT_EQ(layout.columnsPosition()[2], layout.columnsPosition()[1] + after[1]);

    const std::int64_t calls = *measurer.calls;
    layout.prepareLayout();  // scrolling
    EXPECT_EQ(*measurer.calls, calls);

    // A full invalidation (other columns) measures afresh and may narrow.
    layout.invalidateLayoutCache = true;
    layout.prepareLayout();
    EXPECT_LT(layout.columnsWidth()[2], before[2]);
}

// A cell with an arrow at its trailing edge needs the arrow's width beside its text.
TEST(SpreadsheetLayoutGrowing, ACellsArrowWidensItsColumn) {
    struct ArrowedSource : FakeGridDataSource {
        double cellAccessoryWidth(const SpreadsheetIndexPath& indexPath) override {
            return indexPath.item == 2 && indexPath.section == 1 ? SpreadsheetLayout::cellArrowWidth : 0;
        }
    } source;
    source.dataColumns = 2;
    source.dataRows = 2;
    source.cells = {{"117 bytes", "117 bytes"}, {"117 bytes", "117 bytes"}};
    SpreadsheetLayout layout(testing::CountingMeasurer().function());
    layout.dataSource = &source;
    layout.prepareLayout();
    EXPECT_EQ(layout.columnsWidth()[2], layout.columnsWidth()[1] + SpreadsheetLayout::cellArrowWidth);
}

}  // namespace
}  // namespace cobblemere
