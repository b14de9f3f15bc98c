/*
 * Drives a table screen that lists the items of a file list and lets the user open, select,
 * search, share, delete or pick them. reloadRows() takes the list's filtered items into rows_,
 * builds a matching cell for each in cells_, and then has the table read both; index paths are
 * resolved against those vectors, so the two must stay parallel. A tap or Return goes through
 * tap() to openFileItem(), which pushes a folder screen, delivers a pick or opens a document.
 * Deletions from keys, the trash button and row actions end in deleteFileItems(). Selecting is a
 * mode entered through setEditingMode(), and updateToolbarItems() has to run after a change of
 * mode or selection to keep the buttons in step.
 */
#include "browser/ui/CMFileListBrowserCommon.h"

#include <QCursor>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <mutex>

#include "browser/CMRecentsManager.h"
#include "browser/CMStoreFileList.h"
#include "browser/ui/CMFileListBackgroundView.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/CMFileListEmptyFilePlaceholder.h"
#include "browser/ui/CMFileListShare.h"
#include "browser/ui/CMFileOpener.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "foundation/ui/EditMenu.h"
#include "foundation/ui/ViewControllerSeams.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopupPlacement.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// The map is built on first use, so a registration made while another source file's statics are
// being initialised still finds it constructed.
std::map<std::string, CMFileListBrowserCommon::ScreenFactory>& screenFactories() {
    static std::map<std::string, CMFileListBrowserCommon::ScreenFactory> value;
    return value;
}

// Routes the list's keys: Delete removes (the selection while editing, else the current
// row), Return or Space opens the current row.
class ListKeyFilter : public QObject {
public:
    // The handler returns true for a key it has used up; false lets the key travel on to the
    // watched widget.
    ListKeyFilter(QObject* parent, std::function<bool(int key)> handler)
        : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Keypad Enter arrives with KeypadModifier set, so it counts as a plain key.
            // Combinations with Shift, Ctrl or Alt are passed over and keep their usual meaning in
            // the tree.
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                if (handler_(key->key())) return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int)> handler_;
};

// The screen's root view answers the shared edit commands (Duplicate, Rename, New Folder and
// their keys) for whatever has focus inside the list.
class ListRootView : public QWidget, public EditMenuResponder {
public:
    // Both methods forward to the screen, which decides what a command means for its kind of list;
    // the widget itself holds no state beyond that pointer.
    explicit ListRootView(CMFileListBrowserCommon* screen) : screen_(screen) {}
    bool canPerformEditAction(EditMenuAction action) const override {
        return screen_ && screen_->canPerformEditAction(action);
    }
    void performEditAction(EditMenuAction action) override {
        if (screen_) screen_->performEditAction(action);
    }

private:
    // Reads as null once the screen is destroyed. The widget then answers that no command can be
    // performed and ignores requests to perform one.
    QPointer<CMFileListBrowserCommon> screen_;
};

}  // namespace

// The screen shares ownership of the list it shows. The once flag is common to the whole process,
// so whichever list screen is constructed first installs the pusher and later ones skip it.
CMFileListBrowserCommon::CMFileListBrowserCommon(std::shared_ptr<CMFileListProtocol> fileList, QObject* parent)
    : TableViewController(parent), fileList_(std::move(fileList)) {
    // Opening a folder from any list pushes a folder screen through the shared seam.
    static std::once_flag installed;
    std::call_once(installed, [] { installFileListBrowserPusher(); });
}

CMFileListBrowserCommon::~CMFileListBrowserCommon() {
    // Items are shared and can outlive the screen, so the change callbacks that reloadRows() put
    // on them are taken off here.
    for (const CMFileItemPtr& item : rows_) item->setFileItemDidChangeForCellDisplaying({});
}

// The delegate is kept as a plain QObject so that its destruction can be noticed. The result is
// null when the delegate is gone, was not set, or does not implement the picker interface; callers
// have to check.
CMFileListBrowserCommonPickerDelegate* CMFileListBrowserCommon::filePickerDelegate() const {
    return dynamic_cast<CMFileListBrowserCommonPickerDelegate*>(filePickerDelegate_.data());
}

// Registering an identifier a second time replaces the earlier factory.
void CMFileListBrowserCommon::registerScreen(const std::string& identifier, ScreenFactory factory) {
    screenFactories()[identifier] = std::move(factory);
}

