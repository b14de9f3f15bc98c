#include "workspace/ui/DatabasePrimaryViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <map>
#include <thread>

#include "data/ui/TableDataViewController.h"
#include "data/ui/ViewDataViewController.h"
#include "foundation/preferences/Preferences.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/PresenterRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopupPlacement.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableViewRowOpening.h"
#include "workspace/DatabaseDisplayName.h"

namespace cobblemere {

namespace {

// Tries of a load that meets a lock; the waits between them double from 100 ms (3.1 s in all).
constexpr int kSidebarLoadAttemptsWhenLocked = 6;

bool sidebarLoadMetALock(const std::optional<SQLiteError>& error) {
    if (!error || error->code < 0) return false;
    const int primary = error->code & 0xff;
    return primary == 5 /* SQLITE_BUSY */ || primary == 6 /* SQLITE_LOCKED */;
}

}  // namespace

// Follows moves of the database file for the title; the database object follows them itself.
class DatabasePrimaryViewController::MovePresenter : public FilePresenter {
public:
    MovePresenter(std::filesystem::path url, QPointer<DatabasePrimaryViewController> owner)
        : url_(std::move(url)), owner_(std::move(owner)) {}
    std::filesystem::path presentedItemURL() const override {
        std::lock_guard lock(mutex_);
        return url_;
    }
    void presentedItemDidMove(const std::filesystem::path& newURL) override {
        {
            std::lock_guard lock(mutex_);
            url_ = newURL;
        }
        QPointer<DatabasePrimaryViewController> owner = owner_;
        DispatchQueue::main().async([owner, newURL] {
            if (owner) owner->followMove(newURL);
        });
    }

private:
    mutable std::mutex mutex_;
    std::filesystem::path url_;
    QPointer<DatabasePrimaryViewController> owner_;
};

namespace {

// Row images by name, made once and shared by every row.
QIcon sidebarIcon(const std::string& name) {
    static const std::map<std::string, QStyle::StandardPixmap>& standard =
        *new std::map<std::string, QStyle::StandardPixmap>{
            {"Query_24x21", QStyle::SP_FileDialogContentsView}, {"DataImport_24x20", QStyle::SP_ArrowDown},
            {"DatabaseDiff_24x27", QStyle::SP_BrowserReload},   {"chart.bar.xaxis", QStyle::SP_FileDialogInfoView},
            {"DumpDatabase", QStyle::SP_DialogSaveButton},      {"Table_24x24", QStyle::SP_FileDialogDetailedView},
        };
    static std::map<std::string, QIcon> cache;
    auto cached = cache.find(name);
    if (cached != cache.end()) return cached->second;
    QIcon icon;
    auto it = standard.find(name);
    if (it != standard.end() && qApp) icon = qApp->style()->standardIcon(it->second);
    cache.emplace(name, icon);
    return icon;
}

}  // namespace

DatabasePrimaryViewController::DatabasePrimaryViewController(QObject* parent) : TableViewController(parent) {}

DatabasePrimaryViewController::~DatabasePrimaryViewController() {
    if (movePresenter_) PresenterRegistry::shared().removeFilePresenter(movePresenter_.get());
}

void DatabasePrimaryViewController::setUrl(const std::filesystem::path& url) {
    url_ = url;
    setTitle(databaseDisplayName(url));
}

void DatabasePrimaryViewController::followMove(const std::filesystem::path& newURL) {
    url_ = newURL;
    setTitle(databaseDisplayName(newURL));
    emit urlDidChange();
}

const std::shared_ptr<CMLocalDatabase>& DatabasePrimaryViewController::database() {
    if (!database_) {
        database_ = std::make_shared<CMLocalDatabase>(url_);
        movePresenter_ = std::make_shared<MovePresenter>(url_, QPointer<DatabasePrimaryViewController>(this));
        PresenterRegistry::shared().addFilePresenter(movePresenter_);
    }
    return database_;
}

std::filesystem::path DatabasePrimaryViewController::currentDatabaseURL() { return database()->url(); }

void DatabasePrimaryViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setUpSearchController();

    auto* more = new BarButtonItem("\u2026", {}, this);  // an ellipsis
    more->setToolTip(QString::fromStdString(localizedString("More")));
    auto* menu = new QMenu(view());  // goes with the sidebar's view
    QPointer<DatabasePrimaryViewController> self(this);
    menu->addAction(QString::fromStdString(localizedString("New Table")), [self] {
        if (self) self->showNewTableAlert();
    });
    menu->addAction(QString::fromStdString(localizedString("Refresh")), [self] {
        if (self) self->loadData();
    });
    more->setMenu(menu);
    more->setHandler([self, menu, more] {
        if (!self) return;
        // Under its button, also when pressed from the keyboard: the mouse may be anywhere.
        if (QWidget* button = more->shownWidget()) {
            popUpMenu(menu, globalAnchor(button));
            return;
        }
        menu->popup(QCursor::pos());
    });
    navigationItem().setRightBarButtonItem(more);

