#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace cobblemere {

struct CMHexRect {
    double x = 0, y = 0, width = 0, height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool operator==(const CMHexRect&) const = default;
};

struct CMHexLayoutAttributes {
    int section = 0;  // 0 offsets, 1 hex bytes, 2 characters
    std::int64_t item = 0;
    CMHexRect frame;
    bool operator==(const CMHexLayoutAttributes&) const = default;
};

// Where every cell of the hex grid goes: an offset column, a hex column and a text column,
// with as many bytes on a line as the width allows. Pure geometry; the grid view feeds it the
// view's bounds and the item count.
class CMHexEditorLayout {
public:
    static constexpr double hexCharacterWidth = 14;
    static constexpr double hexCellHeight = 24;
    static constexpr double hexLineNumberWidth = 50;
    static constexpr double hexContentInset = 2;  // on every side
    static constexpr double hexLineSpacing = 2;
    static constexpr double hexColumnSpacing = 4;
    static constexpr double hexByteSpacing = 5;
    static constexpr double hexCharacterSpacing = 2;
    static constexpr double linePitch = hexCellHeight + hexLineSpacing;

    // Recomputes the metrics from the view's bounds and the number of items of the hex column
    // (the bytes plus the trail item).
    void computeMetrics(const CMHexRect& bounds, std::int64_t itemCount);

    const CMHexRect& containerBounds() const { return containerBounds_; }
    std::int64_t dataCount() const { return dataCount_; }
    // 0 when the width holds no whole byte; the layout then places no cells.
    std::int64_t bytesPerLine() const { return bytesPerLine_; }
    std::int64_t lineCount() const { return lineCount_; }

    double contentWidth() const { return containerBounds_.width; }
    double contentHeight() const { return linePitch * static_cast<double>(lineCount_); }

    // Nothing for a section other than 0, 1, 2, an item outside its section, or a width that
    // holds no byte.
    std::optional<CMHexLayoutAttributes> layoutAttributesForItem(int section, std::int64_t item) const;
    // Every cell on the lines the rectangle touches: section 0, then 1, then 2.
    std::vector<CMHexLayoutAttributes> layoutAttributesForElementsInRect(const CMHexRect& rect) const;

    // Bytes per line for a width (may be 0).
    static std::int64_t bytesPerLineForWidth(double width);

private:
    CMHexRect containerBounds_;
    std::int64_t dataCount_ = 0;
    std::int64_t bytesPerLine_ = 0;
    std::int64_t lineCount_ = 0;
};

}  // namespace cobblemere