// Returns null for an identifier that has no registered factory, so the caller must be ready for
// no screen.
CMFileListBrowserCommon* CMFileListBrowserCommon::makeScreen(const std::string& identifier, const fs::path& folder) {
    auto it = screenFactories().find(identifier);
    return it == screenFactories().end() ? nullptr : it->second(folder);
}

// Wraps the base class's table in a container that also holds the placeholder, and returns the
// container as the screen's view. The cast relies on the base class handing back a TableView.
QWidget* CMFileListBrowserCommon::loadView() {
    auto* table = static_cast<TableView*>(TableViewController::loadView());
    auto* container = new ListRootView(this);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(table, 1);
    placeholder_ = new CMFileListEmptyFilePlaceholder(container);
    placeholder_->hide();
    // While hidden, the placeholder takes no room and the table fills the view. Once shown, the
    // stretch factors 1 and 3 aim at a quarter for the table and the rest for the placeholder:
    // about 200 and 600 of 800 pixels.
    layout->addWidget(placeholder_, 3);
    table->setAllowsMultipleSelection(false);
    table->treeWidget()->setIconSize(QSize(32, 32));
    table->treeWidget()->setUniformRowHeights(true);  // every row is icon-high: cheap scrolling
    backgroundView_ = new CMFileListBackgroundView(table);
    QTreeWidget* tree = table->treeWidget();
    connect(tree, &QTreeWidget::itemClicked, this, [this, table](QTreeWidgetItem* item, int) {
        if (auto path = table->indexPath(item)) tap(*path);
    });
    // The filter is a child of the tree and is destroyed with it. It sees keys before the tree
    // does, which is how Return reaches tap() without the tree acting on it as well.
    tree->installEventFilter(new ListKeyFilter(tree, [this, table](int key) {
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            // While selecting, Delete acts on the highlighted rows and the keyboard's current row
            // does not matter; otherwise it acts on the current row alone. The key is used up even
            // when there is nothing to delete.
            if (isEditing()) {
                deletePressed();
            } else if (QTreeWidgetItem* current = table->treeWidget()->currentItem()) {
                if (auto path = table->indexPath(current)) deleteItems({*path});
            }
            return true;
        }
        // While selecting, these keys fall through to the tree, whose own selection handling deals
        // with them.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !isEditing()) {
            if (QTreeWidgetItem* current = table->treeWidget()->currentItem()) {
                if (auto path = table->indexPath(current)) tap(*path);
            }
            return true;
        }
        return false;
    }));
    return container;
}

// Decides the buttons from isFilePickerMode and goal, so both must be set before the view loads.
// Outside picker mode there is Select; picking files gives Cancel and Select; picking a folder
// gives Cancel and Done.
void CMFileListBrowserCommon::viewDidLoad() {
    TableViewController::viewDidLoad();
    QList<BarButtonItem*> right;
    if (isFilePickerMode) {
        auto* cancel = new BarButtonItem(
            BarButtonItem::SystemItem::cancel, [this] { cancelPressed(); }, this);
        cancelBarButtonItem = cancel;
        right.append(cancel);
    }
    if (isFilePickerMode && goal == BrowseGoal::pickFolder) {
        // The folder shown when the view loaded is the one picked.
        if (std::optional<fs::path> folder = pickableFolder()) {
            QPointer<CMFileListBrowserCommon> self(this);
            const fs::path url = *folder;
            right.append(new BarButtonItem(
                BarButtonItem::SystemItem::done,
                [self, url] {
                    if (self) self->deliverPick(url);
                },
                this));
        }
    } else {
        // When a folder is being picked this branch is skipped and selectBarButtonItem stays
        // unset, which is why setEditingMode() tests it before use.
        auto* select = new BarButtonItem(
            localizedString("Select"), [this] { selectPressed(); }, this);
        selectBarButtonItem = select;
        right.append(select);
    }
    navigationItem().setRightBarButtonItems(right);

    auto* share = new BarButtonItem(
        BarButtonItem::SystemItem::action, [this] { sharePressed(); }, this);
    auto* trash = new BarButtonItem(
        BarButtonItem::SystemItem::trash, [this] { deletePressed(); }, this);
    shareBarButtonItem = share;
    deleteBarButtonItem = trash;
    setToolbarItems({share, new BarButtonItem(BarButtonItem::SystemItem::flexibleSpace, {}, this), trash});
    // Nothing is selected yet, so this first call disables Share and Trash.
    updateToolbarItems();
    setUpSearchController();
}

