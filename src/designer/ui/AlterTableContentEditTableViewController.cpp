/*
 * Fills the rows of the designer's table pages with widgets and ends editing before a typed text
 * could be lost. viewWillAppear calls reloadUI, which has the table view rebuild its rows, then
 * asks cellWidget about each one and lays the widget it gets over the row's columns. A flag stays
 * up during that rebuild, so handlers in subclasses can tell a focus lost to it from a user
 * finishing a text. Leaving the page ends editing with the flag down, so that text does get
 * stored. The list variant adds deletion through removeItem, followed by a deferred reload.
 */
#include "designer/ui/AlterTableContentEditTableViewController.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "platform/LocalizedString.h"
#include "platform/ui/NavigationController.h"

namespace cobblemere {

AlterTableContentEditTableViewController::AlterTableContentEditTableViewController(QObject* parent)
    : TableViewController(parent) {}

CMAlterTable* AlterTableContentEditTableViewController::alterTable() const {
    return dataSource_ ? dataSource_->alterTable() : nullptr;
}

void AlterTableContentEditTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    QTreeWidget* tree = tableView()->treeWidget();
    // Beginning to scroll ends editing, as a drag on the list does on a touch screen.
    tree->viewport()->installEventFilter(this);
    // The scroll bar is a separate widget from the viewport, so it needs the filter too.
    tree->verticalScrollBar()->installEventFilter(this);
}

void AlterTableContentEditTableViewController::viewWillAppear() {
    TableViewController::viewWillAppear();
    // Also on the way back from a page pushed from here: it may have changed the model.
    reloadUI();
}

void AlterTableContentEditTableViewController::viewWillDisappear() {
    endEditing();
    TableViewController::viewWillDisappear();
}

bool AlterTableContentEditTableViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel || event->type() == QEvent::MouseButtonPress) {
        // A wheel turn on either watched widget ends editing, but a button press does so only on
        // the scroll bar. The event is still handed on below, so the scrolling itself goes ahead.
        if (watched == tableView()->treeWidget()->verticalScrollBar() || event->type() == QEvent::Wheel) endEditing();
    }
    return TableViewController::eventFilter(watched, event);
}

void AlterTableContentEditTableViewController::endEditing() {
    if (!isViewLoaded()) return;
    QWidget* focused = QApplication::focusWidget();
    // Losing the focus is what makes a QLineEdit report that editing has finished. A focus outside
    // this page is left alone.
    if (focused && view()->isAncestorOf(focused)) focused->clearFocus();
}

void AlterTableContentEditTableViewController::reloadUI() {
    // Raised before endEditing, so a field that loses the focus here doesn't write its old text
    // over a model that may just have changed.
    reloadingUI_ = true;
    endEditing();
    TableView* table = tableView();
    table->reloadData();
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRows(section); ++row) installCell({section, row});
    }
    reloadingUI_ = false;
}

void AlterTableContentEditTableViewController::installCell(IndexPath indexPath) {
    QTreeWidgetItem* item = tableView()->item(indexPath);
    if (!item) return;
    QWidget* cell = cellWidget(indexPath);
    if (!cell) {
        // A row of texts: the name stands beside the first line of its detail (a field's type),
        // the later lines under that one, all inside the row.
        item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignTop);
        item->setTextAlignment(1, Qt::AlignLeft | Qt::AlignTop);
        return;
    }
    // The item's own texts would show beneath the widget, so they are cleared. The size hint gives
    // the row the cell's height, and setItemWidget hands ownership of the cell to the tree.
    item->setText(0, {});
    item->setText(1, {});
    item->setFirstColumnSpanned(true);
    item->setSizeHint(0, cell->sizeHint());
    tableView()->treeWidget()->setItemWidget(item, 0, cell);
}

void AlterTableContentEditTableViewController::reloadRow(IndexPath indexPath) {
    // Restoring the earlier value, not plain false, keeps the flag up when the caller is itself in
    // the middle of a reload.
    const bool wasReloading = reloadingUI_;
    reloadingUI_ = true;
    QTreeWidgetItem* item = tableView()->item(indexPath);
    if (item) {
        if (QWidget* old = tableView()->treeWidget()->itemWidget(item, 0)) {
            tableView()->treeWidget()->removeItemWidget(item, 0);
            (void)old;
        }
        installCell(indexPath);
    }
    reloadingUI_ = wasReloading;
}

QWidget* AlterTableContentEditTableViewController::cellWidgetAt(IndexPath indexPath) const {
    auto* self = const_cast<AlterTableContentEditTableViewController*>(this);
    QTreeWidgetItem* item = self->tableView()->item(indexPath);
    return item ? self->tableView()->treeWidget()->itemWidget(item, 0) : nullptr;
}

// Looks only at cells already placed in the tree. A cell still being built by cellWidget gives
// nullopt.
std::optional<IndexPath> AlterTableContentEditTableViewController::indexPathForCell(const QWidget* widget) const {
    auto* self = const_cast<AlterTableContentEditTableViewController*>(this);
    TableView* table = self->tableView();
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRows(section); ++row) {
            QWidget* cell = cellWidgetAt({section, row});
            if (cell && (cell == widget || cell->isAncestorOf(widget))) return IndexPath{section, row};
        }
    }
    return std::nullopt;
}

// Takes over the screen: without a navigation controller to hand it to, it is deleted, so callers
// must not use the pointer afterwards.
void AlterTableContentEditTableViewController::push(ViewController* screen) {
    if (NavigationController* navigation = navigationController()) {
        navigation->pushViewController(screen, true);
    } else {
        delete screen;
    }
}

AlterTableContentTableViewController::AlterTableContentTableViewController(QObject* parent)
    : AlterTableContentEditTableViewController(parent) {}

void AlterTableContentTableViewController::viewDidLoad() {
    AlterTableContentEditTableViewController::viewDidLoad();
    // Editing mode gives the Delete key and the context menu's Delete.
    setEditing(true);
}

void AlterTableContentTableViewController::commitDelete(TableView&, IndexPath indexPath) {
    if (!alterTable() || !removeItem(indexPath)) return;
    // The table view reloads its rows next; the form cells come back after it.
    QPointer<AlterTableContentTableViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->reloadUI();
    });
}

std::vector<ContextAction> AlterTableContentTableViewController::contextActions(TableView&, IndexPath indexPath) {
    std::vector<ContextAction> actions;
    if (canOpenRow(indexPath)) actions.push_back({localizedString("Open"), [this, indexPath] { openRow(indexPath); }});
    return actions;
}

}  // namespace cobblemere
