#pragma once

#include <QAbstractScrollArea>
#include <optional>

#include "foundation/ui/EditMenu.h"
#include "hexeditor/CMHexByteModel.h"
#include "hexeditor/CMHexEditorLayout.h"

class QMenu;

namespace cobblemere {

// Whether typed bytes are inserted (true) or overwrite the byte being edited. Kept on this
// computer only.
bool hexKeyboardInsertMode();
void setHexKeyboardInsertMode(bool insert);

// The byte grid of the hex editor: an offset column, a hex column and a text column, with a
// trail cell after the last byte where typing appends. Only the lines in view are painted;
// the bytes are read from the byte model at paint time. A click gives a byte the keyboard
// (unless the grid is read-only or a selection bound is set, when it opens the edit menu); a
// right click always opens the menu.
class CMHexEditorView : public QAbstractScrollArea, public EditMenuResponder {
    Q_OBJECT
public:
    using Column = CMHexByteModel::Column;
    struct Cell {
        Column column;
        std::int64_t item;  // count() is the trail cell
        bool operator==(const Cell&) const = default;
    };

    explicit CMHexEditorView(QWidget* parent = nullptr);

    CMHexByteModel& model() { return model_; }
    const CMHexByteModel& model() const { return model_; }
    const CMHexEditorLayout& layout() const { return layout_; }
    // New bytes: the selection and the editing position go.
    void setBytes(CMHexByteModel::SharedBytes bytes);

    bool isReadonlyMode() const { return model_.isReadonlyMode; }
    void setReadonlyMode(bool readOnly);

    // The cell being typed into, and whether its byte is half typed (one hex digit entered).
    std::optional<Cell> editingCell() const;
    bool isHalfTyped() const { return halfTyped_; }
    // The byte the keyboard is on: the editing cell, else (read-only, or a selection bound
    // set) the cell the arrow keys or the menu last went to.
    std::optional<Cell> currentCell() const;

    // Gives the cell the keyboard; false when a label could not take it (read-only, a
    // selection bound set, or no such cell).
    bool beginEditing(Cell cell);
    bool beginEditingAtEnd();
    void endEditing();
    // Puts the keyboard on a byte, as tabbing in does: the last one it was on, else the first
    // (typed into where the grid edits); nothing when a byte already has it.
    void placeKeyboard();

    // Typed text, as a keyboard or an input method delivers it, for the editing cell.
    void insertText(const QString& text);
    void deleteBackward();

    // Where a cell lies in the viewport (nothing when it is not on a shown line), and which
    // cell a viewport point falls on.
    std::optional<QRect> cellRect(Cell cell) const;
    std::optional<Cell> cellAt(QPoint viewportPoint) const;
    // Scrolls so that the item's line is shown.
    void scrollToItem(std::int64_t item);
    std::int64_t firstShownLine() const;

    // Menu and clipboard commands on the cell the menu was opened on (the editing cell or the
    // last clicked one).
    void setMenuCell(Cell cell) { menuCell_ = cell; }
    std::optional<Cell> menuCell() const { return menuCell_; }
    bool canCopy() const;
    bool canCut() const;
    bool canDelete() const;
    bool canPaste() const;
    void copy();
    void cut();
    void paste();
    void deleteSelection();
    // The context menu for the menu cell (the shared items this grid answers, then Copy, Cut,
    // Paste, Delete when offered).
    QMenu* makeMenu();

    bool canPerformEditAction(EditMenuAction action) const override;
    void performEditAction(EditMenuAction action) override;

    QSize sizeHint() const override { return {480, 320}; }

signals:
    // The bytes changed (not sent for selection or editing changes).
    void dataChanged();
    // The Insert key switched between insert and overwrite.
    void insertModeToggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool next) override;
    // Tabbing in puts the keyboard on a byte (the last one it was on, else the first).
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void relayout();
    void changed();
    bool canTakeKeyboard() const;
    void moveToNextElement();
    // Arrow keys: the current byte moves by one, or by a line up and down; editable grids edit it.
    void moveCurrent(std::int64_t by);
    void currentDidChange();
    void insertByte(std::uint8_t byte, bool halfTyped);
    QColor selectionColor() const;

    CMHexByteModel model_;
    CMHexEditorLayout layout_;
    Column editingColumn_ = Column::hex;
    bool halfTyped_ = false;
    std::optional<Cell> menuCell_;
    QMenu* openMenu_ = nullptr;
};

}  // namespace cobblemere