void CMFileListBrowserCommon::viewWillAppear() {
    // The table's first load is this screen's own (rows carry more than the table item shows).
    if (!loadedRows_) reloadRows(false);
    // A screen that comes back starts outside selection mode. This also brings back the tab bar
    // and hides the toolbar, which an earlier selection may have left the other way round.
    setEditingMode(false);
}

void CMFileListBrowserCommon::viewDidAppear() {
    // A screen that is not really on display must not overwrite the remembered location.
    if (isViewLoaded() && view()->isVisible()) saveLastLocation();
}

// The pointer leads into cells_, so it is good only until the next reloadRows(); null means the
// row is out of range.
const CMFileListCell* CMFileListBrowserCommon::cellAt(int row) const {
    if (row < 0 || row >= static_cast<int>(cells_.size())) return nullptr;
    return &cells_[static_cast<std::size_t>(row)];
}

// The types, the item and the flag are inputs to configure() and go in first. The accessory is
// assigned afterwards and so has the last word: an arrow for folders, nothing for other items.
CMFileListCell CMFileListBrowserCommon::makeCell(const CMFileItemPtr& item) const {
    CMFileListCell cell;
    cell.allowedUTIs = fileList_->allowedUTIs();
    cell.fileItem = item;
    cell.hideDisclosureIndicatorWhenFileItemIsNotFolder = true;
    cell.configure();
    cell.setAccessory(cell.isFolder() ? TableViewCell::Accessory::disclosureIndicator : TableViewCell::Accessory::none);
    return cell;
}

// Rebuilds the screen from the list's filtered items. The order matters: remember the highlights
// while the old rows still resolve, swap rows_ and cells_, let the table read them, then decorate
// the new tree items and put the highlights back.
void CMFileListBrowserCommon::reloadRows(bool animated) {
    (void)animated;  // the desktop table has no row animation
    // The highlighted rows and the keyboard's row are kept by item, not by position: a list
    // change moves rows, and Delete must never act on a row other than the one shown selected.
    std::vector<std::string> selectedPaths;
    std::string currentPath;
    if (isViewLoaded()) {
        for (const IndexPath& path : tableView()->indexPathsForSelectedRows()) {
            if (CMFileItemPtr item = itemAt(path)) selectedPaths.push_back(item->normalisedPath());
        }
        if (auto path = currentIndexPath()) {
            if (CMFileItemPtr item = itemAt(*path)) currentPath = item->normalisedPath();
        }
    }
    // Old items are released from this screen before rows_ is replaced. One that has dropped out
    // of the list would otherwise go on reporting its changes here.
    for (const CMFileItemPtr& item : rows_) item->setFileItemDidChangeForCellDisplaying({});
    rows_ = fileList_->filteredFileItems();
    cells_.clear();
    cells_.reserve(rows_.size());
    QPointer<CMFileListBrowserCommon> self(this);
    for (const CMFileItemPtr& item : rows_) {
        cells_.push_back(makeCell(item));
        cells_.back().setDelegate(this);
        // The item stores this callback, so capturing the item strongly would make it own itself
        // and never be freed.
        std::weak_ptr<CMFileItem> weakItem = item;
        item->setFileItemDidChangeForCellDisplaying([self, weakItem] {
            CMFileItemPtr changed = weakItem.lock();
            if (!self || !changed) return;
            // At once with its name now (a rename) and what was read before; when the item changed
            // since, again once that is read anew, off the window's thread.
            self->showRowAgain(changed);
            if (changed->displayFactsAreCurrent()) return;
            // The global queue does just the reading, and the screen is updated back on the main
            // queue. The item or the screen may go away between the hops, so the weak pointers are
            // tested again after each one.
            DispatchQueue::global().async([self, weakItem] {
                if (CMFileItemPtr item = weakItem.lock()) gatherDisplayFacts({item});
                DispatchQueue::main().async([self, weakItem] {
                    CMFileItemPtr item = weakItem.lock();
                    if (self && item) self->showRowAgain(item);
                });
            });
        });
    }
    TableView* table = tableView();
    // The table asks numberOfRows() and cellForRow() for its content, so rows_ and cells_ must be
    // complete by now.
    table->reloadData();
    // The appearance is applied to tree items, and those for the new rows exist only after the
    // table has reloaded.
    for (std::size_t row = 0; row < cells_.size(); ++row) {
        cells_[row].applyAppearance(table->item({0, static_cast<int>(row)}));
    }
    restoreHighlightedRows(std::move(selectedPaths), std::move(currentPath));
    loadedRows_ = true;
    updateEmptyFilePlaceholderVisibility();
    // Selected rows may have vanished and the row count may have changed, which affects both the
    // Share and Trash buttons and the Select All title.
    if (isEditing()) updateToolbarItems();
}

