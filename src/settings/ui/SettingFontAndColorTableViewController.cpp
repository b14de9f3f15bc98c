/*
 * Shows the stored themes as table rows and turns clicks, keys and menu actions into ThemeList
 * calls. Changes come back by way of the preferences: a write reaches the observers set up in
 * viewDidLoad(), they queue a reload, and reloadThemes() rebuilds items_, the rows and the edit
 * buttons from what is stored. Row numbers index items_, which is a snapshot, so the edit buttons
 * and the delete question hold on to a theme's name instead. Light and dark looks have separate
 * choices, so followInterfaceStyle() runs before the current choice is read or changed.
 */
#include "settings/ui/SettingFontAndColorTableViewController.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

#include "foundation/LocalizedTexts.h"
#include "foundation/preferences/Preferences.h"
#include "platform/LocalizedString.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewAccessible.h"
#include "settings/ThemeList.h"
#include "settings/ui/ThemeDetailTableViewController.h"

namespace cobblemere {

namespace {

// Both modes' choices are watched beside the themes themselves, since either one may be the choice
// the check mark shows.
constexpr const char* observedKeys[] = {
    "PreferencesFontAndColorThemes",
    "PreferencesFontAndColorLightModeThemeName",
    "PreferencesFontAndColorDarkModeThemeName",
};

// A check mark, or a blank of the same size, so every name stays aligned.
QIcon checkmarkIcon(bool shown, const QColor& color) {
    // A new pixmap's contents are undefined, so it is filled with transparency even when no mark
    // is drawn. The stroke runs from (3, 8.5) down to (6.5, 12) and up to (13, 4), which leaves
    // room for the 2-pixel pen inside the 16 by 16 square.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    if (shown) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({{3, 8.5}, {6.5, 12}, {13, 4}}));
    }
    return QIcon(pixmap);
}

// The current look, told to the preferences so the mode's choice is the one read and written.
void followInterfaceStyle() {
    PreferencesFontAndColor::setCurrentInterfaceStyle(Appearance::isDark() ? UserInterfaceStyle::dark
                                                                           : UserInterfaceStyle::light);
}

}  // namespace

SettingFontAndColorTableViewController::SettingFontAndColorTableViewController(QObject* parent)
    : TableViewController(parent) {
    setTitle(localizedString("Font and Color"));
}

// The tree and its viewport may already be gone, in which case the QPointers are null. The
// observers' callbacks hold `this`, so their tokens are removed here too.
SettingFontAndColorTableViewController::~SettingFontAndColorTableViewController() {
    if (tree_) tree_->removeEventFilter(this);
    if (treeViewport_) treeViewport_->removeEventFilter(this);
    for (ObserverToken& token : observers_) token.remove();
}

void SettingFontAndColorTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    auto* add = new BarButtonItem(
        BarButtonItem::SystemItem::add, [this] { addTheme(); }, this);
    add->setAccessibleName(localizedString("Add Theme"));
    navigationItem().setRightBarButtonItem(add);
    // Two filters are needed because key presses arrive at the tree while mouse presses arrive at
    // its viewport; eventFilter() tells them apart by the watched object.
    tree_ = tableView()->treeWidget();
    treeViewport_ = tableView()->treeWidget()->viewport();
    tree_->installEventFilter(this);
    treeViewport_->installEventFilter(this);
    // Preferences may change on any thread (the cloud mirror included); rebuild on the UI thread.
    for (const char* key : observedKeys) {
        observers_.push_back(UserDefaults::standard().observe(key, [this](const std::string&) { scheduleReload(); }));
    }
    reloadThemes();
}

void SettingFontAndColorTableViewController::viewWillAppear() {
    TableViewController::viewWillAppear();
    reloadThemes();
}

// One user action can change several watched keys. The first notification queues a reload and the
// following ones return early until it has run, so the rows are rebuilt once. Queuing also keeps
// the rebuild out of the row or button handler that caused the change.
void SettingFontAndColorTableViewController::scheduleReload() {
    if (reloadScheduled_) return;
    reloadScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the reload, so that a change arriving during it queues another one.
            reloadScheduled_ = false;
            reloadThemes();
        },
        Qt::QueuedConnection);
}

