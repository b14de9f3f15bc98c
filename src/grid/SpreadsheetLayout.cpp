/*
 * Computes the frames of a grid with a pinned header row, finds the elements for a rectangle, and
 * keeps the selection with its anchor. prepareLayout has to run first: it takes the counts from
 * the data source and has measureColumns fill columnsWidth_ and columnsPosition_, two parallel
 * arrays on which the cell, header and selection frames rest. Rows share one height, so a row is
 * found by division, while a column is found by binary search. Rectangle queries go through
 * visibleRange to the attribute methods. setSelection replaces the selection, corrects the anchor
 * and then tells the delegate.
 */
#include "grid/SpreadsheetLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "grid/SpreadsheetSampleText.h"

namespace cobblemere {

namespace {

constexpr std::string_view headerKind = "header";
// Measured in place of a cell that has no text, so a column of nulls still gets the width of this
// text.
constexpr std::string_view nullCellText = "(NULL)";

// A measured width as a whole number of points; nonsense from the measurer counts as nothing.
double roundedWidth(double width) {
    if (!std::isfinite(width) || width < 0) return 0;
    // Rounding up keeps a fraction of a point from being cut off the text: 41.2 becomes 42.
    return std::ceil(width);
}

// Despite the name, the result takes both sides from size: centre {100, 50} and size 20 by 10 give
// {90, 45, 20, 10}.
GridRect squareAround(GridPoint centre, GridSize size) {
    return {centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
}

}  // namespace

// Converting a double that does not fit the integer type is undefined in C++, so NaN becomes 0 and
// large values are clamped first. Truncation goes toward zero: 2.75 gives 2 and -0.4 gives 0, so
// callers must limit negative results themselves.
std::int64_t spreadsheetTruncatedIndex(double value) {
    if (std::isnan(value)) return 0;
    constexpr double limit = 9.0e18;  // well inside the 64-bit range
    if (value >= limit) return static_cast<std::int64_t>(limit);
    if (value <= -limit) return -static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(value);  // truncates toward zero
}

SpreadsheetLayout::SpreadsheetLayout(SpreadsheetTextMeasurer measurer) : measurer_(std::move(measurer)) {}

void SpreadsheetLayout::prepareLayout() {
    if (dataSource == nullptr) return;
    // The counts are refreshed on every call, but the columns are measured again only when one of
    // the two flags asks for it.
    columnCount_ = std::max<std::int64_t>(0, dataSource->numberOfItemColumns());
    rowCount_ = std::max<std::int64_t>(0, dataSource->numberOfSections());
    if (columnCount_ < 1 || !(invalidateLayoutCache || growColumnsToFit_)) return;
    // A full invalidation keeps nothing, so the sizes differ below and the fresh widths stand.
    // When only growing, the old widths act as a lower limit, provided the number of columns is
    // unchanged; otherwise they could not be matched to columns.
    const std::vector<double> kept = invalidateLayoutCache ? std::vector<double>{} : columnsWidth_;
    measureColumns();
    if (kept.size() == columnsWidth_.size()) {
        // Growing only: a wider column pushes the ones after it along.
        for (std::size_t i = 0; i < kept.size(); ++i) columnsWidth_[i] = std::max(columnsWidth_[i], kept[i]);
        // Positions must be summed again after any width changes. If old widths 50, 100, 80 meet
        // new ones 50, 120, 70, the result is 50, 120, 80 and the third column starts 20 points
        // further right than before.
        for (std::size_t i = 1; i < columnsWidth_.size(); ++i)
            columnsPosition_[i] = columnsPosition_[i - 1] + columnsWidth_[i - 1];
    }
    // Measured once per invalidation: scrolling prepares the layout again and again, and
    // sampling every column on each step would make scrolling cost grow with the column count.
    invalidateLayoutCache = false;
    growColumnsToFit_ = false;
}

// Needs at least one column, which prepareLayout ensures, because entry 0 is written
// unconditionally. The results are built in local vectors and moved into the members at the end,
// so data source calls made meanwhile still see the previous arrays.
void SpreadsheetLayout::measureColumns() {
    auto count = static_cast<std::size_t>(columnCount_);
    std::vector<double> widths(count);
    std::vector<double> positions(count);
    positions[0] = gridInsets.left;
    widths[0] = leadingColumnWidth;
    // The first rows and the last ones: values often grow down a table (ids, dates), so the
    // widest ones tend to be at its end.
    const std::int64_t firstRowsEnd = std::min(rowCount_, measuredRowLimit);
    // Taking the larger value keeps the two samples from overlapping. Were the limit 100, 1000
    // rows would sample 0 to 99 and 900 to 999, while 150 rows would start the second part at 100
    // and read each row once.
    const std::int64_t lastRowsBegin = std::max(firstRowsEnd, rowCount_ - measuredRowLimit);
    for (std::size_t i = 1; i < count; ++i) {
        auto item = static_cast<std::int64_t>(i);
        double fitting = 0;
        if (measurer_) {
            fitting = roundedWidth(measurer_(dataSource->titleForColumn(item), SpreadsheetTextFont::columnTitle)) +
                      textPadding;
            for (std::int64_t row = 0; row < rowCount_; ++row) {
                // Jumps over the unsampled middle. The row has changed since the loop's own test,
                // so it is tested again before the data source is asked for it.
                if (row == firstRowsEnd) row = lastRowsBegin;
                if (row >= rowCount_) break;
                std::optional<std::string> text = dataSource->cellText({item, row});
                std::string sample =
                    spreadsheetSampleText(text ? *text : std::string(nullCellText), measuredCharacterLimit);
                fitting = std::max(fitting, roundedWidth(measurer_(sample, SpreadsheetTextFont::cellText)) +
                                                dataSource->cellAccessoryWidth({item, row}));
            }
        } else {
            fitting = textPadding;
        }
        // The cap applies to the fitted content only; margins and padding come on top, so a
        // finished column can be wider than maximumColumnWidth.
        widths[i] = std::min(maximumColumnWidth, fitting) + 2 * columnMargin + textPadding;
        positions[i] = positions[i - 1] + widths[i - 1];
    }
    columnsWidth_ = std::move(widths);
    columnsPosition_ = std::move(positions);
}

GridSize SpreadsheetLayout::collectionViewContentSize() const {
    // Before the first measurement there are no columns, and calling back() on an empty vector
    // would be undefined.
    if (columnsWidth_.empty() || columnsPosition_.empty()) return {};
    double width = columnsPosition_.back() + columnsWidth_.back() + gridInsets.right;
    double height = gridInsets.top + rowHeight + rowHeight * static_cast<double>(rowCount_) + gridInsets.bottom;
    return {width, height};
}

std::optional<GridRect> SpreadsheetLayout::cellFrame(const SpreadsheetIndexPath& indexPath) const {
    // Only the column is checked against the arrays; a section past the last row still gets a
    // calculated frame. Headers depend on this, since they ask for section 0 even in a grid
    // without rows, and layoutAttributesForItem adds the row check for cells.
    if (indexPath.item < 0 || indexPath.section < 0) return std::nullopt;
    auto item = static_cast<std::size_t>(indexPath.item);
    if (item >= columnsWidth_.size() || item >= columnsPosition_.size()) return std::nullopt;
    return GridRect{columnsPosition_[item],
                    gridInsets.top + rowHeight + rowHeight * static_cast<double>(indexPath.section),
                    columnsWidth_[item], rowHeight};
}

std::optional<SpreadsheetLayoutAttributes> SpreadsheetLayout::layoutAttributesForItem(
    const SpreadsheetIndexPath& indexPath) const {
    if (indexPath.section >= rowCount_) return std::nullopt;
    std::optional<GridRect> frame = cellFrame(indexPath);
    if (!frame) return std::nullopt;
    SpreadsheetLayoutAttributes attributes;
    attributes.category = SpreadsheetElementCategory::cell;
    attributes.indexPath = indexPath;
    attributes.frame = *frame;
    attributes.zIndex = cellZIndex;
    return attributes;
}

std::optional<SpreadsheetLayoutAttributes> SpreadsheetLayout::layoutAttributesForSupplementaryView(
    std::string_view kind, const SpreadsheetIndexPath& indexPath) const {
    if (kind != headerKind || !cellFrame({indexPath.item, 0})) return std::nullopt;
    SpreadsheetLayoutAttributes attributes;
    attributes.category = SpreadsheetElementCategory::header;
    attributes.indexPath = indexPath;
    attributes.frame = headerFrame(indexPath);
    attributes.zIndex = headerZIndex;
    return attributes;
}

GridRect SpreadsheetLayout::headerFrame(const SpreadsheetIndexPath& indexPath) const {
    std::optional<GridRect> column = cellFrame({indexPath.item, 0});
    if (!column) return {};
    // Taking y from the scroll offset pins the header to the top of the view. The frame therefore
    // holds only for the current offset and must be asked for again after scrolling.
    return {column->x, contentOffset_.y, column->width, rowHeight};
}

std::int64_t SpreadsheetLayout::columnIndexAtX(double x) const {
    const std::vector<double>& p = columnsPosition_;
    const std::vector<double>& w = columnsWidth_;
    auto n = static_cast<std::int64_t>(std::min(p.size(), w.size()));
    if (n == 0) return -1;
    // Any x left of the first column counts as column 0, and any x past the start of the last one
    // counts as the last, so the search handles only what lies between.
    if (x <= p[0] + w[0]) return 0;
    if (x >= p[n - 1]) return n - 1;
    double contentWidth = collectionViewContentSize().width;
    std::int64_t low = 0;
    std::int64_t high = n - 1;
    // With positions 10, 60, 160, 240, widths 50, 100, 80, 60 and small margins, x = 200 probes
    // column 1 first, which ends at 160. The range becomes 2 to 3, the next probe is (1 + 3 + 1) /
    // 2 = 2, and 160 to 240 contains x.
    std::int64_t m = (n - 1) / 2;
    // The probe always stays within [low, high]; the loop ends when the range is spent, so
    // positions that are not ascending give -1 instead of looping.
    while (low <= high && m >= low && m <= high) {
        if (p[m] < columnMargin || p[m] > contentWidth - columnMargin) return -1;
        if (p[m] <= x && x <= p[m] + w[m]) return m;
        if (m == 0 || m == n - 1) return m;
        if (x < p[m]) {
            high = m - 1;
            m = (m + low) / 2;
        } else {
            low = m + 1;
            m = (m + high + 1) / 2;
        }
    }
    return -1;
}

SpreadsheetVisibleRange SpreadsheetLayout::visibleRange(const GridRect& rect) const {
    SpreadsheetVisibleRange range;
    // If the search gives -1, the first column becomes 0 and the last stays -1, an empty range
    // that the loops over it skip.
    range.firstColumn = std::max<std::int64_t>(0, std::min(columnIndexAtX(rect.minX()), columnCount_ - 1));
    range.lastColumn = std::min(columnIndexAtX(rect.maxX()), columnCount_ - 1);
    double top = gridInsets.top + rowHeight;
    // Rows are counted from below the header row. If top were 40 and rowHeight 20, a rectangle
    // from y 95 to 130 would give 2.75 and 4.5, hence rows 2 to 4. Without rows the last row is -1
    // and the range is empty.
    range.firstRow = std::max<std::int64_t>(0, spreadsheetTruncatedIndex((rect.minY() - top) / rowHeight));
    range.lastRow = std::min(spreadsheetTruncatedIndex((rect.maxY() - top) / rowHeight), rowCount_ - 1);
    return range;
}

std::vector<SpreadsheetLayoutAttributes> SpreadsheetLayout::layoutAttributesForElementsInRect(
    const GridRect& rect) const {
    std::vector<SpreadsheetLayoutAttributes> elements;
    SpreadsheetVisibleRange range = visibleRange(rect);
    for (std::int64_t row = range.firstRow; row <= range.lastRow; ++row) {
        for (std::int64_t item = range.firstColumn; item <= range.lastColumn; ++item) {
            if (auto attributes = layoutAttributesForItem({item, row})) elements.push_back(*attributes);
        }
    }
    for (std::int64_t item = range.firstColumn; item <= range.lastColumn; ++item) {
        if (auto attributes = layoutAttributesForSupplementaryView(headerKind, {item, 0}))
            elements.push_back(*attributes);
    }
    if (elements.empty()) return elements;
    // The decorations are listed whether or not they touch rect, since their frames follow the
    // selection and the visible area rather than the rectangle asked for.
    if (selection_) {
        for (SpreadsheetDecorationKind kind : allSpreadsheetDecorationKinds) {
            if (auto attributes = layoutAttributesForDecorationView(kind)) elements.push_back(*attributes);
        }
    }
    return elements;
}

std::optional<GridRect> SpreadsheetLayout::selectionLineFrame(SpreadsheetDecorationKind kind) const {
    if (!selection_) return std::nullopt;
    std::optional<GridRect> b = cellFrame(selection_->beginIndexPath);
    std::optional<GridRect> e = cellFrame(selection_->endIndexPath);
    if (!b || !e) return std::nullopt;
    constexpr double t = selectionLineWidth;
    GridRect line;
    // Each line is centred on the block's edge, half its width outside. The vertical lines are
    // longer by one line width to fill the corners: with width 2 and a block from y 100 to 160,
    // the left line runs from 99 to 161.
    switch (kind) {
    case SpreadsheetDecorationKind::selectionLineTop:
        line = {b->minX(), b->minY() - t / 2, e->maxX() - b->minX(), t};
        break;
    case SpreadsheetDecorationKind::selectionLineLeft:
        line = {b->minX() - t / 2, b->minY() - t / 2, t, e->maxY() - b->minY() + t};
        break;
    case SpreadsheetDecorationKind::selectionLineBottom:
        line = {b->minX(), e->maxY() - t / 2, e->maxX() - b->minX(), t};
        break;
    case SpreadsheetDecorationKind::selectionLineRight:
        line = {e->maxX() - t / 2, b->minY() - t / 2, t, e->maxY() - b->minY() + t};
        break;
    default:
        return std::nullopt;
    }
    // A whole column can be as tall as the grid. Clipping keeps the visible part only, so the
    // midpoint that decorationFrame takes for a handle is the middle of what can be seen; a line
    // out of view becomes the zero rectangle.
    return line.intersection(visibleRect());
}

GridRect SpreadsheetLayout::decorationFrame(SpreadsheetDecorationKind kind) const {
    if (!selection_) return {};
    if (!isSelectionDragButton(kind)) return selectionLineFrame(kind).value_or(GridRect{});
    bool first = kind == SpreadsheetDecorationKind::selectionDragButton1;
    GridPoint centre;
    using Type = SpreadsheetSelection::SelectionType;
    if (selection_->selectionType == Type::items) {
        std::optional<GridRect> corner = cellFrame(first ? selection_->beginIndexPath : selection_->endIndexPath);
        if (!corner) return {};
        // Corner points of a block are not clipped: the handle stays on its corner.
        centre = first ? GridPoint{corner->minX(), corner->minY()} : GridPoint{corner->maxX(), corner->maxY()};
    } else {
        // Whole columns carry their handles on the left and right lines, whole rows on the top and
        // bottom ones, each at the middle of the clipped line.
        SpreadsheetDecorationKind lineKind;
        if (selection_->selectionType == Type::columns)
            lineKind =
                first ? SpreadsheetDecorationKind::selectionLineLeft : SpreadsheetDecorationKind::selectionLineRight;
        else
            lineKind =
                first ? SpreadsheetDecorationKind::selectionLineTop : SpreadsheetDecorationKind::selectionLineBottom;
        GridRect line = selectionLineFrame(lineKind).value_or(GridRect{});
        centre = {line.midX(), line.midY()};
    }
    // A line clipped away entirely leaves its handle nowhere.
    if (centre.x == 0 && centre.y == 0) return {};
    return squareAround(centre, selectionDragButtonSize);
}

std::optional<SpreadsheetLayoutAttributes> SpreadsheetLayout::layoutAttributesForDecorationView(
    SpreadsheetDecorationKind kind) const {
    // The selection can outlast a change of columns, so both corners must still have a frame
    // before any decoration is described.
    if (!selection_ || !cellFrame(selection_->beginIndexPath) || !cellFrame(selection_->endIndexPath))
        return std::nullopt;
    SpreadsheetLayoutAttributes attributes;
    attributes.category = SpreadsheetElementCategory::decoration;
    // All decorations share this index path; decorationKind tells them apart.
    attributes.indexPath = decorationIndexPath;
    attributes.decorationKind = kind;
    attributes.frame = decorationFrame(kind);
    if (isSelectionDragButton(kind)) {
        attributes.zIndex = selectionDragButtonZIndex;
        // A handle whose centre would sit under the pinned header row is not shown.
        attributes.hidden = attributes.frame.midY() < contentOffset_.y + gridInsets.top + rowHeight;
    } else {
        attributes.zIndex = selectionLineZIndex;
    }
    return attributes;
}

void SpreadsheetLayout::setSelection(std::optional<SpreadsheetSelection> selection,
                                     SpreadsheetSelectionChangeCause cause) {
    using Type = SpreadsheetSelection::SelectionType;
    if (selection) {
        // The leading column is never selected.
        selection->beginIndexPath.item = std::max<std::int64_t>(1, selection->beginIndexPath.item);
        selection->endIndexPath.item = std::max<std::int64_t>(1, selection->endIndexPath.item);
    }
    // The old value is needed twice below: to find which corner the anchor was on, and to report
    // the change.
    std::optional<SpreadsheetSelection> previous = std::exchange(selection_, selection);

    if (selection_) {
        // A single cell, row or column puts the anchor at its begin. Otherwise an anchor that is
        // still a corner stays, and one that is not follows its old corner: if a block {2, 1} to
        // {4, 5} anchored at its begin becomes {3, 2} to {4, 5}, the anchor moves to {3, 2}.
        // Clearing the selection leaves the anchor as it was.
        const SpreadsheetSelection& current = *selection_;
        bool single =
            current.singleCellIndexPath().has_value() ||
            (current.selectionType == Type::rows && current.beginIndexPath.section == current.endIndexPath.section) ||
            (current.selectionType == Type::columns && current.beginIndexPath.item == current.endIndexPath.item);
        if (single) {
            anchor_ = current.beginIndexPath;
        } else if (anchor_ && !current.corner(*anchor_) && previous) {
            // Keep the anchor on the same corner when a block grows or shrinks around it.
            if (auto corner = previous->corner(*anchor_)) anchor_ = current.indexPath(*corner);
        }
    }
    // Called last, so the delegate finds the new selection and anchor in place. It is called even
    // when the new selection equals the old one.
    if (delegate != nullptr) delegate->selectionDidChange(previous, selection_, cause);
}

}  // namespace cobblemere
