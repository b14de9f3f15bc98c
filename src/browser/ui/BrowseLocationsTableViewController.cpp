/*
 * Builds the two-row locations table and turns row choices into delegate calls. Mouse clicks
 * arrive through the tree's itemClicked signal and keyboard choices through didSelectRow; both
 * pass through tapRow to selectLocation, which brings the selection up to date before it notifies
 * the delegate. Row 0 is the local location and row 1 the external one, a mapping that cellForRow,
 * selectLocation, isExternalFilesSelected and tapRow must keep in common.
 */
#include "browser/ui/BrowseLocationsTableViewController.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>

#include "browser/ui/CMFileListIcons.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableViewRowOpening.h"

#include "foundation/ui/AppRoutes.h"

namespace cobblemere {

namespace {

// The application's own small icon: a rounded tile with a stacked-disk mark.
QIcon appIcon() {
    // Drawn on the first call and kept. A static inside the function also delays the QPixmap until
    // then, as it needs a running QGuiApplication.
    static const QIcon icon = [] {
        QPixmap pixmap(56, 56);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(2, 2, 52, 52), 10, 10);
        p.fillPath(tile, QColor(0x2f, 0x6f, 0xb3));
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        // The ellipses start at y = 13, 23 and 33 and are 9 high, so their centres lie at 17.5,
        // 27.5 and 37.5. The side lines below join the first centre to the last.
        for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(15, 13 + i * 10, 26, 9));
        p.drawLine(QPointF(15, 17.5), QPointF(15, 37.5));
        p.drawLine(QPointF(41, 17.5), QPointF(41, 37.5));
        return QIcon(pixmap);
    }();
    return icon;
}

}  // namespace

BrowseLocationsTableViewController::BrowseLocationsTableViewController(QObject* parent) : TableViewController(parent) {}

QWidget* BrowseLocationsTableViewController::loadView() {
    // The cast is unchecked: the base class has to return a TableView here.
    auto* table = static_cast<TableView*>(TableViewController::loadView());
    QTreeWidget* tree = table->treeWidget();
    tree->setIconSize(QSize(28, 28));
    TableViewRowOpening::setOpensOnReturn(*table, true);
    // A click, Return or Space on the row already selected chooses it again (a fresh list).
    TableViewRowOpening::setChoosesChosenRowAgain(*table, true);
    connect(tree, &QTreeWidget::itemClicked, this, [this, table](QTreeWidgetItem* item, int) {
        if (auto path = table->indexPath(item)) tapRow(path->row);
    });
    return table;
}

void BrowseLocationsTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setTitle(localizedBrowse());
    if (!isFilePickerMode) {
        auto* settings = new BarButtonItem(
            localizedSettings(), [this] { showSettings(); }, this);
        // The route is tested when the view loads; showSettings tests it again before calling it.
        settings->setEnabled(static_cast<bool>(appRoutes().settingsScreen));
        settingsButton_ = settings;
        navigationItem().setLeftBarButtonItem(settings);
    }
    tableView()->reloadData();
}

void BrowseLocationsTableViewController::viewWillAppear() {
    // Collapsed to one column, the list is a menu: nothing stays selected when it shows again.
    if (SplitViewController* split = splitViewController(); split && split->isCollapsed()) {
        tableView()->deselectAll();
    }
    TableViewController::viewWillAppear();
}

void BrowseLocationsTableViewController::showSettings() {
    if (!appRoutes().settingsScreen) return;
    // A route may return no screen, and then nothing is presented.
    if (ViewController* screen = appRoutes().settingsScreen()) present(screen, true);
}

int BrowseLocationsTableViewController::numberOfRows(TableView&, int) { return 2; }

TableViewCell BrowseLocationsTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    if (indexPath.row == 0) {
        cell.text = CobblemereConstants::bundleName();
        cell.image = appIcon();
    } else {
        cell.text = localizedExternalFiles();
        cell.image = CMFileListIcons::icon("Cloud");
    }
    return cell;
}

void BrowseLocationsTableViewController::selectLocation(bool external) {
    const IndexPath wanted{0, external ? 1 : 0};
    std::optional<IndexPath> selected = tableView()->indexPathForSelectedRow();
    if (!selected || *selected != wanted) tableView()->selectRow(wanted, /*scrollToRow=*/false);
    // The cast gives null for a delegate that is unset, destroyed or of another type; the row is
    // then selected but nobody is told.
    if (auto* delegate = dynamic_cast<BrowseLocationsTableViewControllerDelegate*>(delegate_.data())) {
        delegate->didSelectLocation(external);
    }
}

bool BrowseLocationsTableViewController::isExternalFilesSelected() {
    std::optional<IndexPath> selected = tableView()->indexPathForSelectedRow();
    // No selection counts as not external, so a list configured in that state is treated as a
    // local one.
    return selected && selected->row == 1;
}

void BrowseLocationsTableViewController::tapRow(int row) {
    if (row == 0 || row == 1) selectLocation(row == 1);
}

// Without the mouse test one click could choose the location twice, and each choice makes the
// split view build another list.
void BrowseLocationsTableViewController::didSelectRow(TableView&, IndexPath indexPath) {
    // A mouse press is answered by the click that follows it; this is the keyboard's way.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
    tapRow(indexPath.row);
}

}  // namespace cobblemere
