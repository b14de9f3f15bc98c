#include "platform/ui/TableViewAccessible.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTreeView>

#include "platform/ui/AccessibleFactory.h"

namespace cobblemere {

namespace {

constexpr const char* tableViewListProperty = "cmTableViewList";
constexpr const char* itemViewNumberingProperty = "cmItemViewNumbering";

// The plain text of a label, rich text included.
QString labelText(const QLabel* label) {
    const QString text = label->text();
    if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// What a row's own widget shows, in the order it was built: its labels, the values its buttons,
// fields and pop-up lists show, the chosen one of a group of choices. The first is the row's
// title, the rest its value. Switches and check boxes read by their own name and state.
QStringList shownTexts(const QWidget* cell) {
    QStringList texts;
    for (const QWidget* w : cell->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(cell)) continue;
        QString text;
        if (auto* label = qobject_cast<const QLabel*>(w)) {
            text = labelText(label);
        } else if (auto* field = qobject_cast<const QLineEdit*>(w)) {
            text = field->echoMode() == QLineEdit::Normal ? field->text() : QString();
        } else if (auto* box = qobject_cast<const QComboBox*>(w)) {
            text = box->currentText();
        } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (qobject_cast<const QCheckBox*>(button)) continue;
            if (!button->isCheckable() || (button->isChecked() && button->group()))
                text = button->text().remove(QLatin1Char('&'));
        }
        text = text.remove(QStringLiteral("\u203A")).simplified();
        if (!text.isEmpty()) texts.append(text);
    }
    return texts;
}

// One column of one row of the list.
class RowCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    RowCellAccessible(QTreeView* list, const QModelIndex& index) : list_(list), index_(index) {}

    bool isValid() const override { return list_ && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Description) {
            const QString own = index_.data(Qt::AccessibleDescriptionRole).toString();
            // A form row's first column also tells its value, as the row shows it beside the title.
            return own.isEmpty() && index_.column() == 0 ? widgetText(1) : own;
        }
        if (t != QAccessible::Name) return {};
        QString text = index_.data(Qt::AccessibleTextRole).toString();
        if (text.isEmpty()) text = index_.data(Qt::DisplayRole).toString();
        // A file's two lines read as one; the drawn disclosure sign is not read.
        text.replace(QLatin1Char('\n'), QStringLiteral(", "));
        text.remove(QStringLiteral("\u203A"));
        text = text.trimmed();
        // A row drawn by a widget of its screen reads what the widget shows: the title first,
        // then the value.
        return text.isEmpty() ? widgetText(index_.column()) : text;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = list_->visualRect(index_);
        return local.isNull() ? QRect() : QRect(list_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (!list_->viewport()->rect().intersects(list_->visualRect(index_))) s.invisible = true;
        const QModelIndex first = QModelIndex(index_).siblingAtColumn(0);
        const Qt::ItemFlags flags = index_.flags();
        if (flags & Qt::ItemIsSelectable) {
            s.selectable = true;
            s.focusable = true;
        }
        if (list_->selectionMode() == QAbstractItemView::ExtendedSelection) s.extSelectable = true;
        s.selected = list_->selectionModel()->isSelected(index_);
        s.focused = list_->currentIndex().row() == index_.row() && index_.column() == 0 && list_->hasFocus();
        // A check mark, drawn as an accessory or an image of the screen's own.
        const QVariant checked = first.data(TableViewAccessible::checkedRole);
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        if (first.data(TableViewAccessible::dimmedRole).toBool() || !(flags & Qt::ItemIsEnabled) || !list_->isEnabled())
            s.disabled = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override { return isValid() && list_->selectionModel()->isSelected(index_); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return index_.column(); }
    int rowIndex() const override {
        auto* table = static_cast<TableViewAccessible*>(parent());
        return table ? static_cast<int>(table->shownRows().indexOf(index_.row())) : -1;
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // The title (column 0) or the value (column 1) the row's widget shows; empty without one.
    QString widgetText(int column) const {
        const QWidget* cell = list_->indexWidget(QModelIndex(index_).siblingAtColumn(0));
        if (!cell) return {};
        const QStringList texts = shownTexts(cell);
        if (column == 0) return texts.value(0);
        return texts.mid(1).join(QStringLiteral(", "));
    }

    QPointer<QTreeView> list_;
    QPersistentModelIndex index_;
};

QAccessibleInterface* tableViewFactory(const QString&, QObject* object) {
    auto* list = qobject_cast<QTreeView*>(object);
    if (list && list->property(tableViewListProperty).toBool()) return new TableViewAccessible(list);
    return nullptr;
}

}  // namespace

TableViewAccessible::TableViewAccessible(QTreeView* list) : QAccessibleWidget(list, QAccessible::Tree) {}

TableViewAccessible::~TableViewAccessible() {
    for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
}

void TableViewAccessible::adopt(QTreeView* list) {
    installAccessibleFactoryOnce<&tableViewFactory>();
    list->setProperty(tableViewListProperty, true);
    replaceAccessibleInterface<TableViewAccessible>(list);
}

TableViewAccessible::ItemViewNumbering::ItemViewNumbering(QTreeView* list)
    : list_(list), was_(list->property(itemViewNumberingProperty).toBool()) {
    list_->setProperty(itemViewNumberingProperty, true);
}

TableViewAccessible::ItemViewNumbering::~ItemViewNumbering() {
    list_->setProperty(itemViewNumberingProperty, was_);
}

QTreeView* TableViewAccessible::list() const { return static_cast<QTreeView*>(widget()); }

void* TableViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QList<int> TableViewAccessible::shownRows() const {
    QList<int> rows;
    QAbstractItemModel* model = list()->model();
    if (!model) return rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (!list()->isRowHidden(r, QModelIndex())) rows.append(r);
    }
    return rows;
}

