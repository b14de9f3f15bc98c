/*
 * Shows sectioned rows from a data source in a two-column tree widget and tells a delegate which
 * rows are chosen and opened. reloadData() copies the data source into tree items tagged with
 * kind, section and, for rows, row number, so indexPath() and item() translate between items and
 * index paths. Selection flows through onSelectionChanged(), which compares the tree with
 * lastSelection_, the selection last reported; silent_ mutes it while code or keys change the
 * selection. Deleting and moving go to the data source first and then rebuild the list, so item
 * pointers hold only until the next reload.
 */
#include "platform/ui/TableView.h"

#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/LocalizedString.h"
#include "platform/ui/PopupPlacement.h"
#include "platform/ui/TableViewAccessible.h"
#include "platform/ui/TableViewDragDrop.h"
#include "platform/ui/TableViewRowOpening.h"

namespace cobblemere {

namespace {

// Kept in column 0 of each item. Kinds start at 1, because an item without the role reads as 0 and
// so passes for none of them.
enum Role { kindRole = Qt::UserRole + 1, sectionRole, rowRole };
enum Kind { headerKind = 1, rowKind, footerKind };
// The room between a section's last row and its footer's text.
constexpr int footerGap = 12;

}  // namespace

// The list widget under a table view: turns Delete and drops into the table's own operations
// instead of letting the widget move its items by itself.
class TableViewList : public QTreeWidget {
public:
    explicit TableViewList(TableView* table) : QTreeWidget(table), table_(table) {
        viewport()->installEventFilter(this);
    }

    int columnWidthHint(int column) const { return sizeHintForColumn(column); }

protected:
    // The focus and selection events Qt sends from here number the list's children its own way.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        TableViewAccessible::ItemViewNumbering numbering(this);
        QTreeWidget::currentChanged(current, previous);
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
        TableViewAccessible::ItemViewNumbering numbering(this);
        QTreeWidget::selectionChanged(selected, deselected);
    }

    // Three cases in order: deleting while editing, opening the current row by key, and everything
    // else left to the tree. The mark from eventFilter() is read and cleared at once, whatever the
    // key, so it does not carry over to a later key typed in the list itself.
    void keyPressEvent(QKeyEvent* event) override {
        const bool fromRow = std::exchange(keyFromRow_, false);
        // The key is used up even when the data source lets no selected row go.
        if (table_->isEditing() && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
            table_->deleteRows(table_->indexPathsForSelectedRows());
            return;
        }
        if (opensRowsByKey()) {
            const int key = event->key();
            // The keypad's Enter carries KeypadModifier, so that one is masked out; Shift+Return
            // or Ctrl+Space do not open the row.
            if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
                // Only the list's own keys open its row, not one a row's field let through.
                if (fromRow) {
                    event->ignore();
                } else {
                    openCurrentRow();
                }
                return;
            }
            // Arrows, paging and type-ahead move the selection without opening; the delegate
            // still knows the selection it was last told of.
            const bool wasSilent = table_->silent_;
            // With silent_ set, onSelectionChanged() returns early and lastSelection_ stays at
            // what the delegate knows. From row 0, Down twice selects row 2 without a call; Return
            // then makes openCurrentRow() report row 0 deselected and row 2 selected. The former
            // value is put back, not false, as this may run inside an already silent stretch.
            table_->silent_ = true;
            QTreeWidget::keyPressEvent(event);
            table_->silent_ = wasSilent;
            emit table_->selectionChanged();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

    // A key a row's own widget let through passes the viewport on its way to the list.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport() && event->type() == QEvent::KeyPress) keyFromRow_ = true;
        return QTreeWidget::eventFilter(watched, event);
    }

