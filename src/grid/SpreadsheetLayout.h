#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "grid/GridGeometry.h"
#include "grid/SpreadsheetDecorationKind.h"
#include "grid/SpreadsheetLayoutDataSource.h"
#include "grid/SpreadsheetLayoutDelegate.h"
#include "grid/SpreadsheetSelection.h"

namespace cobblemere {

// The two fonts the layout measures with: titles in the medium system font of size 17, cell
// texts in the regular one.
enum class SpreadsheetTextFont : std::uint8_t { columnTitle, cellText };

// Width in points of one line of text drawn in the given font. The widget supplies one backed
// by its font metrics; the layout rounds the answer up to a whole point.
using SpreadsheetTextMeasurer = std::function<double(std::string_view text, SpreadsheetTextFont font)>;

enum class SpreadsheetElementCategory : std::uint8_t { cell, header, decoration };

// Where one element of the grid goes. Cells and headers are addressed by index path;
// decorations by kind (their index path is always item 0, section 0).
struct SpreadsheetLayoutAttributes {
    SpreadsheetElementCategory category = SpreadsheetElementCategory::cell;
    SpreadsheetIndexPath indexPath;
    std::optional<SpreadsheetDecorationKind> decorationKind;
    GridRect frame;
    int zIndex = 0;
    bool hidden = false;
};

// Item columns and rows a rectangle touches; a range whose first exceeds its last is empty.
struct SpreadsheetVisibleRange {
    std::int64_t firstColumn = 0;
    std::int64_t lastColumn = -1;
    std::int64_t firstRow = 0;
    std::int64_t lastRow = -1;
    bool operator==(const SpreadsheetVisibleRange&) const = default;
};

// Geometry of the grid: one section per row with the leading column at item 0, a header row
// pinned to the top of the visible area, measured column widths, the current selection with
// its keyboard anchor, and the frames of the selection lines and drag handles. It holds the
// visible rectangle (content offset and size) that the widget scrolls, so every answer is in
// content coordinates and needs no view.
class SpreadsheetLayout {
public:
    static constexpr GridInsets gridInsets{0, 0.5, 8, 8};
    static constexpr double rowHeight = 35;
    static constexpr double leadingColumnWidth = 35;
    static constexpr double columnMargin = 2;
    static constexpr double maximumColumnWidth = 640;
    static constexpr double selectionLineWidth = 3;
    // What a cell's trailing arrow takes from its text.
    static constexpr double cellArrowWidth = 12;
    static constexpr GridSize selectionDragButtonSize{36, 36};
    static constexpr SpreadsheetIndexPath decorationIndexPath{0, 0};
    // Text padding added to every measured title or cell text.
    static constexpr double textPadding = 24;
    // At most this many rows from the first, as many from the last, and this many characters per
    // cell are measured.
    static constexpr std::int64_t measuredRowLimit = 51;
    static constexpr std::size_t measuredCharacterLimit = 200;

    static constexpr int cellZIndex = 0;
    static constexpr int selectionLineZIndex = 10;
    static constexpr int headerZIndex = 20;
    static constexpr int selectionDragButtonZIndex = 21;

    explicit SpreadsheetLayout(SpreadsheetTextMeasurer measurer);

    // Both are held, not owned; the hosting grid outlives its layout.
    SpreadsheetLayoutDelegate* delegate = nullptr;
    SpreadsheetLayoutDataSource* dataSource = nullptr;

    // Set by the host: true re-measures the columns in the next preparation.
    bool invalidateLayoutCache = true;
    // Asks the next preparation to measure the rows again while keeping the layout steady: a
    // column grows to fit the new rows and never narrows. Used when a reload brings the same
    // columns with other rows (another limit, another order), so no number is cut short.
    void growColumnsToFitNextPreparation() { growColumnsToFit_ = true; }

    std::int64_t columnCount() const { return columnCount_; }
    std::int64_t rowCount() const { return rowCount_; }
    const std::vector<double>& columnsWidth() const { return columnsWidth_; }
    const std::vector<double>& columnsPosition() const { return columnsPosition_; }
    const std::optional<SpreadsheetSelection>& selection() const { return selection_; }
    const std::optional<SpreadsheetIndexPath>& selectionAnchorForArrowKeyIndexPath() const { return anchor_; }

    // The visible rectangle: the widget reports scrolling and resizing here.
    GridPoint contentOffset() const { return contentOffset_; }
    GridSize boundsSize() const { return boundsSize_; }
    void setContentOffset(GridPoint offset) { contentOffset_ = offset; }
    void setBoundsSize(GridSize size) { boundsSize_ = size; }
    GridRect visibleRect() const { return {contentOffset_.x, contentOffset_.y, boundsSize_.width, boundsSize_.height}; }

    // Counts rows and item columns, and measures the columns when the cache is invalid. The
    // cache is valid afterwards, so scrolling never measures again until the host invalidates.
    void prepareLayout();

    GridSize collectionViewContentSize() const;

    // Cells of the visible range row by row, then the header views, then (with a selection)
    // the six selection decorations. Never walks rows or columns outside the range.
    std::vector<SpreadsheetLayoutAttributes> layoutAttributesForElementsInRect(const GridRect& rect) const;
    // Absent for an item or section outside the measured grid.
    std::optional<SpreadsheetLayoutAttributes> layoutAttributesForItem(const SpreadsheetIndexPath& indexPath) const;
    // Only the kind "header" has supplementary views.
    std::optional<SpreadsheetLayoutAttributes> layoutAttributesForSupplementaryView(
        std::string_view kind, const SpreadsheetIndexPath& indexPath) const;
    // Absent without a selection or when the selection lies outside the measured columns.
    std::optional<SpreadsheetLayoutAttributes> layoutAttributesForDecorationView(SpreadsheetDecorationKind kind) const;

    // The item column containing x, or -1. A halving search over the column positions.
    std::int64_t columnIndexAtX(double x) const;
    // The frame of an item's header view, pinned to the top of the visible rectangle.
    GridRect headerFrame(const SpreadsheetIndexPath& indexPath) const;
    // Frame of a selection decoration before hiding; the zero rectangle without a selection.
    GridRect decorationFrame(SpreadsheetDecorationKind kind) const;
    SpreadsheetVisibleRange visibleRange(const GridRect& rect) const;
    // A cell's frame; absent for an item beyond the measured columns or a negative index.
    std::optional<GridRect> cellFrame(const SpreadsheetIndexPath& indexPath) const;

    // The only way the selection changes: raises items below 1 to 1, stores it, moves the
    // keyboard anchor and tells the delegate with the cause.
    void setSelection(std::optional<SpreadsheetSelection> selection, SpreadsheetSelectionChangeCause cause);

private:
    void measureColumns();
    std::optional<GridRect> selectionLineFrame(SpreadsheetDecorationKind kind) const;

    SpreadsheetTextMeasurer measurer_;
    bool growColumnsToFit_ = false;
    std::int64_t columnCount_ = 0;
    std::int64_t rowCount_ = 0;
    std::vector<double> columnsWidth_;
    std::vector<double> columnsPosition_;
    std::optional<SpreadsheetSelection> selection_;
    std::optional<SpreadsheetIndexPath> anchor_;
    GridPoint contentOffset_;
    GridSize boundsSize_;
};

// Row index for a y coordinate measured from the first row's top, truncated toward zero and
// saturated, so huge or invalid coordinates never overflow.
std::int64_t spreadsheetTruncatedIndex(double value);

}  // namespace cobblemere
