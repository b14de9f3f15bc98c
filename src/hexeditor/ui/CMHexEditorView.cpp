/*
 * Shows a document's bytes as lines of offsets, hex pairs and characters, and turns mouse,
 * keyboard, input method and clipboard events into edits of the byte model. The layout works in
 * content coordinates, where a line's place does not depend on scrolling; painting and hit testing
 * convert by the first shown line times the line pitch. An edit goes to the model first, then
 * `changed` recomputes the layout, repaints and emits the signal. Two positions are kept apart:
 * the editing cell, which takes typed text, and the menu cell, which the menu and clipboard
 * commands act on and which also carries the keyboard when the grid cannot edit. Editing and a
 * selection bound exclude each other, so setting a bound ends editing and no cell takes the
 * keyboard until both bounds are cleared.
 */
#include "hexeditor/ui/CMHexEditorView.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "foundation/preferences/UserDefaultsBacked.h"
#include "hexeditor/ui/CMHexEditorViewAccessible.h"
#include "platform/LocalizedString.h"
#include "platform/ui/Clipboard.h"

namespace cobblemere {

namespace {

// The setting is built on the first call, not at program start, and the getter and setter below
// share that one object.
const UserDefaultsBacked<bool>& insertModeSetting() {
    static const UserDefaultsBacked<bool> setting{"CMHexKeyboardInsertMode", false, {}, true};
    return setting;
}

// Converts a content rectangle to viewport pixels by taking off the scrolled distance. The casts
// drop fractions, and painting and hit testing both come through here, so they agree on where a
// cell is.
QRect toQRect(const CMHexRect& r, double scrolledBy) {
    return QRect(static_cast<int>(r.x), static_cast<int>(r.y - scrolledBy), static_cast<int>(r.width),
                 static_cast<int>(r.height));
}

}  // namespace

// The mode belongs to the program, not to one view: `insertText` asks for it at each keystroke, so
// a switch made in one grid holds for the next key typed in another.
bool hexKeyboardInsertMode() { return insertModeSetting().wrappedValue(); }
void setHexKeyboardInsertMode(bool insert) { insertModeSetting().setWrappedValue(insert); }

CMHexEditorView::CMHexEditorView(QWidget* parent) : QAbstractScrollArea(parent) {
    CMHexEditorViewAccessible::install();
    setAccessibleName(QString::fromStdString(localizedString("Bytes")));
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute Qt delivers no input method events, and composed text would not reach
    // `insertText`.
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(15);
    setFont(font);
    relayout();
}

// The half-typed mark is cleared with the old bytes; otherwise the next hex digit would be taken
// as the low digit of a byte nobody started. The layout is recomputed before the scroll bar goes
// back to the top, so its range already fits the new bytes.
void CMHexEditorView::setBytes(CMHexByteModel::SharedBytes bytes) {
    model_.replaceBytes(std::move(bytes));
    halfTyped_ = false;
    relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// Turning read-only on also takes the keyboard from the byte being edited. Turning it off starts
// no editing by itself.
void CMHexEditorView::setReadonlyMode(bool readOnly) {
    model_.isReadonlyMode = readOnly;
    if (readOnly) endEditing();
}

// ---- geometry

void CMHexEditorView::relayout() {
    const QSize size = viewport()->size();
    // The extra item is the trail cell, so a line is laid out for it even when the last line of
    // bytes is full, or when there are no bytes.
    layout_.computeMetrics({0, 0, static_cast<double>(size.width()), static_cast<double>(size.height())},
                           model_.count() + 1);
    // The scroll bar counts lines, so that even the largest value stays within its range.
    const auto shownLines = static_cast<std::int64_t>(size.height() / CMHexEditorLayout::linePitch);
    const std::int64_t maximum = std::max<std::int64_t>(0, layout_.lineCount() - shownLines);
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<std::int64_t>(maximum, INT32_MAX)));
    verticalScrollBar()->setPageStep(static_cast<int>(std::max<std::int64_t>(1, shownLines)));
    verticalScrollBar()->setSingleStep(1);
}

std::int64_t CMHexEditorView::firstShownLine() const { return verticalScrollBar()->value(); }

// Finds the cell in content coordinates, moves it by the scrolled distance, and answers nothing
// when the result lies wholly above or below the viewport. A partly visible cell still counts.
std::optional<QRect> CMHexEditorView::cellRect(Cell cell) const {
    auto attributes = layout_.layoutAttributesForItem(static_cast<int>(cell.column), cell.item);
    if (!attributes) return std::nullopt;
    QRect rect = toQRect(attributes->frame, static_cast<double>(firstShownLine()) * CMHexEditorLayout::linePitch);
    if (rect.bottom() < 0 || rect.top() > viewport()->height()) return std::nullopt;
    return rect;
}

