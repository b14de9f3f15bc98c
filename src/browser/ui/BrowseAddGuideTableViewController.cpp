/*
 * Shows a sheet with up to three groups of actions and runs the one chosen. Loading the view turns
 * the presenter's flags and accepted types into three row lists, one per section. The table
 * callbacks read those lists, and a selection is mapped by section and tag to one of the
 * presenter's handlers. The section numbers 0, 1 and 2 and the row tags are repeated in several
 * methods, so they have to be changed together.
 */
#include "browser/ui/BrowseAddGuideTableViewController.h"

#include <QPointer>
#include <algorithm>

#include "browser/ui/CMFileListIcons.h"
#include "foundation/CobblemereConstants.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewRowOpening.h"

namespace cobblemere {

BrowseAddGuideTableViewController::BrowseAddGuideTableViewController(QObject* parent) : TableViewController(parent) {}

void BrowseAddGuideTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setTitle(localizedString("Choose an Action"));
    TableViewRowOpening::setOpensOnReturn(*tableView(), true);
    navigationItem().setRightBarButtonItem(new BarButtonItem(
        BarButtonItem::SystemItem::cancel, [this] { cancelPressed(); }, this));
    // The rows are made once, as the view loads. A flag changed later has no effect on them until
    // makeGuideItems runs again.
    makeGuideItems();
}

// With only the CSV type allowed and the other settings at their defaults, this gives "New CSV
// File" and "New Folder" in the first list, "Import Files" in the second and nothing in the third.
void BrowseAddGuideTableViewController::makeGuideItems() {
    using C = CobblemereConstants;
    auto allowed = [this](const std::string& type) {
        return std::find(allowedUTIs.begin(), allowedUTIs.end(), type) != allowedUTIs.end();
    };
    const bool database = allowed(C::databaseTypeIdentifier());
    const bool sql = allowed(C::sqlScriptTypeIdentifier());
    const bool csv = allowed(C::commaSeparatedTextTypeIdentifier());
    const bool filter = allowed(C::filterTypeIdentifier());

    // Emptied first so that a repeated call rebuilds the lists instead of adding every row twice.
    createNewItems.clear();
    importItems.clear();
    openInPlaceItems.clear();
    if (allowCreateNewFile) {
        if (database) {
            // The first number is the tag that handler switches on. This row and the next share a
            // title, so the subtitle shows the user the difference and the tag selects the journal
            // mode.
            createNewItems.push_back(
                {0, localizedString("New Database"), "Database_19x26", localizedString("Journal Mode: WAL")});
            createNewItems.push_back(
                {1, localizedString("New Database"), "Database_19x26", localizedString("Journal Mode: DELETE")});
            createNewItems.push_back({2, localizedString("New Sample Database"), "Database_19x26", ""});
        }
        if (sql) createNewItems.push_back({3, localizedString("New SQL File"), "Query_24x21", ""});
        if (csv) createNewItems.push_back({4, localizedString("New CSV File"), "CSV_24x33", ""});
        // Filter files need both the accepted type and a flag of their own, which is off by
        // default.
        if (filter && allowCreateFilterFile) {
            createNewItems.push_back({5, localizedString("New Filter File"), "DataFilter_Fill", ""});
        }
        // A folder depends on no accepted type, so this row is there whenever creating is allowed.
        createNewItems.push_back({6, localizedString("New Folder"), "Folder_27x23", ""});
    }
    if (allowImportFiles) importItems.push_back({0, localizedString("Import Files"), "Cloud", ""});
    if (allowOpenInPlace) {
        // Tags start again at 0 in each list, so a tag identifies a row only together with its
        // section.
        openInPlaceItems.push_back({0, localizedString("Open an External Folder"), "Cloud", ""});
        std::string title;
        if (sql && csv && filter)
            title = "Open an External CSV, SQL or Filter File";
        else if (sql)
            title = "Open an External SQL File";
        else if (csv)
            title = "Open an External CSV File";
        else if (filter)
            title = "Open an External Filter File";
        // The title stays empty when none of the three text types is accepted. The row is then
        // left out, and only the folder can be opened.
        if (!title.empty()) openInPlaceItems.push_back({1, localizedString(title), "Cloud", ""});
    }
}