// The look is passed on first because themeName() answers for the current mode. items_ is filled
// even while there is no view; only the table work waits for one. The edit buttons come after
// reloadData() because they are attached to the rows' items.
void SettingFontAndColorTableViewController::reloadThemes() {
    followInterfaceStyle();
    const PreferencesFontAndColor& prefs = Preferences::fontAndColor();
    const auto themes = ThemeList::sortedThemes(prefs.textAppearances());
    const std::string current = prefs.themeName();
    items_.clear();
    for (const CMTextAppearance& theme : themes)
        items_.push_back({theme.textAppearanceName, theme.textAppearanceName == current});
    if (!isViewLoaded()) return;
    tableView()->reloadData();
    installEditButtons();
}

void SettingFontAndColorTableViewController::installEditButtons() {
    TableView* table = tableView();
    // Sized to match items_, so the same index means the same row in both. A row without a tree
    // item keeps a null entry.
    editButtons_.assign(items_.size(), nullptr);
    for (std::size_t row = 0; row < items_.size(); ++row) {
        QTreeWidgetItem* item = table->item({0, static_cast<int>(row)});
        if (!item) continue;
        item->setData(0, Qt::AccessibleDescriptionRole,
                      items_[row].isSelected ? QString::fromStdString(localizedString("Chosen")) : QString());
        item->setData(0, TableViewAccessible::checkedRole, items_[row].isSelected);  // the drawn check mark
        auto* button = new QToolButton();
        button->setText(QString::fromStdString(localizedString("Edit")));
        button->setAutoRaise(true);
        const std::string name = items_[row].themeName;
        button->setAccessibleName(QString::fromStdString(localizedFormat("Edit Theme \"%@\"", {name})));
        button->setToolTip(button->accessibleName());
        // The button remembers the name and looks up its row when clicked, so a changed order of
        // rows can't open a different theme. If no row has the name any more, nothing opens.
        connect(button, &QToolButton::clicked, this, [this, name] {
            for (std::size_t r = 0; r < items_.size(); ++r) {
                if (items_[r].themeName == name) openEditor(static_cast<int>(r));
            }
        });
        // The tree owns the button from here; the QPointer in editButtons_ turns null when the
        // tree deletes it.
        table->treeWidget()->setItemWidget(item, 1, button);
        editButtons_[row] = button;
    }
}

// Null for a row out of range as well as for a button that has been deleted.
QToolButton* SettingFontAndColorTableViewController::editButton(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < editButtons_.size() ? editButtons_[row].data() : nullptr;
}

int SettingFontAndColorTableViewController::numberOfRows(TableView&, int section) {
    return section == 0 ? static_cast<int>(items_.size()) : 0;
}

TableViewCell SettingFontAndColorTableViewController::cellForRow(TableView& table, IndexPath indexPath) {
    TableViewCell cell;
    if (indexPath.section != 0 || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= items_.size())
        return cell;
    const CellItem& item = items_[indexPath.row];
    cell.text = item.themeName;
    cell.image = checkmarkIcon(item.isSelected, table.palette().color(QPalette::Highlight));
    return cell;
}

std::string SettingFontAndColorTableViewController::titleForHeader(TableView&, int section) {
    return section == 0 ? localizedString("Theme") : std::string();
}

// The first two rows can't be deleted, whichever themes they hold: the test goes by position, not
// by name. With five themes, rows 2 to 4 pass. The context menu and the Delete key both ask here
// before they call deleteTheme(), which doesn't repeat the test.
bool SettingFontAndColorTableViewController::canEditRow(TableView&, IndexPath indexPath) {
    return indexPath.section == 0 && indexPath.row > 1 && static_cast<std::size_t>(indexPath.row) < items_.size();
}

void SettingFontAndColorTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    if (indexPath.section != 0 || static_cast<std::size_t>(indexPath.row) >= items_.size()) return;
    table.deselectRow(indexPath);
    if (items_[indexPath.row].isSelected) return;
    // A row's Edit button taking the keyboard (Tab, or a click on it) makes its row the list's
    // current one, which the list reports as a choice; only the row itself chooses its theme.
    QWidget* focused = QApplication::focusWidget();
    if (focused && std::any_of(editButtons_.begin(), editButtons_.end(),
                               [focused](const QPointer<QToolButton>& edit) { return edit.data() == focused; }))
        return;
    followInterfaceStyle();
    // The check mark isn't moved here. The write reaches the observers, and the reload they queue
    // redraws it.
    ThemeList::choose(Preferences::fontAndColor(), items_[indexPath.row].themeName);
}

