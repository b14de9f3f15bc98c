/*
 * Lays out a hex grid of offsets, hex bytes and characters as plain arithmetic. computeMetrics
 * stores the bytes per line and the line count, and the queries read those numbers, so it has to
 * run again when the width or the item count changes. A rectangle query turns y coordinates into
 * lines, the lines into items, and asks the single-item query for each frame.
 */
#include "hexeditor/CMHexEditorLayout.h"

#include <algorithm>
#include <cmath>

namespace cobblemere {

// Solves for the count of bytes, each taking two hex digits, one character and their spacing, 49
// in all. The fixed parts come to 59, so a width of 843 gives 784 / 49 = 16.
std::int64_t CMHexEditorLayout::bytesPerLineForWidth(double width) {
    double numerator = width - 3 * hexColumnSpacing - 2 * hexContentInset - hexLineNumberWidth + hexCharacterWidth -
                       hexByteSpacing - hexCharacterSpacing;
    double perByte = 3 * hexCharacterWidth + hexByteSpacing + hexCharacterSpacing;
    double q = numerator / perByte;
    // Rejects a NaN or infinite quotient before the cast, and the cap keeps a huge width within
    // the integer's range.
    if (!std::isfinite(q) || q < 1) return 0;
    return static_cast<std::int64_t>(std::min(q, 1e12));
}

void CMHexEditorLayout::computeMetrics(const CMHexRect& bounds, std::int64_t itemCount) {
    containerBounds_ = bounds;
    dataCount_ = std::max<std::int64_t>(itemCount, 0);
    bytesPerLine_ = bytesPerLineForWidth(bounds.width);
    // Without a whole byte a line there are no lines (and nothing to divide by).
    lineCount_ = bytesPerLine_ > 0 ? (dataCount_ + bytesPerLine_ - 1) / bytesPerLine_ : 0;
}

std::optional<CMHexLayoutAttributes> CMHexEditorLayout::layoutAttributesForItem(int section, std::int64_t item) const {
    if (bytesPerLine_ < 1 || item < 0) return std::nullopt;
    const double left = hexContentInset, top = hexContentInset;
    switch (section) {
    case 0:
        if (item >= lineCount_) return std::nullopt;
        return CMHexLayoutAttributes{0, item, {left, top + linePitch * item, hexLineNumberWidth, hexCellHeight}};
    case 1:
    case 2: {
        if (item >= dataCount_) return std::nullopt;
        std::int64_t r = item / bytesPerLine_, c = item % bytesPerLine_;
        double y = top + linePitch * r;
        const double hexStride = 2 * hexCharacterWidth + hexByteSpacing;
        if (section == 1)
            return CMHexLayoutAttributes{1,
                                         item,
                                         {left + hexLineNumberWidth + hexColumnSpacing + hexStride * c, y,
                                          2 * hexCharacterWidth, hexCellHeight}};
        double x = hexColumnSpacing + left + hexLineNumberWidth + hexColumnSpacing +
                   hexStride * static_cast<double>(bytesPerLine_) + (hexCharacterWidth + hexCharacterSpacing) * c;
        return CMHexLayoutAttributes{2, item, {x, y, hexCharacterWidth, hexCellHeight}};
    }
    default:
        return std::nullopt;
    }
}

std::vector<CMHexLayoutAttributes> CMHexEditorLayout::layoutAttributesForElementsInRect(const CMHexRect& rect) const {
    std::vector<CMHexLayoutAttributes> out;
    if (bytesPerLine_ < 1 || lineCount_ < 1) return out;
    double firstValue = std::trunc((rect.y - hexContentInset) / linePitch);
    double lastValue = std::trunc(rect.maxY() / linePitch);
    if (!std::isfinite(firstValue) || !std::isfinite(lastValue)) return out;
    // The uneven clamps make a miss come out as first > last: below the grid first becomes
    // lineCount_, and a pitch or more above it last becomes -1.
    std::int64_t first = static_cast<std::int64_t>(std::clamp(firstValue, 0.0, static_cast<double>(lineCount_)));
    std::int64_t last = static_cast<std::int64_t>(std::clamp(lastValue, -1.0, static_cast<double>(lineCount_ - 1)));
    if (first > last) return out;
    for (std::int64_t line = first; line <= last; ++line) out.push_back(*layoutAttributesForItem(0, line));
    std::int64_t lo = first * bytesPerLine_;
    // The last line may be partly filled: 20 items at 16 a line end at 19, not 31.
    std::int64_t hi = std::min((last + 1) * bytesPerLine_ - 1, dataCount_ - 1);
    for (int section = 1; section <= 2; ++section)
        for (std::int64_t item = lo; item <= hi; ++item) out.push_back(*layoutAttributesForItem(section, item));
    return out;
}

}  // namespace cobblemere