void BrowseAddGuideTableViewController::cancelPressed() { dismiss(true); }

// Returns null for an unknown section or a row out of range. The pointer goes into one of the
// lists, so it is valid only until makeGuideItems rebuilds them.
const BrowseAddGuideTableViewController::GuideItem* BrowseAddGuideTableViewController::item(IndexPath indexPath) const {
    const std::vector<GuideItem>* items = indexPath.section == 0   ? &createNewItems
                                          : indexPath.section == 1 ? &importItems
                                          : indexPath.section == 2 ? &openInPlaceItems
                                                                   : nullptr;
    if (!items || indexPath.row < 0 || indexPath.row >= static_cast<int>(items->size())) return nullptr;
    return &(*items)[static_cast<std::size_t>(indexPath.row)];
}

int BrowseAddGuideTableViewController::numberOfRows(TableView&, int section) {
    switch (section) {
    case 0:
        return static_cast<int>(createNewItems.size());
    case 1:
        return static_cast<int>(importItems.size());
    case 2:
        return static_cast<int>(openInPlaceItems.size());
    default:
        return 0;
    }
}

std::string BrowseAddGuideTableViewController::titleForHeader(TableView&, int section) {
    // The header follows the flag, not the row count. A section that is switched off gets an empty
    // title.
    if (section == 0 && allowCreateNewFile) return localizedString("New");
    if (section == 1 && allowImportFiles) return localizedString("Import");
    if (section == 2 && allowOpenInPlace) return localizedString("Open External Folder/File");
    return {};
}

TableViewCell BrowseAddGuideTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    // An index without an item gives a blank cell.
    if (const GuideItem* guide = item(indexPath)) {
        cell.text = guide->name;
        cell.detailText = guide->subTitle;
        cell.image = CMFileListIcons::icon(guide->iconName);
    }
    return cell;
}

// Finds the presenter's callback for a row and returns a copy of it. The result is empty when the
// row does not exist or the presenter set no callback for it.
std::function<void()> BrowseAddGuideTableViewController::handler(IndexPath indexPath) const {
    const GuideItem* guide = item(indexPath);
    if (!guide) return {};
    auto wrap = [](const std::function<void()>& f) { return f; };
    switch (indexPath.section) {
    case 0:
        switch (guide->tag) {
        case 0:
        case 1:
            // Tested here because the lambda below is itself never empty. Around an unset callback
            // it would pass the caller's check and then throw std::bad_function_call.
            if (!newDatabasePressed) return {};
            return
                [f = newDatabasePressed, mode = guide->tag == 0 ? CMLocalDatabase::JournalMode::wal
                                                                : CMLocalDatabase::JournalMode::delete_] { f(mode); };
        case 2:
            return wrap(newSampleDatabasePressed);
        case 3:
            return wrap(newSQLFilePressed);
        case 4:
            return wrap(newCSVFilePressed);
        case 5:
            return wrap(newFilterFilePressed);
        case 6:
            return wrap(newFolderPressed);
        default:
            return {};
        }
    case 1:
        return guide->tag == 0 ? importFilesPressed : std::function<void()>{};
    case 2:
        if (guide->tag == 0) return openExternalFolderPressed;
        if (guide->tag == 1) return openExternalFilePressed;
        return {};
    default:
        return {};
    }
}

void BrowseAddGuideTableViewController::didSelectRow(TableView&, IndexPath indexPath) {
    // The sheet goes first; the action (a prompt, a picker) shows once it is gone.
    std::function<void()> action = handler(indexPath);
    // The closure owns a copy of the action and does not use this controller, so it does not
    // depend on the controller once the sheet is gone. A row without a handler just closes the
    // sheet.
    dismiss(true, [action] {
        if (action) action();
    });
}

}  // namespace cobblemere
