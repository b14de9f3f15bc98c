/*
 * Offers list-wide commands from the empty area of a table. A context menu request reaches
 * showMenu, which lets makeMenu build the menu and pops it up at the cursor.
 */
#include "browser/ui/CMFileListBackgroundView.h"

#include <QMenu>
#include <QTreeWidget>

namespace cobblemere {

CMFileListBackgroundView::CMFileListBackgroundView(TableView* table) : QObject(table), table_(table) {
    // Qt emits this signal only while the tree's context menu policy is Qt::CustomContextMenu.
    connect(table->treeWidget(), &QWidget::customContextMenuRequested, this, &CMFileListBackgroundView::showMenu);
}

QMenu* CMFileListBackgroundView::makeMenu(const QPoint& position) {
    if (table_->indexPath(table_->treeWidget()->itemAt(position))) return nullptr;  // rows have their own menu
    if (!availableActions) return nullptr;
    const std::vector<ContextAction> actions = availableActions();
    if (actions.empty()) return nullptr;
    auto* menu = new QMenu(table_);
    for (const ContextAction& a : actions) {
        QAction* action = menu->addAction(QString::fromStdString(a.title));
        // Copied because the connection outlives the local actions vector.
        auto handler = a.handler;
        connect(action, &QAction::triggered, menu, [handler] {
            if (handler) handler();
        });
    }
    return menu;
}

void CMFileListBackgroundView::showMenu(const QPoint& position) {
    QMenu* menu = makeMenu(position);
    if (!menu) return;
    // Otherwise closed menus would pile up as children of the table.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(table_->treeWidget()->viewport()->mapToGlobal(position));
}

}  // namespace cobblemere
