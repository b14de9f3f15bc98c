/*
 * Gives a view's screen its refresh and more buttons and turns a repeated touch on a cell into an
 * editor. The touch handler chooses hex or text by the value's type, and the two open functions
 * turn away the opposite kind before presenting. Nothing here writes to the result manager.
 */
#include "data/ui/ViewDataViewController.h"

#include "data/ui/CellEditorSeams.h"

namespace cobblemere {

void ViewDataViewController::viewDidLoad() {
    CMDataViewController::viewDidLoad();
    auto [refresh, more] = makeRefreshAndMoreItems();
    navigationItem().setRightBarButtonItems({refresh, more});
    // The filter editor takes its field names from the view's columns; a failure is not shown.
    if (table_) {
        std::optional<SQLiteError> error;
        table_->initTableInfo(error);
    }
}

void ViewDataViewController::didChangeSelection(SpreadsheetView& view,
                                                const std::optional<SpreadsheetSelection>& previous,
                                                const std::optional<SpreadsheetSelection>& current,
                                                SpreadsheetSelectionChangeCause cause) {
    if (cause != SpreadsheetSelectionChangeCause::touch) return;
    const auto cell = current ? current->singleCellIndexPath() : std::nullopt;
    // Negative indexes must be gone before the casts below, where -1 would become the largest
    // size_t.
    if (!cell || cell->item < 0 || cell->section < 0) return;
    const auto previousCell = previous ? previous->singleCellIndexPath() : std::nullopt;
    // The touch that first selects a cell stops here, because the previous selection was another
    // cell or none.
    if (previousCell != cell) return;
    const auto value = manager_.value(static_cast<std::size_t>(cell->item), static_cast<std::size_t>(cell->section));
    if (value.isBlob()) {
        openHexEditor(view, value);
    } else if (value.isText() && containsLineBreak(value.textValue())) {
        openTextEditor(view, value);
    }
}

void ViewDataViewController::openTextEditor(SpreadsheetView&, const SQLiteValue& value) {
    if (value.isBlob()) return;
    // NULL has no text, so it opens as an empty page.
    presentCellTextEditor(*this, {value.isNull() ? std::string() : value.textValue(), true, {}});
}

void ViewDataViewController::openHexEditor(SpreadsheetView&, const SQLiteValue& value) {
    if (value.isText()) return;
    presentCellHexEditor(*this, {value.blobValue(), true, {}});
}

}  // namespace cobblemere
