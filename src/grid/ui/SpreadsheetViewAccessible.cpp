#include "grid/ui/SpreadsheetViewAccessible.h"

#include <QPointer>
#include <algorithm>
#include <climits>
#include <mutex>

#include "grid/ui/SpreadsheetView.h"

namespace cobblemere {

namespace {

// Made cells kept beyond those in view before the ones out of view are dropped.
constexpr int kKeptCells = 2048;

int clampedInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX)); }

// A header cell (row -1) or a data cell of a grid, by position.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    GridCellAccessible(SpreadsheetView* view, int row, int column) : view_(view), row_(row), column_(column) {}

    bool isValid() const override {
        return view_ && column_ < view_->dataColumnCount() && row_ < view_->dataRowCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return {};
        if (row_ < 0) return t == QAccessible::Name ? view_->shownColumnTitle(column_) : QString();
        return view_->shownText(column_, row_);
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = row_ < 0 ? view_->headerRect(column_ + 1) : view_->cellRect({column_ + 1, row_});
        return local.isEmpty() ? QRect() : QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QRect local = row_ < 0 ? view_->headerRect(column_ + 1) : view_->cellRect({column_ + 1, row_});
        if (!view_->viewport()->rect().intersects(local)) s.offscreen = true;
        if (!view_->isEnabled()) s.disabled = true;
        if (row_ < 0) return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        const auto current = view_->currentCell();
        s.focused = current && current->item == column_ && current->section == row_ && view_->hasFocus();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface && row_ >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override {
        const auto selection = view_ ? view_->selection() : std::nullopt;
        return selection && row_ >= selection->beginIndexPath.section && row_ <= selection->endIndexPath.section &&
               column_ >= selection->beginIndexPath.item && column_ <= selection->endIndexPath.item;
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        auto* grid = static_cast<SpreadsheetViewAccessible*>(table());
        QAccessibleInterface* header = grid ? grid->cell(-1, column_) : nullptr;
        return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<SpreadsheetView> view_;
    int row_;
    int column_;
};

QAccessibleInterface* gridFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<SpreadsheetView*>(object)) return new SpreadsheetViewAccessible(view);
    return nullptr;
}

}  // namespace

SpreadsheetViewAccessible::SpreadsheetViewAccessible(SpreadsheetView* view)
    : QAccessibleWidget(view, QAccessible::Table) {}

SpreadsheetViewAccessible::~SpreadsheetViewAccessible() {
    for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
}

void SpreadsheetViewAccessible::install() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(gridFactory); });
}

