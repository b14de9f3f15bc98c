/*
 * Turns one arrow key press into a new selection and, where needed, a new scroll offset.
 * handleArrowKeyPress reads the selection and its anchor from the layout, and the modifier flags
 * choose between moving, extending by one step and extending to the edge. The candidate is checked
 * against the grid before anything is stored. Extending, or moving a whole column or row, also
 * reports which side moved, and scrollTarget uses that to decide which edge to bring into view.
 * Throughout, item is the column and section is the row.
 */
#include "grid/SpreadsheetKeyboardNavigation.h"

#include <algorithm>

namespace cobblemere {

namespace {

using Type = SpreadsheetSelection::SelectionType;

// Distance kept between a cell scrolled into view and the edge of the visible area.
constexpr double scrollMargin = 12;

// The edge of the selection that moved: at its begin or end corner, along the rows (vertical) or
// the columns (horizontal). It stays none for a starting cell and for a moved single cell, where
// scrollTarget tests all four edges instead.
enum class MovedSide { none, beginVertical, beginHorizontal, endVertical, endHorizontal };

struct Step {
    SpreadsheetArrowKey key;
    bool horizontal() const { return key == SpreadsheetArrowKey::right || key == SpreadsheetArrowKey::left; }
    bool forward() const { return key == SpreadsheetArrowKey::right || key == SpreadsheetArrowKey::down; }
    MovedSide side(bool endSide) const {
        if (horizontal()) return endSide ? MovedSide::endHorizontal : MovedSide::beginHorizontal;
        return endSide ? MovedSide::endVertical : MovedSide::beginVertical;
    }
};

// Compares the code with the named values before making an enum of it, so an unrelated key gives
// nothing and the switches on the key further down need to handle only four cases.
std::optional<SpreadsheetArrowKey> arrowKey(int keyCode) {
    switch (keyCode) {
    case static_cast<int>(SpreadsheetArrowKey::right):
        return SpreadsheetArrowKey::right;
    case static_cast<int>(SpreadsheetArrowKey::left):
        return SpreadsheetArrowKey::left;
    case static_cast<int>(SpreadsheetArrowKey::down):
        return SpreadsheetArrowKey::down;
    case static_cast<int>(SpreadsheetArrowKey::up):
        return SpreadsheetArrowKey::up;
    default:
        return std::nullopt;
    }
}

// The selectable area. Items begin at 1 because item 0 is the leading column, which is never
// selected, while sections begin at 0. A layout of 5 columns and 10 rows allows items 1 to 4 and
// sections 0 to 9.
struct Bounds {
    std::int64_t lastItem;
    std::int64_t lastSection;
    bool contains(const SpreadsheetIndexPath& p) const {
        return p.item >= 1 && p.item <= lastItem && p.section >= 0 && p.section <= lastSection;
    }
};

// The selection when nothing was selected: the first cell the key points into.
SpreadsheetSelection startingCell(SpreadsheetArrowKey key, const Bounds& bounds) {
    // Left enters the first row from its far end and up enters the first column from the bottom.
    // With 4 data columns and 10 rows, left gives {4, 0} and up gives {1, 9}; right and down share
    // {1, 0}.
    switch (key) {
    case SpreadsheetArrowKey::left:
        return SpreadsheetSelection::cell({bounds.lastItem, 0});
    case SpreadsheetArrowKey::up:
        return SpreadsheetSelection::cell({1, bounds.lastSection});
    default:
        return SpreadsheetSelection::cell({1, 0});
    }
}

// Plain arrow: moves the anchor one step and selects what is there.
std::optional<SpreadsheetSelection> moved(const SpreadsheetSelection& s, const SpreadsheetIndexPath& anchor, Step step,
                                          const Bounds& bounds, MovedSide& side) {
    SpreadsheetIndexPath target = anchor;
    std::int64_t delta = step.forward() ? 1 : -1;
    (step.horizontal() ? target.item : target.section) += delta;
    // Both axes are checked: an anchor left from a larger grid must not select past the end.
    if (!bounds.contains(target)) return std::nullopt;
    switch (s.selectionType) {
    case Type::items:
        return SpreadsheetSelection::cell(target);
    case Type::columns:
        // Whole columns move only sideways. Several selected columns collapse into the single one
        // beside the anchor, spanning all rows of the present grid.
        if (!step.horizontal()) return std::nullopt;
        side = step.side(step.forward());
        return SpreadsheetSelection{{target.item, 0}, {target.item, bounds.lastSection}, Type::columns};
    case Type::rows:
        if (step.horizontal()) return std::nullopt;
        side = step.side(step.forward());
        return SpreadsheetSelection{{1, target.section}, {bounds.lastItem, target.section}, Type::rows};
    }
    return std::nullopt;
}

// Shift+arrow: the side away from the anchor moves one step.
std::optional<SpreadsheetSelection> extendedByOne(const SpreadsheetSelection& s, const SpreadsheetIndexPath& anchor,
                                                  Step step, const Bounds& bounds, MovedSide& side) {
    SpreadsheetSelection n = s;
    bool horizontal = step.horizontal();
    auto coordinate = [horizontal](SpreadsheetIndexPath& p) -> std::int64_t& {
        return horizontal ? p.item : p.section;
    };
    std::int64_t anchorValue = horizontal ? anchor.item : anchor.section;
    std::int64_t beginValue = horizontal ? s.beginIndexPath.item : s.beginIndexPath.section;
    std::int64_t endValue = horizontal ? s.endIndexPath.item : s.endIndexPath.section;
    std::int64_t low = horizontal ? 1 : 0;
    std::int64_t high = horizontal ? bounds.lastItem : bounds.lastSection;
    std::int64_t movedValue;
    bool endSide;
    // The anchor's side stays put and the opposite one moves, so a step can grow or shrink the
    // block. For columns 2 to 4 anchored at 2, right gives 2 to 5 and left gives 2 to 3; anchored
    // at 4, right gives 3 to 4 and left gives 1 to 4. When begin and end are equal, forward moves
    // the end and backward moves the begin, so the block grows either way.
    if (step.forward()) {
        endSide = anchorValue == beginValue;
        movedValue = endSide ? endValue + 1 : beginValue + 1;
    } else {
        endSide = anchorValue != endValue;
        movedValue = endSide ? endValue - 1 : beginValue - 1;
    }
    if (movedValue < low || movedValue > high) return std::nullopt;
    coordinate(endSide ? n.endIndexPath : n.beginIndexPath) = movedValue;
    side = step.side(endSide);
    return n;
}

// Shift+Command+arrow: from the anchor's column or row to the first or last one.
SpreadsheetSelection extendedToEdge(const SpreadsheetSelection& s, const SpreadsheetIndexPath& anchor, Step step,
                                    const Bounds& bounds, MovedSide& side) {
    SpreadsheetSelection n = s;
    // If the anchor is on the side being stretched, the block flips over it. With 6 as the last
    // column, right turns columns 2 to 4 into 2 to 6 when anchored at 2, but into 4 to 6 when
    // anchored at 4. The other corner is read from s because n has already been overwritten.
    switch (step.key) {
    case SpreadsheetArrowKey::right:
        n.endIndexPath.item = bounds.lastItem;
        if (anchor.item != s.beginIndexPath.item) n.beginIndexPath.item = s.endIndexPath.item;
        break;
    case SpreadsheetArrowKey::left:
        n.beginIndexPath.item = 1;
        if (anchor.item != s.endIndexPath.item) n.endIndexPath.item = s.beginIndexPath.item;
        break;
    case SpreadsheetArrowKey::down:
        n.endIndexPath.section = bounds.lastSection;
        if (anchor.section != s.beginIndexPath.section) n.beginIndexPath.section = s.endIndexPath.section;
        break;
    case SpreadsheetArrowKey::up:
        n.beginIndexPath.section = 0;
        if (anchor.section != s.endIndexPath.section) n.endIndexPath.section = s.beginIndexPath.section;
        break;
    }
    side = step.side(step.forward());
    return n;
}

std::optional<GridPoint> scrollTarget(const SpreadsheetLayout& layout, const SpreadsheetSelection& n, MovedSide side) {
    enum Rule { top, left, bottom, right };
    std::optional<SpreadsheetIndexPath> cell = n.singleCellIndexPath();
    // The rules are tried in order and the first edge found out of view decides the offset, so one
    // call changes only one axis. A larger block checks just the edge that moved, since its other
    // edges may rightly lie outside the view.
    std::vector<Rule> rules;
    if (cell) {
        rules = {top, left, bottom, right};
    } else {
        switch (side) {
        case MovedSide::none:
            return std::nullopt;
        case MovedSide::beginVertical:
            cell = n.beginIndexPath, rules = {top};
            break;
        case MovedSide::beginHorizontal:
            cell = n.beginIndexPath, rules = {left};
            break;
        case MovedSide::endVertical:
            cell = n.endIndexPath, rules = {bottom};
            break;
        case MovedSide::endHorizontal:
            cell = n.endIndexPath, rules = {right};
            break;
        }
    }
    auto attributes = layout.layoutAttributesForItem(*cell);
    if (!attributes) return std::nullopt;
    const GridRect& f = attributes->frame;
    GridRect v = layout.visibleRect();
    GridSize content = layout.collectionViewContentSize();
    // The header row is pinned over the top of the visible area, so a cell must clear it as well.
    // Were header 40, a cell at y 200 in a view starting at 170 would count as covered (160 <
    // 170), and the new offset 148 would put it 12 points below the header.
    double header = SpreadsheetLayout::gridInsets.top + SpreadsheetLayout::rowHeight;
    double leftInset = SpreadsheetLayout::gridInsets.left;
    GridPoint offset = layout.contentOffset();
    for (Rule rule : rules) {
        switch (rule) {
        case top:
            if (f.minY() - header < v.minY()) {
                offset.y = std::max(f.minY() - header - scrollMargin, 0.0);
                return offset;
            }
            break;
        case left:
            if (f.minX() - leftInset < v.minX()) {
                offset.x = std::max(f.minX() - leftInset - scrollMargin, 0.0);
                return offset;
            }
            break;
        case bottom:
            if (f.maxY() > v.maxY()) {
                // The inner limit stops the margin from scrolling past the end of the content, and
                // the outer one covers content smaller than the view. For a cell ending at 980,
                // content height 985 and view height 400, the offset is 985 - 400 = 585.
                offset.y = std::max(std::min(f.maxY() + scrollMargin, content.height) - v.height, 0.0);
                return offset;
            }
            break;
        case right:
            if (f.maxX() > v.maxX()) {
                offset.x = std::max(std::min(f.maxX() + scrollMargin, content.width) - v.width, 0.0);
                return offset;
            }
            break;
        }
    }
    return std::nullopt;
}

}  // namespace

SpreadsheetKeyboardNavigationResult handleArrowKeyPress(SpreadsheetLayout& layout, std::int64_t numberOfRows,
                                                        int keyCode, std::uint64_t modifierFlags) {
    SpreadsheetKeyboardNavigationResult result;
    std::optional<SpreadsheetArrowKey> key = arrowKey(keyCode);
    // Without data columns there is no cell to start from or move to.
    if (!key || numberOfRows < 1 || layout.columnCount() < 2 || layout.rowCount() < 1) return result;
    // The layout's column count includes the leading column, hence the demand for at least two
    // columns above and the last item being count - 1.
    Bounds bounds{layout.columnCount() - 1, layout.rowCount() - 1};
    Step step{*key};

    const std::optional<SpreadsheetSelection>& current = layout.selection();
    std::optional<SpreadsheetSelection> next;
    MovedSide side = MovedSide::none;
    if (!current) {
        next = startingCell(*key, bounds);
    } else {
        const std::optional<SpreadsheetIndexPath>& anchor = layout.selectionAnchorForArrowKeyIndexPath();
        if (!anchor) return result;
        // Right ends here for whole rows whatever the modifiers. Left reaches the same outcome
        // later: moved refuses it, and an extension has its items put back, which leaves next
        // equal to current.
        if (*key == SpreadsheetArrowKey::right && current->selectionType == Type::rows) return result;
        if (modifierFlags == 0)
            next = moved(*current, *anchor, step, bounds, side);
        else if (modifierFlags == spreadsheetShiftModifier)
            next = extendedByOne(*current, *anchor, step, bounds, side);
        else if (modifierFlags == (spreadsheetShiftModifier | spreadsheetCommandModifier))
            next = extendedToEdge(*current, *anchor, step, bounds, side);
        else
            return result;
        // Whole columns keep spanning every row and whole rows every column: extending them
        // along the other axis would leave a "whole column" that covers only some rows.
        if (next && modifierFlags != 0) {
            if (current->selectionType == Type::columns) {
                next->beginIndexPath.section = current->beginIndexPath.section;
                next->endIndexPath.section = current->endIndexPath.section;
            } else if (current->selectionType == Type::rows) {
                next->beginIndexPath.item = current->beginIndexPath.item;
                next->endIndexPath.item = current->endIndexPath.item;
            }
        }
    }
    // A selection left over from a larger grid is never extended past this one.
    if (!next || *next == current || !bounds.contains(next->beginIndexPath) || !bounds.contains(next->endIndexPath))
        return result;

    SpreadsheetSelection stored = *next;
    // setSelection tells the delegate before it returns, so the scroll offset is worked out
    // afterwards, from the layout as the delegate left it.
    layout.setSelection(stored, SpreadsheetSelectionChangeCause::keyboard);
    result.selectionChanged = true;
    result.contentOffset = scrollTarget(layout, stored, side);
    if (result.contentOffset) layout.setContentOffset(*result.contentOffset);
    return result;
}

}  // namespace cobblemere
