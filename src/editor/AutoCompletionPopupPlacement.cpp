/*
 * Computes the completion list's frame, visibility and remembered row count from one set of
 * measurements, keeping no state of its own. The remembered count comes in with the input and
 * leaves with the result, so the caller must pass it back at the next refresh.
 */
#include "editor/AutoCompletionPopupPlacement.h"

#include <algorithm>

namespace cobblemere {

namespace {
constexpr double minimumContentWidth = 100;
constexpr double textPadding = 50;
constexpr double sideMargin = 18;
constexpr std::size_t measuredTexts = 51;
}  // namespace

AutoCompletionPopupPlacement placeAutoCompletionPopup(const AutoCompletionPopupPlacementInput& input) {
    double content = minimumContentWidth;
    const std::size_t measured = std::min(input.textWidths.size(), measuredTexts);
    for (std::size_t i = 0; i < measured; ++i) content = std::max(content, input.textWidths[i] + textPadding);

    const int rows = std::max(0, input.rowCount);
    // In a view 300 wide, a widest text of 280 gives a content width of 330, cut here to 282.
    const double width = std::min(content, std::max(0.0, input.viewWidth - sideMargin));
    const double height = input.rowHeight * std::min(rows, autoCompletionPopupVisibleRows);
    // With 28-high rows, a list that shrank from 5 rows to 2 is 56 high but is still tested as
    // 140.
    const double reference = std::max(height, input.rowHeight * std::min(std::max(0, input.maxWordsCountWhenNotZero),
                                                                         autoCompletionPopupVisibleRows));

    AutoCompletionPopupPlacement result;
    result.frame = input.currentFrame;
    if (const auto& word = input.wordRect) {
        // Pulled left to end at the right edge, but never past the left edge: a list wider than
        // the view would otherwise start outside it and hide the start of every suggestion.
        result.frame.x = input.viewWidth < content + word->x ? std::max(0.0, input.viewWidth - content) : word->x;
        const bool overflowsBottom = input.viewHeight < reference + word->maxY();
        const bool roomAbove = reference + autoCompletionPopupGapAbove < input.wordDistanceFromVisibleTop;
        // The real height is used here, so a shrunken list above the word still ends 4 short of
        // it.
        result.frame.y = overflowsBottom && roomAbove ? word->y - height - autoCompletionPopupGapAbove : word->maxY();
    }
    result.frame.width = width;
    result.frame.height = height;
    result.hidden = rows == 0;
    // Counts of 3, 7 and 2 leave 7 remembered; an empty list starts over from 0.
    result.maxWordsCountWhenNotZero = rows == 0 ? 0 : std::max(input.maxWordsCountWhenNotZero, rows);
    return result;
}

}  // namespace cobblemere
