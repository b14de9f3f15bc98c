#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace cobblemere {

// The six views that draw the selection: four edge lines and the two drag handles. The order
// is the order in which they are listed among a rectangle's elements.
enum class SpreadsheetDecorationKind : std::uint8_t {
    selectionLineTop,
    selectionLineLeft,
    selectionLineBottom,
    selectionLineRight,
    selectionDragButton1,  // the handle at the begin corner
    selectionDragButton2,  // the handle at the end corner
};

inline constexpr std::array<SpreadsheetDecorationKind, 6> allSpreadsheetDecorationKinds{
    SpreadsheetDecorationKind::selectionLineTop,     SpreadsheetDecorationKind::selectionLineLeft,
    SpreadsheetDecorationKind::selectionLineBottom,  SpreadsheetDecorationKind::selectionLineRight,
    SpreadsheetDecorationKind::selectionDragButton1, SpreadsheetDecorationKind::selectionDragButton2,
};

// The kind's name as the views register it.
std::string_view spreadsheetDecorationKindName(SpreadsheetDecorationKind kind);

inline bool isSelectionDragButton(SpreadsheetDecorationKind kind) {
    return kind == SpreadsheetDecorationKind::selectionDragButton1 ||
           kind == SpreadsheetDecorationKind::selectionDragButton2;
}

}  // namespace cobblemere