// Works out the line from the height of the point, then tests only that line's cells, hex column
// first. The cost therefore depends on the bytes per line and not on the size of the data.
std::optional<CMHexEditorView::Cell> CMHexEditorView::cellAt(QPoint p) const {
    const std::int64_t perLine = layout_.bytesPerLine();
    if (perLine < 1) return std::nullopt;
    const double y = p.y() + static_cast<double>(firstShownLine()) * CMHexEditorLayout::linePitch -
                     CMHexEditorLayout::hexContentInset;
    if (y < 0) return std::nullopt;
    const auto line = static_cast<std::int64_t>(y / CMHexEditorLayout::linePitch);
    for (Column column : {Column::hex, Column::text}) {
        const std::int64_t first = line * perLine;
        // The upper limit includes `count()`, so the trail cell can be hit as well.
        for (std::int64_t item = first; item < first + perLine && item <= model_.count(); ++item) {
            auto rect = cellRect({column, item});
            // Each cell is widened by two pixels at the sides and one above and below, so a click
            // in the narrow gap between cells still finds a byte. Where widened cells overlap, the
            // first one tested wins.
            if (rect && rect->adjusted(-2, -1, 2, 1).contains(p)) return Cell{column, item};
        }
    }
    return std::nullopt;
}

void CMHexEditorView::scrollToItem(std::int64_t item) {
    const std::int64_t perLine = layout_.bytesPerLine();
    if (perLine < 1) return;
    const std::int64_t line = item / perLine;
    const std::int64_t shown =
        std::max<std::int64_t>(1, viewport()->height() / static_cast<int>(CMHexEditorLayout::linePitch));
    const std::int64_t first = firstShownLine();
    if (line < first)
        verticalScrollBar()->setValue(static_cast<int>(line));
    else if (line >= first + shown)
        verticalScrollBar()->setValue(static_cast<int>(line - shown + 1));
}

void CMHexEditorView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The bar counts lines, so the deltas passed in are not pixel distances; the whole viewport is
// repainted from the bar's new value.
void CMHexEditorView::scrollContentsBy(int, int) { viewport()->update(); }

// ---- painting

QColor CMHexEditorView::selectionColor() const {
    // Qt gives lightness as 0 to 255, so a base colour in the lower half is treated as a dark
    // theme, where the fixed light blue would sit badly under light text.
    const bool dark = palette().color(QPalette::Base).lightness() < 128;
    return dark ? palette().color(QPalette::Mid) : QColor(178, 210, 251);
}

