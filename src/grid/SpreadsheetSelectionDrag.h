#pragma once

#include "grid/GridGeometry.h"
#include "grid/SpreadsheetLayout.h"

namespace cobblemere {

// The selection for a drag handle held at point (content coordinates): the edge the handle
// moves follows the cell under the point, taking a cell outside the starting selection in only
// once the point has passed the third of that cell nearest to the selection. Stores the result
// through the layout with the cause; does nothing without a selection, for a point outside the
// content, or when the result equals the current selection. Returns whether it stored one.
bool updateSelectionForDrag(SpreadsheetLayout& layout, const SpreadsheetSelection& selectionWhenDragBegan,
                            bool isDraggingBeginDragButton, SpreadsheetSelectionChangeCause cause, GridPoint point);

// The content offset after one auto-scroll step for a point (content coordinates) held near an
// edge of the visible area: 150 points toward an edge the point is within 50 points of (top and
// left win), clamped to the content. Does not change the layout.
GridPoint autoScrollNearEdge(const SpreadsheetLayout& layout, GridPoint point);

// One drag of a selection handle, from press to release. The widget forwards the pan events in
// viewport coordinates and runs a repeating timer of autoScrollInterval while the drag lasts.
class SpreadsheetSelectionDragSession {
public:
    static constexpr double autoScrollInterval = 0.3;  // seconds

    explicit SpreadsheetSelectionDragSession(SpreadsheetLayout& layout) : layout_(layout) {}

    // A handle (selectionDragButton1 or selectionDragButton2) began to move. Returns false, and
    // starts nothing, when there is no selection; otherwise tells the layout's delegate.
    bool begin(SpreadsheetDecorationKind handle);
    // The finger moved to a point of the viewport.
    void dragChanged(GridPoint pointInViewport);
    // The auto-scroll timer fired with the finger at a point of the viewport: scrolls toward a
    // near edge, then extends the selection at the same place of the viewport. Returns the new
    // content offset (already in the layout) for the widget to scroll to, animated.
    std::optional<GridPoint> timerFired(GridPoint pointInViewport);
    // The pan ended, was cancelled or failed.
    void end();
    // A tap on a handle.
    void tap();

    bool isActive() const { return state_ != State::idle; }
    const SpreadsheetSelection& selectionWhenDragBegan() const { return selectionWhenDragBegan_; }
    bool isDraggingBeginDragButton() const { return isDraggingBeginDragButton_; }

private:
    enum class State { idle, began, changed };

    void update(GridPoint pointInViewport);

    SpreadsheetLayout& layout_;
    State state_ = State::idle;
    SpreadsheetDecorationKind handle_ = SpreadsheetDecorationKind::selectionDragButton1;
    SpreadsheetSelection selectionWhenDragBegan_;
    bool isDraggingBeginDragButton_ = true;
};

}  // namespace cobblemere