    addKeyCommand(KeyCommand{localizedString("Refresh"), QKeySequence(Qt::Key_F5), [self] {
                                 if (self) self->loadData();
                             }});
    TableViewRowOpening::setOpensOnReturn(*tableView(), true);  // arrows browse the sidebar, Return opens
    // The Queries row opens its picker again; a row whose screen is shown keeps it (selectItem).
    TableViewRowOpening::setChoosesChosenRowAgain(*tableView(), true);
    tableView()->treeWidget()->installEventFilter(this);
    view()->installEventFilter(this);  // keys the sidebar's widgets leave to it

    database();
    applySnapshot();
    loadData();
}

bool DatabasePrimaryViewController::eventFilter(QObject* watched, QEvent* event) {
    // F5 with the focus in the sidebar reloads the sidebar, though the detail's Refresh button
    // carries F5 for the whole window: the key is claimed before shortcuts are matched.
    if (watched == view() && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F5 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) loadData();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && watched == tableView()->treeWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && key->modifiers() == Qt::NoModifier) {
            if (auto item = selectedItem(); item && objectForItem(*item)) {
                confirmDelete(*item);
                return true;
            }
        }
    }
    return TableViewController::eventFilter(watched, event);
}

void DatabasePrimaryViewController::setLoading(bool loading, bool quietly) {
    if (loading_ == loading) return;
    loading_ = loading;
    if (loading && !quietly) {
        // The first load starts while the window's views are still being built: the overlay
        // goes up once they are.
        QPointer<DatabasePrimaryViewController> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->loading_ && !self->hudHost_) {
                // The overlay covers the whole window (and blocks it) while a load runs.
                SplitViewController* split = self->splitViewController();
                self->hudHost_ = split && split->isViewLoaded() ? split->view() : self->view();
                self->showProgressHUD(std::nullopt, self->hudHost_);
            }
        });
    } else if (hudHost_) {
        hideProgressHUD(hudHost_);
        hudHost_ = nullptr;
    }
    emit loadingDidChange(loading);
}

void DatabasePrimaryViewController::loadData() { load(false); }

void DatabasePrimaryViewController::reloadAfterChange() { load(true); }

void DatabasePrimaryViewController::reloadRecordCounts() {
    if (model_.showTableRecordCounts()) load(true);
}

void DatabasePrimaryViewController::load(bool quietly) {
    const std::uint64_t generation = model_.beginLoad();
    setLoading(true, quietly);
    const bool showCounts = Preferences::general().showTableRecordCountsWhenOpenDatabase();
    std::shared_ptr<CMLocalDatabase> database = this->database();
    QPointer<DatabasePrimaryViewController> self(this);
    auto queue = std::make_shared<DispatchQueue>("reload database in sidebar");
    queue->async([queue, self, database, showCounts, generation, quietly, loader = statisticsLoader,
                  willRead = willReadDatabase]() mutable {
        // Another connection's lock (a script running in this window or elsewhere, each of its
        // statements a transaction) lasts moments: the load waits and tries again before it
        // says the database is locked.
        auto result = std::make_shared<SidebarLoadResult>();
        for (int attempt = 0;; ++attempt) {
            if (willRead) willRead(attempt);
            *result = DatabaseSidebarModel::load(*database, showCounts, generation, loader);
            if (!sidebarLoadMetALock(result->error) || attempt + 1 >= kSidebarLoadAttemptsWhenLocked) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100) * (1 << attempt));
        }
        // The lists change hands on the UI thread only; a sidebar closed meanwhile drops them.
        DispatchQueue::main().async([self, result, database, quietly, queue = std::move(queue)]() mutable {
            queue.reset();
            if (!self) return;
            const std::optional<SQLiteError> error = result->error;
            const std::optional<CellItem> selected = self->selectedItem();
            switch (self->model_.apply(std::move(*result), *database)) {
            case DatabaseSidebarModel::Applied::superseded:
                return;  // a newer load is on its way
            case DatabaseSidebarModel::Applied::failed: {
                // After a change made here (a save, a query) the change itself is done: the
                // message says that only the lists could not be read again.
                std::string message = error ? error->errorDescription : std::string();
                if (quietly) message = localizedString("The tables and views could not be read again: ") + message;
                self->showAlert(localizedString("Error"), message);
                break;
            }
            case DatabaseSidebarModel::Applied::applied:
                break;
            }
            self->applySnapshot(self->searchText_);
            // Rows are made anew by a load; after the window's own change the open table's row
            // stays selected under its name.
            if (quietly && selected && !self->selectedItem()) {
                for (const auto& item : self->shownItems(selected->cellSection)) {
                    if (item.title != selected->title) continue;
                    if (auto path = self->indexPathOf(item)) self->tableView()->selectRow(*path, false);
                    break;
                }
            }
            self->setLoading(false);
            emit self->listsDidChange();
            self->renamedFrom_.clear();  // told once, to the load that follows the rename
            self->renamedTo_.clear();
        });
    });
}