void CMHexEditorView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setFont(font());
    const std::int64_t perLine = layout_.bytesPerLine();
    if (perLine < 1) return;
    const double scrolled = static_cast<double>(firstShownLine()) * CMHexEditorLayout::linePitch;
    // The area to repaint, in content coordinates. Only lines touching it are drawn, so a small
    // update stays cheap however many bytes there are.
    const CMHexRect shown{0, scrolled + event->rect().y(), static_cast<double>(viewport()->width()),
                          static_cast<double>(event->rect().height())};
    const std::int64_t firstLine = std::max<std::int64_t>(
        0, static_cast<std::int64_t>((shown.y - CMHexEditorLayout::hexContentInset) / CMHexEditorLayout::linePitch));
    const std::int64_t lastLine =
        std::min(layout_.lineCount() - 1, static_cast<std::int64_t>(shown.maxY() / CMHexEditorLayout::linePitch));
    if (firstLine > lastLine) return;

    const QColor text = palette().color(QPalette::Text);
    const QColor offsets = palette().color(QPalette::PlaceholderText);
    const QColor edited(Qt::red);
    const QColor editingBackground = palette().color(QPalette::Midlight);
    const auto editing = editingCell();
    // The byte range stops at `count()`, as the trail cell has no value to draw and is handled
    // separately below.
    const std::int64_t from = firstLine * perLine, to = std::min((lastLine + 1) * perLine, model_.count());

    for (std::int64_t line = firstLine; line <= lastLine; ++line) {
        // Column 0 holds the offsets and is addressed by line number, while the hex and text
        // columns are addressed by item.
        auto attributes = layout_.layoutAttributesForItem(0, line);
        painter.setPen(offsets);
        painter.drawText(toQRect(attributes->frame, scrolled), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(CMHexByteModel::lineOffsetText(line, perLine)));
    }
    auto drawByte = [&](std::int64_t item, std::uint8_t byte, bool isEdited) {
        const bool selected = model_.isInSelection(item);
        for (Column column : {Column::hex, Column::text}) {
            auto a = layout_.layoutAttributesForItem(static_cast<int>(column), item);
            const QRect r = toQRect(a->frame, scrolled);
            // The order matters: the editing background goes over the selection colour, and the
            // text is drawn last so that neither fill covers it.
            if (selected) painter.fillRect(r, selectionColor());
            if (editing && editing->item == item) painter.fillRect(r, editingBackground);
            painter.setPen(isEdited ? edited : text);
            static constexpr char digits[] = "0123456789ABCDEF";
            // The high four bits choose the first digit and the low four the second: 0xA7 gives A,
            // then 7.
            const QString shownText = column == Column::hex
                                          ? QString(QChar(digits[byte >> 4])) + QChar(digits[byte & 15])
                                          : QString::fromStdString(hexShownCharacter(byte));
            painter.drawText(r, Qt::AlignCenter, shownText);
        }
    };
    // Counts on across runs, so it matches the bytes only while the model hands out the runs in
    // order and without gaps, beginning at `from`.
    std::int64_t item = from;
    model_.visitRuns(from, to, [&](std::span<const std::uint8_t> run, bool isEdited) {
        for (std::uint8_t byte : run) drawByte(item++, byte, isEdited);
    });
    // The trail cell, when its line is shown: marked while it is being typed into.
    if (editing && editing->item == model_.count() && model_.count() >= from &&
        model_.count() <= (lastLine + 1) * perLine - 1) {
        for (Column column : {Column::hex, Column::text}) {
            auto a = layout_.layoutAttributesForItem(static_cast<int>(column), model_.count());
            if (a) painter.fillRect(toQRect(a->frame, scrolled), editingBackground);
        }
    }
    // Where the keyboard is in a grid that does not edit.
    if (!editing && hasFocus() && menuCell_) {
        if (auto rect = cellRect(*menuCell_)) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRect(rect->adjusted(1, 1, -1, -1));
        }
    }
}

// ---- editing

std::optional<CMHexEditorView::Cell> CMHexEditorView::editingCell() const {
    // The position is stored in two places: the item in the model, which shifts it when bytes are
    // inserted, and the column here, which means something only while the item is set.
    if (!model_.editingItem) return std::nullopt;
    return Cell{editingColumn_, *model_.editingItem};
}

// One bound is enough to refuse, so a selection that is only begun already blocks typing.
bool CMHexEditorView::canTakeKeyboard() const {
    return !model_.isReadonlyMode && !model_.beginOfSelection && !model_.endOfSelection;
}

// The menu cell can outlive a deletion that shortened the data, so its item is checked against the
// present count before it is used.
std::optional<CMHexEditorView::Cell> CMHexEditorView::currentCell() const {
    if (auto editing = editingCell()) return editing;
    if (menuCell_ && menuCell_->item >= 0 && menuCell_->item <= model_.count()) return menuCell_;
    return std::nullopt;
}

// A refusal changes nothing, which lets callers try this first and fall back to the menu or a
// plain keyboard position. The item may equal `count()`, the trail cell. Starting on a cell
// forgets a digit half typed elsewhere.
bool CMHexEditorView::beginEditing(Cell cell) {
    if (!canTakeKeyboard() || cell.item < 0 || cell.item > model_.count()) return false;
    model_.editingItem = cell.item;
    editingColumn_ = cell.column;
    halfTyped_ = false;
    // This reason keeps `focusInEvent` from calling `placeKeyboard`, which it does only for Tab
    // and Backtab.
    setFocus(Qt::OtherFocusReason);
    scrollToItem(cell.item);
    viewport()->update();
    currentDidChange();
    return true;
}

void CMHexEditorView::moveCurrent(std::int64_t by) {
    const Cell from = currentCell().value_or(Cell{Column::hex, 0});
    const std::int64_t to = from.item + by;
    // A step leaving the grid is dropped, not shortened. With 40 bytes and 16 a line, Down from
    // item 20 goes to 36, but from item 30 it would reach 46 and does nothing.
    if (to < 0 || to > model_.count()) return;
    if (beginEditing({from.column, to})) return;
    // Read-only: the keyboard still walks the bytes (and the menu opens on the one it is on).
    menuCell_ = Cell{from.column, std::min(to, std::max<std::int64_t>(0, model_.count() - 1))};
    scrollToItem(menuCell_->item);
    viewport()->update();
    currentDidChange();
}

