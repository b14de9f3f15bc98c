#pragma once

#include <optional>

#include "grid/SpreadsheetDecorationKind.h"
#include "grid/SpreadsheetSelection.h"

namespace cobblemere {

// What the layout and its drag handles tell the grid that hosts them. Every operation has a
// default that does nothing.
class SpreadsheetLayoutDelegate {
public:
    virtual ~SpreadsheetLayoutDelegate() = default;

    // After the layout stored a new selection (both in index-path coordinates).
    virtual void selectionDidChange(const std::optional<SpreadsheetSelection>& previous,
                                    const std::optional<SpreadsheetSelection>& current,
                                    SpreadsheetSelectionChangeCause cause) {
        (void)previous, (void)current, (void)cause;
    }
    // A drag handle (selectionDragButton1 or selectionDragButton2) began to move.
    virtual void selectionDragDidBegin(SpreadsheetDecorationKind handle) { (void)handle; }
    // A drag handle was tapped.
    virtual void toggleEditMenu() {}
    // A drag handle was released, or its drag was cancelled.
    virtual void selectionDragDidEnd() {}
};

}  // namespace cobblemere