// Refreshes one row in place, without a table reload, so the selection and the other rows are left
// alone. The item is found by identity; if a reload has dropped it since the change was reported,
// nothing happens.
void CMFileListBrowserCommon::showRowAgain(const CMFileItemPtr& item) {
    auto it = std::find(rows_.begin(), rows_.end(), item);
    if (it == rows_.end()) return;
    const int row = static_cast<int>(it - rows_.begin());
    CMFileListCell& cell = cells_[static_cast<std::size_t>(row)];
    cell = makeCell(item);
    cell.setDelegate(this);
    if (QTreeWidgetItem* treeItem = tableView()->item({0, row})) {
        const TableViewCell shown = cell.tableViewCell();
        treeItem->setText(0, QString::fromStdString(shown.text));
        treeItem->setText(1, QString::fromStdString(shown.detailText));
        treeItem->setIcon(0, shown.image);
        cell.applyAppearance(treeItem);
    }
}

// Expects rows_ and the table to show the new content already. Rows are matched by normalised
// path, so a highlight follows its item: if b was selected at row 1 and a new item sorts before
// it, b is selected again at row 2.
void CMFileListBrowserCommon::restoreHighlightedRows(std::vector<std::string> selectedPaths, std::string currentPath) {
    auto rowOf = [this](const std::string& normalisedPath) -> std::optional<int> {
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            if (rows_[row]->normalisedPath() == normalisedPath) return static_cast<int>(row);
        }
        return std::nullopt;
    };
    // A followed path replaces the remembered selection, but only once it is listed. With b
    // selected and d followed, a reload without d restores b and keeps waiting; the next one that
    // lists d selects d alone and forgets the request.
    if (!followedPath_.empty()) {
        if (rowOf(followedPath_)) {
            selectedPaths = {followedPath_};
            currentPath = followedPath_;
            followedPath_.clear();
        }
    }
    TableView* table = tableView();
    QTreeWidget* tree = table->treeWidget();
    table->deselectAll();
    // NoUpdate moves the keyboard's current row without touching the selection, which is rebuilt
    // separately below.
    tree->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
    // A row no longer listed takes its highlight along; the keyboard then starts from none.
    for (const std::string& path : selectedPaths) {
        if (auto row = rowOf(path)) table->selectRow({0, *row}, path == currentPath);
    }
    // Done after the selecting, so that the current row ends up on the remembered item whatever
    // the calls above did to it.
    if (auto row = rowOf(currentPath)) {
        if (QTreeWidgetItem* item = table->item({0, *row}))
            tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
}

// Does nothing until loadView() has made the placeholder.
void CMFileListBrowserCommon::updateEmptyFilePlaceholderVisibility() {
    if (!placeholder_) return;
    // Looks at the unfiltered items: a search that matches none of five files leaves an empty
    // table, not the placeholder.
    const bool show = isTopLevelList() && fileList_->fileItems().empty();
    placeholder_->titleLabel()->setText(QString::fromStdString(emptyFilePlaceholderTitle));
    placeholder_->detialLabel()->setText(QString::fromStdString(emptyFilePlaceholderDetail));
    placeholder_->detialLabel()->setVisible(!emptyFilePlaceholderDetail.empty());
    placeholder_->setVisible(show);
}

// isHidden() tells whether the placeholder itself was hidden, so the answer is right even while
// the whole screen is off display; isVisible() would say no then.
bool CMFileListBrowserCommon::isEmptyFilePlaceholderShown() const { return placeholder_ && !placeholder_->isHidden(); }

int CMFileListBrowserCommon::numberOfRows(TableView&, int section) {
    return section == 0 ? static_cast<int>(rows_.size()) : 0;
}

// An index path outside the rows gets a blank cell instead of an out-of-range access.
TableViewCell CMFileListBrowserCommon::cellForRow(TableView&, IndexPath indexPath) {
    const CMFileListCell* cell = indexPath.section == 0 ? cellAt(indexPath.row) : nullptr;
    return cell ? cell->tableViewCell() : TableViewCell{};
}

