#pragma once

#include <QLabel>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "designer/CMAlterTable.h"
#include "platform/ui/TableViewController.h"

namespace cobblemere {

class IndexedColumnCell;

// Edits an ordered list of indexed columns (field, collation, sort order) for an index or a
// UNIQUE constraint; the list goes back through the callback when the page leaves the stack.
class AddIndexedColumnTableViewController : public TableViewController {
    Q_OBJECT
public:
    explicit AddIndexedColumnTableViewController(QObject* parent = nullptr);

    std::vector<std::string> tableFields;
    CMAlterTable::IndexedColumns indexedColumns;
    std::function<void(const CMAlterTable::IndexedColumns&)> applyNewIndexedColumnsCallback;

    // Appends the first field no column uses (the first field when all are used).
    void addPressed();

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath) override { return {}; }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear() override;

private:
    void reloadRows();
    void configure(IndexedColumnCell& cell, const CMAlterTable::AlterTableIndexedColumn& column);
    std::optional<std::size_t> rowOf(const IndexedColumnCell* cell) const;
    void openPicker(IndexedColumnCell* cell, int which);

    QPointer<QLabel> headerFieldLabel_;
    QPointer<QLabel> headerCollationLabel_;
    QPointer<QLabel> headerSortLabel_;
    std::vector<QPointer<IndexedColumnCell>> cells_;
};

}  // namespace cobblemere
