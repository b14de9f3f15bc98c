/*
 * Lists the preference screens and About, and opens the chosen one on the navigation stack that
 * makeSettingsScreen builds around the list. The table is fixed in code: the row count, the cell
 * contents and the screen to open are decided in separate methods by the same section and row
 * numbers. Adding or moving a row therefore means changing numberOfRows, cellForRow and
 * didSelectRow together. Screens are created anew on each selection.
 */
#include "settings/ui/SettingsTableViewController.h"

#include <QApplication>
#include <QStyle>

#include "foundation/ApplicationInfo.h"
#include "foundation/ui/AppRoutes.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "settings/ui/AboutTableViewController.h"
#include "settings/ui/SettingFontAndColorTableViewController.h"
#include "settings/ui/SettingFormatQueryTableViewController.h"
#include "settings/ui/SettingGeneralTableViewController.h"

namespace cobblemere {

namespace {

std::string fontAndColorTitle() {
    return localizedString("Font & Color") + " (" + localizedString("Query Editor") + ")";
}

QIcon rowIcon(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }

}  // namespace

SettingsTableViewController::SettingsTableViewController(QObject* parent) : TableViewController(parent) {}

void SettingsTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setTitle(localizedString("Settings"));
    doneButton_ = new BarButtonItem(
        BarButtonItem::SystemItem::done, [this] { donePressed(); }, this);
    navigationItem().setRightBarButtonItem(doneButton_);
}

// Dismissing the navigation controller closes the pushed screens along with this one; a list shown
// without a stack dismisses itself.
void SettingsTableViewController::donePressed() {
    if (auto* navigation = navigationController()) {
        navigation->dismiss(true);
    } else {
        dismiss(true);
    }
}

int SettingsTableViewController::numberOfRows(TableView&, int section) {
    // The 5 must match cases 0 to 4 in cellForRow and didSelectRow: a larger count would show a
    // row with an arrow but no text, which opens nothing.
    return section == 0 ? 5 : section == 1 ? 1 : 0;
}

TableViewCell SettingsTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    cell.accessory = TableViewCell::Accessory::disclosureIndicator;
    // Section 1 has a single row, so it is answered without looking at the row number.
    if (indexPath.section == 1) {
        cell.text = localizedString("About");
        cell.image = QApplication::windowIcon();
        return cell;
    }
    switch (indexPath.row) {
    case 0:
        cell.text = localizedString("General");
        cell.image = rowIcon(QStyle::SP_FileDialogDetailedView);
        break;
    case 1:
        cell.text = localizedString("Data Editor");
        cell.image = rowIcon(QStyle::SP_FileDialogListView);
        break;
    case 2:
        cell.text = localizedString("Text Editing");
        cell.image = rowIcon(QStyle::SP_FileIcon);
        break;
    case 3:
        cell.text = localizedString("Format Query");
        cell.image = rowIcon(QStyle::SP_FileDialogContentsView);
        break;
    case 4:
        cell.text = fontAndColorTitle();
        cell.image = rowIcon(QStyle::SP_DesktopIcon);
        break;
    default:
        break;
    }
    return cell;
}

std::string SettingsTableViewController::titleForHeader(TableView&, int section) {
    if (section == 0) return localizedString("Settings");
    if (section == 1) return localizedString("About");
    return {};
}

// The screen is created first and handed over last, so each way out in between has to account for
// it.
void SettingsTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    NavigationController* navigation = navigationController();
    ViewController* screen = nullptr;
    if (indexPath.section == 0) {
        switch (indexPath.row) {
        case 0:
            screen = new SettingGeneralTableViewController;
            break;
        case 1:
            screen = new SettingDataEditorTableViewController;
            break;
        case 2:
            screen = new SettingTextEditingTableViewController;
            break;
        case 3:
            screen = new SettingFormatQueryTableViewController;
            break;
        case 4:
            screen = new SettingFontAndColorTableViewController;
            break;
        default:
            break;
        }
    } else if (indexPath.section == 1) {
        screen = new AboutTableViewController;
    }
    // Done ahead of the early returns, so the highlight also goes away when nothing opens.
    table.deselectRow(indexPath);
    if (!screen) return;
    // With no stack to push on, nothing else would take over the screen just created, so it is
    // deleted here.
    if (!navigation) {
        delete screen;
        return;
    }
    navigation->pushViewController(screen, true);
}

// The navigation controller is created without a parent and returned undisplayed; presenting it is
// up to the caller. Its root is the list, so Done finds a stack to dismiss.
ViewController* makeSettingsScreen() {
    auto* navigation = new NavigationController(new SettingsTableViewController);
    navigation->setObjectName("Settings Table View Controller Navi");
    return navigation;
}

}  // namespace cobblemere