void CMFileListBrowserCommon::didSelectRow(TableView&, IndexPath) {
    if (isEditing()) updateToolbarItems();
}

void CMFileListBrowserCommon::didDeselectRow(TableView&, IndexPath) {
    if (isEditing()) updateToolbarItems();
}

void CMFileListBrowserCommon::didActivateRow(TableView&, IndexPath) {
    // Clicks and Return are taken from the list itself (see loadView), so that a double click
    // does not open an item twice.
}

void CMFileListBrowserCommon::tapRow(IndexPath indexPath) { tap(indexPath); }

// Returns null for another section or a row out of range, which can happen with an index path
// taken before a reload; callers test for it.
CMFileItemPtr CMFileListBrowserCommon::itemAt(IndexPath indexPath) const {
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= static_cast<int>(rows_.size())) return nullptr;
    return rows_[static_cast<std::size_t>(indexPath.row)];
}

// Index paths are turned into items before anything is deleted, because a deletion shifts the rows
// behind it. Paths that no longer match a row are dropped.
void CMFileListBrowserCommon::deleteItems(const std::vector<IndexPath>& indexPaths) {
    std::vector<CMFileItemPtr> items;
    for (const IndexPath& path : indexPaths) {
        if (CMFileItemPtr item = itemAt(path)) items.push_back(item);
    }
    deleteFileItems(items);
}

std::vector<ContextAction> CMFileListBrowserCommon::removeRowActions(IndexPath indexPath) {
    CMFileItemPtr item = itemAt(indexPath);
    if (!item || isEditing()) return {};
    // The action holds the item and not its index path, so it still removes the right one if the
    // list reloads while the menu is open.
    QPointer<CMFileListBrowserCommon> self(this);
    return {{localizedString("Remove"),
             [self, item] {
                 if (self) self->deleteFileItems({item});
             },
             true}};
}

// Returns the widget the overlay was put on. The caller must keep it and hide the overlay on that
// same widget, since the screen may have gone by the time loading ends.
QPointer<QWidget> CMFileListBrowserCommon::showLoadingOverlay() {
    QPointer<QWidget> host = progressHUDHost();
    showProgressHUD(std::nullopt, host);
    return host;
}

void CMFileListBrowserCommon::reloadStoreList(CMStoreFileList& list) {
    QPointer<QWidget> overlayHost = showLoadingOverlay();
    QPointer<CMFileListBrowserCommon> self(this);
    list.reload([self, overlayHost] {
        // The overlay is hidden before the screen is tested, so it goes away even when the screen
        // was closed during the load.
        ProgressHUD::hide(overlayHost);
        if (self) self->reloadRows(false);
    });
}

// Shared by clicks, Return, Space and tapRow(). Outside selection mode it either starts a download
// or opens the item, and clears the row's highlight in both cases.
void CMFileListBrowserCommon::tap(IndexPath indexPath) {
    if (isEditing()) {
        // While selecting, a tap only selects.
        updateToolbarItems();
        return;
    }
    CMFileItemPtr item = itemAt(indexPath);
    if (!item) return;
    // An item still in the cloud starts downloading; a later tap opens it. Only a database has
    // companions to look for: what the list read tells, so no other row is looked at here.
    const std::optional<FileDisplayFacts> facts = item->displayFacts();
    // With no facts read yet the type is unknown, so companions are assumed possible.
    const bool mayHaveCompanions = !facts || facts->shownType == CobblemereConstants::databaseTypeIdentifier();
    if (!item->startDownloadingUbiquitousItems(mayHaveCompanions)) openFileItem(item, true);
    if (isViewLoaded()) tableView()->deselectRow(indexPath);
}

std::optional<IndexPath> CMFileListBrowserCommon::currentIndexPath() {
    if (!isViewLoaded()) return std::nullopt;
    QTreeWidgetItem* current = tableView()->treeWidget()->currentItem();
    return current ? tableView()->indexPath(current) : std::nullopt;
}

// Uses the table while editing, so updateToolbarItems() first makes sure that the view is loaded.
bool CMFileListBrowserCommon::hasSelectedItems() {
    return isEditing() && !tableView()->indexPathsForSelectedRows().empty();
}

