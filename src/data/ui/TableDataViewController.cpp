/*
 * Makes a table's data grid editable. Typing in a cell becomes a pending value in manager_, and
 * commitEdits writes the pending values when Done or Return is pressed or the selection moves to
 * another row; reloadCommittedRows then repaints what was written and shows the error, if there
 * was one. The bar follows the same state: Done and Cancel while something is pending, otherwise
 * Refresh, More and Add. Values from the text and hex editors take their own path through
 * finishEditorSave, which commits on a worker with a copy of the data.
 */
#include "data/ui/TableDataViewController.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <utility>

#include "data/ui/CellEditorSeams.h"
#include "grid/ui/DataInputTextField.h"
#include "grid/ui/SpreadsheetCell.h"
#include "platform/ui/UnsavedChangesAlert.h"
#include "platform/ui/UnsavedWork.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace cobblemere {

namespace {

// Values typed and not yet written: a pending cell of a stored row or of the row being added.
bool holdsTypedValues(const CMSQLiteResultManager& manager) {
    // Narrower than hasPendingChanges: a row entry with no values in it, or a row being added that
    // is still empty, does not count as typed.
    if (!manager.editedResult()) return false;
    for (const auto& [row, values] : manager.editedResult()->editedResults())
        if (!values.empty()) return true;
    return false;
}

// Has the cell's editor take Escape before the window's shortcuts (the bar's Cancel): there
// Escape takes back that cell's typing only.
class EditorTakesEscape : public QObject {
public:
    using QObject::QObject;

protected:
    // Qt sends ShortcutOverride to the focused widget before it tries shortcuts. Accepting it
    // makes the key arrive as an ordinary key press in the field, so the shortcut does not fire.
    // Escape with a modifier passes through untouched.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        key->accept();
        return true;
    }
};

}  // namespace

TableDataViewController::TableDataViewController(QObject* parent) : CMDataViewController(parent) {}

TableDataViewController::~TableDataViewController() = default;

void TableDataViewController::viewDidLoad() {
    manager_.setTable(table_);
    CMDataViewController::viewDidLoad();
    QPointer<TableDataViewController> self(this);
    auto* refresh = new BarButtonItem(
        BarButtonItem::SystemItem::refresh,
        [self] {
            if (self) self->refreshPressed();
        },
        this);
    // While rows are loading or edits are pending, only Refresh is offered; didLoadData brings in
    // the full set of buttons afterwards.
    if (!hasPendingChanges() && !isLoading())
        updateBarButtonItems();
    else
        setRightItems({refresh}, nullptr);
    if (spreadsheetView) spreadsheetView->setEnableSelectedHighlighting(true);
    if (spreadsheetView && spreadsheetView->textField())
        spreadsheetView->textField()->installEventFilter(new EditorTakesEscape(this));
}

void TableDataViewController::viewWillAppear() {
    CMDataViewController::viewWillAppear();
    if (spreadsheetView) spreadsheetView->setFocus();
    // Only a virtual keyboard (an input panel) reports a rectangle; a hardware one changes nothing.
    auto* input = QGuiApplication::inputMethod();
    QPointer<TableDataViewController> self(this);
    // The connection is kept so that viewWillDisappear can drop it; otherwise a hidden screen
    // would go on changing its insets, and each new appearance would add another connection.
    keyboardConnection_ = QObject::connect(input, &QInputMethod::keyboardRectangleChanged, this, [self, input] {
        if (!self) return;
        const QRectF rect = input->keyboardRectangle();
        if (input->isVisible() && rect.height() > 0)
            self->keyboardDidChange(rect.height());
        else
            self->keyboardDidChange(std::nullopt);
    });
}

void TableDataViewController::viewWillDisappear() {
    CMDataViewController::viewWillDisappear();
    if (spreadsheetView) {
        spreadsheetView->endEditing(true);
        spreadsheetView->setFocus();
    }
    QObject::disconnect(keyboardConnection_);
}