// Tells assistive tools that the focus moved within the grid. Callers set the new position first,
// and nothing is sent while the grid lacks focus or no such tool is active.
void CMHexEditorView::currentDidChange() {
    if (!QAccessible::isActive() || !hasFocus()) return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(0);
    QAccessible::updateAccessibility(&focus);
}

bool CMHexEditorView::beginEditingAtEnd() { return beginEditing({Column::hex, model_.count()}); }

// Leaves the menu cell alone, so a later Tab into the grid can return to it.
void CMHexEditorView::endEditing() {
    if (!model_.editingItem) return;
    model_.editingItem.reset();
    halfTyped_ = false;
    viewport()->update();
}

// Call after the model has been altered: the byte count may have changed the number of lines, so
// layout and scroll range are renewed before listeners hear of it.
void CMHexEditorView::changed() {
    relayout();
    viewport()->update();
    emit dataChanged();
}

// From the last byte this goes on to the trail cell, where the next key appends; from the trail
// cell it stays put.
void CMHexEditorView::moveToNextElement() {
    auto cell = editingCell();
    if (!cell || cell->item >= model_.count()) return;
    model_.editingItem = cell->item + 1;
    halfTyped_ = false;
    scrollToItem(cell->item + 1);
}

void CMHexEditorView::insertByte(std::uint8_t byte, bool halfTyped) {
    auto cell = editingCell();
    if (!cell) return;
    model_.insert(cell->item, byte);  // the editing position follows the byte it was on
    // Inserting at item 5 moves the editing position to 6, with the byte that was there. After a
    // whole byte that is where typing goes on; after one digit it must return to 5 to await the
    // second.
    if (halfTyped) {
        // The new byte takes the keyboard; the next digit completes it.
        model_.editingItem = cell->item;
        editingColumn_ = Column::hex;
        halfTyped_ = true;
    }
    scrollToItem(*model_.editingItem);
    changed();
}

// A hex byte takes two keystrokes. Overwriting 3C, typing A gives AC and marks it half typed;
// typing 5 then gives A5 and moves on. In insert mode A puts in a new A0, and 5 completes it to
// A5.
void CMHexEditorView::insertText(const QString& typed) {
    auto cell = editingCell();
    if (!cell || typed.isEmpty() || model_.isReadonlyMode) return;
    const std::string text = typed.toStdString();
    const bool onTrail = cell->item >= model_.count();
    // There is no byte under the trail cell to overwrite, so typing there inserts in either mode.
    const bool inserts = hexKeyboardInsertMode() || onTrail;
    if (cell->column == Column::hex) {
        auto value = CMHexByteModel::readHexByte(text);
        if (!value) return;  // hex digits only: signs, prefixes and longer text change nothing
        const bool one = text.size() == 1;
        // A half-typed byte skips this branch even in insert mode, otherwise its second digit
        // would start another byte.
        if (!halfTyped_ && inserts) {
            insertByte(static_cast<std::uint8_t>(one ? *value * 16 : *value), one);
            return;
        }
        const std::uint8_t shown = model_.shownByte(cell->item);
        if (one && !halfTyped_) {
            model_.overwrite(cell->item, static_cast<std::uint8_t>(*value * 16 + (shown & 0x0F)));
            halfTyped_ = true;
        } else {
            // A single digit replaces the low half and keeps the high half typed before; two
            // digits delivered together replace the whole byte.
            const auto byte = one ? static_cast<std::uint8_t>((shown & 0xF0) + *value) : *value;
            model_.overwrite(cell->item, byte);
            halfTyped_ = false;
            moveToNextElement();
        }
        changed();
        return;
    }
    // The text column takes one ASCII character a keystroke.
    if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80) return;
    const auto byte = static_cast<std::uint8_t>(text[0]);
    if (inserts) {
        insertByte(byte, false);
        return;
    }
    model_.overwrite(cell->item, byte);
    moveToNextElement();
    changed();
}

void CMHexEditorView::deleteBackward() {
    auto cell = editingCell();
    if (!cell || model_.isReadonlyMode) return;
    // When the model removes nothing, no change is announced and the half-typed state stays.
    if (!model_.deleteBackward(cell->item)) return;
    halfTyped_ = false;
    changed();
}

// ---- selection and clipboard