// Brings the search field, back button, tab bar and toolbar in line with the mode. It does so even
// when the mode is unchanged, so calling it with false is a full reset.
void CMFileListBrowserCommon::setEditingMode(bool editing) {
    if (isEditing() != editing) setEditing(editing);
    if (QLineEdit* field = navigationItem().searchField()) field->setEnabled(!editing);
    navigationItem().setHidesBackButton(editing);
    if (selectBarButtonItem) {
        selectBarButtonItem->setTitle(localizedString(editing ? "Done" : "Select"));
        selectBarButtonItem->setStyle(editing ? BarButtonItem::Style::done : BarButtonItem::Style::plain);
    }
    if (TabBarController* tabs = tabBarController(); tabs && tabs->tabWidget() && navigationController()) {
        tabs->tabWidget()->tabBar()->setVisible(!editing);
        // The hidden tabs take no keyboard: Tab goes on past them to the lists instead of
        // stopping on their tab widget, whose focus would go to the hidden bar.
        tabs->tabWidget()->setFocusPolicy(editing ? Qt::NoFocus : Qt::TabFocus);
    }
    // Comes after setEditing(), because the buttons are chosen from isEditing().
    updateToolbarItems();
    if (NavigationController* navi = navigationController()) {
        navi->setToolbarHidden(!editing);
        toolBar = navi->toolbar();
    }
}

// Computes the button states afresh from the table, so it can be called at any time. With no rows
// to select, or outside selection mode, the left button is taken away again.
void CMFileListBrowserCommon::updateToolbarItems() {
    const bool selected = isViewLoaded() && hasSelectedItems();
    if (shareBarButtonItem) shareBarButtonItem->setEnabled(selected);
    if (deleteBarButtonItem) deleteBarButtonItem->setEnabled(selected);
    if (isEditing() && isViewLoaded() && tableView()->numberOfRows(0) > 0) {
        // With five rows, five selected gives Deselect All; four or none gives Select All.
        const bool all =
            static_cast<int>(tableView()->indexPathsForSelectedRows().size()) == tableView()->numberOfRows(0);
        BarButtonItem* current = navigationItem().leftBarButtonItem();
        const std::string title = localizedString(all ? "Deselect All" : "Select All");
        // The button's handler has captured the value of all, so a change of title needs a new
        // button and not just a new text. An unchanged title keeps the existing one.
        if (!current || current->title() != title) {
            auto* button = new BarButtonItem(
                title, [this, all] { all ? deselectAllPressed() : selectAllPressed(); }, this);
            navigationItem().setLeftBarButtonItem(button);
            // Pressing this button leads back here while its own handler is still running, so it
            // is deleted later and not at once. The parent test spares a button that belongs to
            // someone else.
            if (current && current->parent() == this) current->deleteLater();
        }
    } else if (BarButtonItem* current = navigationItem().leftBarButtonItem()) {
        // Only the selection button is ours to remove; a split view's button stays.
        const std::string title = current->title();
        if (title == localizedString("Select All") || title == localizedString("Deselect All")) {
            navigationItem().setLeftBarButtonItem(nullptr);
            current->deleteLater();
        }
    }
}

void CMFileListBrowserCommon::selectPressed() { setEditingMode(!isEditing()); }

void CMFileListBrowserCommon::selectAllPressed() {
    TableView* table = tableView();
    for (int row = 0; row < table->numberOfRows(0); ++row) table->selectRow({0, row}, false);
    updateToolbarItems();
}

void CMFileListBrowserCommon::deselectAllPressed() {
    tableView()->deselectAll();
    updateToolbarItems();
}

std::vector<fs::path> CMFileListBrowserCommon::selectedFileURLs() {
    std::vector<fs::path> urls;
    for (const IndexPath& path : tableView()->indexPathsForSelectedRows()) {
        if (path.section == 0 && path.row < static_cast<int>(rows_.size()))
            urls.push_back(rows_[static_cast<std::size_t>(path.row)]->fileURL());
    }
    return urls;
}

void CMFileListBrowserCommon::sharePressed() {
    std::vector<fs::path> urls = selectedFileURLs();
    if (urls.empty()) return;
    // Under its button, also when pressed from the keyboard: the mouse may be anywhere.
    QWidget* button = shareBarButtonItem->shownWidget();
    // The sheet is placed one pixel under the button's lower left corner, or at the mouse pointer
    // if the button has no widget on display.
    const QPoint at = button ? globalAnchor(button).bottomLeft() + QPoint(0, 1) : QCursor::pos();
    CMFileListShare::present(view(), at, std::move(urls));
}