// The toolbar's height is taken off because the inset applies to the grid, not to the whole
// window. With a keyboard of 300 and a toolbar of 44 the inset is 300 - 44 + 6 = 262.
double TableDataViewController::keyboardBottomInset(double keyboardHeight, double toolbarHeight) {
    return keyboardHeight - toolbarHeight + 6;
}

void TableDataViewController::keyboardDidChange(std::optional<double> keyboardHeight) {
    if (!spreadsheetView) return;
    // Starts from default insets, so calling this without a height takes back the room made for
    // the keyboard.
    GridInsets inset;
    if (keyboardHeight) inset.bottom = keyboardBottomInset(*keyboardHeight, toolBar ? toolBar->height() : 0);
    spreadsheetView->setContentInset(inset);
}

// Also true for a row being added in which nothing has been typed yet, and for a row entry that
// holds no values.
bool TableDataViewController::hasPendingChanges() const {
    return manager_.isAddingRow || (manager_.editedResult() && !manager_.editedResult()->editedResults().empty());
}

// Negative rows are turned away first, since the cast to an unsigned index would make them huge.
bool TableDataViewController::rowHasPendingEntry(std::int64_t row) const {
    if (row < 0 || !manager_.editedResult()) return false;
    return manager_.editedResult()->editedResults().count(static_cast<std::size_t>(row)) > 0;
}

// The open field is closed before the rows are loaded anew, so it does not stay open over a cell
// that may then hold other data.
void TableDataViewController::loadData() {
    if (spreadsheetView) {
        spreadsheetView->endEditing(true);
        spreadsheetView->setFocus();
    }
    CMDataViewController::loadData();
}

void TableDataViewController::didLoadData() {
    // The record describes a cell of the rows shown before; restoring it into the new ones could
    // bring back a value that no longer belongs there.
    cellBeforeEdit_.reset();
    updateBarButtonItems();
}

bool TableDataViewController::canExportStatements() const { return table_ && !table_->isVirtualTable(); }

void TableDataViewController::setRightItems(QList<BarButtonItem*> items, BarButtonItem* left) {
    auto& item = navigationItem();
    item.setRightBarButtonItems(items);
    item.setLeftBarButtonItems(left ? QList<BarButtonItem*>{left} : QList<BarButtonItem*>{});
    // Items that are not reused are deleted here, which makes this method the owner of the bar's
    // buttons. The deletion is deferred because the call often comes from a button's own handler:
    // Done commits, and the commit rebuilds the bar while that handler is still running.
    for (auto* old : ownedItems_)
        if (!items.contains(old) && old != left) old->deleteLater();
    ownedItems_ = items;
    if (left) ownedItems_.append(left);
}

void TableDataViewController::updateBarButtonItems() {
    QPointer<TableDataViewController> self(this);
    if (hasPendingChanges()) {
        auto* done = new BarButtonItem(
            BarButtonItem::SystemItem::done,
            [self] {
                if (self) self->doneBarButtonItemPressed();
            },
            this);
        auto* cancel = new BarButtonItem(
            BarButtonItem::SystemItem::cancel,
            [self] {
                if (self) self->refreshPressed();
            },
            this);
        // A click drops the typed row or cell; Escape does not: the window shows more than this
        // screen, and the other ways away from typed work (another row, Done, closing) ask first.
        // With nothing typed (a row being added, still empty) Escape backs out as a click does.
        // Escape in the cell's editor takes back that cell's typing.
        if (holdsTypedValues(manager_)) cancel->setShortcut(QKeySequence());
        setRightItems({done}, cancel);
        // The Add item has just been scheduled for deletion by setRightItems, so the pointer to it
        // must not be kept.
        addButton = nullptr;
        if (limitBarButtonItem) limitBarButtonItem->setEnabled(false);
        if (filterBarButtonItem) filterBarButtonItem->setEnabled(false);
        return;
    }
    auto [refresh, more] = makeRefreshAndMoreItems();
    auto* add = new BarButtonItem(
        BarButtonItem::SystemItem::add,
        [self] {
            if (self) self->addPressed();
        },
        this);
    setRightItems({refresh, more, add}, nullptr);
    addButton = add;
    if (limitBarButtonItem) limitBarButtonItem->setEnabled(true);
    if (filterBarButtonItem) filterBarButtonItem->setEnabled(true);
}