void SpreadsheetViewAccessible::selectionChanged(SpreadsheetView* view) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent selection(view, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    auto* grid = static_cast<SpreadsheetViewAccessible*>(QAccessible::queryAccessibleInterface(view));
    const auto current = view->currentCell();
    if (!grid || !current || !view->hasFocus()) return;
    const int index = grid->childIndexOf(clampedInt(current->section), clampedInt(current->item));
    if (index < 0) return;
    QAccessibleEvent focus(view, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
}

SpreadsheetView* SpreadsheetViewAccessible::view() const { return static_cast<SpreadsheetView*>(widget()); }

void* SpreadsheetViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int SpreadsheetViewAccessible::rowCount() const { return clampedInt(view()->dataRowCount()); }

int SpreadsheetViewAccessible::columnCount() const { return clampedInt(view()->dataColumnCount()); }

QPair<int, int> SpreadsheetViewAccessible::rowsInView() const {
    const auto [first, last] = view()->rowsInView();
    return {clampedInt(first), static_cast<int>(std::min<std::int64_t>(last, rowCount() - 1))};
}

QAccessibleInterface* SpreadsheetViewAccessible::cell(int row, int column) const {
    if (row < -1 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    const QPair<int, int> key{row, column};
    if (auto it = cells_.constFind(key); it != cells_.constEnd()) return QAccessible::accessibleInterface(*it);
    trimCells();
    auto* made = new GridCellAccessible(view(), row, column);
    cells_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

void SpreadsheetViewAccessible::trimCells() const {
    const auto [first, last] = rowsInView();
    const int inView = (std::max(0, last - first + 1) + 1) * columnCount();
    if (cells_.size() < inView + kKeptCells) return;
    for (auto it = cells_.begin(); it != cells_.end();) {
        const int row = it.key().first;
        if (row >= 0 && (row < first || row > last)) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
}

int SpreadsheetViewAccessible::childIndexOf(int row, int column) const {
    const int columns = columnCount();
    if (column < 0 || column >= columns) return -1;
    if (row < 0) return column;
    const auto [first, last] = rowsInView();
    if (row < first || row > last) return -1;
    return (row - first + 1) * columns + column;
}

int SpreadsheetViewAccessible::childCount() const {
    const auto [first, last] = rowsInView();
    return (std::max(0, last - first + 1) + 1) * columnCount();
}

QAccessibleInterface* SpreadsheetViewAccessible::child(int index) const {
    const int columns = columnCount();
    if (index < 0 || index >= childCount() || columns == 0) return nullptr;
    const int row = index / columns - 1;
    return cell(row < 0 ? -1 : rowsInView().first + row, index % columns);
}

int SpreadsheetViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    for (auto it = cells_.constBegin(); it != cells_.constEnd(); ++it) {
        if (it.value() == id) return childIndexOf(it.key().first, it.key().second);
    }
    return -1;
}

QAccessibleInterface* SpreadsheetViewAccessible::childAt(int x, int y) const {
    const auto at = view()->dataPositionAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return at ? cell(at->section < 0 ? -1 : clampedInt(at->section), clampedInt(at->item)) : nullptr;
}

QAccessibleInterface* SpreadsheetViewAccessible::cellAt(int row, int column) const {
    return row < 0 ? nullptr : cell(row, column);
}

QString SpreadsheetViewAccessible::columnDescription(int column) const {
    return column >= 0 && column < columnCount() ? view()->shownColumnTitle(column) : QString();
}

QString SpreadsheetViewAccessible::rowDescription(int row) const {
    return row >= 0 && row < rowCount() ? QString::number(row + 1) : QString();
}

int SpreadsheetViewAccessible::selectedCellCount() const {
    const auto s = view()->selection();
    if (!s) return 0;
    const std::int64_t rows = s->endIndexPath.section - s->beginIndexPath.section + 1;
    const std::int64_t columns = s->endIndexPath.item - s->beginIndexPath.item + 1;
    return rows > INT_MAX / std::max<std::int64_t>(1, columns) ? INT_MAX : clampedInt(rows * columns);
}

QList<QAccessibleInterface*> SpreadsheetViewAccessible::selectedCells() const {
    // The selected cells in view: a selection of whole columns may span every row.
    QList<QAccessibleInterface*> out;
    const auto s = view()->selection();
    if (!s) return out;
    const auto [first, last] = rowsInView();
    const int from = std::max(first, clampedInt(s->beginIndexPath.section));
    const int to = std::min<std::int64_t>(last, s->endIndexPath.section);
    for (int row = from; row <= to; ++row) {
        for (std::int64_t column = s->beginIndexPath.item; column <= s->endIndexPath.item; ++column) {
            if (QAccessibleInterface* c = cell(row, clampedInt(column))) out.append(c);
        }
    }
    return out;
}

int SpreadsheetViewAccessible::selectedColumnCount() const { return static_cast<int>(selectedColumns().size()); }

int SpreadsheetViewAccessible::selectedRowCount() const {
    const auto s = view()->selection();
    if (!s || s->selectionType != SpreadsheetSelection::SelectionType::rows) return 0;
    return clampedInt(s->endIndexPath.section - s->beginIndexPath.section + 1);
}

QList<int> SpreadsheetViewAccessible::selectedColumns() const {
    QList<int> out;
    const auto s = view()->selection();
    if (!s || s->selectionType != SpreadsheetSelection::SelectionType::columns) return out;
    for (std::int64_t c = s->beginIndexPath.item; c <= s->endIndexPath.item; ++c) out.append(clampedInt(c));
    return out;
}

QList<int> SpreadsheetViewAccessible::selectedRows() const {
    QList<int> out;
    const auto s = view()->selection();
    if (!s || s->selectionType != SpreadsheetSelection::SelectionType::rows) return out;
    for (std::int64_t r = s->beginIndexPath.section; r <= s->endIndexPath.section; ++r) out.append(clampedInt(r));
    return out;
}

bool SpreadsheetViewAccessible::isColumnSelected(int column) const {
    const auto s = view()->selection();
    return s && s->selectionType == SpreadsheetSelection::SelectionType::columns && column >= s->beginIndexPath.item &&
           column <= s->endIndexPath.item;
}

bool SpreadsheetViewAccessible::isRowSelected(int row) const {
    const auto s = view()->selection();
    return s && s->selectionType == SpreadsheetSelection::SelectionType::rows && row >= s->beginIndexPath.section &&
           row <= s->endIndexPath.section;
}

bool SpreadsheetViewAccessible::selectRow(int row) {
    if (row < 0 || row >= rowCount()) return false;
    view()->selectRow(row);
    return true;
}

bool SpreadsheetViewAccessible::selectColumn(int column) {
    if (column < 0 || column >= columnCount()) return false;
    view()->selectColumn(column + 1);
    return true;
}

}  // namespace cobblemere
