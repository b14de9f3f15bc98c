/*
 * Turns actions on one grid cell into calls on the owning SpreadsheetView or the clipboard. The
 * cell keeps no value of its own: what is copied, opened or shared is the element the input field
 * carries at that moment. Changes made in the field arrive through the delegate methods and are
 * passed on together with the cell, so the view can tell which position they belong to. The view
 * and the field are held by reference and must outlive the cell.
 */
#include "grid/ui/SpreadsheetCell.h"

#include "grid/SpreadsheetCopyText.h"
#include "grid/ui/SpreadsheetView.h"
#include "platform/LocalizedString.h"
#include "platform/ui/Clipboard.h"
#include "foundation/ByteCountText.h"

namespace cobblemere {

ShareItem spreadsheetValueShareItem(const SQLiteValue& value) {
    ShareItem item;
    if (value.isBlob()) {
        const auto& bytes = value.blobValue();
        // This constructor copies the bytes, so the item does not depend on value staying alive.
        item.data = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        item.suggestedFileName = "Value.bin";
    } else {
        item.text = value.textValue();  // the empty text for NULL
        item.mimeType = "text/plain";
        item.suggestedFileName = "Value.txt";
    }
    return item;
}

SpreadsheetCell::SpreadsheetCell(SpreadsheetView& view, DataInputTextField& dataTextField)
    : view_(view), dataTextField_(dataTextField) {}

bool SpreadsheetCell::canEditInline(const SQLiteValue& value) {
    switch (value.kind()) {
    case SQLiteValue::Kind::null:
        return true;
    case SQLiteValue::Kind::blob:
        return false;
    case SQLiteValue::Kind::text: {
        const std::string& text = value.textValue();
        // LF, VT, FF, CR, NEL, U+2028, U+2029: the line breaks a one-line field cannot show.
        if (text.find_first_of("\n\v\f\r") != std::string::npos) return false;
        // The remaining breaks take several bytes in UTF-8 and are searched as whole sequences. A
        // search for the single byte 0x85 would also hit U+00C5, which is encoded as C3 85.
        return text.find("\xC2\x85") == std::string::npos && text.find("\xE2\x80\xA8") == std::string::npos &&
               text.find("\xE2\x80\xA9") == std::string::npos;
    }
    }
    return false;
}

bool SpreadsheetCell::copy(std::string& error) {
    const SQLiteValue& value = element();
    // Tested before the copy text is built, so an oversized value is refused without filling the
    // clipboard.
    if (spreadsheetCellCopyLength(value) > spreadsheetClipboardByteLimit) {
        error = localizedFormat("The value is too large to copy (more than %@).",
                                {byteCountText(spreadsheetClipboardByteLimit, ByteCountStyle::memory)});
        return false;
    }
    Clipboard::setString(spreadsheetCellCopyText(value));
    return true;
}

void SpreadsheetCell::openInTextEditor() { view_.cellOpenTextEditor(element()); }

void SpreadsheetCell::openInHexEditor() { view_.cellOpenHexEditor(element()); }

void SpreadsheetCell::openShareSheet() { view_.cellShare(*this); }

void SpreadsheetCell::setElementToNull() {
    if (element().isNull()) return;
    dataTextField_.setElement(SQLiteValue::null());
    // setElement never notifies, so the change is reported by hand along the path that typing
    // takes.
    didChangeElement(dataTextField_);
}

void SpreadsheetCell::didChangeElement(DataInputTextField& textField) { view_.cellDidChangeElement(*this, textField); }

// NULL and blobs qualify, text does not.
bool SpreadsheetCell::canEditAsHex(DataInputTextField& textField) { return !textField.element().isText(); }

void SpreadsheetCell::editAsHex(DataInputTextField& textField) { view_.cellEditAsHex(*this, textField); }

bool SpreadsheetCell::canPerformEditAction(EditMenuAction action) const {
    switch (action) {
    case EditMenuAction::copyAsHexString:
    case EditMenuAction::openInTextEditor:
    case EditMenuAction::openInHexEditor:
    case EditMenuAction::openShareSheet:
        return true;
    default:
        return false;
    }
}

void SpreadsheetCell::performEditAction(EditMenuAction action) {
    switch (action) {
    case EditMenuAction::copyAsHexString:
        view_.copyCell(*this);
        break;
    case EditMenuAction::openInTextEditor:
        openInTextEditor();
        break;
    case EditMenuAction::openInHexEditor:
        openInHexEditor();
        break;
    case EditMenuAction::openShareSheet:
        openShareSheet();
        break;
    default:
        break;
    }
}

}  // namespace cobblemere