// An outcome and an error can come together, when some rows were written before one failed. The
// written rows are then still repainted and reported through rowsDidChange, while the result is
// false so that callers such as Done leave the focus where it is. With no outcome and no error the
// result is true.
bool TableDataViewController::commitEdits() {
    std::optional<SQLiteError> error;
    auto outcome = manager_.commitEdits(error);
    if (outcome)
        reloadCommittedRows(outcome->first, error ? std::optional<std::string>(error->errorDescription) : std::nullopt);
    if (outcome && !outcome->first.empty() && rowsDidChange) rowsDidChange();
    return !error;
}

void TableDataViewController::reloadCommittedRows(const CMSQLiteResultManager::IndexSet& rows,
                                                  const std::optional<std::string>& message) {
    // A row written while its field stays open (an arrow key moved the selection): what was
    // written is what Escape in that field puts back from now on.
    const bool editingRowWritten = cellBeforeEdit_ && rows.count(cellBeforeEdit_->row) > 0;
    if (editingRowWritten) cellBeforeEdit_.reset();
    if (spreadsheetView) {
        auto redraw = rows;
        std::optional<SpreadsheetIndexPath> selected;
        if (auto selection = spreadsheetView->selection())
            if (auto cell = selection->singleCellIndexPath(); cell && cell->section >= 0) {
                redraw.insert(static_cast<std::size_t>(cell->section));
                selected = *cell;
            }
        const auto columns = numberOfColumns(*spreadsheetView);
        const auto rowCount = numberOfRows(*spreadsheetView);
        // Cells out of sight are painted from the rows when they come into view: only the shown
        // ones and the selected one are configured now, however many rows were written.
        const QRect shown = spreadsheetView->viewport()->rect();
        for (auto row : redraw) {
            // The row count is read after the commit, so an index at or past it names a row the
            // grid no longer has.
            if (static_cast<std::int64_t>(row) >= rowCount) continue;
            for (std::int64_t item = 1; item <= columns; ++item) {
                // Data columns start at item 1 in these grid paths, so data column 0 is item 1
                // here; finishEditorSave adds 1 for the same reason.
                const SpreadsheetIndexPath cell{item, static_cast<std::int64_t>(row)};
                if (cell == selected || spreadsheetView->cellRect(cell).intersects(shown))
                    spreadsheetView->configureDataCell(cell);
            }
        }
        spreadsheetView->invalidateLayout();
        if (editingRowWritten) spreadsheetView->rebaseEditing();
    }
    updateRecordsCount();
    // Shown after the repaint, so that rows written before the failure already look written behind
    // the alert.
    if (message) showAlert(localizedString("Error"), *message);
    updateBarButtonItems();
}

void TableDataViewController::addPressed() {
    // One row is added at a time: isAddingRow itself counts as a pending change, so a second call
    // does nothing until the first row is written or dropped.
    if (hasPendingChanges() || !manager_.sqliteResult) return;
    manager_.isAddingRow = true;
    // The new row comes right after the stored ones. With 10 stored rows, indexes 0 to 9, the grid
    // scrolls to row 10. The flag is set before the reload so that the reload already sees the
    // added row.
    if (spreadsheetView) spreadsheetView->reloadDataAndScroll(static_cast<std::int64_t>(storedRowCount()));
    updateRecordsCount();
    updateBarButtonItems();
}

void TableDataViewController::doneBarButtonItemPressed() {
    // The open field is closed before the commit. Focus goes back to the grid only if the commit
    // reported no error.
    if (spreadsheetView) spreadsheetView->endEditing(true);
    if (commitEdits() && spreadsheetView) spreadsheetView->setFocus();
}