    // A click on a row the keys selected (so no selection change follows) still opens it.
    void mousePressEvent(QMouseEvent* event) override {
        // Read before the base class handles the press, since that may run onSelectionChanged()
        // and overwrite lastSelection_; afterwards the pressed row would look as if it had been
        // chosen all along.
        const std::optional<IndexPath> pressed = table_->indexPath(itemAt(event->position().toPoint()));
        const bool wasChosen = pressed && table_->lastSelection_ == std::vector<IndexPath>{*pressed};
        QTreeWidget::mousePressEvent(event);
        if (!opensRowsByKey()) return;
        // Rows selected by key are still unreported here: the tree's selection differs from
        // lastSelection_, although the click itself changed nothing and raised no signal.
        if (table_->indexPathsForSelectedRows() != table_->lastSelection_) {
            table_->onSelectionChanged();
        } else if (wasChosen && event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
                   table_->delegate_ && TableViewRowOpening::choosesChosenRowAgain(*table_)) {
            // A plain click on the row already chosen chooses it again where the list asked so.
            table_->delegate_->didSelectRow(*table_, *pressed);
        }
    }

    // The keys move the current row and Return, Enter or Space opens it: in every list that
    // selects one row at a time, unless the list asked otherwise or is being edited (where the
    // keys select the rows to delete or move).
    bool opensRowsByKey() const {
        return TableViewRowOpening::opensOnReturn(*table_) && !table_->isEditing() && table_->allowsSelection() &&
               !table_->allowsMultipleSelection();
    }

    // Tells the delegate the current row was chosen (selecting it first), as a click does, then
    // that it was activated, as Return always did; a row that cannot be selected, or the row
    // already chosen (unless the list asked to hear it chosen again), is only activated.
    void openCurrentRow() {
        TableView& table = *table_;
        const auto path = table.indexPath(currentItem());
        QTreeWidgetItem* row = path ? table.item(*path) : nullptr;
        if (!row) return;
        const bool chosen = table.lastSelection_ == std::vector<IndexPath>{*path} && row->isSelected();
        if (!(row->flags() & Qt::ItemIsSelectable) || (chosen && !TableViewRowOpening::choosesChosenRowAgain(table))) {
            if (table.delegate_) table.delegate_->didActivateRow(table, *path);
            return;
        }
        // The row is selected silently because the calls to the delegate are made below, in one
        // place for rows the keys selected before and rows selected only now.
        if (!row->isSelected()) {
            const bool wasSilent = table.silent_;
            table.silent_ = true;
            setCurrentItem(row);
            table.silent_ = wasSilent;
        }
        const QPointer<TableView> alive(&table);
        const std::vector<IndexPath> before = table.lastSelection_;
        // lastSelection_ is brought up to date before the delegate is called, so a selection
        // change it makes in turn is compared with the right state.
        table.lastSelection_ = table.indexPathsForSelectedRows();
        if (table.delegate_) {
            for (const IndexPath& p : before) {
                if (!std::binary_search(table.lastSelection_.begin(), table.lastSelection_.end(), p))
                    table.delegate_->didDeselectRow(table, p);
            }
            table.delegate_->didSelectRow(table, *path);
        }
        // The delegate may have destroyed the table, and this list with it; alive is null then,
        // and no member may be used.
        if (!alive) return;
        emit table.selectionChanged();
        // The delegate may have rebuilt the list: its row is asked for again.
        if (alive && table.delegate_ && table.item(*path)) table.delegate_->didActivateRow(table, *path);
    }

