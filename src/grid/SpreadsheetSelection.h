#pragma once

#include <cstdint>
#include <optional>

namespace cobblemere {

// A position in the grid: section is the row (from 0), item is the item column, where item 0
// is the leading column of row handles and item c + 1 shows data column c.
struct SpreadsheetIndexPath {
    std::int64_t item = 0;
    std::int64_t section = 0;
    bool operator==(const SpreadsheetIndexPath&) const = default;
};

// Who changed the selection; travels unchanged from the source of the change to the delegate.
enum class SpreadsheetSelectionChangeCause : std::uint8_t {
    touch = 0,
    contextMenu = 1,
    dragHandle = 2,
    keyboard = 3,
};

enum class SpreadsheetSelectionCorner : std::uint8_t {
    begin,                // top-left of a normalised selection
    beginItemEndSection,  // bottom-left
    end,                  // bottom-right
    endItemBeginSection,  // top-right
};

// What is selected: a block of cells, a run of whole columns or a run of whole rows. Begin is
// the top-left corner and end the bottom-right one; whole columns span sections 0 to the last
// row, whole rows span items 1 to the last item column.
struct SpreadsheetSelection {
    enum class SelectionType : std::uint8_t { items = 0, columns = 1, rows = 2 };

    SpreadsheetIndexPath beginIndexPath;
    SpreadsheetIndexPath endIndexPath;
    SelectionType selectionType = SelectionType::items;

    bool operator==(const SpreadsheetSelection&) const = default;

    // The one cell of a one-cell items selection; absent for anything else, including a
    // columns or rows selection that covers a single cell.
    std::optional<SpreadsheetIndexPath> singleCellIndexPath() const;

    // Which corner the index path is, testing begin, bottom-left, end, top-right in that order.
    std::optional<SpreadsheetSelectionCorner> corner(const SpreadsheetIndexPath& indexPath) const;

    // The index path of the given corner of this selection.
    SpreadsheetIndexPath indexPath(SpreadsheetSelectionCorner corner) const;

    static SpreadsheetSelection cell(SpreadsheetIndexPath indexPath) {
        return {indexPath, indexPath, SelectionType::items};
    }
};

}  // namespace cobblemere