void TableDataViewController::confirmLeaving(std::function<void()> proceed) {
    cobblemere::confirmLeaving(*this, std::move(proceed));
}

void TableDataViewController::confirmLeavingPendingChanges(std::function<void(bool mayLeave)> answered) {
    // Editing ends before the question is asked, so the answer applies to edits that no open field
    // is still changing.
    if (spreadsheetView) spreadsheetView->endEditing(true);
    QPointer<TableDataViewController> self(this);
    // Saving allows leaving only if the commit gave no error and nothing is left pending.
    // Discarding clears the pending values first and then reloads the grid, the count and the bar,
    // which all read the manager's state.
    presentUnsavedChangesAlert(*this, table_ ? table_->name() : std::string(),
                               {[self] { return self && self->commitEdits() && !self->hasPendingChanges(); },
                                [self] {
                                    if (!self) return;
                                    self->manager_.resetEditedResult();
                                    if (self->spreadsheetView) self->spreadsheetView->reloadData(false);
                                    self->updateRecordsCount();
                                    self->updateBarButtonItems();
                                },
                                std::move(answered),
                                {}});
}

bool TableDataViewController::isCellEdited(SpreadsheetView& view, std::int64_t column, std::int64_t row) {
    // The row being added sits at index storedRowCount, just past the stored rows, and counts as
    // edited in each of its columns even before anything is typed.
    if (manager_.isAddingRow && row == static_cast<std::int64_t>(storedRowCount()) && column >= 0) return true;
    return CMDataViewController::isCellEdited(view, column, row);
}

// Pending values are kept by row index, so deleting rows while some are pending could leave those
// values attached to different rows.
bool TableDataViewController::canDeleteRows(SpreadsheetView&) { return !hasPendingChanges(); }

bool TableDataViewController::allowsEditing(SpreadsheetView&) { return true; }

void TableDataViewController::cellDidBeginEditing(SpreadsheetView&, SpreadsheetCell& cell) {
    // Cleared before the checks below, so that an early return leaves no record of the previously
    // edited cell.
    cellBeforeEdit_.reset();
    const auto index = cell.dataIndexPath;
    const auto& edits = manager_.editedResult();
    if (index.section < 0 || index.item < 0 || !edits || !manager_.sqliteResult ||
        static_cast<std::size_t>(index.item) >= manager_.sqliteResult->columns.size())
        return;
    const auto row = static_cast<std::size_t>(index.section);
    const auto column = static_cast<std::size_t>(index.item);
    // Remembers what was pending in the cell before this typing, and whether the row had an entry
    // at all. The pointer to the edits is kept only for comparison, to notice later that they have
    // been replaced by another object.
    cellBeforeEdit_ =
        CellBeforeEdit{edits.get(), row, column, edits->editedValue(row, manager_.sqliteResult->columns[column]),
                       edits->editedResults().count(row) > 0};
}

bool TableDataViewController::cellDidCancelEditing(SpreadsheetView&, SpreadsheetCell& cell) {
    // Taken and cleared in one step, so a record is used for one cancel at most.
    const auto before = std::exchange(cellBeforeEdit_, std::nullopt);
    const auto index = cell.dataIndexPath;
    const auto& edits = manager_.editedResult();
    // Without a record of the cell from when its field opened (something was written or loaded
    // meanwhile) the pending edits stay as they are: the grid shows what they hold.
    if (!before || !edits || before->edits != edits.get() || !manager_.sqliteResult ||
        index.section != static_cast<std::int64_t>(before->row) ||
        index.item != static_cast<std::int64_t>(before->column) ||
        before->column >= manager_.sqliteResult->columns.size())
        return true;
    // Puts back the earlier pending value instead of simply clearing the cell: if "a" was pending
    // and the field was reopened and changed to "ab", cancelling returns to "a". Passing
    // rowHadEntry lets the edits tell a row that was already pending from one that only this
    // typing made pending, and the bar is then updated to match.
    edits->restoreEditedValue(before->row, manager_.sqliteResult->columns[before->column], before->pending,
                              before->rowHadEntry);
    updateBarButtonItems();
    return true;
}

