#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPair>

namespace cobblemere {

class SpreadsheetView;

// What a screen reader reads of a grid: a table of the data's rows and columns with the column
// titles as headers and each cell's shown text. Its children are the header cells and the cells
// of the rows in view; any other cell is made when asked for (cellAt), so no row is read
// before someone asks for it.
class SpreadsheetViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit SpreadsheetViewAccessible(SpreadsheetView* view);
    ~SpreadsheetViewAccessible() override;

    // Lets Qt build this interface for every grid; safe to call more than once.
    static void install();
    // Tells a listening screen reader that the selection and the current cell moved.
    static void selectionChanged(SpreadsheetView* view);

    // The header cell (row -1) or data cell at a position, made on first use.
    QAccessibleInterface* cell(int row, int column) const;
    // The position of a child in the list of children, or -1 when it is not one now.
    int childIndexOf(int row, int column) const;

    // Tree.
    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // Table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    SpreadsheetView* view() const;
    // The data rows in view, first and last (last < first when none).
    QPair<int, int> rowsInView() const;
    // Drops made cells out of view once many have gathered.
    void trimCells() const;

    mutable QHash<QPair<int, int>, QAccessible::Id> cells_;
};

}  // namespace cobblemere
