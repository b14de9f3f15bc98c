/*
 * Presents the byte grid to assistive technology as a table with at most one child, which stands
 * for whatever cell is current. The child keeps no position of its own: each question goes back to
 * the view, so a single registered object stays correct while the keyboard moves. The table
 * creates that child on first request, remembers it by its id and deletes it in the destructor.
 */
#include "hexeditor/ui/CMHexEditorViewAccessible.h"

#include <QPointer>

#include "hexeditor/CMHexDataElement.h"
#include "hexeditor/ui/CMHexEditorView.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AccessibleFactory.h"

namespace cobblemere {

namespace {

// The byte the keyboard is on, whichever it is at the time of asking.
class CurrentByteAccessible : public QAccessibleInterface {
public:
    explicit CurrentByteAccessible(CMHexEditorView* view) : view_(view) {}

    // Can turn false and true again during the object's life, since it stays registered while the
    // grid has no current cell.
    bool isValid() const override { return view_ && view_->currentCell().has_value(); }
    // A cell is painted, not a widget, so there is no QObject to tie this interface to; it is
    // registered, found and deleted by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Cell; }

    QString text(QAccessible::Text t) const override {
        const auto cell = view_ ? view_->currentCell() : std::nullopt;
        if (!cell) return {};
        const CMHexByteModel& model = view_->model();
        // An item equal to the count is the cell past the last byte. It has no byte behind it, so
        // the model must not be asked for one.
        const bool trail = cell->item >= model.count();
        // Follows the column: in the hex column byte 10 becomes "0A", padded to two digits; in the
        // text column the same byte goes through hexShownCharacter().
        const auto value = [&]() -> QString {
            if (trail) return {};
            const std::uint8_t byte = model.shownByte(cell->item);
            if (cell->column == CMHexByteModel::Column::text) return QString::fromStdString(hexShownCharacter(byte));
            return QStringLiteral("%1").arg(byte, 2, 16, QChar('0')).toUpper();
        };
        switch (t) {
        case QAccessible::Name: {
            // The value is in the name: a reader announces a table cell by its name alone.
            const std::string offset = QString::number(cell->item, 16).toUpper().toStdString();
            // Offsets are hexadecimal too: item 26 holding byte 10 reads "Offset 1A, 0A" in the
            // hex column, and "Offset 1A, end" if 26 is the count.
            return QString::fromStdString(trail ? localizedFormat("Offset %@, end", {offset})
                                                : localizedFormat("Offset %@, %@", {offset, value().toStdString()}));
        }
        case QAccessible::Value:
            return value();
        case QAccessible::Description:
            return QString::fromStdString(
                localizedString(cell->column == CMHexByteModel::Column::text ? "Text" : "Hex"));
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        // Cell rectangles are in viewport coordinates, while accessibility wants screen ones. With
        // no cell, or no rectangle for it, the result is a null QRect, which state() reports as
        // offscreen.
        const auto cell = view_ ? view_->currentCell() : std::nullopt;
        const auto local = cell ? view_->cellRect(*cell) : std::nullopt;
        return local ? QRect(view_->viewport()->mapToGlobal(local->topLeft()), local->size()) : QRect();
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.focused = view_->hasFocus();
        // True while a cell is being edited, not whenever editing would be allowed; readOnly below
        // tells that.
        s.editable = view_->editingCell().has_value();
        s.readOnly = view_->isReadonlyMode();
        if (!rect().isValid()) s.offscreen = true;
        return s;
    }

private:
    // Becomes null when the view is destroyed, which the methods above test for before they use
    // it.
    QPointer<CMHexEditorView> view_;
};

}  // namespace

CMHexEditorViewAccessible::CMHexEditorViewAccessible(CMHexEditorView* view)
    : QAccessibleWidget(view, QAccessible::Table) {}

CMHexEditorViewAccessible::~CMHexEditorViewAccessible() {
    // Qt cannot drop the child along with a QObject, as it has none. An id of 0 means it was never
    // requested.
    if (current_) QAccessible::deleteAccessibleInterface(current_);
}

void CMHexEditorViewAccessible::install() {
    installAccessibleFor<CMHexEditorView, CMHexEditorViewAccessible>();
}

int CMHexEditorViewAccessible::childCount() const {
    return static_cast<CMHexEditorView*>(widget())->currentCell() ? 1 : 0;
}

QAccessibleInterface* CMHexEditorViewAccessible::child(int index) const {
    if (index != 0 || childCount() == 0) return nullptr;
    // Registering hands the object to Qt's accessibility cache; keeping the id makes later calls
    // return the same child instead of a new one.
    if (!current_)
        current_ = QAccessible::registerAccessibleInterface(
            new CurrentByteAccessible(static_cast<CMHexEditorView*>(widget())));
    return QAccessible::accessibleInterface(current_);
}

int CMHexEditorViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Compared by id. The child stays registered when the current cell goes away, so childCount()
    // is checked as well to agree with child().
    return child && current_ && QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)) == current_ &&
                   childCount() == 1
               ? 0
               : -1;
}

QString CMHexEditorViewAccessible::text(QAccessible::Text t) const {
    // The grid's value is the current byte, so a reader announces it with the grid.
    if (t == QAccessible::Value) {
        // Takes the child's name rather than its value, so that the offset is heard along with the
        // byte.
        if (QAccessibleInterface* byte = child(0)) return byte->text(QAccessible::Name);
        return {};
    }
    return QAccessibleWidget::text(t);
}

}  // namespace cobblemere