void TableDataViewController::cellDidChangeElement(SpreadsheetView&, SpreadsheetCell& cell,
                                                   DataInputTextField& textField) {
    const auto index = cell.dataIndexPath;
    if (index.section < 0 || index.item < 0) return;
    // Each change in the field goes straight into the pending values, which is why the bar is
    // refreshed here as well: the first change brings up Done and Cancel. Nothing is written to
    // the table at this point.
    manager_.setValue(static_cast<std::size_t>(index.section), static_cast<std::size_t>(index.item),
                      textField.element());
    updateBarButtonItems();
}

bool TableDataViewController::cellShouldReturn(SpreadsheetView& view, SpreadsheetCell&, DataInputTextField&) {
    // With an error the result is false and the focus is not moved, so the user can correct the
    // value where it was typed.
    const bool ok = commitEdits();
    if (ok) view.setFocus();
    return ok;
}

void TableDataViewController::cellEditAsHex(SpreadsheetView&, SpreadsheetCell&, DataInputTextField& textField) {
    textField.clearFocus();
    presentHexEditor(textField.element());
}

void TableDataViewController::openTextEditor(SpreadsheetView&, const SQLiteValue& value) { presentTextEditor(value); }

void TableDataViewController::openHexEditor(SpreadsheetView&, const SQLiteValue& value) { presentHexEditor(value); }

std::string TableDataViewController::deleteConfirmationTitle(std::size_t count) {
    return localizedFormat("Are you sure you want to delete %@?",
                           {localizedFormat("%d record(s)", {std::to_string(count)})});
}

std::string TableDataViewController::deleteConfirmationMessage(std::size_t count) {
    const std::string subject = count == 1  ? localizedString("This record")
                                : count > 1 ? localizedString("These records")
                                            : std::string();
    return localizedFormat("%@ will be deleted immediately. You can't undo this action.", {subject});
}

void TableDataViewController::deleteRows(SpreadsheetView&, SpreadsheetRowRange range) {
    CMSQLiteResultManager::IndexSet rows;
    // The range is cut to stored rows, which leaves out a row being added. With 10 stored rows, a
    // range of 8 to 12 gives rows 8 and 9. The count is cast to a signed type before 1 is
    // subtracted, so an empty table gives -1 and the loop does not run.
    const auto last = std::min<std::int64_t>(range.last, static_cast<std::int64_t>(storedRowCount()) - 1);
    for (auto row = std::max<std::int64_t>(range.first, 0); row <= last; ++row)
        rows.insert(static_cast<std::size_t>(row));
    if (rows.empty()) return;
    auto* alert = new AlertController(deleteConfirmationTitle(rows.size()), deleteConfirmationMessage(rows.size()),
                                      AlertController::Style::alert);
    QPointer<TableDataViewController> self(this);
    // The rows are captured by value, so the deletion covers what the alert counted even if the
    // selection changes while it is open.
    alert->addAction({localizedString("Delete"), AlertAction::Style::destructive, [self, rows] {
                          if (self) self->performDeleteRows(rows);
                      }});
    alert->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
    ViewController::present(alert, true);
}

void TableDataViewController::performDeleteRows(const CMSQLiteResultManager::IndexSet& rows) {
    std::optional<SQLiteError> error;
    // Some rows may be gone although an error is returned, so the grid and the count are refreshed
    // in either case, and rowsDidChange depends on the deleted rows and not on the error.
    const auto deleted = manager_.deleteRows(rows, error);
    if (spreadsheetView) spreadsheetView->reloadData(true);
    updateRecordsCount();
    if (error) showAlert(localizedString("Error"), error->errorDescription);
    if (!deleted.empty() && rowsDidChange) rowsDidChange();
}

