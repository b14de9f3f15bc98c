#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "database/SQLiteValue.h"
#include "grid/SortDescriptor.h"
#include "grid/SpreadsheetDecorationKind.h"
#include "grid/SpreadsheetSelection.h"

namespace cobblemere {

class DataInputTextField;
class SpreadsheetCell;
class SpreadsheetView;
class ViewController;

// The rows from first to last inclusive that a delete request covers; kept as a range so that
// selecting every row of a huge grid costs nothing.
struct SpreadsheetRowRange {
    std::int64_t first = 0;
    std::int64_t last = -1;

    std::int64_t count() const { return last >= first ? last - first + 1 : 0; }
    bool contains(std::int64_t row) const { return row >= first && row <= last; }
    bool operator==(const SpreadsheetRowRange&) const = default;
};

// Offers a cell's raw value (text, the blob's bytes, the empty text for NULL) through the share
// sheet anchored at the cell. The default of SpreadsheetViewDelegate::shareCell.
void presentDefaultCellShareSheet(SpreadsheetCell& cell);

// What the grid tells the screen that hosts it, and the features the screen grants. Data
// coordinates throughout; every operation but openTextEditor and present has a default.
class SpreadsheetViewDelegate {
public:
    virtual ~SpreadsheetViewDelegate() = default;

    // After every change of the selection, with the source of the change.
    virtual void didChangeSelection(SpreadsheetView& spreadsheetView,
                                    const std::optional<SpreadsheetSelection>& previous,
                                    const std::optional<SpreadsheetSelection>& current,
                                    SpreadsheetSelectionChangeCause cause) {
        (void)spreadsheetView, (void)previous, (void)current, (void)cause;
    }
    // A drag handle (selectionDragButton1 or selectionDragButton2) began to move.
    virtual void didBeginSelectionDrag(SpreadsheetView& spreadsheetView, SpreadsheetDecorationKind handle) {
        (void)spreadsheetView, (void)handle;
    }
    // Delete for a row selection; the grid deletes nothing itself and asks no confirmation.
    virtual void deleteRows(SpreadsheetView& spreadsheetView, SpreadsheetRowRange rows) {
        (void)spreadsheetView, (void)rows;
    }
    virtual bool allowsSorting(SpreadsheetView& spreadsheetView) {
        (void)spreadsheetView;
        return false;
    }
    // After the grid's sort descriptor changed; the new one is the grid's sortDescriptor().
    virtual void sortDescriptorDidChange(SpreadsheetView& spreadsheetView,
                                         const std::optional<SortDescriptor>& previous) {
        (void)spreadsheetView, (void)previous;
    }
    // The key naming a column inside a sort descriptor.
    virtual std::string sortKey(SpreadsheetView& spreadsheetView, std::int64_t column) {
        (void)spreadsheetView;
        return std::to_string(column);
    }
    // The user changed a cell's value in its input field.
    virtual void cellDidChangeElement(SpreadsheetView& spreadsheetView, SpreadsheetCell& cell,
                                      DataInputTextField& textField) {
        (void)spreadsheetView, (void)cell, (void)textField;
    }
    // A cell's input field opened on the value the cell shows.
    virtual void cellDidBeginEditing(SpreadsheetView& spreadsheetView, SpreadsheetCell& cell) {
        (void)spreadsheetView, (void)cell;
    }
    // Escape in a cell's input field: true when the screen put the cell back as it was when the
    // field opened; otherwise the grid reports the value shown then as the cell's change.
    virtual bool cellDidCancelEditing(SpreadsheetView& spreadsheetView, SpreadsheetCell& cell) {
        (void)spreadsheetView, (void)cell;
        return false;
    }
    // Return in a cell's input field: true ends the edit.
    virtual bool cellShouldReturn(SpreadsheetView& spreadsheetView, SpreadsheetCell& cell,
                                  DataInputTextField& textField) {
        (void)spreadsheetView, (void)cell, (void)textField;
        return false;
    }
    virtual void cellEditAsHex(SpreadsheetView& spreadsheetView, SpreadsheetCell& cell, DataInputTextField& textField) {
        (void)spreadsheetView, (void)cell, (void)textField;
    }
    virtual bool allowsCellContextMenu(SpreadsheetView& spreadsheetView) {
        (void)spreadsheetView;
        return true;
    }
    virtual void openTextEditor(SpreadsheetView& spreadsheetView, const SQLiteValue& value) = 0;
    virtual void openHexEditor(SpreadsheetView& spreadsheetView, const SQLiteValue& value) {
        (void)spreadsheetView, (void)value;
    }
    // True offers "Set NULL" in the cell menu.
    virtual bool allowsEditing(SpreadsheetView& spreadsheetView) {
        (void)spreadsheetView;
        return false;
    }
    virtual void shareCell(SpreadsheetView& spreadsheetView, SpreadsheetCell& cell) {
        (void)spreadsheetView;
        presentDefaultCellShareSheet(cell);
    }
    // Presents a screen from the hosting screen.
    virtual void present(ViewController* viewController, bool animated, std::function<void()> completion) = 0;
};

}  // namespace cobblemere