    // Outside editing, drags and drops belong to the table's drag and drop delegates.
    void startDrag(Qt::DropActions supported) override {
        TableViewDragDelegate* drag = table_->isEditing() ? nullptr : table_->dragDelegate();
        if (!drag) {
            QTreeWidget::startDrag(supported);
            return;
        }
        // All selected rows are dragged together; with none selected, as for a row that cannot be
        // selected, the current one goes. No rows, or no data from the delegate, means no drag.
        std::vector<IndexPath> rows = table_->indexPathsForSelectedRows();
        if (rows.empty()) {
            if (auto current = table_->indexPath(currentItem())) rows.push_back(*current);
        }
        QMimeData* data = rows.empty() ? nullptr : drag->mimeDataForDrag(*table_, rows);
        if (!data) return;
        auto* session = new QDrag(this);
        session->setMimeData(data);
        // The result is not used: after a move the dragged rows are not taken out here, and leave
        // the list only through the data source and a reload.
        session->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        TableViewDropDelegate* drop = dropDelegateNow();
        if (!drop) {
            QTreeWidget::dragEnterEvent(event);
            return;
        }
        if (event->mimeData() && drop->canHandleDrop(*table_, *event->mimeData())) {
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
    }

    void dragMoveEvent(QDragMoveEvent* event) override {
        TableViewDropDelegate* drop = dropDelegateNow();
        if (!drop) {
            QTreeWidget::dragMoveEvent(event);
            return;
        }
        acceptProposal(event, *drop);
    }

    void dropEvent(QDropEvent* event) override {
        if (TableViewDropDelegate* drop = dropDelegateNow()) {
            // The delegate is asked once more at the drop itself, so the row and operation passed
            // to performDrop() are those of the final position.
            if (auto proposal = acceptProposal(event, *drop)) {
                drop->performDrop(*table_, *event->mimeData(), destinationAt(event->position().toPoint()), *proposal);
            }
            return;
        }
        // While editing, the drop is reported as no action. The base class removes the dragged
        // items after a drag that ends as a move, which would take out rows the data source has
        // just placed.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        auto from = table_->indexPathForSelectedRow();
        QTreeWidgetItem* target = itemAt(event->position().toPoint());
        auto to = target ? table_->indexPath(target) : std::nullopt;
        // Drops from other widgets and drops on a header, a footer or empty space change nothing.
        if (from && to && event->source() == this) table_->moveRow(*from, *to);
    }

private:
    TableViewDropDelegate* dropDelegateNow() const { return table_->isEditing() ? nullptr : table_->dropDelegate(); }

    std::optional<IndexPath> destinationAt(QPoint position) const {
        QTreeWidgetItem* target = itemAt(position);
        return target ? table_->indexPath(target) : std::nullopt;
    }

    // Asks the delegate and answers the event: accepted with the proposed action, or ignored.
    std::optional<TableViewDropProposal> acceptProposal(QDropEvent* event, TableViewDropDelegate& drop) {
        if (!event->mimeData() || !drop.canHandleDrop(*table_, *event->mimeData())) {
            event->ignore();
            return std::nullopt;
        }
        const TableViewDropProposal proposal =
            drop.dropProposal(*table_, *event->mimeData(), destinationAt(event->position().toPoint()));
        if (proposal.operation == TableViewDropProposal::Operation::cancel) {
            event->ignore();
            return std::nullopt;
        }
        event->setDropAction(proposal.operation == TableViewDropProposal::Operation::copy ? Qt::CopyAction
                                                                                          : Qt::MoveAction);
        event->accept();
        return proposal;
    }

    TableView* table_;
    bool keyFromRow_ = false;
};

TableView::TableView(QWidget* parent) : QWidget(parent), tree_(new TableViewList(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_);
    TableViewAccessible::adopt(tree_);
    tree_->setColumnCount(2);
    tree_->setAccessibleName(QString::fromStdString(localizedString("List")));  // screens name it after themselves
    tree_->header()->hide();
    // Without this the last column would be stretched too and take room from the texts; the first
    // column gets what the detail column leaves.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(0);
    tree_->setUniformRowHeights(false);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &TableView::onSelectionChanged);
    connect(tree_, &QWidget::customContextMenuRequested, this, &TableView::showContextMenu);
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
        if (auto path = indexPath(item); path && delegate_) delegate_->didActivateRow(*this, *path);
    });
    applySelectionMode();
}

// Answers from the counts taken at the last reloadData(), which match the items in the tree, and
// gives 0 for a section out of range.
int TableView::numberOfRows(int section) const {
    return section >= 0 && section < numberOfSections() ? rowCounts_[static_cast<std::size_t>(section)] : 0;
}