namespace {

// Copying without a menu cell falls back to the hex form.
CMHexByteModel::Column columnOr(const std::optional<CMHexEditorView::Cell>& cell) {
    return cell ? cell->column : CMHexByteModel::Column::hex;
}

}  // namespace

// Copy is offered only when the menu cell itself lies in the selection, not whenever a selection
// exists. Cut and Delete build on this test.
bool CMHexEditorView::canCopy() const { return menuCell_ && model_.isInSelection(menuCell_->item); }

bool CMHexEditorView::canCut() const { return !model_.isReadonlyMode && canCopy(); }

bool CMHexEditorView::canDelete() const { return canCut(); }

bool CMHexEditorView::canPaste() const {
    if (model_.isReadonlyMode || !menuCell_) return false;
    auto text = Clipboard::string();
    if (!text || text->empty()) return false;
    auto s = model_.selection();
    // With bytes selected, the paste is offered only on a cell inside the selection.
    if (s && !s->isEmpty() && !model_.isInSelection(menuCell_->item)) return false;
    // The text column takes whatever text the clipboard has; the hex column needs text the model
    // can read as hex.
    return menuCell_->column != Column::hex || CMHexByteModel::isHexPasteText(*text);
}

void CMHexEditorView::copy() {
    // When the model has no text to give, the clipboard keeps what it held.
    if (auto text = model_.copySelection(columnOr(menuCell_))) Clipboard::setString(*text);
}

void CMHexEditorView::cut() {
    if (!canCut()) return;
    // Copying comes first, as the bytes are gone from the model after the deletion.
    copy();
    deleteSelection();
}

void CMHexEditorView::paste() {
    if (model_.isReadonlyMode || !menuCell_) return;
    auto text = Clipboard::string();
    if (!text) return;
    // The item is held to `count()` because the data may have become shorter since the menu cell
    // was set; such a paste goes to the end.
    if (model_.paste(*text, menuCell_->column, std::min(menuCell_->item, model_.count()))) changed();
}

void CMHexEditorView::deleteSelection() {
    if (model_.isReadonlyMode) return;
    if (model_.deleteSelection()) changed();
}

bool CMHexEditorView::canPerformEditAction(EditMenuAction action) const {
    const bool hasBegin = model_.beginOfSelection.has_value(), hasEnd = model_.endOfSelection.has_value();
    const bool onByte = menuCell_ && menuCell_->item < model_.count();
    switch (action) {
    case EditMenuAction::beginOfSelection:
        // A begin can be set when there is none, or moved once a begin lies before an end. With 4
        // and 9 set it may move; with only 4 set the end must be chosen or the selection cleared
        // first.
        return onByte && (!hasBegin || (hasEnd && *model_.beginOfSelection < *model_.endOfSelection));
    case EditMenuAction::endOfSelection:
        return onByte && hasBegin;
    case EditMenuAction::selectAllPressed:
        return !hasBegin && !hasEnd && model_.count() > 0;
    case EditMenuAction::clearSelection:
        return hasBegin || hasEnd;
    default:
        return false;
    }
}

void CMHexEditorView::performEditAction(EditMenuAction action) {
    // Besides refusing unavailable actions, this ensures that a menu cell exists before the two
    // bound cases below dereference it.
    if (!canPerformEditAction(action)) return;
    switch (action) {
    case EditMenuAction::beginOfSelection:
        model_.setBeginOfSelection(menuCell_->item);
        break;
    case EditMenuAction::endOfSelection:
        model_.setEndOfSelection(menuCell_->item);
        break;
    case EditMenuAction::selectAllPressed:
        model_.selectAll();
        break;
    case EditMenuAction::clearSelection:
        model_.clearSelection();
        break;
    default:
        return;
    }
    endEditing();  // no byte takes the keyboard while a bound is set
    viewport()->update();
}

// Set the menu cell before calling: what is offered is decided here, once, and commands that do
// not apply are left out instead of greyed. The menu is a child of the view, and the event
// handlers also make it delete itself on closing.
QMenu* CMHexEditorView::makeMenu() {
    auto* menu = new QMenu(this);
    EditMenu::addItems(menu, this);
    struct Command {
        const char* title;
        bool offered;
        void (CMHexEditorView::*run)();
    };
    const Command commands[] = {{"Copy", canCopy(), &CMHexEditorView::copy},
                                {"Cut", canCut(), &CMHexEditorView::cut},
                                {"Paste", canPaste(), &CMHexEditorView::paste},
                                {"Delete", canDelete(), &CMHexEditorView::deleteSelection}};
    for (const auto& c : commands) {
        if (!c.offered) continue;
        // Copied so that the action holds the member pointer by value; the table is gone by the
        // time the user picks an item.
        auto run = c.run;
        menu->addAction(QString::fromStdString(localizedString(c.title)), this, [this, run] { (this->*run)(); });
    }
    return menu;
}