int TableViewAccessible::columnCount() const { return list()->model() ? list()->model()->columnCount() : 0; }

int TableViewAccessible::rowCount() const { return static_cast<int>(shownRows().size()); }

void TableViewAccessible::dropGoneCells() const {
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (!it.key().isValid()) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
}

QAccessibleInterface* TableViewAccessible::cell(int modelRow, int column) const {
    QAbstractItemModel* model = list()->model();
    if (!model || column < 0 || column >= model->columnCount()) return nullptr;
    const QModelIndex index = model->index(modelRow, column);
    if (!index.isValid()) return nullptr;
    if (auto it = cells_.constFind(QPersistentModelIndex(index)); it != cells_.constEnd())
        return QAccessible::accessibleInterface(*it);
    dropGoneCells();
    auto* made = new RowCellAccessible(list(), index);
    cells_.insert(QPersistentModelIndex(index), QAccessible::registerAccessibleInterface(made));
    return made;
}

int TableViewAccessible::childCount() const { return rowCount() * columnCount(); }

QAccessibleInterface* TableViewAccessible::child(int index) const {
    const int columns = columnCount();
    if (list()->property(itemViewNumberingProperty).toBool()) index -= columns;
    if (columns == 0 || index < 0 || index >= childCount()) return nullptr;
    const QList<int> rows = shownRows();
    return cell(rows[index / columns], index % columns);
}

int TableViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    for (auto it = cells_.constBegin(); it != cells_.constEnd(); ++it) {
        if (it.value() != id || !it.key().isValid()) continue;
        const int row = static_cast<int>(shownRows().indexOf(it.key().row()));
        return row < 0 ? -1 : row * columnCount() + it.key().column();
    }
    return -1;
}

QAccessibleInterface* TableViewAccessible::childAt(int x, int y) const {
    const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? cell(index.row(), index.column()) : nullptr;
}

QAccessibleInterface* TableViewAccessible::cellAt(int row, int column) const {
    const QList<int> rows = shownRows();
    return row >= 0 && row < rows.size() ? cell(rows[row], column) : nullptr;
}

QList<int> TableViewAccessible::selectedRows() const {
    QList<int> out;
    const QList<int> rows = shownRows();
    for (int i = 0; i < rows.size(); ++i) {
        if (list()->selectionModel()->isRowSelected(rows[i], QModelIndex())) out.append(i);
    }
    return out;
}

int TableViewAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

bool TableViewAccessible::isRowSelected(int row) const { return selectedRows().contains(row); }

int TableViewAccessible::selectedCellCount() const { return static_cast<int>(selectedCells().size()); }

QList<QAccessibleInterface*> TableViewAccessible::selectedCells() const {
    QList<QAccessibleInterface*> out;
    for (const QModelIndex& index : list()->selectionModel()->selectedIndexes()) {
        if (QAccessibleInterface* c = cell(index.row(), index.column())) out.append(c);
    }
    return out;
}

}  // namespace cobblemere