void TableView::reloadData() {
    // Taken first, because clear() below destroys the items that hold the selection.
    const std::vector<IndexPath> selected = indexPathsForSelectedRows();
    // Clearing the tree changes the selection; the delegate must not hear of it as deselected
    // rows.
    silent_ = true;
    tree_->clear();
    rowCounts_.clear();
    rowItems_.clear();
    headers_.clear();
    footers_.clear();
    if (dataSource_) {
        const int sections = std::max(0, dataSource_->numberOfSections(*this));
        for (int s = 0; s < sections; ++s) {
            const int rows = std::max(0, dataSource_->numberOfRows(*this, s));
            rowCounts_.push_back(rows);
            QTreeWidgetItem* header = nullptr;
            if (std::string title = dataSource_->titleForHeader(*this, s); !title.empty()) {
                header = new QTreeWidgetItem(tree_, {QString::fromStdString(title)});
                header->setFlags(Qt::ItemIsEnabled);
                header->setData(0, kindRole, headerKind);
                header->setData(0, sectionRole, s);
                QFont font = header->font(0);
                font.setBold(true);
                header->setFont(0, font);
                header->setFirstColumnSpanned(true);
            }
            // Pushed even when null, so headers_, rowItems_ and footers_ can all be indexed by
            // section.
            headers_.push_back(header);
            std::vector<QTreeWidgetItem*> items;
            for (int r = 0; r < rows; ++r) {
                const TableViewCell cell = dataSource_->cellForRow(*this, {s, r});
                auto* item = new QTreeWidgetItem(tree_);
                item->setText(0, QString::fromStdString(cell.text));
                item->setText(1, QString::fromStdString(cell.detailText));
                item->setIcon(0, cell.image);
                item->setData(0, kindRole, rowKind);
                item->setData(0, sectionRole, s);
                item->setData(0, rowRole, r);
                Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
                if (cell.selectable) flags |= Qt::ItemIsSelectable;
                item->setFlags(flags);
                if (cell.accessory == TableViewCell::Accessory::checkmark) item->setCheckState(1, Qt::Checked);
                if (cell.accessory == TableViewCell::Accessory::checkmark)
                    item->setData(0, TableViewAccessible::checkedRole, true);
                if (cell.accessory == TableViewCell::Accessory::disclosureIndicator) {
                    item->setText(
                        1, item->text(1).isEmpty() ? QStringLiteral("›") : item->text(1) + QStringLiteral("  ›"));
                }
                items.push_back(item);
            }
            rowItems_.push_back(std::move(items));
            QTreeWidgetItem* footer = nullptr;
            if (std::string title = dataSource_->titleForFooter(*this, s); !title.empty()) {
                footer = new QTreeWidgetItem(tree_, {QString::fromStdString(title)});
                footer->setFlags(Qt::ItemIsEnabled);
                footer->setData(0, kindRole, footerKind);
                footer->setData(0, sectionRole, s);
                QFont font = footer->font(0);
                font.setItalic(true);
                footer->setFont(0, font);
                footer->setFirstColumnSpanned(true);
                // Set apart from the section's last row by a gap above the text.
                footer->setTextAlignment(0, Qt::AlignLeft | Qt::AlignBottom);
                // A font height of 15 gives a row of 27, and the bottom alignment leaves the 12
                // extra above the text.
                footer->setSizeHint(0, QSize(0, QFontMetrics(font).height() + footerGap));
            }
            footers_.push_back(footer);
        }
    }
    // New items start out visible, so the filter text still in force is applied again.
    applyFilter();
    // Rows that still exist stay selected.
    std::vector<IndexPath> kept;
    // Selection is kept by position: with {0, 4} selected and three rows left, item() gives null
    // and the path is dropped.
    for (const IndexPath& p : selected) {
        if (item(p)) kept.push_back(p);
    }
    setSelectedSilently(kept);
    silent_ = false;
    lastSelection_ = indexPathsForSelectedRows();
}

TableViewCell TableView::cell(IndexPath indexPath) const {
    TableViewCell cell;
    if (QTreeWidgetItem* i = item(indexPath)) {
        cell.text = i->text(0).toStdString();
        cell.detailText = i->text(1).toStdString();
    }
    return cell;
}

// Null for any path outside the last reload, so callers use it to test whether a row exists. The
// tree owns the item, and the pointer dies with the next reloadData().
QTreeWidgetItem* TableView::item(IndexPath indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= numberOfSections()) return nullptr;
    const auto& rows = rowItems_[static_cast<std::size_t>(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(rows.size())) return nullptr;
    return rows[static_cast<std::size_t>(indexPath.row)];
}

