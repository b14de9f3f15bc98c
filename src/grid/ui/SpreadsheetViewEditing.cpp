/*
 * Runs the grid's in-place edit and passes a cell's requests on to the delegate. One text field
 * and one cell object are shared by the grid, so configureCell must point them at an index path
 * before their value is read. While an edit is open, editingIndexPath_ names its cell and
 * valueBeforeEdit_ holds the value a cancel goes back to; endEditing clears both. Changes reach
 * the delegate through cellDidChangeElement, so endEditing(true) reports nothing itself and just
 * closes the field.
 */
#include "grid/ui/SpreadsheetView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

#include "foundation/CMFormat.h"
#include "grid/SpreadsheetCopyText.h"
#include "grid/SpreadsheetKeyboardNavigation.h"
#include "grid/ui/DataInputTextField.h"
#include "grid/ui/SpreadsheetCell.h"
#include "platform/LocalizedString.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ShareSheet.h"
#include "foundation/ByteCountText.h"
#include "grid/ui/SpreadsheetViewSupport.h"

namespace cobblemere {

using namespace spreadsheetview;

// MARK: - Editing

void SpreadsheetView::endCellEditing() {
    hideEditMenu();
    endEditing(true);
    // Needed even after endEditing, which returns early and leaves the focus alone when no edit is
    // open.
    setFocus();
}

bool SpreadsheetView::beginEditingSelectedCell() {
    const std::optional<SpreadsheetSelection>& s = layout_.selection();
    std::optional<SpreadsheetIndexPath> indexPath = s ? s->singleCellIndexPath() : std::nullopt;
    // Data columns start at item 1 and data rows at section 0, so item 0 is turned away here.
    if (!indexPath || indexPath->item < 1 || indexPath->section >= dataRowCount()) return false;
    if (editingIndexPath_ == indexPath) return true;
    // The earlier edit must close before configureCell below, because endEditing finishes by
    // configuring the shared cell for the old position.
    endEditing(true);
    scrollToShow(*indexPath);
    configureCell(*indexPath);
    if (!SpreadsheetCell::canEditInline(textField_->element())) {
        // A blob or a multi-line text is not edited in one line: the cell is selected instead.
        selectCell(*indexPath, SpreadsheetSelectionChangeCause::touch);
        return false;
    }
    editingIndexPath_ = *indexPath;
    valueBeforeEdit_ = textField_->element();
    placeTextField();
    // A reader names the field after the cell's column, as the grid's header shows it.
    textField_->setAccessibleName(QString::fromStdString(titleForColumn(indexPath->item)));
    textField_->show();
    textField_->setFocus(Qt::OtherFocusReason);
    textField_->end(false);
    viewport()->update();
    if (delegate_) delegate_->cellDidBeginEditing(*this, *cell_);
    return true;
}

void SpreadsheetView::moveEditingAlongRow(int step) {
    if (!editingIndexPath_) return;
    // Worked out first, because endEditing clears editingIndexPath_. With 4 data columns, a step
    // of 1 from item 4 gives 5 and a step of -1 from item 1 gives 0; both just end the edit,
    // without wrapping to another row.
    const SpreadsheetIndexPath next{editingIndexPath_->item + step, editingIndexPath_->section};
    endEditing(true);
    setFocus();
    if (next.item < 1 || next.item > dataColumnCount()) return;
    selectCell(next, SpreadsheetSelectionChangeCause::keyboard);
    scrollToShow(next);
    beginEditingSelectedCell();
    viewport()->update();
}

// Makes the cell's present value the new starting point of the open edit: a later cancel returns
// to it, and the delegate is told of a beginning again so that it can renew its own record.
void SpreadsheetView::rebaseEditing() {
    if (!editingIndexPath_) return;
    configureCell(*editingIndexPath_);
    valueBeforeEdit_ = textField_->element();
    if (delegate_) delegate_->cellDidBeginEditing(*this, *cell_);
}

void SpreadsheetView::endEditing(bool commit) {
    if (!editingIndexPath_) return;
    const SpreadsheetIndexPath indexPath = *editingIndexPath_;
    if (!commit && valueBeforeEdit_) {
        // Compared before setElement, which would make the two values equal and hide that
        // something was typed.
        const bool typed = !(textField_->element() == *valueBeforeEdit_);
        if (typed) textField_->setElement(*valueBeforeEdit_);
        // The screen puts the cell back as it was; one that cannot is told the old value as a
        // change, so it drops what was typed.
        const bool restored = delegate_ && delegate_->cellDidCancelEditing(*this, *cell_);
        if (!restored && typed) cell_->didChangeElement(*textField_);
    }
    // Read before hide(), since a hidden widget loses its focus. The edit state is also cleared
    // first, so a nested endEditing call returns at its guard.
    const bool hadFocus = textField_->hasFocus();
    editingIndexPath_.reset();
    valueBeforeEdit_.reset();
    textField_->hide();
    if (hadFocus) setFocus();
    configureCell(indexPath);
}

void SpreadsheetView::cellDidChangeElement(SpreadsheetCell& cell, DataInputTextField& textField) {
    if (delegate_) delegate_->cellDidChangeElement(*this, cell, textField);
    // Configured again only after the delegate has had the change, so the cell is set up from the
    // state the delegate left.
    configureCell(cell.collectionViewIndexPath);
}

void SpreadsheetView::cellEditAsHex(SpreadsheetCell& cell, DataInputTextField& textField) {
    if (delegate_) delegate_->cellEditAsHex(*this, cell, textField);
}

void SpreadsheetView::cellOpenTextEditor(const SQLiteValue& value) {
    if (delegate_) delegate_->openTextEditor(*this, value);
}

void SpreadsheetView::cellOpenHexEditor(const SQLiteValue& value) {
    if (delegate_) delegate_->openHexEditor(*this, value);
}

void SpreadsheetView::cellShare(SpreadsheetCell& cell) {
    if (delegate_) {
        delegate_->shareCell(*this, cell);
    } else {
        presentDefaultCellShareSheet(cell);
    }
}

void SpreadsheetView::copyCell(SpreadsheetCell& cell) {
    std::string error;
    if (!cell.copy(error)) showMessage(error);
}

QPoint SpreadsheetView::cellGlobalPosition(const SpreadsheetCell& cell) const {
    return viewport()->mapToGlobal(cellRect(cell.collectionViewIndexPath).center());
}

void SpreadsheetView::showMessage(const std::string& message) {
    if (messageHandler_) {
        messageHandler_(message);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(message), QMessageBox::Ok, this);
    // The box is opened without blocking, so no code here waits to delete it; it deletes itself
    // when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace cobblemere
