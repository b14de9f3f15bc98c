/*
 * Checks where placeAutoCompletionPopup puts the suggestion list, how large it makes it and when
 * it hides it. One test runs a table of independent cases, with inputs built by the helpers and
 * exact frames to compare. The other hands the row count remembered by one result to the next
 * call, because the choice between above and below the word depends on that history. Expected
 * heights come from 28 per row, stopping at five rows, 140.
 */
#include <gtest/gtest.h>

#include <vector>

#include "editor/AutoCompletionPopupPlacement.h"

namespace cobblemere {
namespace {

// The table below fills this by position, so the field order must match its braces. maxWords is
// the count handed back for the next call, not the rows shown: seven suggestions give 7 in a frame
// five rows high.
struct PlacementCase {
    const char* name;
    AutoCompletionPopupPlacementInput input;
    AutoCompletionPopupRect frame;
    int maxWords;
    bool hidden;
};

AutoCompletionPopupPlacementInput input(double w, double h, std::vector<double> widths, int rows, int previousMax,
                                        std::optional<AutoCompletionPopupRect> word) {
    AutoCompletionPopupPlacementInput in;
    in.viewWidth = w;
    in.viewHeight = h;
    in.textWidths = std::move(widths);
    in.rowCount = rows;
    in.maxWordsCountWhenNotZero = previousMax;
    in.wordRect = word;
    in.wordDistanceFromVisibleTop = word ? word->y : 0;
    // The case without a word rectangle expects this 7 and 9 back as its origin. No case expects
    // the height 200, so a height left over from the old frame would show.
    in.currentFrame = {7, 9, 100, 200};
    return in;
}

std::vector<double> widths(int count, double width) {
    return std::vector<double>(static_cast<std::size_t>(count), width);
}

TEST(AutoCompletionPopupPlacementTest, PlacesTheListAsTheCasesRequire) {
    // The 1000 is the 52nd text. Were it measured, the list would be 782 wide, the view's 800 less
    // 18, instead of the minimum of 100.
    std::vector<double> fiftyOneShortThenLong = widths(51, 10);
    fiftyOneShortThenLong.push_back(1000);
    // The limit from the view beats the minimum width: 117 - 18 gives 99, not 100. Vertically, one
    // row below a word ending at 200 would end at 228 and fit in 300, but with five rows
    // remembered it would end at 340, so the list goes above, at 180 - 28 - 4 = 148.
    const PlacementCase cases[] = {
        {"seven suggestions show five rows under the word",
         input(400, 600, widths(7, 30), 7, 0, {{50, 20, 30, 20}}),
         {50, 40, 100, 140},
         7,
         false},
        {"one row is one row high",
         input(400, 600, widths(1, 30), 1, 0, {{50, 20, 30, 20}}),
         {50, 40, 100, 28},
         1,
         false},
        {"content width is the widest text plus 50",
         input(400, 600, {10, 120, 60}, 3, 0, {{0, 0, 0, 20}}),
         {0, 20, 170, 84},
         3,
         false},
        {"only the first 51 texts are measured",
         input(800, 600, fiftyOneShortThenLong, 52, 0, {{0, 0, 0, 20}}),
         {0, 20, 100, 140},
         52,
         false},
        {"width never exceeds the view minus 18",
         input(300, 600, {500}, 1, 0, {{0, 0, 0, 20}}),
         {0, 20, 282, 28},
         1,
         false},
        {"short texts give 100 at a 118 wide view",
         input(118, 600, {10}, 1, 0, {{0, 0, 0, 20}}),
         {0, 20, 100, 28},
         1,
         false},
        {"short texts give 99 at a 117 wide view",
         input(117, 600, {10}, 1, 0, {{0, 0, 0, 20}}),
         {0, 20, 99, 28},
         1,
         false},
        {"a word near the right edge pulls the list left",
         input(400, 600, {10}, 1, 0, {{350, 0, 20, 20}}),
         {300, 20, 100, 28},
         1,
         false},
        {"a list wider than the view starts at its left edge",
         input(300, 600, {500}, 1, 0, {{120, 0, 20, 20}}),
         {0, 20, 282, 28},
         1,
         false},
        {"near the bottom with room above the list goes above, 4 clear",
         input(400, 300, widths(3, 10), 3, 0, {{10, 260, 20, 20}}),
         {10, 172, 100, 84},
         3,
         false},
        {"a shrinking list stays above",
         input(400, 300, widths(1, 10), 1, 5, {{10, 180, 20, 20}}),
         {10, 148, 100, 28},
         5,
         false},
        {"the same short list fresh goes below",
         input(400, 300, widths(1, 10), 1, 0, {{10, 180, 20, 20}}),
         {10, 200, 100, 28},
         1,
         false},
        {"no room above keeps the list below",
         input(400, 100, widths(5, 10), 5, 0, {{0, 30, 10, 20}}),
         {0, 50, 100, 140},
         5,
         false},
        {"the count remembered only grows",
         input(400, 600, widths(2, 10), 2, 6, {{0, 0, 0, 20}}),
         {0, 20, 100, 56},
         6,
         false},
        {"no suggestions hides the list and forgets the count",
         input(400, 600, {}, 0, 6, {{50, 20, 30, 20}}),
         {50, 40, 100, 0},
         0,
         true},
        {"without a word rectangle the origin stays",
         input(400, 600, widths(2, 10), 2, 0, std::nullopt),
         {7, 9, 100, 56},
         2,
         false},
        {"a view narrower than 18 gives no width", input(10, 600, {10}, 1, 0, std::nullopt), {7, 9, 0, 28}, 1, false},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AutoCompletionPopupPlacement placement = placeAutoCompletionPopup(c.input);
        EXPECT_EQ(placement.frame.x, c.frame.x);
        EXPECT_EQ(placement.frame.y, c.frame.y);
        EXPECT_EQ(placement.frame.width, c.frame.width);
        EXPECT_EQ(placement.frame.height, c.frame.height);
        EXPECT_EQ(placement.maxWordsCountWhenNotZero, c.maxWords);
        EXPECT_EQ(placement.hidden, c.hidden);
    }
}

// The above-or-below choice follows the tallest list since it was last empty: typing on shrinks
// the list but it does not jump below the word, and only an empty list resets that.
TEST(AutoCompletionPopupPlacementTest, ShrinkingListStaysAboveUntilEmpty) {
    const AutoCompletionPopupRect word{10, 200, 20, 20};
    int remembered = 0;
    std::vector<double> ys;
    // The word ends at 220 in a view 300 high, so five rows would reach 360 and go above, at 56.
    // One row would fit below, yet stays above at 168 while five is remembered. The empty list is
    // still placed by that count but hands back 0, so the last single row lands at 220.
    for (int rows : {5, 3, 1, 0, 1}) {
        auto in = input(400, 300, widths(rows, 10), rows, remembered, word);
        const auto placement = placeAutoCompletionPopup(in);
        remembered = placement.maxWordsCountWhenNotZero;
        ys.push_back(placement.frame.y);
    }
    // The empty list (fourth) is hidden wherever it stands.
    EXPECT_EQ(ys, (std::vector<double>{200 - 140 - 4, 200 - 84 - 4, 200 - 28 - 4, 200 - 4, 220}));
}

}  // namespace
}  // namespace cobblemere
