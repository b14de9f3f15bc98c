/*
 * Lays out a horizontal row of frames from measured title widths and answers queries about them.
 * prepare() fills the cache from left to right and derives the content and track sizes; the other
 * methods read that state until the next call. Frames are stored in ascending x, which the
 * rectangle queries rely on.
 */
#include "foundation/CMSegmentedViewLayout.h"

#include <cmath>

namespace cobblemere {

void CMSegmentedViewLayout::prepare(const std::vector<double>& titleWidths, CMSize bounds) {
    cache_.clear();
    contentSize_ = {};
    backgroundSize_ = bounds;
    backgroundOffset_ = 0;
    if (titleWidths.empty()) return;
    const double y = (bounds.height - itemHeight) * 0.5;
    double previousMaxX = 0;
    for (double textWidth : titleWidths) {
        // A negative or non-finite width counts as 0, so one bad measurement cannot spread through
        // previousMaxX into the later frames. Widths 20.3 and 40 give frames 49 wide at x 4 and 68
        // wide at x 57, and a content width of 129.
        const double width = std::ceil(std::isfinite(textWidth) && textWidth > 0 ? textWidth : 0) + titlePadding;
        cache_.push_back(CMRect{previousMaxX + itemSpacing, y, width, itemHeight});
        previousMaxX = cache_.back().maxX();
    }
    contentSize_ = {previousMaxX + itemSpacing, itemHeight};
    // With content 129 wide in bounds of 229, the track shrinks to 129. Centring then shifts
    // frames and track by 50 and widens the content to 229. When the content is as wide as the
    // bounds or wider, the track keeps the bounds' size.
    if (bounds.width > contentSize_.width) {
        backgroundSize_.width = contentSize_.width;
        if (isCenterContent) {
            const double shift = (bounds.width - contentSize_.width) * 0.5;
            for (CMRect& frame : cache_) frame.x += shift;
            contentSize_.width = bounds.width;
            backgroundOffset_ = shift;
        }
    }
}

std::optional<CMRect> CMSegmentedViewLayout::itemFrame(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(cache_.size())) return std::nullopt;
    return cache_[static_cast<std::size_t>(index)];
}

CMRect CMSegmentedViewLayout::selectedDecorationFrame(std::int64_t selectedIndex) const {
    // The last valid frame is remembered in a mutable member, which prepare() does not reset.
    if (auto frame = itemFrame(selectedIndex)) selectedFrame_ = *frame;
    return selectedFrame_;
}

CMRect CMSegmentedViewLayout::backgroundDecorationFrame(double contentOffsetX) const {
    return {contentOffsetX + backgroundOffset_, 0, backgroundSize_.width, backgroundSize_.height};
}

std::optional<std::size_t> CMSegmentedViewLayout::indexOfItemIntersecting(std::int64_t low, std::int64_t high,
                                                                          const CMRect& rect) const {
    const auto count = static_cast<std::int64_t>(cache_.size());
    // Clamping keeps mid inside the cache; an empty cache makes high -1, so the loop never runs.
    if (low < 0) low = 0;
    if (high >= count) high = count - 1;
    while (low <= high) {
        const std::int64_t mid = low + (high - low) / 2;
        const CMRect& frame = cache_[static_cast<std::size_t>(mid)];
        if (frame.intersects(rect)) return static_cast<std::size_t>(mid);
        if (frame.maxX() < rect.minX())
            low = mid + 1;
        else
            high = mid - 1;
    }
    return std::nullopt;
}

std::vector<std::size_t> CMSegmentedViewLayout::itemsInRect(const CMRect& rect) const {
    std::vector<std::size_t> items;
    if (cache_.empty()) return items;
    auto found = indexOfItemIntersecting(0, static_cast<std::int64_t>(cache_.size()) - 1, rect);
    if (!found) return items;
    // Testing i before decrementing it keeps the unsigned index from wrapping below 0. These
    // comparisons are inclusive, so a neighbour that merely touches the rectangle's edge is listed
    // too.
    for (std::size_t i = *found; i-- > 0 && cache_[i].maxX() >= rect.minX();) items.push_back(i);
    for (std::size_t i = *found; i < cache_.size() && cache_[i].minX() <= rect.maxX(); ++i) items.push_back(i);
    return items;
}

std::set<std::int64_t> segmentsToReload(std::int64_t oldIndex, std::int64_t newIndex, std::int64_t count) {
    std::set<std::int64_t> items;
    auto inRange = [count](std::int64_t i) { return i >= 0 && i < count; };
    // The set merges overlaps: with count 5, old 2 and new 3 give {1, 2, 3}.
    for (std::int64_t index : {oldIndex, newIndex}) {
        if (!inRange(index)) continue;
        items.insert(index);
        if (inRange(index - 1)) items.insert(index - 1);
    }
    return items;
}

}  // namespace cobblemere
