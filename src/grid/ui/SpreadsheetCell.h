#pragma once

#include "database/SQLiteValue.h"
#include "foundation/ui/EditMenu.h"
#include "grid/SpreadsheetSelection.h"
#include "grid/ui/DataInputTextField.h"
#include "platform/ui/ShareSheet.h"

namespace cobblemere {

class SpreadsheetView;

// What sharing a value offers: the text (numbers as their text), a blob's bytes, or the empty
// text for NULL.
ShareItem spreadsheetValueShareItem(const SQLiteValue& value);

// A data cell of the grid as the screens see it: its position, its state flags and the input
// field that holds its value. The grid paints its cells itself; it configures one of these for
// the cell being edited or whose menu is open, and hands it to the screen's delegate.
class SpreadsheetCell : public DataInputTextFieldDelegate, public EditMenuResponder {
public:
    SpreadsheetCell(SpreadsheetView& view, DataInputTextField& dataTextField);

    SpreadsheetView& view() const { return view_; }
    DataInputTextField& dataTextField() const { return dataTextField_; }
    // The value shown: the input field's element.
    const SQLiteValue& element() const { return dataTextField_.element(); }

    SpreadsheetIndexPath collectionViewIndexPath{-1, -1};
    SpreadsheetIndexPath dataIndexPath{-1, -1};
    bool showRightArrowIcon = false;
    bool isTheOnlyCellSelected = false;
    bool isEdited = false;
    bool enableContextMenuInteraction = false;
    bool overrideToRefuseTextFieldBecomeFirstResponder = false;
    bool hidden = false;

    // Whether the input field may start editing the element: NULL and one-line text may, a
    // multi-line text or a blob may not.
    static bool canEditInline(const SQLiteValue& value);

    // The cell's value on the clipboard: text as is, a blob as upper-case hex, NULL as the empty
    // text. False, with the reason in error, when it is too large for the clipboard.
    bool copy(std::string& error);
    void openInTextEditor();
    void openInHexEditor();
    void openShareSheet();
    // Makes the element NULL (unless it is already) and reports the change like typing does.
    void setElementToNull();

    void didChangeElement(DataInputTextField& textField) override;
    bool canEditAsHex(DataInputTextField& textField) override;
    void editAsHex(DataInputTextField& textField) override;

    bool canPerformEditAction(EditMenuAction action) const override;
    void performEditAction(EditMenuAction action) override;

private:
    SpreadsheetView& view_;
    DataInputTextField& dataTextField_;
};

}  // namespace cobblemere
