/*
 * Supports the grid tests with a fake screen, a fixture that shows a real view on it, and helpers
 * that read menus and comma-separated text. A test fills the screen's public fields, calls
 * attach(), and then drives the view by mouse and keys. The view asks the screen for its contents
 * and tells it about events; the screen answers from those fields and appends the events to lists
 * that the test reads afterwards. The screen speaks in data columns and rows, while the view's own
 * rectangles count the leading column as item 0.
 */
#pragma once

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UiWait.h"
#include "grid/ui/SpreadsheetViewDataSource.h"
#include "grid/ui/SpreadsheetViewDelegate.h"
#include "grid/ui/DataInputTextField.h"
#include "grid/ui/SpreadsheetCell.h"
#include "grid/ui/SpreadsheetView.h"

namespace cobblemere::testing {

// One reported change of selection; an empty side means that nothing was selected before or after
// it.
struct SelectionChange {
    std::optional<SpreadsheetSelection> previous;
    std::optional<SpreadsheetSelection> current;
    SpreadsheetSelectionChangeCause cause;
};

// A screen over a table of values held in memory (row by row), or over a virtual table of any
// size whose values are made from their position. Records what the grid tells it.
class FakeGridScreen : public SpreadsheetViewDataSource, public SpreadsheetViewDelegate {
public:
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::vector<std::vector<SQLiteValue>> values;  // used when virtualRows is false
    bool virtualRows = false;
    // Keyed by column and then row. A cell counts as edited when its key is present; the stored
    // bool is not read.
    std::map<std::pair<std::int64_t, std::int64_t>, bool> edited;
    bool deletable = false;
    bool sorting = false;
    bool editing = false;
    bool contextMenu = true;
    bool acceptReturn = true;
    // Escape puts the cell back as it was when its field opened, as a screen with pending edits does.
    bool restoresOnCancel = false;

    std::vector<SelectionChange> selectionChanges;
    std::vector<SpreadsheetDecorationKind> dragsBegun;
    std::vector<SpreadsheetRowRange> deletions;
    // The descriptor before each change. The entry of sortAtNotification at the same index is the
    // one the view already held when it reported the change.
    std::vector<std::optional<SortDescriptor>> sortChanges;
    std::vector<std::optional<SortDescriptor>> sortAtNotification;
    std::vector<SQLiteValue> changedElements;
    std::vector<SQLiteValue> textEditorOpened;
    std::vector<SQLiteValue> hexEditorOpened;
    std::vector<SpreadsheetIndexPath> editsBegun;      // data coordinates
    std::vector<SpreadsheetIndexPath> editsCancelled;  // data coordinates

    std::int64_t numberOfColumns(SpreadsheetView&) override { return columns; }
    std::int64_t numberOfRows(SpreadsheetView&) override { return rows; }
    std::string columnTitle(SpreadsheetView&, std::int64_t column) override { return "c" + std::to_string(column); }
    SQLiteValue value(SpreadsheetView&, std::int64_t column, std::int64_t row) override {
        // Row 2, column 1 gives 2001. Values stay distinct as long as there are fewer than 1000
        // columns, and no memory is needed for the rows.
        if (virtualRows) return SQLiteValue::integer(std::to_string(row * 1000 + column));
        // at() throws when the view asks for a cell outside the table, so a wrong index fails the
        // test instead of reading stray memory.
        return values.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
    }
    bool isCellEdited(SpreadsheetView&, std::int64_t column, std::int64_t row) override {
        return edited.count({column, row}) > 0;
    }
    bool canDeleteRows(SpreadsheetView&) override { return deletable; }

