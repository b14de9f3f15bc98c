#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>

class QTreeView;

namespace cobblemere {

// What a screen reader reads of a table view's list: the rows in view order as tree items, each
// with its shown texts and its state as drawn: selected, current, checked (a check mark) and
// unavailable (a dimmed row). Children are the shown rows' columns, row by row; the list has no
// header row.
class TableViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Item data roles the table view sets on a row's first column.
    static constexpr int checkedRole = Qt::UserRole + 20;
    static constexpr int dimmedRole = Qt::UserRole + 21;

    explicit TableViewAccessible(QTreeView* list);
    ~TableViewAccessible() override;

    // Has Qt build this interface for the list, in place of one Qt already made for it.
    static void adopt(QTreeView* list);

    // While one lives, the child numbers the list's own item view code puts in the events it
    // sends count a header row before the rows, as Qt's item views do even when the header is
    // hidden; child() takes them in that numbering.
    class ItemViewNumbering {
    public:
        explicit ItemViewNumbering(QTreeView* list);
        ~ItemViewNumbering();
        ItemViewNumbering(const ItemViewNumbering&) = delete;
        ItemViewNumbering& operator=(const ItemViewNumbering&) = delete;

    private:
        QTreeView* list_;
        bool was_;
    };

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { dropGoneCells(); }

    QTreeView* list() const;
    // The model rows in view order, hidden ones left out.
    QList<int> shownRows() const;

private:
    QAccessibleInterface* cell(int modelRow, int column) const;
    void dropGoneCells() const;

    mutable QHash<QPersistentModelIndex, QAccessible::Id> cells_;
};

}  // namespace cobblemere
