/*
 * Checks the geometry of a horizontal strip of segments: where each one sits, how large the
 * content and the track behind it are, and where the selection tile goes. The layout tests call
 * prepare first with title widths and strip bounds, and the frame, size and rectangle queries then
 * answer from what it laid out. A segment is its title's width rounded up plus 28, is 34 high and
 * vertically centred, and has gaps of 4 around it. The last test covers the lines between segments
 * and the segments that a change of selection touches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "foundation/CMSegmentedViewLayout.h"

namespace cobblemere {
namespace {

// One prepare call and all it should yield. With titles, the content is 34 high whatever the
// strip's height, so a 44 high strip puts segments at y = (44 - 34) / 2 = 5. The background takes
// the strip's height and the smaller of the two widths; with no titles it takes the full bounds.
struct LayoutCase {
    const char* name;
    std::vector<double> titleWidths;
    CMSize bounds;
    bool centred;
    std::vector<CMRect> frames;
    CMSize contentSize;
    CMSize backgroundSize;
    double backgroundOffset;
};

class SegmentLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SegmentLayout, PlacesSegmentsAndTrack) {
    const auto& c = GetParam();
    CMSegmentedViewLayout layout;
    // The frames include the centring shift, so the flag is set before prepare. In a 301 wide
    // strip (301 - 161) / 2 = 70 is added to each x: the first segment moves from 4 to 74 and the
    // content widens to 301.
    layout.isCenterContent = c.centred;
    layout.prepare(c.titleWidths, c.bounds);
    EXPECT_EQ(layout.cacheLayoutAttributes(), c.frames);
    EXPECT_EQ(layout.contentSize(), c.contentSize);
    EXPECT_EQ(layout.backgroundSize(), c.backgroundSize);
    EXPECT_EQ(layout.backgroundOffset(), c.backgroundOffset);
}

// Three titles measuring 20, 30.2 and 10 give segments 48, 59 and 38 wide: content 4+48+4+59+4+38+4 = 161.
INSTANTIATE_TEST_SUITE_P(CMSegmentedViewLayout, SegmentLayout,
                         ::testing::Values(LayoutCase{"empty", {}, {300, 44}, false, {}, {0, 0}, {300, 44}, 0},
                                           LayoutCase{"narrow content, not centred",
                                                      {20, 30.2, 10},
                                                      {300, 44},
                                                      false,
                                                      {{4, 5, 48, 34}, {56, 5, 59, 34}, {119, 5, 38, 34}},
                                                      {161, 34},
                                                      {161, 44},
                                                      0},
                                           LayoutCase{"narrow content, centred",
                                                      {20, 30.2, 10},
                                                      {301, 44},
                                                      true,
                                                      {{74, 5, 48, 34}, {126, 5, 59, 34}, {189, 5, 38, 34}},
                                                      {301, 34},
                                                      {161, 44},
                                                      70},
                                           LayoutCase{"empty titles are 28 wide",
                                                      {0, 0},
                                                      {200, 34},
                                                      false,
                                                      {{4, 0, 28, 34}, {36, 0, 28, 34}},
                                                      {68, 34},
                                                      {68, 34},
                                                      0},
                                           LayoutCase{"content wider than the strip, centring has no effect",
                                                      {100, 100},
                                                      {150, 40},
                                                      true,
                                                      {{4, 3, 128, 34}, {136, 3, 128, 34}},
                                                      {268, 34},
                                                      {150, 40},
                                                      0}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // rejects duplicates, so case names must stay distinct after the
                             // replacement. The cast is needed because isalnum is undefined for a
                             // negative char.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(CMSegmentedViewLayout, DecorationsFollowSelectionAndScroll) {
    CMSegmentedViewLayout layout;
    layout.prepare({100, 100, 100}, {150, 34});
    // Three segments of 100 + 28 = 128 start at 4, 136 and 268. The two calls below depend on this
    // one, as they expect its frame again.
    EXPECT_EQ(layout.selectedDecorationFrame(1), (CMRect{136, 0, 128, 34}));
    // An index outside the cache keeps the tile where it was.
    EXPECT_EQ(layout.selectedDecorationFrame(7), (CMRect{136, 0, 128, 34}));
    EXPECT_EQ(layout.selectedDecorationFrame(-1), (CMRect{136, 0, 128, 34}));
    // The track stays as wide as the strip and moves with the scroll offset.
    EXPECT_EQ(layout.backgroundDecorationFrame(90), (CMRect{90, 0, 150, 34}));
}

TEST(CMSegmentedViewLayout, VisibleSegmentsAreFoundByBisection) {
    CMSegmentedViewLayout layout;
    std::vector<double> widths(50, 12);  // each segment 40 wide, every 44 points from x = 4
    layout.prepare(widths, {100, 34});
    // Segment i covers 4 + 44i to 44 + 44i. Touching edges count: segment 9 ends at exactly 440
    // and is still found by the rectangle starting there, while 44.5 to 46.5 misses segment 0,
    // ending at 44, and segment 1, starting at 48.
    struct Case {
        CMRect rect;
        std::vector<std::size_t> items;
    } cases[] = {
        {{0, 0, 100, 34}, {0, 1, 2}},
        {{440, 0, 100, 34}, {9, 10, 11, 12}},  // found 11 first, walks back to 10 and 9, then forward
        {{2150, 0, 100, 34}, {48, 49}},
        {{5000, 0, 100, 34}, {}},
        {{44.5, 0, 2, 34}, {}},  // within the gap between two segments
    };
    for (const auto& c : cases) {
        auto items = layout.itemsInRect(c.rect);
        // Items come in the order the search meets them, not by position, so they are sorted
        // before comparing.
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, c.items) << c.rect.x;
    }
    // A layout that was never prepared has no segments, and the search must cope with that.
    EXPECT_TRUE(CMSegmentedViewLayout().itemsInRect({0, 0, 100, 34}).empty());
}

TEST(CMSegmentedViewLayout, SplitLinesAndReloadedSegments) {
    // Selected 2 of 4: segments 1 (before), 2 (selected) and 3 (last) hide their line.
    std::vector<bool> lines;
    for (int i = 0; i < 4; ++i) lines.push_back(CMSegmentedItemState::of(i, 2, 4).showsSplitLine());
    EXPECT_EQ(lines, (std::vector<bool>{true, false, false, false}));
    EXPECT_TRUE(CMSegmentedItemState::of(2, 2, 4).isSelectedCell);

    // The old and the new selection are reloaded, each with the segment before it, whose split
    // line changes too. From 3 to 0 gives 3, 2 and 0, since -1 is dropped; from 9 to 1 among three
    // segments drops 9 and 8. With a count of zero nothing is left.
    struct Case {
        std::int64_t from, to, count;
        std::set<std::int64_t> reloaded;
    } cases[] = {
        {3, 0, 5, {0, 2, 3}}, {0, 0, 5, {0}},
        {2, 2, 5, {1, 2}},    {9, 1, 3, {0, 1}},  // the old index no longer names a segment
        {1, 0, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(segmentsToReload(c.from, c.to, c.count), c.reloaded) << c.from << "→" << c.to;
}

}  // namespace
}  // namespace cobblemere