    void didChangeSelection(SpreadsheetView&, const std::optional<SpreadsheetSelection>& previous,
                            const std::optional<SpreadsheetSelection>& current,
                            SpreadsheetSelectionChangeCause cause) override {
        selectionChanges.push_back({previous, current, cause});
    }
    void didBeginSelectionDrag(SpreadsheetView&, SpreadsheetDecorationKind handle) override {
        dragsBegun.push_back(handle);
    }
    void deleteRows(SpreadsheetView&, SpreadsheetRowRange range) override { deletions.push_back(range); }
    bool allowsSorting(SpreadsheetView&) override { return sorting; }
    void sortDescriptorDidChange(SpreadsheetView& view, const std::optional<SortDescriptor>& previous) override {
        sortChanges.push_back(previous);
        sortAtNotification.push_back(view.sortDescriptor());
    }
    std::string sortKey(SpreadsheetView&, std::int64_t column) override { return "key" + std::to_string(column); }
    // Writes the new element into values, so the cell must exist there; at() throws otherwise.
    void cellDidChangeElement(SpreadsheetView&, SpreadsheetCell& cell, DataInputTextField& field) override {
        changedElements.push_back(field.element());
        // Like a pending edit: the grid shows the changed value from now on.
        values.at(static_cast<std::size_t>(cell.dataIndexPath.section))
            .at(static_cast<std::size_t>(cell.dataIndexPath.item)) = field.element();
        // An index path has the row in section and the column in item, whereas the key here is
        // column first.
        edited[{cell.dataIndexPath.item, cell.dataIndexPath.section}] = true;
    }
    void cellDidBeginEditing(SpreadsheetView&, SpreadsheetCell& cell) override {
        editsBegun.push_back(cell.dataIndexPath);
        const auto at = std::make_pair(cell.dataIndexPath.item, cell.dataIndexPath.section);
        // Keeps the cell's value and edit mark from before the edit, for a later cancel. A virtual
        // table stores no values, so null stands in.
        beforeEdit_ = {cell.dataIndexPath, virtualRows ? SQLiteValue::null() : valueAt(cell.dataIndexPath),
                       edited.count(at) > 0};
    }
    bool cellDidCancelEditing(SpreadsheetView&, SpreadsheetCell& cell) override {
        editsCancelled.push_back(cell.dataIndexPath);
        // False means nothing was put back: restoring is switched off, no edit has begun, or the
        // last one begun was in another cell.
        if (!restoresOnCancel || !beforeEdit_ || beforeEdit_->cell != cell.dataIndexPath) return false;
        valueAt(cell.dataIndexPath) = beforeEdit_->value;
        // The mark goes only if this edit brought it. A cell that already had a pending edit keeps
        // its mark along with that earlier value.
        if (!beforeEdit_->edited) edited.erase({cell.dataIndexPath.item, cell.dataIndexPath.section});
        return true;
    }
    bool cellShouldReturn(SpreadsheetView&, SpreadsheetCell&, DataInputTextField&) override { return acceptReturn; }
    bool allowsCellContextMenu(SpreadsheetView&) override { return contextMenu; }
    void openTextEditor(SpreadsheetView&, const SQLiteValue& value) override { textEditorOpened.push_back(value); }
    void openHexEditor(SpreadsheetView&, const SQLiteValue& value) override { hexEditorOpened.push_back(value); }
    bool allowsEditing(SpreadsheetView&) override { return editing; }
    // Shows nothing and drops the completion function without calling it.
    void present(ViewController*, bool, std::function<void()>) override {}

private:
    // What a cell held when its field opened, with the cell itself so that a cancel elsewhere is
    // not mistaken for this one.
    struct BeforeEdit {
        SpreadsheetIndexPath cell;
        SQLiteValue value;
        bool edited = false;
    };
    // Returns a reference into values, so a cancel can assign through it; the cell must lie inside
    // the table.
    SQLiteValue& valueAt(const SpreadsheetIndexPath& cell) {
        return values.at(static_cast<std::size_t>(cell.section)).at(static_cast<std::size_t>(cell.item));
    }
    // Holds only the latest edit begun: each new one replaces it, and a cancel leaves it in place.
    std::optional<BeforeEdit> beforeEdit_;
};

// A grid of a fixed size, shown offscreen, hosting the screen.
struct GridFixture {
    // Declared before the view and so destroyed after it, because attach() gives the view pointers
    // to this object.
    FakeGridScreen screen;
    SpreadsheetView view;
    std::vector<std::string> messages;

    GridFixture() {
        view.resize(800, 600);
        // The handler keeps a pointer to the fixture, so the fixture must stay where it was built.
        view.setMessageHandler([this](const std::string& message) { messages.push_back(message); });
    }
    // Call this once the screen is filled and before asking for any rectangle. The view gets its
    // source and delegate before it is shown, and the pending events are run so that showing and
    // focusing have taken effect when the test goes on.
    void attach() {
        view.setDataSource(&screen);
        view.setDelegate(&screen);
        view.show();
        view.activateWindow();
        view.setFocus();
        QApplication::processEvents();
    }
    QWidget* viewport() { return view.viewport(); }
    // Takes data coordinates and adds one for the leading column, so column 1 is the view's item
    // 2.
    QPoint cellCentre(std::int64_t column, std::int64_t row) { return view.cellRect({column + 1, row}).center(); }
    QPoint leadingCentre(std::int64_t row) { return view.cellRect({0, row}).center(); }
    // Takes the view's item, not a data column: 0 is the corner and 2 is data column 1.
    QPoint headerCentre(std::int64_t item) { return view.headerRect(item).center(); }
    void click(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, at);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        // Keys go to the view itself, while mouse events go to its viewport.
        QTest::keyClick(&view, static_cast<Qt::Key>(key), modifiers);
    }
    void moveMouse(QPoint to) {
        // A move changes no button, hence NoButton, but the left one is reported as held, which
        // makes this a step of a drag rather than a hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(viewport()->mapToGlobal(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
    }
};

// Builds the expected selection from two corners, each given column first. Nothing is sorted here,
// so pass the smaller corner first.
inline SpreadsheetSelection selectionOf(
    std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1,
    SpreadsheetSelection::SelectionType type = SpreadsheetSelection::SelectionType::items) {
    return {{c0, r0}, {c1, r1}, type};
}

// Reads comma-separated text the way a spreadsheet does: quoted fields may hold commas, quotes
// (doubled) and line breaks; rows end at CR LF.
inline std::vector<std::vector<std::string>> readCSV(const std::string& text) {
    // Begins with one row, so empty text reads as one row with one empty field.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // A doubled quote has to be looked for before a closing one, or the field would end at
            // its first inner quote. The text "a""b" in quotes is read as a"b, and the extra step
            // skips the second of the pair.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // Moves the finished field out and leaves an empty one for the next.
            rows.back().push_back(std::exchange(field, {}));
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only CR and LF together end a row; either one alone outside quotes is kept as part
            // of the field.
            rows.back().push_back(std::exchange(field, {}));
            rows.emplace_back();
            ++i;
        } else {
            field.push_back(c);
        }
    }
    // The last field has no separator after it. Text that ends in CR LF therefore yields a final
    // row with one empty field, which callers must count.
    rows.back().push_back(field);
    return rows;
}

// Lists the titles in menu order, leaving out separators and untitled actions; no menu gives an
// empty list.
inline std::vector<std::string> actionTitles(QMenu* menu) {
    std::vector<std::string> titles;
    if (!menu) return titles;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && !action->text().isEmpty()) titles.push_back(action->text().toStdString());
    }
    return titles;
}

// Returns the first action with exactly this title, or null if there is none. The menu itself must
// not be null.
inline QAction* actionTitled(QMenu* menu, const std::string& title) {
    for (QAction* action : menu->actions()) {
        if (action->text().toStdString() == title) return action;
    }
    return nullptr;
}

}  // namespace cobblemere::testing