void TableDataViewController::didChangeSelection(SpreadsheetView&, const std::optional<SpreadsheetSelection>& previous,
                                                 const std::optional<SpreadsheetSelection>& current,
                                                 SpreadsheetSelectionChangeCause cause) {
    const auto cell = current ? current->singleCellIndexPath() : std::nullopt;
    if (!cell || cell->item < 0 || cell->section < 0) return;
    const auto value = manager_.value(static_cast<std::size_t>(cell->item), static_cast<std::size_t>(cell->section));
    const auto previousCell = previous ? previous->singleCellIndexPath() : std::nullopt;
    // Touching the cell that is already selected opens an editor: hex for a blob, text for a value
    // with line breaks. Other values get no separate editor, and in neither case is anything
    // committed.
    if (cause == SpreadsheetSelectionChangeCause::touch && previousCell == cell) {
        if (value.isBlob())
            presentHexEditor(value);
        else if (value.isText() && containsLineBreak(value.textValue()))
            presentTextEditor(value);
        return;
    }
    if (!previousCell || previousCell->section == cell->section) return;
    // Leaving a row commits, but moving back into a pending one does not. Say row 4 failed to
    // write and the selection is on row 7: going back to row 4 returns here, so the failing write
    // is not tried again before the row can be corrected. Moving from row 4 to row 7 does commit.
    if (!rowHasPendingEntry(previousCell->section) && rowHasPendingEntry(cell->section)) return;
    commitEdits();
}

void TableDataViewController::didBeginSelectionDrag(SpreadsheetView& view, SpreadsheetDecorationKind) {
    const auto selection = view.selection();
    const auto cell = selection ? selection->singleCellIndexPath() : std::nullopt;
    // didChangeSelection ignores a selection that is not a single cell, so a pending row is
    // written before the drag stretches the selection into a range.
    if (cell && rowHasPendingEntry(cell->section)) commitEdits();
}

void TableDataViewController::presentTextEditor(const SQLiteValue& value) {
    const auto selection = spreadsheetView ? spreadsheetView->selection() : std::nullopt;
    const auto cell = selection ? selection->singleCellIndexPath() : std::nullopt;
    if (!cell || value.isBlob()) return;
    QPointer<TableDataViewController> self(this);
    // The cell is fixed when the editor opens, so the text is saved there even if the selection
    // has moved by the time it closes.
    const SpreadsheetIndexPath at = *cell;
    presentCellTextEditor(*this, {value.isNull() ? std::string() : value.textValue(), false,
                                  [self, at, value](std::optional<std::string> text) {
                                      if (self) self->saveEditedText(at, value, text);
                                  }});
}

void TableDataViewController::presentHexEditor(const SQLiteValue& value) {
    const auto selection = spreadsheetView ? spreadsheetView->selection() : std::nullopt;
    const auto cell = selection ? selection->singleCellIndexPath() : std::nullopt;
    if (!cell || value.isText()) return;
    QPointer<TableDataViewController> self(this);
    const SpreadsheetIndexPath at = *cell;
    presentCellHexEditor(*this,
                         {value.blobValue(), false, [self, at, value](std::optional<std::vector<std::uint8_t>> bytes) {
                              if (self) self->saveEditedBytes(at, value, bytes);
                          }});
}

void TableDataViewController::saveEditedText(const SpreadsheetIndexPath& dataCell, const SQLiteValue& original,
                                             const std::optional<std::string>& text) {
    // No text means the value was set to NULL. That stays a pending change and is not committed at
    // once, and a cell that was already NULL is left alone.
    if (!text) {
        if (original.isNull()) return;
        finishEditorSave(dataCell, SQLiteValue::null(), false);
        return;
    }
    auto newValue = SQLiteValue::text(*text);
    // Only plain text counts as unchanged. A value of another kind is saved even when its
    // characters are the same, because the save turns it into text; likewise NULL edited to an
    // empty string is saved as "".
    if (original.isText() && original.textType() == SQLiteTextType::text && original == newValue) return;
    finishEditorSave(dataCell, std::move(newValue), true);
}

