/*
 * Builds the grid's two menus: the edit menu for the current selection and the context menu for
 * one cell. The edit menu is tracked in editMenu_, is placed by selectionMenuRect, and is hidden
 * when a selection drag begins and shown again when it ends. The context menu is built from the
 * cell's value at that moment and returned without being shown. Its actions configure the shared
 * cell again when chosen, because that cell may have been pointed elsewhere in the meantime.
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

namespace {

// Calls a function when the watched widget is clicked (the context menu's value preview).
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), onClick_(std::move(onClick)) {}

protected:
    // Returning true stops the release here, so the watched widget does not handle it too. The
    // release of any mouse button counts as a click; other events pass through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            onClick_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

// MARK: - Edit menu

void SpreadsheetView::showEditMenu(std::optional<QRect> rect) {
    // Opens a fresh menu at the given rectangle, or at the whole grid's when there is none.
    // hideEditMenu runs first, so at most one edit menu is tracked and editMenu_ stays null if the
    // new menu turns out empty.
    setFocus();
    hideEditMenu();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (canPerformAction(SpreadsheetViewAction::copy)) {
        QAction* copy = menu->addAction(QString::fromStdString(localizedString("Copy")));
        copy->setShortcut(QKeySequence::Copy);
        connect(copy, &QAction::triggered, this, &SpreadsheetView::copySelection);
    }
    if (canPerformAction(SpreadsheetViewAction::delete_)) {
        QAction* remove = menu->addAction(QString::fromStdString(localizedString("Delete")));
        connect(remove, &QAction::triggered, this, &SpreadsheetView::deleteSelectedRows);
    }
    EditMenu::addItems(menu, this);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    editMenu_ = menu;
    const QRect at = rect.value_or(this->rect());
    // For a single selected column the menu hangs down from the rectangle's bottom edge. Otherwise
    // it sits above the top edge: with the top at y 200 and a menu 90 high, it starts at 110.
    const bool pointsUp = singleColumnSelection().has_value();
    QPoint position = mapToGlobal(QPoint(at.center().x(), pointsUp ? at.bottom() : at.top()));
    if (!pointsUp) position.ry() -= menu->sizeHint().height();
    menu->popup(position);
}

void SpreadsheetView::hideEditMenu() {
    if (editMenu_) {
        QMenu* menu = editMenu_;
        // Cleared before close(), so code that runs during the closing already finds no edit menu.
        // The menu then deletes itself through WA_DeleteOnClose.
        editMenu_ = nullptr;
        menu->close();
    }
}

bool SpreadsheetView::isEditMenuVisible() const { return editMenu_ && editMenu_->isVisible(); }

QRect SpreadsheetView::selectionMenuRect() const {
    const std::optional<SpreadsheetSelection>& s = layout_.selection();
    const auto& positions = layout_.columnsPosition();
    const auto& widths = layout_.columnsWidth();
    if (!s) return rect();
    // A negative item turns into a huge unsigned number here, so the bounds check below also
    // catches it and falls back to the whole grid.
    const auto begin = static_cast<std::size_t>(s->beginIndexPath.item);
    const auto end = static_cast<std::size_t>(s->endIndexPath.item);
    if (begin >= positions.size() || end >= positions.size() || end >= widths.size()) return rect();
    const GridPoint offset = contentOffset();
    const double x0 = positions[begin];
    const double x1 = positions[end] + widths[end];
    // The extra 1 leaves room for the header: the row at section 0 begins one row height down.
    const double y0 = kRowHeight * (static_cast<double>(s->beginIndexPath.section) + 1);
    // Centres on the part of the selection in view. For columns spanning 100 to 500, a scroll
    // offset of 200 and a viewport 200 wide, the middle of 200 and 400 is 300, which is 100 within
    // the view.
    const double x = (std::max(x0, offset.x) + std::min(x1, offset.x + viewport()->width())) / 2;
    // When the selection starts above the visible rows, the point stops just below the header
    // instead of leaving the view.
    const double y = std::max(y0 - 2, offset.y + kRowHeight);
    const QPoint inView = viewport()->mapTo(
        this, QPoint(static_cast<int>(std::lround(x - offset.x)), static_cast<int>(std::lround(y - offset.y))));
    // A column's rectangle starts at the viewport's top whatever the vertical scroll, and
    // showEditMenu uses its bottom edge.
    if (singleColumnSelection()) return QRect(inView.x(), viewport()->mapTo(this, QPoint(0, 0)).y(), 1, 35);
    return QRect(inView.x(), inView.y(), 1, 1);
}

void SpreadsheetView::toggleEditMenu() {
    if (isEditMenuVisible()) {
        hideEditMenu();
    } else {
        showEditMenu(selectionMenuRect());
    }
}

void SpreadsheetView::selectionDragDidBegin(SpreadsheetDecorationKind handle) {
    hideEditMenu();
    // The edit is closed before the delegate hears of the drag, so the delegate never gets that
    // call with a field still open.
    endEditing(true);
    setFocus();
    if (delegate_) delegate_->didBeginSelectionDrag(*this, handle);
}

void SpreadsheetView::selectionDragDidEnd() { showEditMenu(selectionMenuRect()); }

// MARK: - Cell context menu

QMenu* SpreadsheetView::makeCellContextMenu(const SpreadsheetIndexPath& indexPath) {
    // The layout must be current before its column count is used as a bound. The checks come
    // before any change, so a null result leaves the selection and an open edit as they were;
    // callers must expect null.
    ensureLayout();
    if (indexPath.item < 1 || indexPath.item >= layout_.columnCount() || indexPath.section >= dataRowCount()) {
        return nullptr;
    }
    if (delegate_ && !delegate_->allowsCellContextMenu(*this)) return nullptr;
    // The menu is about to show: editing ends and the cell becomes the selection.
    hideEditMenu();
    endEditing(true);
    setFocus();
    selectCell(indexPath, SpreadsheetSelectionChangeCause::contextMenu);
    configureCell(indexPath);
    // A copy that decides which entries the menu gets. The actions read the cell again instead of
    // using it.
    const SQLiteValue value = cell_->element();

    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions may be chosen after the grid is gone; the guarded pointer is then null and they
    // do nothing.
    QPointer<SpreadsheetView> self(this);
    // Every action works on the cell as it is when chosen.
    auto onCell = [self, indexPath](void (*act)(SpreadsheetView&, SpreadsheetCell&)) {
        return [self, indexPath, act] {
            if (!self) return;
            self->configureCell(indexPath);
            // Acts only if the shared cell really ended up at this position, so an action cannot
            // hit another cell.
            if (self->cell_->collectionViewIndexPath == indexPath) act(*self, *self->cell_);
        };
    };
    const auto text = [](const char* key) { return QString::fromStdString(localizedString(key)); };

    if (!value.isNull()) {
        // A preview of at most the first 64 KB; a click opens the value in its editor.
        auto* preview = new QPlainTextEdit(menu);
        preview->setReadOnly(true);
        preview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        preview->setFixedSize(360, 160);
        if (value.isBlob()) {
            const auto& bytes = value.blobValue();
            // Cut before the conversion, so a huge blob costs no more than its first bytes; one of
            // 10 bytes is shown whole.
            const std::size_t shown = std::min(bytes.size(), spreadsheetPreviewByteLimit);
            preview->setPlainText(qText(spreadsheetHexString(std::span(bytes.data(), shown))));
        } else {
            preview->setPlainText(qText(spreadsheetTextPrefix(value.textValue())));
        }
        // Mouse events of a scrolling text widget arrive at its viewport, so the filter has to
        // watch that. The preview owns the filter, and both go with the menu.
        preview->viewport()->installEventFilter(
            new ClickFilter(preview, [menu, open = onCell([](SpreadsheetView& v, SpreadsheetCell& c) {
                                                if (c.element().isBlob()) {
                                                    c.openInHexEditor();
                                                } else {
                                                    v.cellOpenTextEditor(c.element());
                                                }
                                            })] {
                // Closing deletes the menu later, from the event loop, so this function and its
                // captures still exist when open() runs.
                menu->close();
                open();
            }));
        auto* previewAction = new QWidgetAction(menu);
        previewAction->setDefaultWidget(preview);
        menu->addAction(previewAction);
        menu->addSeparator();
        QAction* copy = menu->addAction(text(value.isBlob() ? "Copy as Hex String" : "Copy"));
        connect(copy, &QAction::triggered, this, onCell([](SpreadsheetView& v, SpreadsheetCell& c) { v.copyCell(c); }));
    }
    // Text gets just the text editor and a blob just the hex editor; a number or NULL passes both
    // this test and the next and is offered both.
    if (!value.isBlob()) {
        QAction* open = menu->addAction(text("Open in Text Editor"));
        connect(open, &QAction::triggered, this,
                onCell([](SpreadsheetView&, SpreadsheetCell& c) { c.openInTextEditor(); }));
    }
    if (!value.isText()) {
        QAction* open = menu->addAction(text("Open in Hex Editor"));
        connect(open, &QAction::triggered, this,
                onCell([](SpreadsheetView&, SpreadsheetCell& c) { c.openInHexEditor(); }));
    }
    // Without a delegate there is nobody to grant editing, so the entry is left out. A cell that
    // is already NULL still gets it.
    if (delegate_ && delegate_->allowsEditing(*this)) {
        menu->addSeparator();
        QAction* setNull = menu->addAction(text("Set NULL"));
        connect(setNull, &QAction::triggered, this,
                onCell([](SpreadsheetView&, SpreadsheetCell& c) { c.setElementToNull(); }));
    }
    if (!value.isNull()) {
        menu->addSeparator();
        QAction* share = menu->addAction(text("Share"));
        connect(share, &QAction::triggered, this,
                onCell([](SpreadsheetView&, SpreadsheetCell& c) { c.openShareSheet(); }));
    }
    return menu;
}

}  // namespace cobblemere
