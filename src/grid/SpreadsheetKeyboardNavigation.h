#pragma once

#include <cstdint>
#include <optional>

#include "grid/GridGeometry.h"
#include "grid/SpreadsheetLayout.h"

namespace cobblemere {

// Arrow keys by their keyboard usage code; the widget maps its own key events onto these.
enum class SpreadsheetArrowKey : int { right = 79, left = 80, down = 81, up = 82 };

// Modifier flags, compared as a whole: none moves, exactly Shift extends by one step, exactly
// Shift and Command extend to the edge, any other combination does nothing.
inline constexpr std::uint64_t spreadsheetShiftModifier = 0x20000;
inline constexpr std::uint64_t spreadsheetCommandModifier = 0x100000;
inline constexpr std::uint64_t spreadsheetControlModifier = 0x40000;
inline constexpr std::uint64_t spreadsheetOptionModifier = 0x80000;

struct SpreadsheetKeyboardNavigationResult {
    bool selectionChanged = false;
    // Set when the grid must scroll (not animated) to keep the moved cell or edge in view; the
    // layout's content offset already holds it.
    std::optional<GridPoint> contentOffset;
};

// Moves or extends the layout's selection for one arrow key press, stores it with the cause
// keyboard and scrolls just enough to show what moved. numberOfRows is the data row count of
// the grid (0 without a data source). Keys other than the arrows do nothing, and so does a
// grid without rows or without data columns.
SpreadsheetKeyboardNavigationResult handleArrowKeyPress(SpreadsheetLayout& layout, std::int64_t numberOfRows,
                                                        int keyCode, std::uint64_t modifierFlags);

}  // namespace cobblemere
