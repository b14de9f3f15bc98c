#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace cobblemere {

struct CMRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double minX() const { return x; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    // Overlap with a positive area, as rectangles intersect on the platform.
    bool intersects(const CMRect& other) const {
        return x < other.maxX() && other.x < maxX() && y < other.maxY() && other.y < maxY();
    }
    friend bool operator==(const CMRect&, const CMRect&) = default;
};

struct CMSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const CMSize&, const CMSize&) = default;
};

// The geometry of the segmented strip, free of any widget: segments 34 points high, centred
// vertically, each as wide as its title plus 28, 4 points apart; a track behind them and a
// tile under the selected one. Rebuilt by prepare() after every change of titles or bounds.
class CMSegmentedViewLayout {
public:
    static constexpr double itemSpacing = 4.0;
    static constexpr double itemHeight = 34.0;
    static constexpr double titlePadding = 28.0;
    static constexpr int selectedDecorationZIndex = -1;
    static constexpr int backgroundDecorationZIndex = -10;

    bool isCenterContent = false;

    // titleWidths: the measured width of each title (regular font), in index order.
    void prepare(const std::vector<double>& titleWidths, CMSize bounds);

    const std::vector<CMRect>& cacheLayoutAttributes() const { return cache_; }
    CMSize contentSize() const { return contentSize_; }
    CMSize backgroundSize() const { return backgroundSize_; }
    double backgroundOffset() const { return backgroundOffset_; }

    // The frame of one segment; nothing outside the cache.
    std::optional<CMRect> itemFrame(std::int64_t index) const;
    // The selected tile: the selected segment's frame; it keeps its last frame when the index
    // names no segment.
    CMRect selectedDecorationFrame(std::int64_t selectedIndex) const;
    // The track: it stays in view while the strip scrolls.
    CMRect backgroundDecorationFrame(double contentOffsetX) const;

    // One cached segment intersecting the rectangle, found by bisection over low...high.
    std::optional<std::size_t> indexOfItemIntersecting(std::int64_t low, std::int64_t high, const CMRect& rect) const;
    // The segments that meet the rectangle, found from one by walking outward, in the order
    // walked (backwards from the found one, then forwards from it).
    std::vector<std::size_t> itemsInRect(const CMRect& rect) const;

private:
    std::vector<CMRect> cache_;
    CMSize contentSize_;
    CMSize backgroundSize_;
    double backgroundOffset_ = 0;
    mutable CMRect selectedFrame_;
};

// How one segment draws: the selected one in the medium font; no split line after the last,
// the selected or the one before the selected.
struct CMSegmentedItemState {
    bool isSelectedCell = false;
    bool isNextCellSelected = false;
    bool isLastCell = false;

    static CMSegmentedItemState of(std::int64_t index, std::int64_t selectedIndex, std::int64_t count) {
        return {index == selectedIndex, index + 1 == selectedIndex, index + 1 == count};
    }
    bool showsSplitLine() const { return !(isSelectedCell || isNextCellSelected || isLastCell); }
};

// The segments an animated selection change redraws: the old and new index, and the segment
// before each of them (it hides its split line), where those lie within 0...count-1. The old
// index is left out when it no longer names a segment.
std::set<std::int64_t> segmentsToReload(std::int64_t oldIndex, std::int64_t newIndex, std::int64_t count);

}  // namespace cobblemere
