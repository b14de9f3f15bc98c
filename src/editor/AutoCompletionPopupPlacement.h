#pragma once

#include <optional>
#include <vector>

namespace cobblemere {

struct AutoCompletionPopupRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    friend bool operator==(const AutoCompletionPopupRect&, const AutoCompletionPopupRect&) = default;
};

// What placing the completion list under the typed word depends on. Coordinates are those of
// the text view's visible area.
struct AutoCompletionPopupPlacementInput {
    double viewWidth = 0;   // W
    double viewHeight = 0;  // H
    // Measured widths of the suggestion texts in the list's font; only the first 51 count.
    std::vector<double> textWidths;
    int rowCount = 0;
    double rowHeight = 28;
    // The largest suggestion count since the list was last empty, before this refresh.
    int maxWordsCountWhenNotZero = 0;
    // The typed word's rectangle (the caret's when nothing is typed yet), when it can be formed.
    std::optional<AutoCompletionPopupRect> wordRect;
    // How far the word's top lies below the visible top of the text view.
    double wordDistanceFromVisibleTop = 0;
    // Where the list stands now; its origin is kept when there is no word rectangle.
    AutoCompletionPopupRect currentFrame;
};

struct AutoCompletionPopupPlacement {
    AutoCompletionPopupRect frame;
    int maxWordsCountWhenNotZero = 0;  // the count to remember for the next refresh
    bool hidden = true;                // no suggestions
};

// At most this many rows are visible; the rest scroll.
inline constexpr int autoCompletionPopupVisibleRows = 5;
// Gap between the word and a list placed above it.
inline constexpr double autoCompletionPopupGapAbove = 4;

// The list's width is its content width (100, or the widest measured text plus 50) but no more
// than the view's width minus 18; its height shows up to five rows. It stands under the word,
// pulled left to end at the view's right edge when it would overflow, and goes above the word
// when the tallest list seen since it was last empty would overflow the bottom and there is room
// above, so a shrinking list does not jump from above to below.
AutoCompletionPopupPlacement placeAutoCompletionPopup(const AutoCompletionPopupPlacementInput& input);

}  // namespace cobblemere
