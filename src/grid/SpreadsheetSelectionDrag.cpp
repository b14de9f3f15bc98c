/*
 * Turns the press, moves, timer ticks and release of a selection handle into new selections stored
 * in the layout. begin copies the selection and notes which end is held; dragChanged and
 * timerFired then pass the point through update, which shifts it into content coordinates and
 * calls updateSelectionForDrag. There the copy tells on which side of the starting block the point
 * lies, while the result is built on the layout's current selection. The timer acts only once a
 * move has followed begin, and end returns the session to idle.
 */
#include "grid/SpreadsheetSelectionDrag.h"

#include <algorithm>

namespace cobblemere {

namespace {

constexpr double autoScrollZone = 50;
// With the timer at its 0.3 second interval, a held edge scrolls at up to 500 points per second.
constexpr double autoScrollStep = 150;

enum class Band { before, within, after };

// Both bounds are inclusive: for a block from 2 to 4, 1 is before, 4 is within and 5 is after.
Band band(std::int64_t value, std::int64_t first, std::int64_t last) {
    if (value < first) return Band::before;
    if (value > last) return Band::after;
    return Band::within;
}

}  // namespace

bool updateSelectionForDrag(SpreadsheetLayout& layout, const SpreadsheetSelection& selectionWhenDragBegan,
                            bool isDraggingBeginDragButton, SpreadsheetSelectionChangeCause cause, GridPoint point) {
    const std::optional<SpreadsheetSelection>& current = layout.selection();
    if (!current) return false;
    GridSize content = layout.collectionViewContentSize();
    double px = point.x;
    double py = point.y;
    // Written as a negated conjunction so that a NaN coordinate fails it too.
    if (!(px >= 0 && py >= 0 && px <= content.width && py <= content.height)) return false;

    // The hit cell: the header band counts as row 0, the leading column and left margin as
    // item 0, the bottom margin as the row after the last.
    SpreadsheetVisibleRange range = layout.visibleRange({px, py, 0, 0});
    std::int64_t hi = range.firstColumn;
    std::int64_t hs = range.firstRow;
    // Only x and width are taken from this frame. The vertical place is computed from hs, which
    // can be one past the last row.
    std::optional<GridRect> column = layout.cellFrame({hi, 0});
    if (!column) return false;
    // The 1 skips the header row: row 2 spans 105 to 140, so its inner thirds end near 116.7 and
    // 128.3.
    GridRect r{column->x,
               SpreadsheetLayout::gridInsets.top + SpreadsheetLayout::rowHeight * (1 + static_cast<double>(hs)),
               column->width, SpreadsheetLayout::rowHeight};
    double xLo = r.minX() + r.width / 3;
    double xHi = r.maxX() - r.width / 3;
    double yLo = r.minY() + r.height / 3;
    double yHi = r.maxY() - r.height / 3;

    const SpreadsheetIndexPath& b = selectionWhenDragBegan.beginIndexPath;
    const SpreadsheetIndexPath& e = selectionWhenDragBegan.endIndexPath;
    // Compared with the starting block, not the current one; otherwise a cell just taken in would
    // count as within, and the next move could no longer tell which side the drag is on.
    Band rows = band(hs, b.section, e.section);
    Band columns = band(hi, b.item, e.item);

    SpreadsheetSelection n = *current;
    // A reference into n, like nb and ne below, so writing through it moves whichever corner the
    // handle holds.
    SpreadsheetIndexPath& dragged = isDraggingBeginDragButton ? n.beginIndexPath : n.endIndexPath;
    SpreadsheetIndexPath& nb = n.beginIndexPath;
    SpreadsheetIndexPath& ne = n.endIndexPath;

    if (rows == Band::before && columns == Band::before) {
        // For a column spanning 100 to 190, xHi is 160. With the block starting at item 3 and the
        // point in item 2, x 165 still gives item 3, while x 150 takes item 2 in.
        nb = {px >= xHi ? hi + 1 : hi, py >= yHi ? hs + 1 : hs};
        // Drops columns gained on the far side earlier in the same drag: if the end had been
        // pulled out to item 8 from a starting 5, swinging to this side brings it back to 5. The
        // min and max calls in the other branches do the same for their edge.
        ne.item = std::min(ne.item, e.item);
        ne.section = std::min(ne.section, e.section);
    } else if (rows == Band::before && columns == Band::after) {
        nb.section = py >= yHi ? hs + 1 : hs;
        ne.item = px <= xLo ? hi - 1 : hi;
        nb.item = std::max(nb.item, b.item);
        ne.section = std::min(ne.section, e.section);
    } else if (rows == Band::after && columns == Band::before) {
        ne.section = py <= yLo ? hs - 1 : hs;
        nb.item = px >= xHi ? hi + 1 : hi;
        ne.item = std::min(ne.item, e.item);
        nb.section = std::max(nb.section, b.section);
    } else if (rows == Band::after && columns == Band::after) {
        ne = {px <= xLo ? hi - 1 : hi, py <= yLo ? hs - 1 : hs};
        nb.item = std::max(nb.item, b.item);
        nb.section = std::max(nb.section, b.section);
    } else if (rows == Band::before) {
        // Above, within the columns: the row joins only from the third farthest from the block.
        nb.section = py <= yLo ? hs : hs + 1;
        // Along the axis where the point is still within the block, the held corner simply follows
        // it, with no third to pass.
        dragged.item = hi;
        ne.section = std::min(ne.section, e.section);
    } else if (rows == Band::after) {
        // With hs at 2 and yLo near 116.7, y 110 keeps the end at row 1 and y 120 moves it to row
        // 2. In the bottom margin, stepping back from hs gives the last row.
        ne.section = py <= yLo ? hs - 1 : hs;
        dragged.item = hi;
        nb.section = std::max(nb.section, b.section);
    } else if (columns == Band::before) {
        nb.item = px >= xHi ? hi + 1 : hi;
        dragged.section = hs;
        ne.item = std::min(ne.item, e.item);
    } else if (columns == Band::after) {
        ne.item = px <= xLo ? hi - 1 : hi;
        dragged.section = hs;
        nb.item = std::max(nb.item, b.item);
    } else {
        dragged = {hi, hs};
    }

    // Whole columns keep their rows and whole rows keep their columns.
    using Type = SpreadsheetSelection::SelectionType;
    // The branches above move both axes whatever the selection type, so the fixed axis is put back
    // here.
    if (current->selectionType == Type::columns) {
        nb.section = current->beginIndexPath.section;
        ne.section = current->endIndexPath.section;
    } else if (current->selectionType == Type::rows) {
        nb.item = current->beginIndexPath.item;
        ne.item = current->endIndexPath.item;
    }
    // The layout would raise item 0 to 1; compare what it would store.
    nb.item = std::max<std::int64_t>(1, nb.item);
    ne.item = std::max<std::int64_t>(1, ne.item);
    // Moves that resolve to the same cells stop here, so the delegate hears only of real changes.
    if (n == *current) return false;
    layout.setSelection(n, cause);
    return true;
}

GridPoint autoScrollNearEdge(const SpreadsheetLayout& layout, GridPoint point) {
    GridSize bounds = layout.boundsSize();
    GridPoint offset = layout.contentOffset();
    GridSize content = layout.collectionViewContentSize();
    auto axis = [](double p, double o, double visible, double total) {
        // A point at or past the end of the content leaves this axis still.
        if (p >= total) return o;
        if (p - o < autoScrollZone) return o - autoScrollStep;
        // For an offset of 1000 and a visible length of 400, a point at 1370 is 30 from the far
        // edge, so the offset becomes 1150 before clamping.
        if (o + visible - p < autoScrollZone) return o + autoScrollStep;
        return o;
    };
    auto clamp = [](double value, double limit) {
        // The upper limit goes first because it is negative when the content is smaller than the
        // view: 300 in 400 gives -100, which the next line raises to 0.
        value = std::min(limit, value);
        return value > 0 ? value : 0.0;
    };
    double x = axis(point.x, offset.x, bounds.width, content.width);
    double y = axis(point.y, offset.y, bounds.height, content.height);
    return {clamp(x, content.width - bounds.width), clamp(y, content.height - bounds.height)};
}

bool SpreadsheetSelectionDragSession::begin(SpreadsheetDecorationKind handle) {
    const std::optional<SpreadsheetSelection>& selection = layout_.selection();
    if (!selection || !isSelectionDragButton(handle)) return false;
    handle_ = handle;
    // A copy, because the layout's own selection changes with the drag.
    selectionWhenDragBegan_ = *selection;
    // The first handle sits on the begin corner (or the begin line), the second on the end.
    isDraggingBeginDragButton_ = handle == SpreadsheetDecorationKind::selectionDragButton1;
    // Set before the delegate is called, so isActive is already true inside the callback.
    state_ = State::began;
    if (layout_.delegate != nullptr) layout_.delegate->selectionDragDidBegin(handle);
    return true;
}

void SpreadsheetSelectionDragSession::update(GridPoint pointInViewport) {
    // A handle collapsed out of view does not drag.
    if (layout_.decorationFrame(handle_).isZero()) return;
    GridPoint offset = layout_.contentOffset();
    updateSelectionForDrag(layout_, selectionWhenDragBegan_, isDraggingBeginDragButton_,
                           SpreadsheetSelectionChangeCause::dragHandle,
                           {pointInViewport.x + offset.x, pointInViewport.y + offset.y});
}

void SpreadsheetSelectionDragSession::dragChanged(GridPoint pointInViewport) {
    if (state_ == State::idle) return;
    // From here on timerFired may scroll; a handle pressed but not yet moved never does.
    state_ = State::changed;
    update(pointInViewport);
}

std::optional<GridPoint> SpreadsheetSelectionDragSession::timerFired(GridPoint pointInViewport) {
    if (state_ != State::changed) return std::nullopt;
    GridPoint offset = layout_.contentOffset();
    GridPoint scrolled = autoScrollNearEdge(layout_, {pointInViewport.x + offset.x, pointInViewport.y + offset.y});
    // Must come before update, which reads the offset back from the layout: the finger stays put
    // in the viewport, so only the new offset brings a further cell under it.
    layout_.setContentOffset(scrolled);
    update(pointInViewport);
    return scrolled;
}

void SpreadsheetSelectionDragSession::end() {
    // Makes a repeated end harmless: the delegate hears one end for each successful begin.
    if (state_ == State::idle) return;
    state_ = State::idle;
    if (layout_.delegate != nullptr) layout_.delegate->selectionDragDidEnd();
}

void SpreadsheetSelectionDragSession::tap() {
    // Needs no active drag and leaves the session state alone.
    if (layout_.delegate != nullptr) layout_.delegate->toggleEditMenu();
}

}  // namespace cobblemere