// ---- events

void CMHexEditorView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    auto cell = cellAt(event->position().toPoint());
    if (!cell) {
        // Past the last byte: the trail cell takes the keyboard when nothing is being edited.
        const std::int64_t perLine = layout_.bytesPerLine();
        const double y = event->position().y() + static_cast<double>(firstShownLine()) * CMHexEditorLayout::linePitch;
        const bool pastEnd =
            perLine > 0 && y > CMHexEditorLayout::hexContentInset +
                                   CMHexEditorLayout::linePitch * static_cast<double>(model_.count() / perLine);
        if (pastEnd && !model_.editingItem) beginEditingAtEnd();
        return;
    }
    // Set before trying to edit, so that if the cell is refused the menu opens for the byte just
    // clicked.
    menuCell_ = cell;
    if (beginEditing(*cell)) return;
    QMenu* menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // `popup` returns at once, so the menu has to outlive this function; the attribute above frees
    // it when it closes.
    menu->popup(viewport()->mapToGlobal(event->position().toPoint()));
}

void CMHexEditorView::contextMenuEvent(QContextMenuEvent* event) {
    auto cell = cellAt(event->pos());
    if (!cell) return;
    menuCell_ = cell;
    endEditing();
    QMenu* menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CMHexEditorView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Paste)) {
        // The clipboard commands work on the menu cell, so a grid reached without a click lends
        // them the editing cell.
        if (!menuCell_) menuCell_ = editingCell();
        if (event->matches(QKeySequence::Copy))
            copy();
        else if (event->matches(QKeySequence::Cut))
            cut();
        else if (canPaste())
            paste();
        // The shortcut is used up even when the command was not possible, so it does not travel on
        // to the parent.
        return;
    }
    switch (event->key()) {
    case Qt::Key_Insert:
        if (!model_.isReadonlyMode) setHexKeyboardInsertMode(!hexKeyboardInsertMode());
        emit insertModeToggled();
        return;
    case Qt::Key_Backspace:
        deleteBackward();
        return;
    case Qt::Key_Escape:
        endEditing();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Qt also sets the keypad modifier on arrow keys on macOS, so it is ignored here; arrows
        // with Shift, Ctrl or the like are left to the base class.
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) break;
        moveCurrent(event->key() == Qt::Key_Left ? -1 : 1);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || layout_.bytesPerLine() < 1) break;
        moveCurrent(event->key() == Qt::Key_Up ? -layout_.bytesPerLine() : layout_.bytesPerLine());
        return;
    default:
        break;
    }
    // Control characters are filtered out, so keys such as Tab and Return go to the base class and
    // are not typed into a byte.
    if (editingCell() && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        insertText(event->text());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CMHexEditorView::inputMethodEvent(QInputMethodEvent* event) {
    // Only finished text is used; text still being composed leaves the bytes as they are.
    if (!event->commitString().isEmpty()) insertText(event->commitString());
    event->accept();
}

QVariant CMHexEditorView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Input methods are wanted only while a cell can receive what they produce.
    if (query == Qt::ImEnabled) return editingCell().has_value();
    return QAbstractScrollArea::inputMethodQuery(query);
}

bool CMHexEditorView::focusNextPrevChild(bool next) {
    if (editingCell() && halfTyped_) return false;  // Tab stays with the grid inside a byte
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void CMHexEditorView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Only tabbing in chooses a byte. A click picks its own cell in `mousePressEvent`, and
    // choosing one here first would scroll the grid away from under the pointer.
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason) return;
    placeKeyboard();
}

void CMHexEditorView::placeKeyboard() {
    if (editingCell()) return;
    const Cell cell = menuCell_.value_or(Cell{Column::hex, 0});
    if (!beginEditing(cell)) {
        // Where typing is refused the position is still kept, held to the last byte, so the arrow
        // keys have a place to start and the outline is drawn there.
        menuCell_ = Cell{cell.column, std::min(cell.item, std::max<std::int64_t>(0, model_.count() - 1))};
        viewport()->update();
        currentDidChange();
    }
}

void CMHexEditorView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Opening a menu or switching windows is a passing loss of focus, so editing goes on
    // afterwards; a move to another widget ends it.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) endEditing();
}

}  // namespace cobblemere