// Puts a widget over the row's first column, spanned across both. On false the widget has not been
// taken over; on true the tree owns it. reloadData() makes new items, so the widget has to be set
// again after each reload.
bool TableView::setCellWidget(IndexPath indexPath, QWidget* widget) {
    QTreeWidgetItem* row = item(indexPath);
    if (!row || !widget) return false;
    // The row keeps its texts (the table's search and cell() read them) but does not draw them.
    row->setForeground(0, Qt::transparent);
    row->setForeground(1, Qt::transparent);
    row->setFirstColumnSpanned(true);
    // The size is read once here, so a widget that grows later keeps the row's old height.
    row->setSizeHint(0, widget->sizeHint());
    tree_->setItemWidget(row, 0, widget);
    return true;
}

QWidget* TableView::cellWidget(IndexPath indexPath) const {
    QTreeWidgetItem* row = item(indexPath);
    return row ? tree_->itemWidget(row, 0) : nullptr;
}

// Headers, footers and null give no path, which lets callers pass in whatever itemAt() or
// currentItem() returned.
std::optional<IndexPath> TableView::indexPath(const QTreeWidgetItem* item) const {
    if (!item || item->data(0, kindRole).toInt() != rowKind) return std::nullopt;
    return IndexPath{item->data(0, sectionRole).toInt(), item->data(0, rowRole).toInt()};
}

void TableView::setAllowsSelection(bool allows) {
    allowsSelection_ = allows;
    applySelectionMode();
}

void TableView::setAllowsMultipleSelection(bool allows) {
    allowsMultiple_ = allows;
    applySelectionMode();
}

