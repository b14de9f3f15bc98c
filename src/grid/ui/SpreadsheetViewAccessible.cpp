/*
 * Presents the grid to assistive technology as a table whose cells are made on demand. The table
 * object answers counts, selection and lookups from the view, and builds a small object for a
 * (row, column) when it is asked for, with row -1 as the header. Those cells hold just a position
 * and read text, frame and state from the view at each call, so they need no refresh when data
 * changes. Child numbering covers the header and the rows in view, so it shifts with scrolling. A
 * selection change is announced first as such, then as focus on a child by that numbering.
 */
#include "grid/ui/SpreadsheetViewAccessible.h"

#include <QPointer>
#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "grid/ui/SpreadsheetView.h"
#include "grid/ui/SpreadsheetViewSupport.h"
#include "platform/ui/AccessibleFactory.h"

namespace cobblemere {

namespace {

// Made cells kept beyond those in view before the ones out of view are dropped.
constexpr int kKeptCells = 2048;

// Brings the grid's 64-bit positions into the int range the accessibility interfaces use. Anything
// below 0 becomes 0, so a value where -1 means "none" must not pass through here.
int clampedInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX)); }

// What a person reads of the grid, through its data source and layout, in data coordinates.
std::int64_t rowCountOf(SpreadsheetView& view) {
    // Without a data source the grid counts as empty, and a negative answer is taken as 0.
    return view.dataSource() ? std::max<std::int64_t>(0, view.dataSource()->numberOfRows(view)) : 0;
}

std::int64_t columnCountOf(SpreadsheetView& view) {
    return view.dataSource() ? std::max<std::int64_t>(0, view.dataSource()->numberOfColumns(view)) : 0;
}

QString columnTitleOf(SpreadsheetView& view, std::int64_t column) {
    // The range check also covers a missing data source: the count is then 0, no column passes,
    // and the pointer below is not touched.
    if (column < 0 || column >= columnCountOf(view)) return {};
    return spreadsheetview::qText(view.dataSource()->columnTitle(view, column));
}

QString shownTextOf(SpreadsheetView& view, std::int64_t column, std::int64_t row) {
    // Checked against the current counts, since an accessible cell can outlive the row or column
    // it was made for.
    if (column < 0 || column >= columnCountOf(view) || row < 0 || row >= rowCountOf(view)) return {};
    return spreadsheetview::shownValueText(view.dataSource()->value(view, column, row));
}

// The cell the keyboard moves from.
std::optional<SpreadsheetIndexPath> currentCellOf(const SpreadsheetView& view) {
    const auto& selection = view.layout().selection();
    if (!selection) return std::nullopt;
    std::optional<SpreadsheetIndexPath> anchor = view.layout().selectionAnchorForArrowKeyIndexPath();
    // With no keyboard anchor the selection's first cell stands in for it.
    if (!anchor) anchor = selection->beginIndexPath;
    // The layout speaks in grid index paths, where item 0 is the leading column, so one is taken
    // off to reach the data column: item 3 becomes column 2. An anchor on item 0 is held at column
    // 0 instead of becoming -1.
    return SpreadsheetIndexPath{std::max<std::int64_t>(0, anchor->item - 1), anchor->section};
}

// The first and last data rows in view (last < first when none).
std::pair<std::int64_t, std::int64_t> rowsInViewOf(SpreadsheetView& view) {
    const SpreadsheetVisibleRange range = view.layout().visibleRange(view.layout().visibleRect());
    // With no rows the cap is -1, which leaves loops from first to last empty.
    return {range.firstRow, std::min(range.lastRow, rowCountOf(view) - 1)};
}

