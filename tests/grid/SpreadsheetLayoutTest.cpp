/*
 * Checks the grid layout's arithmetic against worked numbers: column widths and positions, content
 * size, visible ranges, pinned headers, selection frames and the anchor for arrow keys. A test
 * either fills a fake data source by hand and calls prepareLayout before reading any geometry, or
 * takes a GridFixture, whose layout has been measured once by the time it is built. Item 0 is the
 * leading column, so data column 0 is item 1, and sections are data rows. Frames are in content
 * coordinates: a 35-point header band comes first, so row r starts at y = 35 + 35 * r.
 */
#include <gtest/gtest.h>

#include <map>

#include "GridTestSupport.h"
#include "grid/SpreadsheetLayout.h"

namespace cobblemere {
namespace {

using testing::columns;
using testing::FakeGridDataSource;
using testing::GridFixture;
using testing::items;
using testing::rows;
using Kind = SpreadsheetDecorationKind;

std::string repeat(char c, int times) { return std::string(static_cast<std::size_t>(times), c); }

// Titles measure 2.5 points per character and cells 5.5, both rounded up; a column is
// min(640, max(title + 24, widest sampled cell)) + 28 points wide.
TEST(SpreadsheetLayout, MeasuresColumnsFromTitlesAndSampledCells) {
    // The map goes from row number to cell text. Rows left out hold empty strings, while nullopt
    // is a NULL cell, which still takes up room because it is measured as text.
    struct Case {
        const char* name;
        std::string title;
        std::map<int, std::optional<std::string>> cells;
        double width;
    };
    const Case cases[] = {
        {"empty title and cells", "", {}, 52},
        {"title wins, rounded up", "abc", {{0, "1"}}, 60},         // ceil(7.5) + 24 = 32
        {"cell wins, rounded up", "", {{3, repeat('x', 9)}}, 78},  // ceil(49.5) = 50
        {"NULL measures as (NULL)", "", {{0, std::nullopt}}, 61},  // 6 * 5.5 = 33
        {"only the first line counts", "", {{0, "ab\n" + repeat('x', 100)}}, 52},
        {"cell capped at 640", "", {{0, repeat('x', 300)}}, 668},
        {"title capped at 640", repeat('t', 300), {}, 668},
        {"last of the first rows counts", "", {{50, repeat('x', 20)}}, 138},  // 110 + 28
        {"the very last row counts", "", {{199, repeat('x', 20)}}, 138},
        {"first of the last rows counts", "", {{149, repeat('x', 20)}}, 138},
        {"rows between never widen", "", {{51, repeat('x', 20)}, {148, repeat('x', 20)}}, 52},
    };
    FakeGridDataSource source;
    // The cases become neighbouring columns of one grid, so a single preparation measures them
    // together. With 200 rows the sampled ranges are 0 to 50 and 149 to 199, which leaves rows 51
    // to 148 unsampled; a grid of 102 rows or fewer would have no such gap to test.
    source.dataColumns = static_cast<std::int64_t>(std::size(cases));
    source.dataRows = 200;
    for (const Case& c : cases) {
        source.titles.push_back(c.title);
        std::vector<std::optional<std::string>> cells(200, std::string());
        for (const auto& [row, text] : c.cells) cells[static_cast<std::size_t>(row)] = text;
        source.cells.push_back(cells);
    }
    testing::CountingMeasurer measurer;
    SpreadsheetLayout layout(measurer.function());
    layout.dataSource = &source;
    layout.prepareLayout();

    // The extra entry is the leading column, whose width is fixed at 35 and not measured.
    ASSERT_EQ(layout.columnsWidth().size(), std::size(cases) + 1);
    EXPECT_EQ(layout.columnsWidth()[0], 35);
    EXPECT_EQ(layout.columnsPosition()[0], 0.5);
    // Case i is item i + 1. A column starts exactly where the one before it ends: 0.5 + 35 puts
    // item 1 at 35.5, and its width of 52 puts item 2 at 87.5.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(layout.columnsWidth()[i + 1], cases[i].width) << cases[i].name;
        EXPECT_EQ(layout.columnsPosition()[i + 1], layout.columnsPosition()[i] + layout.columnsWidth()[i]);
    }
}

TEST(SpreadsheetLayout, MeasuresOncePerInvalidationNotPerPreparation) {
    GridFixture grid(4, 300);
    // 4 * 103 = 412 calls. The 300 rows keep the two samples of 51 apart, so no cell belongs to
    // both.
    const std::int64_t perMeasure = 4 * (1 + 2 * 51);  // a title, the first 51 and the last 51 cells per column
    EXPECT_EQ(*grid.measurer.calls, perMeasure);
    for (int step = 0; step < 5; ++step) grid.layout.prepareLayout();  // scrolling
    EXPECT_EQ(*grid.measurer.calls, perMeasure);

    // The flag requests one new measurement, made by the next preparation; the total of 824 shows
    // that the titles and both samples were measured again.
    grid.layout.invalidateLayoutCache = true;
    grid.layout.prepareLayout();
    EXPECT_EQ(*grid.measurer.calls, 2 * perMeasure);

    // Without invalidation, a new column count leaves the measured arrays as they were, and the
    // layout answers nothing for the unmeasured column.
    grid.source.dataColumns = 6;
    // The column count follows the source at once (6 data columns and the leading one), but widths
    // exist for items 0 to 4 only. A rectangle 200 points high reaches rows 0 to 4, since (200 -
    // 35) / 35 = 4.7, so it yields 5 * 5 cells and 5 headers, with nothing for items 5 and 6.
    grid.layout.prepareLayout();
    EXPECT_EQ(grid.layout.columnCount(), 7);
    EXPECT_EQ(grid.layout.columnsWidth().size(), 5u);
    EXPECT_FALSE(grid.layout.layoutAttributesForItem({6, 0}));
    EXPECT_EQ(grid.layout.layoutAttributesForElementsInRect({0, 0, 5000, 200}).size(), 5u * 5u + 5u);

    // With no columns at all the arrays keep their contents.
    grid.source.dataColumns = 0;
    // Even a requested measurement leaves the arrays alone when there is nothing to measure. The
    // size of the arrays therefore does not tell whether the grid has columns; columnCount does.
    grid.layout.invalidateLayoutCache = true;
    grid.layout.prepareLayout();
    EXPECT_EQ(grid.layout.columnCount(), 0);
    EXPECT_EQ(grid.layout.columnsWidth().size(), 5u);
}

TEST(SpreadsheetLayout, ContentSize) {
    struct Case {
        // When set, this overrides the number of item columns that the source would otherwise
        // derive from its data columns. It allows a grid with a leading column and no data.
        std::optional<std::int64_t> itemColumns;
        std::int64_t dataColumns;
        std::int64_t dataRows;
        GridSize expected;
    };
    // Height is the 35-point header, 35 per row and a margin of 8. A grid without rows still has
    // one section, hence 35 + 35 + 8 = 78. Width has the same margin: 0.5 + 35 + 2 * 52 + 8 =
    // 147.5.
    const Case cases[] = {
        {std::nullopt, 0, 5, {0, 0}},       // nothing measured
        {1, 0, 0, {43.5, 78}},              // leading column only, one empty section
        {std::nullopt, 3, 0, {199.5, 78}},  // 0.5 + 35 + 3 * 52 + 8
        {std::nullopt, 2, 100'000'000, {147.5, 3'500'000'043.0}},
    };
    for (const Case& c : cases) {
        FakeGridDataSource source;
        source.itemColumns = c.itemColumns;
        source.dataColumns = c.dataColumns;
        source.dataRows = c.dataRows;
        SpreadsheetLayout layout(testing::CountingMeasurer().function());
        layout.dataSource = &source;
        layout.prepareLayout();
        EXPECT_EQ(layout.collectionViewContentSize(), c.expected) << c.dataColumns << " x " << c.dataRows;
    }
}

TEST(SpreadsheetLayout, HundredMillionRowsKeepExactGeometry) {
    constexpr std::int64_t rowCount = 100'000'000;
    GridFixture grid(3, rowCount, {400, 600});
    SpreadsheetLayout& layout = grid.layout;
    EXPECT_EQ(layout.rowCount(), rowCount);

    // The last row starts at 35 + 35 * 99,999,999 = 3,500,000,000. A double holds this exactly,
    // whereas a 32-bit float has steps of 256 points at this size, more than seven rows.
    auto last = layout.layoutAttributesForItem({1, rowCount - 1});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->frame.y, 3'500'000'000.0);
    EXPECT_FALSE(layout.layoutAttributesForItem({1, rowCount}));

    // A viewport near the end: rows found by division, not by walking.
    GridRect viewport{0, 3'499'999'000, 400, 600};
    // The range lists first and last column, then first and last row. The top edge gives
    // (3,499,999,000 - 35) / 35 = 99,999,970.4 and the bottom edge, 600 points lower,
    // 99,999,987.6; both are cut to whole rows.
    EXPECT_EQ(layout.visibleRange(viewport), (SpreadsheetVisibleRange{0, 3, 99'999'970, 99'999'987}));
    // This viewport ends with the 8-point margin below the last row. Dividing its bottom edge
    // gives row 100,000,000, one too many, so the result has to be clamped to rowCount - 1.
    GridRect bottom{0, layout.collectionViewContentSize().height - 600, 400, 600};
    SpreadsheetVisibleRange range = layout.visibleRange(bottom);
    EXPECT_EQ(range.lastRow, rowCount - 1);
    std::vector<SpreadsheetLayoutAttributes> elements = layout.layoutAttributesForElementsInRect(bottom);
    auto visibleRows = range.lastRow - range.firstRow + 1;
    // Each visible row gives four cells, the leading one included, and the four headers come after
    // the cells. That is why the fifth element from the end is the last cell of the last row.
    ASSERT_EQ(elements.size(), static_cast<std::size_t>(visibleRows * 4 + 4));
    EXPECT_EQ(elements.front().indexPath, (SpreadsheetIndexPath{0, range.firstRow}));
    EXPECT_EQ(elements[elements.size() - 5].indexPath, (SpreadsheetIndexPath{3, rowCount - 1}));
}

TEST(SpreadsheetLayout, ColumnSearchAgreesWithAScan) {
    FakeGridDataSource source;
    source.dataColumns = 40;
    source.dataRows = 1;
    // The title lengths go up and down (0, 37, 74, 21, ...), so the columns differ in width and a
    // search that assumed equal widths would fail.
    for (int i = 0; i < 40; ++i) source.titles.push_back(repeat('w', (i * 37) % 90));
    SpreadsheetLayout layout(testing::CountingMeasurer().function());
    layout.dataSource = &source;
    layout.prepareLayout();
    const auto& p = layout.columnsPosition();
    const auto& w = layout.columnsWidth();
    auto n = static_cast<std::int64_t>(p.size());
    double end = layout.collectionViewContentSize().width;
    // Edges lie at half points and a step of 0.25 has an exact binary value, so the scan lands on
    // the shared edges themselves as well as between them and beyond both ends.
    for (double x = -5; x <= end + 5; x += 0.25) {
        std::int64_t found = layout.columnIndexAtX(x);
        // At the shared edge x = 35.5 the leading column wins over item 1. Positions left of the
        // grid also give column 0.
        if (x <= p[0] + w[0]) {
            EXPECT_EQ(found, 0) << x;
        } else if (x >= p[n - 1]) {
            EXPECT_EQ(found, n - 1) << x;
        } else {
            ASSERT_GE(found, 0) << x;
            ASSERT_LT(found, n) << x;
            // Both ends count as inside, so on an edge between two inner columns either neighbour
            // is an acceptable answer.
            EXPECT_TRUE(p[found] <= x && x <= p[found] + w[found]) << x << " gave " << found;
        }
    }
    // A layout that was never prepared has no columns to search and answers -1, which callers must
    // check before using it as an index.
    SpreadsheetLayout empty(testing::CountingMeasurer().function());
    EXPECT_EQ(empty.columnIndexAtX(10), -1);
}

TEST(SpreadsheetLayout, VisibleRange) {
    GridFixture grid(3, 10);  // item columns at 0.5, 35.5, 87.5, 139.5
    struct Case {
        GridRect rect;
        SpreadsheetVisibleRange expected;
    };
    // An empty range is one whose first row is greater than its last. Below the rows, (5000 - 35)
    // / 35 = 141.9 gives first row 141 while the last is clamped to 9; above the grid, the first
    // is clamped to 0 while (-150 - 35) / 35 = -5.3 gives last row -5. Code that loops over a
    // range must cope with both, negative numbers included.
    const Case cases[] = {
        {{0, 0, 100, 20}, {0, 2, 0, 0}},      // within the header band: row 0
        {{10, 100, 5, 5}, {0, 0, 1, 2}},      // left of item 1: column 0
        {{1000, 40, 10, 10}, {3, 3, 0, 0}},   // right of the last column: the last column
        {{0, 5000, 10, 10}, {0, 0, 141, 9}},  // below the rows: empty
        {{0, -200, 10, 50}, {0, 0, 0, -5}},   // above the grid: empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.layout.visibleRange(c.rect), c.expected) << ::testing::PrintToString(c.rect);
}

TEST(SpreadsheetLayout, HeaderRowIsPinnedToTheTop) {
    GridFixture grid(3, 100, {300, 200});
    // Header frames take their y from the content offset, here 777, so they stay at the top of the
    // view. Their x does not follow the offset of 20: item 2 remains at 87.5 and scrolls sideways
    // with its column.
    grid.layout.setContentOffset({20, 777});
    EXPECT_EQ(grid.layout.headerFrame({2, 0}), (GridRect{87.5, 777, 52, 35}));
    auto elements = grid.layout.layoutAttributesForElementsInRect(grid.layout.visibleRect());
    // The headers are counted because the loop alone would also pass if there were none.
    int headers = 0;
    for (const auto& e : elements) {
        if (e.category != SpreadsheetElementCategory::header) continue;
        ++headers;
        EXPECT_EQ(e.frame.y, 777);
        EXPECT_EQ(e.zIndex, 20);
    }
    EXPECT_EQ(headers, 4);
    // The leading column moves with the content.
    EXPECT_EQ(grid.layout.layoutAttributesForItem({0, 30})->frame, (GridRect{0.5, 1085, 35, 35}));
}

TEST(SpreadsheetLayout, SetSelectionRaisesItemsAndReportsTheCause) {
    GridFixture grid(5, 10);
    grid.layout.setSelection(items({0, 1}, {0, 3}), SpreadsheetSelectionChangeCause::contextMenu);
    // Item 0 is the leading column and cannot be part of a selection, so the layout raises it to
    // item 1 before storing. The delegate receives the stored form, not the one passed in.
    SpreadsheetSelection stored = items({1, 1}, {1, 3});
    EXPECT_EQ(grid.layout.selection(), stored);
    grid.layout.setSelection(std::nullopt, SpreadsheetSelectionChangeCause::touch);
    ASSERT_EQ(grid.delegate.changes.size(), 2u);
    EXPECT_EQ(grid.delegate.changes[0].previous, std::nullopt);
    EXPECT_EQ(grid.delegate.changes[0].current, stored);
    EXPECT_EQ(grid.delegate.changes[0].cause, SpreadsheetSelectionChangeCause::contextMenu);
    EXPECT_EQ(grid.delegate.changes[1].previous, stored);
    EXPECT_EQ(grid.delegate.changes[1].current, std::nullopt);
}

TEST(SpreadsheetLayout, KeyboardAnchorFollowsTheSelection) {
    struct Case {
        const char* name;
        std::vector<std::optional<SpreadsheetSelection>> steps;
        SpreadsheetIndexPath anchor;
    };
    // The anchor stays while it is a corner of the new block. Otherwise it moves to the same kind
    // of corner: (2, 5) is the bottom-left of (2, 3) to (4, 5), so when the block becomes (2, 2)
    // to (4, 6) the anchor becomes (2, 6). A whole row anchors at its first data cell, a whole
    // column at its first row.
    const Case cases[] = {
        {"single cell", {items({2, 3}, {2, 3})}, {2, 3}},
        {"single row", {rows(4, 4, 5)}, {1, 4}},
        {"single column", {columns(3, 3, 9)}, {3, 0}},
        {"anchor that is a corner stays", {items({2, 5}, {2, 5}), items({2, 3}, {4, 5})}, {2, 5}},
        {"bottom-left stays bottom-left",
         {items({2, 5}, {2, 5}), items({2, 3}, {4, 5}), items({2, 2}, {4, 6})},
         {2, 6}},
        {"top-right stays top-right", {items({4, 2}, {4, 2}), items({2, 2}, {4, 3}), items({1, 1}, {3, 3})}, {3, 1}},
        {"clearing keeps the anchor", {items({2, 2}, {2, 2}), std::nullopt}, {2, 2}},
        {"a block after clearing keeps the old anchor",
         {items({2, 2}, {2, 2}), std::nullopt, items({3, 3}, {4, 4})},
         {2, 2}},
    };
    // The anchor depends on the selections that came before, so each case needs its own grid and
    // its steps in order.
    for (const Case& c : cases) {
        GridFixture grid(5, 10);
        for (const auto& step : c.steps) grid.layout.setSelection(step, SpreadsheetSelectionChangeCause::touch);
        EXPECT_EQ(grid.layout.selectionAnchorForArrowKeyIndexPath(), c.anchor) << c.name;
    }
    GridFixture fresh(5, 10);
    EXPECT_FALSE(fresh.layout.selectionAnchorForArrowKeyIndexPath());
}

TEST(SpreadsheetLayout, SelectionDecorationFrames) {
    GridFixture grid(5, 20, {1000, 1000});
    SpreadsheetLayout& layout = grid.layout;
    layout.setSelection(items({2, 1}, {3, 2}), SpreadsheetSelectionChangeCause::touch);
    // Begin cell (87.5, 70, 52, 35), end cell (139.5, 105, 52, 35).
    struct Case {
        Kind kind;
        GridRect frame;
    };
    // Lines are 3 points thick and centred on the block's edges, so the top one starts at 70 - 1.5
    // = 68.5. The side lines are 73 long, 70 plus 3, to fill the corners. Handles are 36-point
    // squares centred on the begin corner (87.5, 70) and the end corner (191.5, 140).
    const Case cases[] = {
        {Kind::selectionLineTop, {87.5, 68.5, 104, 3}},     {Kind::selectionLineLeft, {86, 68.5, 3, 73}},
        {Kind::selectionLineBottom, {87.5, 138.5, 104, 3}}, {Kind::selectionLineRight, {190, 68.5, 3, 73}},
        {Kind::selectionDragButton1, {69.5, 52, 36, 36}},   {Kind::selectionDragButton2, {173.5, 122, 36, 36}},
    };
    // With headers at 20, the lines at 10 pass beneath the header row and the handles at 21 are
    // drawn above it.
    for (const Case& c : cases) {
        auto attributes = layout.layoutAttributesForDecorationView(c.kind);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->frame, c.frame) << spreadsheetDecorationKindName(c.kind);
        EXPECT_EQ(attributes->zIndex, isSelectionDragButton(c.kind) ? 21 : 10);
    }

    // Whole columns: the handles sit on the middle of the clipped left and right lines.
    layout.setBoundsSize({1000, 300});
    // The left line runs from 33.5 and is cut at the view's bottom, 300. Its middle is 33.5 +
    // 266.5 / 2 = 166.75, and half a handle less gives 148.75.
    layout.setSelection(columns(2, 3, 19), SpreadsheetSelectionChangeCause::touch);
    EXPECT_EQ(layout.decorationFrame(Kind::selectionLineLeft), (GridRect{86, 33.5, 3, 266.5}));
    EXPECT_EQ(layout.decorationFrame(Kind::selectionDragButton1), (GridRect{69.5, 148.75, 36, 36}));

    // The elements of a rectangle end with the six decorations, in kind order.
    auto elements = layout.layoutAttributesForElementsInRect(layout.visibleRect());
    ASSERT_GE(elements.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(elements[elements.size() - 6 + i].decorationKind, allSpreadsheetDecorationKinds[i]);
    layout.setSelection(std::nullopt, SpreadsheetSelectionChangeCause::touch);
    for (const auto& e : layout.layoutAttributesForElementsInRect(layout.visibleRect()))
        EXPECT_NE(e.category, SpreadsheetElementCategory::decoration);
    EXPECT_FALSE(layout.layoutAttributesForDecorationView(Kind::selectionLineTop));
}

TEST(SpreadsheetLayout, HandlesUnderTheHeaderAreHidden) {
    GridFixture grid(5, 20, {1000, 1000});
    grid.layout.setSelection(items({2, 1}, {2, 1}), SpreadsheetSelectionChangeCause::touch);  // handle 1 centre y 70
    // The pinned header now ends at 35 + 35 = 70, level with the handle's centre, which still
    // counts as visible. One point more hides it, while handle 2, centred at y 105, stays.
    grid.layout.setContentOffset({0, 35});
    EXPECT_FALSE(grid.layout.layoutAttributesForDecorationView(Kind::selectionDragButton1)->hidden);
    grid.layout.setContentOffset({0, 36});
    EXPECT_TRUE(grid.layout.layoutAttributesForDecorationView(Kind::selectionDragButton1)->hidden);
    EXPECT_FALSE(grid.layout.layoutAttributesForDecorationView(Kind::selectionDragButton2)->hidden);
}

TEST(SpreadsheetLayout, SelectionScrolledOutOfView) {
    GridFixture grid(5, 40, {200, 200});
    // The view shows y 900 to 1100 and the selected rows span 70 to 140, so the lines have no
    // visible part and collapse to a zero frame.
    grid.layout.setContentOffset({0, 900});
    grid.layout.setSelection(items({2, 1}, {3, 2}), SpreadsheetSelectionChangeCause::touch);
    for (Kind kind :
         {Kind::selectionLineTop, Kind::selectionLineLeft, Kind::selectionLineBottom, Kind::selectionLineRight})
        EXPECT_TRUE(grid.layout.decorationFrame(kind).isZero()) << spreadsheetDecorationKindName(kind);
    // Block handles keep their corners; they are simply off screen.
    EXPECT_EQ(grid.layout.decorationFrame(Kind::selectionDragButton1), (GridRect{69.5, 52, 36, 36}));

    // Whole-row handles sit on the middle of the lines instead of on corners, so they collapse
    // along with them.
    grid.layout.setSelection(rows(1, 2, 5), SpreadsheetSelectionChangeCause::touch);
    EXPECT_TRUE(grid.layout.decorationFrame(Kind::selectionDragButton1).isZero());
    EXPECT_TRUE(grid.layout.decorationFrame(Kind::selectionDragButton2).isZero());
}

}  // namespace
}  // namespace cobblemere