void TableDataViewController::saveEditedBytes(const SpreadsheetIndexPath& dataCell, const SQLiteValue& original,
                                              const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes) {
        if (original.isNull()) return;
        finishEditorSave(dataCell, SQLiteValue::null(), false);
        return;
    }
    // A NULL is not a blob, so saving zero bytes over it still stores an empty blob.
    if (original.isBlob() && original.blobValue() == *bytes) return;
    finishEditorSave(dataCell, SQLiteValue::blob(*bytes), true);
}

void TableDataViewController::finishEditorSave(const SpreadsheetIndexPath& dataCell, SQLiteValue newValue,
                                               bool commit) {
    if (dataCell.section < 0 || dataCell.item < 0 || !manager_.sqliteResult) return;
    const auto row = static_cast<std::size_t>(dataCell.section);
    const auto column = static_cast<std::size_t>(dataCell.item);
    // The value becomes pending first, and the cell is repainted from it, so the grid shows the
    // new value before any commit has run.
    if (manager_.setValue(row, column, std::move(newValue))) updateBarButtonItems();
    if (spreadsheetView && isCellEdited(*spreadsheetView, dataCell.item, dataCell.section))
        spreadsheetView->configureDataCell({dataCell.item + 1, dataCell.section});
    // Only one background commit runs at a time.
    if (!commit || editorCommitRunning_) return;

    // The commit runs on a private copy of the rows and pending values, so the grid keeps
    // reading an unchanged manager while the worker writes; the outcome is taken over after.
    auto worker = std::make_shared<CMSQLiteResultManager>();
    worker->setTable(manager_.table());
    worker->sqliteResult = std::make_shared<SQLiteResult>(*manager_.sqliteResult);
    if (manager_.editedResult())
        for (const auto& [pendingRow, values] : manager_.editedResult()->editedResults()) {
            // Done once for each row, before its values, so that a row entry without values is
            // carried over too; the inner loop alone would skip it.
            worker->editedResult()->setEditedValue(pendingRow, std::nullopt, SQLiteValue::null());
            for (const auto& [name, pending] : values)
                worker->editedResult()->setEditedValue(pendingRow, name, pending);
        }
    worker->isAddingRow = manager_.isAddingRow;
    // Outcome and error live on the heap because this method returns before the worker fills them
    // in; the worker's callback and the completion callback share them.
    auto outcome =
        std::make_shared<std::optional<std::pair<CMSQLiteResultManager::IndexSet, CMSQLiteResultManager::IndexSet>>>();
    auto error = std::make_shared<std::optional<SQLiteError>>();
    editorCommitRunning_ = true;
    QPointer<TableDataViewController> self(this);
    asyncExec(
        localizedString("Saving..."), [worker, outcome, error] { *outcome = worker->commitEdits(*error); },
        [self, worker, outcome, error] {
            if (!self) return;
            // Cleared before the outcome is checked, so that a commit without an outcome does not
            // block later ones.
            self->editorCommitRunning_ = false;
            if (!*outcome) return;
            // Rows, pending values and the adding flag are taken over together, and before
            // reloadCommittedRows, which draws the cells and picks the bar's buttons from them.
            // What is still pending in the worker, such as a row that could not be written,
            // becomes the manager's pending state.
            self->manager_.sqliteResult = worker->sqliteResult;
            self->manager_.resetEditedResult();
            if (worker->editedResult())
                for (const auto& [pendingRow, values] : worker->editedResult()->editedResults()) {
                    self->manager_.editedResult()->setEditedValue(pendingRow, std::nullopt, SQLiteValue::null());
                    for (const auto& [name, pending] : values)
                        self->manager_.editedResult()->setEditedValue(pendingRow, name, pending);
                }
            self->manager_.isAddingRow = worker->isAddingRow;
            self->reloadCommittedRows((*outcome)->first,
                                      *error ? std::optional<std::string>((*error)->errorDescription) : std::nullopt);
            if (!(*outcome)->first.empty() && self->rowsDidChange) self->rowsDidChange();
        });
}

}  // namespace cobblemere