// A header cell (row -1) or a data cell of a grid, by position.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    GridCellAccessible(SpreadsheetView* view, int row, int column) : view_(view), row_(row), column_(column) {}

    // Judged anew at each call, so a kept cell turns invalid when its row or column disappears and
    // valid again when the counts grow back. Row -1 passes the row test even in a grid without
    // rows, which keeps the headers valid.
    bool isValid() const override { return view_ && column_ < columnCountOf(*view_) && row_ < rowCountOf(*view_); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

    QString text(QAccessible::Text t) const override {
        // A data cell gives the same text as name and as value; a header has a name but an empty
        // value.
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return {};
        if (row_ < 0) return t == QAccessible::Name ? columnTitleOf(*view_, column_) : QString();
        return shownTextOf(*view_, column_, row_);
    }
    void setText(QAccessible::Text, const QString&) override {}

    // A row far out of view has no frame on screen (its content position is beyond ints).
    bool isRowInView() const {
        if (row_ < 0) return true;
        const auto [first, last] = rowsInViewOf(*view_);
        return row_ >= first && row_ <= last;
    }
    QRect localRect() const {
        if (!isRowInView()) return {};
        // The view counts items from the leading column, so data column 0 is item 1. Rows need no
        // shift.
        return row_ < 0 ? view_->headerRect(column_ + 1) : view_->cellRect({column_ + 1, row_});
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = localRect();
        // An empty frame stays an empty rectangle; mapping it would yield a screen position for
        // something that is not shown.
        return local.isEmpty() ? QRect() : QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // A row out of view has an empty local frame, which intersects nothing, so it is reported
        // offscreen without asking the layout for its position. Columns scrolled aside are caught
        // by their real frame.
        if (!view_->viewport()->rect().intersects(localRect())) s.offscreen = true;
        if (!view_->isEnabled()) s.disabled = true;
        // Headers stop here: they are neither selectable nor focusable.
        if (row_ < 0) return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        const auto current = currentCellOf(*view_);
        s.focused = current && current->item == column_ && current->section == row_ && view_->hasFocus();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast to the second base has to happen before the pointer becomes void*, because that
        // base sits at another address within the object. Headers are refused, so they do not
        // appear as table cells with row index -1.
        if (type == QAccessible::TableCellInterface && row_ >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override {
        const auto selection = view_ ? view_->selection() : std::nullopt;
        // Both ends of the selection are inclusive and already in data coordinates, so they
        // compare directly with this cell's position.
        return selection && row_ >= selection->beginIndexPath.section && row_ <= selection->endIndexPath.section &&
               column_ >= selection->beginIndexPath.item && column_ <= selection->endIndexPath.item;
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        // Relies on the view's registered interface being a SpreadsheetViewAccessible, the pairing
        // that install() sets up.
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
    // Becomes null when the view is destroyed; isValid() then turns false and the other answers
    // fall back to empty ones.
    QPointer<SpreadsheetView> view_;
    int row_;
    int column_;
};

}  // namespace

SpreadsheetViewAccessible::SpreadsheetViewAccessible(SpreadsheetView* view)
    : QAccessibleWidget(view, QAccessible::Table) {}

SpreadsheetViewAccessible::~SpreadsheetViewAccessible() {
    // The cells are registered with QAccessible under these ids and are not children it would find
    // through this object, so they are deleted here one by one.
    for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
}

void SpreadsheetViewAccessible::install() {
    installAccessibleFor<SpreadsheetView, SpreadsheetViewAccessible>();
}

void SpreadsheetViewAccessible::selectionChanged(SpreadsheetView* view) {
    // Without an active accessibility client no interface is created and no event is sent.
    if (!QAccessible::isActive()) return;
    QAccessibleEvent selection(view, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    auto* grid = static_cast<SpreadsheetViewAccessible*>(QAccessible::queryAccessibleInterface(view));
    const auto current = currentCellOf(*view);
    if (!grid || !current || !view->hasFocus()) return;
    const int index = grid->childIndexOf(clampedInt(current->section), clampedInt(current->item));
    // A current cell scrolled out of view has no child index, so the selection event stands alone.
    if (index < 0) return;
    QAccessibleEvent focus(view, QAccessible::Focus);
    // The focus event names the view as its object and the cell by child index, since the cells
    // have no QObject of their own.
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
}

SpreadsheetView* SpreadsheetViewAccessible::view() const { return static_cast<SpreadsheetView*>(widget()); }

void* SpreadsheetViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int SpreadsheetViewAccessible::rowCount() const { return clampedInt(rowCountOf(*view())); }

int SpreadsheetViewAccessible::columnCount() const { return clampedInt(columnCountOf(*view())); }

QPair<int, int> SpreadsheetViewAccessible::rowsInView() const {
    const auto [first, last] = rowsInViewOf(*view());
    // The last row skips clampedInt on purpose: in an empty grid it is -1, and raising it to 0
    // would make one row appear to be in view.
    return {clampedInt(first), static_cast<int>(std::min<std::int64_t>(last, rowCount() - 1))};
}

QAccessibleInterface* SpreadsheetViewAccessible::cell(int row, int column) const {
    // Row -1 is allowed and means the header.
    if (row < -1 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    const QPair<int, int> key{row, column};
    if (auto it = cells_.constFind(key); it != cells_.constEnd()) return QAccessible::accessibleInterface(*it);
    // Trimming comes before the new cell is added; the other way round, a cell asked for out of
    // view could be deleted before it is returned. For the same reason, a pointer to an
    // out-of-view cell may not survive a later call that makes another one.
    trimCells();
    auto* made = new GridCellAccessible(view(), row, column);
    // Registration hands the object to QAccessible; the map keeps its id, through which it is
    // found and deleted.
    cells_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

void SpreadsheetViewAccessible::trimCells() const {
    const auto [first, last] = rowsInView();
    // The extra one is the header row. With 30 rows in view and 10 columns this is 310, so
    // trimming starts at 310 + 2048 = 2358 kept cells.
    const int inView = (std::max(0, last - first + 1) + 1) * columnCount();
    if (cells_.size() < inView + kKeptCells) return;
    for (auto it = cells_.begin(); it != cells_.end();) {
        const int row = it.key().first;
        // Header cells have row -1 and are kept however far the grid is scrolled.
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
    // The header takes the first indexes, then the rows in view follow. With 5 columns and row 100
    // first in view, row 102, column 3 is (102 - 100 + 1) * 5 + 3 = 18. child() must stay the
    // exact inverse of this.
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
    // Undoes childIndexOf: index 18 with 5 columns gives 18 / 5 - 1 = 2, so row 100 + 2 = 102, and
    // 18 % 5 = column 3. Indexes below the column count give -1, the header.
    return cell(row < 0 ? -1 : rowsInView().first + row, index % columns);
}

int SpreadsheetViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    // Searches the kept cells by id to recover the position. A cell that is kept but scrolled out
    // of view still yields -1.
    for (auto it = cells_.constBegin(); it != cells_.constEnd(); ++it) {
        if (it.value() == id) return childIndexOf(it.key().first, it.key().second);
    }
    return -1;
}

QAccessibleInterface* SpreadsheetViewAccessible::childAt(int x, int y) const {
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const auto [first, last] = rowsInView();
    for (int column = 0; column < columnCount(); ++column) {
        // The header is tested before the rows of its column, because it is pinned on top and a
        // partly scrolled row can lie beneath it.
        if (view()->headerRect(column + 1).contains(local)) return cell(-1, column);
        for (int row = first; row <= last; ++row) {
            if (view()->cellRect({column + 1, row}).contains(local)) return cell(row, column);
        }
    }
    return nullptr;
}

QAccessibleInterface* SpreadsheetViewAccessible::cellAt(int row, int column) const {
    // cell() would answer row -1 with a header, but the table interface counts data rows from 0.
    return row < 0 ? nullptr : cell(row, column);
}

QString SpreadsheetViewAccessible::columnDescription(int column) const {
    return column >= 0 && column < columnCount() ? columnTitleOf(*view(), column) : QString();
}

QString SpreadsheetViewAccessible::rowDescription(int row) const {
    // Rows are described by their position counted from 1, so row 0 reads "1".
    return row >= 0 && row < rowCount() ? QString::number(row + 1) : QString();
}

int SpreadsheetViewAccessible::selectedCellCount() const {
    const auto s = view()->selection();
    if (!s) return 0;
    const std::int64_t rows = s->endIndexPath.section - s->beginIndexPath.section + 1;
    const std::int64_t columns = s->endIndexPath.item - s->beginIndexPath.item + 1;
    // The comparison divides instead of multiplying, so the product cannot overflow: with 3
    // columns, more than 715827882 rows gives INT_MAX. The whole selection is counted here, while
    // selectedCells() lists the part in view.
    return rows > INT_MAX / std::max<std::int64_t>(1, columns) ? INT_MAX : clampedInt(rows * columns);
}

QList<QAccessibleInterface*> SpreadsheetViewAccessible::selectedCells() const {
    // The selected cells in view: a selection of whole columns may span every row.
    QList<QAccessibleInterface*> out;
    const auto s = view()->selection();
    if (!s) return out;
    const auto [first, last] = rowsInView();
    // Intersects the selection with the rows in view: rows 0 to 999999 selected with 40 to 69 in
    // view gives 40 to 69.
    const int from = std::max(first, clampedInt(s->beginIndexPath.section));
    const int to = std::min<std::int64_t>(last, s->endIndexPath.section);
    for (int row = from; row <= to; ++row) {
        for (std::int64_t column = s->beginIndexPath.item; column <= s->endIndexPath.item; ++column) {
            // Making a cell may trim others, but trimming spares rows in view, so the pointers
            // already collected here stay valid.
            if (QAccessibleInterface* c = cell(row, clampedInt(column))) out.append(c);
        }
    }
    return out;
}

int SpreadsheetViewAccessible::selectedColumnCount() const { return static_cast<int>(selectedColumns().size()); }

int SpreadsheetViewAccessible::selectedRowCount() const {
    const auto s = view()->selection();
    // A block of cells does not count as selected rows, even when it spans all columns. The count
    // comes from the two ends, without building the list.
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
    // Unlike selectedCells(), this is not limited to the rows in view, so the list grows with the
    // selection.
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
    // A data row is the grid's section as it stands. The menu argument keeps its default, so this
    // acts like a click on the row's header and shows the edit menu too.
    view()->selectRow(row);
    return true;
}

bool SpreadsheetViewAccessible::selectColumn(int column) {
    if (column < 0 || column >= columnCount()) return false;
    // Shifted by one past the leading column, which is item 0 in the grid.
    view()->selectColumn(column + 1);
    return true;
}

}  // namespace cobblemere