const std::vector<CellItem>& DatabasePrimaryViewController::shownItems(CellSection section) const {
    switch (section) {
    case CellSection::table:
        return shownTables_;
    case CellSection::view:
        return shownViews_;
    case CellSection::tool:
        break;
    }
    return model_.toolCellItems();
}

std::optional<CellItem> DatabasePrimaryViewController::itemAt(IndexPath indexPath) const {
    auto section = cellSectionFromRaw(indexPath.section);
    if (!section) return std::nullopt;
    const auto& items = shownItems(*section);
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(items.size())) return std::nullopt;
    return items[static_cast<std::size_t>(indexPath.row)];
}

std::optional<IndexPath> DatabasePrimaryViewController::indexPathOf(const CellItem& item) const {
    for (CellSection section : allCellSections()) {
        const auto& items = shownItems(section);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == item) return IndexPath{static_cast<int>(section), static_cast<int>(i)};
        }
    }
    return std::nullopt;
}

std::optional<CellItem> DatabasePrimaryViewController::selectedItem() const {
    if (!isViewLoaded()) return std::nullopt;
    auto* self = const_cast<DatabasePrimaryViewController*>(this);
    auto path = self->tableView()->indexPathForSelectedRow();
    return path ? itemAt(*path) : std::nullopt;
}

std::string DatabasePrimaryViewController::headerDetailText(CellSection section) const {
    auto count = model_.headerCount(section);
    return count ? std::to_string(*count) : std::string();
}

void DatabasePrimaryViewController::applySnapshot(const std::optional<std::string>& searchText) {
    const std::optional<CellItem> selected = selectedItem();
    searchText_ = searchText.value_or(std::string());
    shownTables_ = filterCellItems(model_.tableCellItems(), searchText_);
    shownViews_ = filterCellItems(model_.viewCellItems(), searchText_);
    TableView* table = tableView();
    table->deselectAll();
    table->reloadData();
    // The selected row stays selected while it is shown; rebuilt rows are new rows.
    if (selected) {
        if (auto path = indexPathOf(*selected)) table->selectRow(*path, false);
    }
}

void DatabasePrimaryViewController::updateSearchResults(const std::string& text) {
    applySnapshot(text);
    scrollToItem();
}

void DatabasePrimaryViewController::scrollToItem() {
    const int section = !shownTables_.empty() ? 1 : !shownViews_.empty() ? 2 : -1;
    if (section < 0) return;
    if (QTreeWidgetItem* item = tableView()->item({section, 0})) {
        tableView()->treeWidget()->scrollToItem(item, QAbstractItemView::PositionAtTop);
    }
}

int DatabasePrimaryViewController::numberOfRows(TableView&, int section) {
    auto kind = cellSectionFromRaw(section);
    return kind ? static_cast<int>(shownItems(*kind).size()) : 0;
}

TableViewCell DatabasePrimaryViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    if (auto item = itemAt(indexPath)) {
        cell.text = item->title;
        cell.detailText = item->subTitle.value_or(std::string());
        cell.image = sidebarIcon(item->image);
    }
    return cell;
}

std::string DatabasePrimaryViewController::titleForHeader(TableView&, int section) {
    auto kind = cellSectionFromRaw(section);
    if (!kind) return {};
    const auto& headers = model_.sectionHeaderCellItems();
    std::string title = static_cast<std::size_t>(section) < headers.size()
                            ? headers[static_cast<std::size_t>(section)].title
                            : description(*kind);
    const std::string count = headerDetailText(*kind);
    return count.empty() ? title : title + "  (" + count + ")";
}

void DatabasePrimaryViewController::didSelectRow(TableView&, IndexPath indexPath) {
    if (auto item = itemAt(indexPath)) selectItem(*item);
}

void DatabasePrimaryViewController::selectItem(const CellItem& item) {
    if (auto path = indexPathOf(item); path && tableView()->indexPathForSelectedRow() != path) {
        tableView()->selectRow(*path, false);
    }
    // The row's screen already shown stays as the person left it: its limit, sort, filter,
    // scroll position and edits, a form filled in. Collapsed to one column, it comes to the front.
    if (SplitViewController* split = splitViewController(); split && showsScreenOf(item)) {
        if (split->isCollapsed()) split->showColumn(SplitViewController::Column::secondary);
        return;
    }
    switch (item.cellSection) {
    case CellSection::tool:
        performTool(item);
        return;
    case CellSection::table:
    case CellSection::view:
        break;
    }
    auto object = objectForItem(item);
    if (!object) return;  // gone since the last load
    if (item.cellSection == CellSection::table) {
        auto table = std::dynamic_pointer_cast<CMLocalDatabaseTable>(object);
        if (!table) return;
        auto* screen = new TableDataViewController;
        screen->setTable(table, database());
        showRowScreen(item, screen);
    } else {
        auto view = std::dynamic_pointer_cast<CMDatabaseView>(object);
        if (!view) return;
        auto* screen = new ViewDataViewController;
        screen->setTable(view, database());
        showRowScreen(item, screen);
    }
}

}  // namespace cobblemere