void CMFileListBrowserCommon::deletePressed() {
    std::vector<IndexPath> selected = tableView()->indexPathsForSelectedRows();
    if (!selected.empty()) deleteItems(selected);
}

void CMFileListBrowserCommon::cancelPressed() {
    // The completion runs after the dismissal, when this screen may no longer exist. It therefore
    // captures a guarded copy of the delegate and not the screen, and does nothing if the delegate
    // has gone too.
    QPointer<QObject> delegate = filePickerDelegate_;
    finishPicking([delegate] {
        if (auto* d = dynamic_cast<CMFileListBrowserCommonPickerDelegate*>(delegate.data())) d->didCancel();
    });
}

// Hands over a single URL, for a tapped file as well as for the folder behind Done. As in
// cancelPressed(), the delegate hears of it after the dismissal.
void CMFileListBrowserCommon::deliverPick(const fs::path& url) {
    QPointer<QObject> delegate = filePickerDelegate_;
    finishPicking([delegate, url] {
        if (auto* d = dynamic_cast<CMFileListBrowserCommonPickerDelegate*>(delegate.data())) d->didPickURLs({url});
    });
}

void CMFileListBrowserCommon::finishPicking(std::function<void()> completion) {
    // An active search closes first, at once; then the browser goes, then the completion runs.
    if (QLineEdit* field = navigationItem().searchField(); field && (field->hasFocus() || !field->text().isEmpty())) {
        field->clear();
        field->clearFocus();
    }
    dismiss(true, std::move(completion));
}

// The filter lives in the list, so the rows have to be fetched again after it is set. Highlighted
// rows that still match stay highlighted.
void CMFileListBrowserCommon::updateSearchResults(const std::string& text) {
    fileList_->setFilterText(text);
    reloadRows(false);
}

// Called on the new screen with the one that opened it. It has to run before the new view loads,
// because viewDidLoad() picks its buttons from goal and isFilePickerMode. The opener's
// copyExtraSettings() comes last and can add to or override what was copied here.
void CMFileListBrowserCommon::inheritBrowseSettings(CMFileListBrowserCommon& opener) {
    goal = opener.goal;
    browseTabType = opener.browseTabType;
    fileList_->setAllowedUTIs(opener.fileList_->allowedUTIs());
    isFilePickerMode = opener.isFilePickerMode;
    filePickerDelegate_ = opener.filePickerDelegate_;
    allowCreateNewFile = opener.allowCreateNewFile;
    opener.copyExtraSettings(*this);
}

void CMFileListBrowserCommon::openFileItem(const CMFileItemPtr& item, bool animated) {
    if (!item) return;
    const fs::path url = item->fileURL();
    // A row's item is told by what its list read (a share that stopped answering is not waited
    // for here); any other item is looked at now.
    const std::optional<FileDisplayFacts> facts = item->displayFacts();
    std::optional<std::string> type;
    // Facts read for another URL, as after a rename, are not used; the type is then looked up from
    // the file itself.
    if (facts && facts->url == url) {
        if (!facts->itemType.empty()) type = facts->itemType;
    } else {
        type = urlFileTypeIdentifier(url);
    }
    if (!type) return;
    const std::vector<std::string> allowed = fileList_->allowedUTIs();
    // The allowed types apply to folders too: a list that does not include the folder type does
    // not open folders.
    if (std::find(allowed.begin(), allowed.end(), *type) == allowed.end()) return;
    if (*type == CobblemereConstants::folderTypeIdentifier()) {
        // Picking a file means walking down folders first, so folders open in picker mode too.
        FolderBrowserRequest request;
        request.folder = url;
        request.identifier = storyboardIdentifier();
        request.animated = animated;
        request.sourceBrowser = this;
        pushFileListBrowser(*this, std::move(request));
        return;
    }
    // Picking returns before the recent documents are touched, so a picked file is not recorded as
    // opened.
    if (isFilePickerMode) {
        deliverPick(url);
        return;
    }
    // Companion files and types without a screen open nothing; an opened document is
    // recorded among the recent documents before its screen shows.
    if (!CMFileOpener::hasOpener(*type)) return;
    CMRecentsManager::shared().addRecentDocument(url);
    CMFileOpener::open(*type, *this, url);
}

}  // namespace cobblemere