void TableView::applySelectionMode() {
    if (!allowsSelection_) {
        tree_->setSelectionMode(QAbstractItemView::NoSelection);
    } else {
        // Editing allows several rows at once, even in a single-selection list, so they can be
        // deleted together.
        tree_->setSelectionMode(allowsMultiple_ || editing_ ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
    }
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    auto all = indexPathsForSelectedRows();
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    std::vector<IndexPath> paths;
    for (QTreeWidgetItem* i : tree_->selectedItems()) {
        if (auto p = indexPath(i)) paths.push_back(*p);
    }
    // Sorted, since callers compare whole lists with ==, search them with binary_search and take
    // the front as the first row.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Replaces the selection without calling the delegate. lastSelection_ is updated all the same, so
// the next click is compared with this state, and the selectionChanged signal still goes out for
// its listeners.
void TableView::setSelectedSilently(const std::vector<IndexPath>& paths) {
    const bool wasSilent = silent_;
    silent_ = true;
    tree_->clearSelection();
    for (const IndexPath& p : paths) {
        if (QTreeWidgetItem* i = item(p)) i->setSelected(true);
    }
    silent_ = wasSilent;
    lastSelection_ = indexPathsForSelectedRows();
    emit selectionChanged();
}

void TableView::selectRow(IndexPath indexPath, bool scrollToRow) {
    QTreeWidgetItem* i = item(indexPath);
    if (!i || !allowsSelection_ || !(i->flags() & Qt::ItemIsSelectable)) return;
    std::vector<IndexPath> paths;
    // In a multiple-selection list or while editing the row joins the selection; otherwise it
    // replaces it. A path that is already in the list does no harm, as selecting a row twice
    // changes nothing.
    if (allowsMultiple_ || editing_) paths = indexPathsForSelectedRows();
    paths.push_back(indexPath);
    setSelectedSilently(paths);
    // NoUpdate moves the current row, from which the arrow keys go on, and leaves the selection
    // just made as it is.
    tree_->setCurrentItem(i, 0, QItemSelectionModel::NoUpdate);
    if (scrollToRow) tree_->scrollToItem(i);
}

void TableView::deselectRow(IndexPath indexPath) {
    auto paths = indexPathsForSelectedRows();
    std::erase(paths, indexPath);
    setSelectedSilently(paths);
}

void TableView::deselectAll() { setSelectedSilently({}); }

void TableView::onSelectionChanged() {
    if (silent_) return;
    const std::vector<IndexPath> now = indexPathsForSelectedRows();
    // Both lists are copies and lastSelection_ is set before any call, so a delegate that changes
    // the selection from its callback does not disturb the loops. Going from {0, 1} to {0, 1} and
    // {0, 3} calls only didSelectRow for {0, 3}; rows left are reported before rows gained.
    const std::vector<IndexPath> before = lastSelection_;
    lastSelection_ = now;
    if (delegate_) {
        for (const IndexPath& p : before) {
            if (!std::binary_search(now.begin(), now.end(), p)) delegate_->didDeselectRow(*this, p);
        }
        for (const IndexPath& p : now) {
            if (!std::binary_search(before.begin(), before.end(), p)) delegate_->didSelectRow(*this, p);
        }
    }
    emit selectionChanged();
}

void TableView::setEditing(bool editing) {
    editing_ = editing;
    applyDragDropMode();
    applySelectionMode();
}

void TableView::setDragDelegate(TableViewDragDelegate* delegate) {
    dragDelegate_ = delegate;
    applyDragDropMode();
}

void TableView::setDropDelegate(TableViewDropDelegate* delegate) {
    dropDelegate_ = delegate;
    applyDragDropMode();
}

void TableView::applyDragDropMode() {
    // Editing reorders rows by dragging; otherwise the delegates, when set, drag and drop.
    const bool drags = editing_ || dragDelegate_;
    const bool drops = editing_ || dropDelegate_;
    tree_->setDragEnabled(drags);
    tree_->setAcceptDrops(drops);
    tree_->viewport()->setAcceptDrops(drops);
    tree_->setDropIndicatorShown(editing_);
    // Editing goes before the delegates: with it on, rows move only within this list.
    tree_->setDragDropMode(editing_         ? QAbstractItemView::InternalMove
                           : drags && drops ? QAbstractItemView::DragDrop
                           : drags          ? QAbstractItemView::DragOnly
                           : drops          ? QAbstractItemView::DropOnly
                                            : QAbstractItemView::NoDragDrop);
}

bool TableView::deleteRows(std::vector<IndexPath> indexPaths) {
    if (!dataSource_) return false;
    // From the last row up, so earlier index paths stay valid while rows go.
    std::sort(indexPaths.begin(), indexPaths.end());
    // A path given twice would otherwise delete two rows: once {0, 1} is gone, the row that
    // followed it is {0, 1}.
    indexPaths.erase(std::unique(indexPaths.begin(), indexPaths.end()), indexPaths.end());
    bool deleted = false;
    for (auto it = indexPaths.rbegin(); it != indexPaths.rend(); ++it) {
        if (!item(*it) || !dataSource_->canEditRow(*this, *it)) continue;
        dataSource_->commitDelete(*this, *it);
        deleted = true;
    }
    if (deleted) {
        // reloadData() keeps the selection by position, so without this the rows that moved up
        // into the deleted places would be selected.
        deselectAll();
        reloadData();
    }
    return deleted;
}

bool TableView::moveRow(IndexPath from, IndexPath to) {
    if (!dataSource_ || from == to || !item(from) || !item(to)) return false;
    if (!dataSource_->canMoveRow(*this, from)) return false;
    dataSource_->moveRow(*this, from, to);
    reloadData();
    // The reload may have kept the old position selected; the selection follows the moved row
    // instead.
    setSelectedSilently({to});
    return true;
}

void TableView::setFilterText(const std::string& text) {
    filter_ = text;
    applyFilter();
}

void TableView::applyFilter() {
    // Spaces around the text are dropped, so a filter of spaces alone shows every row.
    const QString needle = QString::fromStdString(filter_).trimmed();
    for (std::size_t s = 0; s < rowItems_.size(); ++s) {
        bool anyShown = false;
        for (QTreeWidgetItem* i : rowItems_[s]) {
            const bool match = needle.isEmpty() || i->text(0).contains(needle, Qt::CaseInsensitive) ||
                               i->text(1).contains(needle, Qt::CaseInsensitive);
            i->setHidden(!match);
            // A row hidden here loses its selection. Outside a reload this goes through
            // onSelectionChanged(), so the delegate hears of the deselected row.
            if (!match && i->isSelected()) i->setSelected(false);
            anyShown = anyShown || match;
        }
        // A section whose rows are all filtered out shows no header or footer either.
        const bool showFrame = needle.isEmpty() || anyShown;
        if (headers_[s]) headers_[s]->setHidden(!showFrame);
        if (footers_[s]) footers_[s]->setHidden(!showFrame);
    }
}

// A row that does not exist counts as hidden.
bool TableView::isRowHidden(IndexPath indexPath) const {
    QTreeWidgetItem* i = item(indexPath);
    return !i || i->isHidden();
}

std::vector<IndexPath> TableView::visibleIndexPaths() const {
    std::vector<IndexPath> paths;
    for (int s = 0; s < numberOfSections(); ++s) {
        for (int r = 0; r < numberOfRows(s); ++r) {
            if (!isRowHidden({s, r})) paths.push_back({s, r});
        }
    }
    return paths;
}

std::vector<ContextAction> TableView::contextMenuActions(IndexPath indexPath) {
    std::vector<ContextAction> actions;
    if (!item(indexPath)) return actions;
    if (delegate_) actions = delegate_->contextActions(*this, indexPath);
    if (editing_ && dataSource_) {
        if (dataSource_->canMoveRow(*this, indexPath)) {
            // Moves stay within the section: of three rows, the first gets only Move Down and the
            // last only Move Up. The captured path names the row's position at the time of this
            // call.
            if (indexPath.row > 0) {
                actions.push_back({localizedString("Move Up"), [this, indexPath] {
                                       moveRow(indexPath, {indexPath.section, indexPath.row - 1});
                                   }});
            }
            if (indexPath.row + 1 < numberOfRows(indexPath.section)) {
                actions.push_back({localizedString("Move Down"), [this, indexPath] {
                                       moveRow(indexPath, {indexPath.section, indexPath.row + 1});
                                   }});
            }
        }
        if (dataSource_->canEditRow(*this, indexPath)) {
            actions.push_back({localizedString("Delete"), [this, indexPath] { deleteRows({indexPath}); }, true});
        }
    }
    return actions;
}

int TableView::contentWidth() const {
    // The item delegate's own measure for plain rows (icon, check box and margins included).
    auto* list = static_cast<const TableViewList*>(tree_);
    // The detail column gets at least the header's least section width, even when empty.
    int columns = list->columnWidthHint(0) + std::max(list->columnWidthHint(1), tree_->header()->minimumSectionSize());
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree_->topLevelItem(i);
        if (item->isHidden() || !item->isFirstColumnSpanned()) continue;
        const QFontMetrics metrics(item->font(0));
        // Spanned texts run across both columns, so they compete with the sum of the two: with
        // columns of 140 together and a text of 180 plus twice 7, the result is 194.
        columns = std::max(columns, metrics.horizontalAdvance(item->text(0)) + 2 * metrics.averageCharWidth());
    }
    // The scroll bar's width is counted even while it is not shown, so its appearance does not cut
    // off text.
    return columns + 2 * tree_->frameWidth() + tree_->verticalScrollBar()->sizeHint().width();
}

void TableView::showContextMenu(const QPoint& position) {
    // Both the position and itemAt() are in viewport coordinates, hence the viewport's
    // mapToGlobal() below.
    auto path = indexPath(tree_->itemAt(position));
    if (!path) return;
    std::vector<ContextAction> actions = contextMenuActions(*path);
    if (actions.empty()) return;
    QMenu menu(this);
    for (const ContextAction& a : actions) {
        QAction* action = menu.addAction(QString::fromStdString(a.title));
        auto handler = a.handler;
        connect(action, &QAction::triggered, this, [handler] {
            if (handler) handler();
        });
    }
    const QRect anchor(tree_->viewport()->mapToGlobal(position), QSize(1, 1));
    // The style affects the size hint, so it is applied before the menu is measured.
    menu.ensurePolished();
    menu.exec(placePopup(menu.sizeHint(), anchor, availableScreenArea(anchor)).topLeft());
}

}  // namespace cobblemere
