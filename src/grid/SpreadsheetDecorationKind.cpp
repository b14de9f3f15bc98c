/*
 * Maps each selection decoration kind to a string literal, so the returned view stays valid for
 * the whole run of the program and needs no owner.
 */
#include "grid/SpreadsheetDecorationKind.h"

namespace cobblemere {

std::string_view spreadsheetDecorationKindName(SpreadsheetDecorationKind kind) {
    switch (kind) {
    case SpreadsheetDecorationKind::selectionLineTop:
        return "selectionLineTopLayoutKind";
    case SpreadsheetDecorationKind::selectionLineLeft:
        return "selectionLineLeftLayoutKind";
    case SpreadsheetDecorationKind::selectionLineBottom:
        return "selectionLineBottomLayoutKind";
    case SpreadsheetDecorationKind::selectionLineRight:
        return "selectionLineRightLayoutKind";
    case SpreadsheetDecorationKind::selectionDragButton1:
        return "selectionDragButton1LayoutKind";
    case SpreadsheetDecorationKind::selectionDragButton2:
        return "selectionDragButton2LayoutKind";
    }
    // Reached only by a value outside the six enumerators, which gets an empty name.
    return {};
}

}  // namespace cobblemere
