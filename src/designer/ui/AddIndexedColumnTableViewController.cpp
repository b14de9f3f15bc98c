/*
 * Shows each indexed column as a row of buttons for field, collation and sort order, plus one to
 * delete it. The rows are built from the column list, and the cells are kept in the same order so
 * that a button press can be traced back to its column. Pickers write straight into the shared
 * column object, while adding and deleting change the list and then rebuild all rows. The edited
 * list is handed over when the page leaves the navigation stack.
 */
#include "designer/ui/AddIndexedColumnTableViewController.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "designer/ui/DesignerSupport.h"
#include "designer/ui/IndexedColumnCell.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "sql/SQLKeywordLists.h"

namespace cobblemere {

AddIndexedColumnTableViewController::AddIndexedColumnTableViewController(QObject* parent)
    : TableViewController(parent) {
    navigationItem().setRightBarButtonItem(new BarButtonItem(
        BarButtonItem::SystemItem::add, [this] { addPressed(); }, this));
}

// Puts the three headings above the base class's table inside a new widget, which becomes the
// page's view.
QWidget* AddIndexedColumnTableViewController::loadView() {
    QWidget* table = TableViewController::loadView();
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 6, 36, 6);
    headerFieldLabel_ = new QLabel(QString::fromStdString(localizedString("Field")), view);
    headerCollationLabel_ = new QLabel(QString::fromStdString(localizedString("Collation")), view);
    headerSortLabel_ = new QLabel(QString::fromStdString(localizedString("Sort")), view);
    for (QLabel* label : {headerFieldLabel_.data(), headerCollationLabel_.data(), headerSortLabel_.data()}) {
        label->setAlignment(Qt::AlignCenter);
        label->setForegroundRole(QPalette::PlaceholderText);
        header->addWidget(label, 1);
    }
    layout->addLayout(header);
    layout->addWidget(table, 1);
    return view;
}

void AddIndexedColumnTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    reloadRows();
}

// All columns sit in section 0.
int AddIndexedColumnTableViewController::numberOfRows(TableView&, int section) {
    return section == 0 ? static_cast<int>(indexedColumns.size()) : 0;
}

// Must run after every change to the length of indexedColumns, since rowOf takes a cell's place in
// cells_ as the column's index.
void AddIndexedColumnTableViewController::reloadRows() {
    TableView* table = tableView();
    // The table makes its items first, from numberOfRows; the cells are then set on them.
    table->reloadData();
    cells_.clear();
    for (std::size_t i = 0; i < indexedColumns.size(); ++i) {
        QTreeWidgetItem* item = table->item({0, static_cast<int>(i)});
        if (!item) continue;
        auto* cell = new IndexedColumnCell;
        cell->setObjectName("Indexed Column Cell");
        // Spoken numbers start at 1, so row 0 reads "Field 1".
        const std::string number = std::to_string(i + 1);
        cell->fieldButton()->setAccessibleName(QString::fromStdString(localizedFormat("Field %d", {number})));
        cell->collationButton()->setAccessibleName(QString::fromStdString(localizedFormat("Collation %d", {number})));
        cell->sortButton()->setAccessibleName(QString::fromStdString(localizedFormat("Sort %d", {number})));
        cell->deleteButton()->setAccessibleName(QString::fromStdString(localizedFormat("Delete Column %d", {number})));
        configure(*cell, *indexedColumns[i]);
        // The handlers capture the cell and not its index, and look the row up when pressed.
        connect(cell, &IndexedColumnCell::fieldButtonPressed, this, [this, cell] { openPicker(cell, 0); });
        connect(cell, &IndexedColumnCell::collationButtonPressed, this, [this, cell] { openPicker(cell, 1); });
        connect(cell, &IndexedColumnCell::sortButtonPressed, this, [this, cell] { openPicker(cell, 2); });
        connect(cell, &IndexedColumnCell::deletePressed, this, [this, cell] {
            if (auto row = rowOf(cell)) {
                indexedColumns.erase(indexedColumns.begin() + static_cast<std::ptrdiff_t>(*row));
                // The rebuild replaces the cell whose signal is still being handled, so it waits
                // for the event loop. With `this` as context it is dropped if the controller is
                // gone by then.
                QTimer::singleShot(0, this, [this] { reloadRows(); });
            }
        });
        item->setFirstColumnSpanned(true);
        item->setSizeHint(0, cell->sizeHint());
        // The tree widget takes ownership of the cell, so cells_ holds only weak pointers.
        table->treeWidget()->setItemWidget(item, 0, cell);
        cells_.emplace_back(cell);
    }
}

// An empty collation or sort order is shown as the default keyword; openPicker turns that keyword
// back into an empty text.
void AddIndexedColumnTableViewController::configure(IndexedColumnCell& cell,
                                                    const CMAlterTable::AlterTableIndexedColumn& column) {
    cell.fieldButton()->setText(QString::fromStdString(column.field));
    cell.collationButton()->setText(QString::fromStdString(defaultKeywordIfEmpty(column.collation)));
    cell.sortButton()->setText(QString::fromStdString(defaultKeywordIfEmpty(column.desc)));
}

std::optional<std::size_t> AddIndexedColumnTableViewController::rowOf(const IndexedColumnCell* cell) const {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (cells_[i] == cell) return i;
    }
    return std::nullopt;
}

// `which` selects the part to edit: 0 the field, 1 the collation, 2 the sort order.
void AddIndexedColumnTableViewController::openPicker(IndexedColumnCell* cell, int which) {
    auto row = rowOf(cell);
    // After a delete and before the delayed rebuild, cells_ is one longer than the list. With
    // three columns and one deleted, the last cell still gives row 2 while the size is 2.
    if (!row || *row >= indexedColumns.size()) return;
    std::shared_ptr<CMAlterTable::AlterTableIndexedColumn> column = indexedColumns[*row];
    std::vector<std::string> items = which == 0 ? tableFields : which == 1 ? collationNames() : sortOrders();
    std::string selected =
        which == 0
            ? column->field
            : emptyIfDefaultKeyword((which == 1 ? cell->collationButton() : cell->sortButton())->text().toStdString());
    // A rebuild can destroy the cell while the picker is open. The column is held by a shared
    // pointer, so the choice is stored either way, and the buttons are updated only if the cell
    // still exists.
    QPointer<IndexedColumnCell> weakCell(cell);
    presentPicker(*this, {}, std::move(items), selected, [this, column, which, weakCell](const std::string& choice) {
        (which == 0 ? column->field : which == 1 ? column->collation : column->desc) = choice;
        if (weakCell) configure(*weakCell, *column);
    });
}

void AddIndexedColumnTableViewController::addPressed() {
    // Without fields there is nothing to add, and front() below needs at least one.
    if (tableFields.empty()) return;
    // With fields id, name, age and columns on id and age, this finds name.
    auto unused = std::find_if(tableFields.begin(), tableFields.end(), [&](const std::string& name) {
        return std::none_of(indexedColumns.begin(), indexedColumns.end(),
                            [&](const auto& c) { return c->field == name; });
    });
    indexedColumns.push_back(std::make_shared<CMAlterTable::AlterTableIndexedColumn>(
        unused != tableFields.end() ? *unused : tableFields.front()));
    reloadRows();
}

void AddIndexedColumnTableViewController::viewWillDisappear() {
    // Disappearing without leaving the stack keeps the edits here and makes no call.
    if (isLeavingNavigationStack(*this) && applyNewIndexedColumnsCallback)
        applyNewIndexedColumnsCallback(indexedColumns);
    TableViewController::viewWillDisappear();
}

}  // namespace cobblemere