void SettingFontAndColorTableViewController::didActivateRow(TableView&, IndexPath indexPath) {
    if (indexPath.section == 0) openEditor(indexPath.row);
}

// Edit is offered on each theme row, Delete only where canEditRow() agrees: of four themes, rows 2
// and 3 get both.
std::vector<ContextAction> SettingFontAndColorTableViewController::contextActions(TableView& table,
                                                                                  IndexPath indexPath) {
    std::vector<ContextAction> actions;
    if (indexPath.section != 0 || static_cast<std::size_t>(indexPath.row) >= items_.size()) return actions;
    const int row = indexPath.row;
    actions.push_back({localizedString("Edit Theme"), [this, row] { openEditor(row); }});
    if (canEditRow(table, indexPath))
        actions.push_back({localizedString("Delete"), [this, row] { deleteTheme(row); }, true});
    return actions;
}

bool SettingFontAndColorTableViewController::eventFilter(QObject* watched, QEvent* event) {
    // A right click opens the row's menu without choosing the row's theme.
    if (event->type() == QEvent::MouseButtonPress && watched == treeViewport_.data() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        return true;
    }
    // Handled keys return true, so the tree doesn't see them as well. On a row that can't be
    // deleted, or while the table is in editing mode, the key goes on to the base class.
    if (event->type() == QEvent::KeyPress && watched == tree_.data() && !isEditing()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            // A click chooses a theme and clears the selection; the current row is the one meant.
            auto path = tableView()->indexPath(tableView()->treeWidget()->currentItem());
            if (path && canEditRow(*tableView(), *path)) {
                deleteTheme(path->row);
                return true;
            }
        }
    }
    return TableViewController::eventFilter(watched, event);
}

// The time is passed in seconds with its fraction, 1500 ms giving 1.5, so copies added within the
// same second still sort in the order they were made. The new row appears through the observers.
void SettingFontAndColorTableViewController::addTheme() {
    followInterfaceStyle();
    const auto added = ThemeList::addCopyOfCurrent(Preferences::fontAndColor(),
                                                   static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    if (added.result == ThemeList::AddResult::full) {
        showAlert(localizedError(),
                  localizedFormat("Max theme count is %@.", {std::to_string(ThemeList::maximumThemeCount)}));
    }
}

void SettingFontAndColorTableViewController::deleteTheme(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= items_.size()) return;
    const std::string name = items_[row].themeName;
    // items_ can lag behind the preferences until a queued reload has run, so a theme that is
    // already gone raises no question.
    if (!Preferences::fontAndColor().textAppearances().contains(name)) return;
    // Taken together with the name before the question is shown, so a reload while it is open
    // doesn't change what OK deletes or which theme takes over. Deleting row 3 hands over row 2's
    // name.
    const std::string fallback = row > 0 ? items_[row - 1].themeName : std::string();
    auto* alert =
        new AlertController(localizedFormat("Delete theme \"%@\"?", {name}),
                            localizedFormat("Theme \"%@\" will be deleted.", {name}), AlertController::Style::alert);
    alert->addAction(
        {localizedOK(), AlertAction::Style::defaultStyle, [this, name, fallback] { removeTheme(name, fallback); }});
    // Has to stay the second action added: setPreferredAction(1) finds it by its position, with OK
    // at 0.
    alert->addAction({localizedCancel(), AlertAction::Style::cancel, {}});
    // Return keeps the theme: deleting it takes a click on OK.
    alert->setPreferredAction(1);
    present(alert);
}

// Runs when OK is clicked, by which time the look may have switched. It is passed on again because
// ThemeList::remove treats the current mode's choice differently from the other mode's.
void SettingFontAndColorTableViewController::removeTheme(const std::string& name, const std::string& fallbackName) {
    followInterfaceStyle();
    ThemeList::remove(Preferences::fontAndColor(), name, fallbackName);
}

// items_ holds only names, so the theme itself is fetched from the preferences, with its latest
// stored values. A row out of range or a theme no longer stored opens nothing. Without a
// navigation controller the editor is presented on its own.
void SettingFontAndColorTableViewController::openEditor(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= items_.size()) return;
    const auto themes = Preferences::fontAndColor().textAppearances();
    const auto found = themes.find(items_[row].themeName);
    if (found == themes.end()) return;
    auto* editor = new ThemeDetailTableViewController(found->second);
    if (NavigationController* navigation = navigationController())
        navigation->pushViewController(editor);
    else
        present(editor);
}

}  // namespace cobblemere
