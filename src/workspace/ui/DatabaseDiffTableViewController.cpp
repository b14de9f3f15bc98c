/*
 * Runs a form that loads two databases in the background, offers table choices drawn from both and
 * pushes the screen that compares them. A load fills a shared result on the worker, and a callback
 * that first checks the form still exists moves it into the members. reloadForm then rebuilds the
 * rows, installCells puts fresh widgets into them and configureCells writes the current choices
 * into the widgets. The choices live in members because the widgets do not outlast a reload. Until
 * database2_ is set the form has one section, afterwards four.
 */
#include "workspace/ui/DatabaseDiffTableViewController.h"

#include <QApplication>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "browser/BrowseGoal.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowsePickerSheet.h"
#include "database/CMLocalDatabase.h"
#include "foundation/ui/CMNavigationController.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "foundation/ui/RightDetailTableViewCell.h"
#include "platform/LocalizedString.h"
#include "platform/ui/NavigationController.h"
#include "workspace/DatabaseDiffTableChoices.h"
#include "workspace/ui/DatabaseDiffOutputViewController.h"
#include "transfer/ui/DataExportButtonCell.h"

namespace cobblemere {

namespace {

// These numbers are also positions in the table: the database section has to be 0, as it is the
// one shown while numberOfSections returns 1.
constexpr int kDatabaseSection = 0;
constexpr int kTableSection = 1;
constexpr int kSummarySection = 2;
constexpr int kDiffSection = 3;

// What one background load hands back to the form.
struct LoadedDatabase {
    std::shared_ptr<CMLocalDatabase> database;
    std::optional<SQLiteError> error;
};

// A database object for the file with its tables and then its views loaded.
LoadedDatabase loadDiffDatabase(const std::filesystem::path& url) {
    LoadedDatabase loaded;
    loaded.database = std::make_shared<CMLocalDatabase>(url);
    // A failure is reported through error while the database object is returned all the same, so
    // callers look at both fields.
    loaded.database->reloadTablesAndViews(loaded.error);
    return loaded;
}

std::string fileNameOf(const std::shared_ptr<CMLocalDatabase>& database) {
    return database ? database->name() : std::string();
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DatabaseDiffTableViewController::DatabaseDiffTableViewController(QObject* parent) : TableViewController(parent) {
    setTitle(localizedString("Database Diff"));
}

void DatabaseDiffTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    // The rows go up first with empty names; the load ends later and its callback rebuilds them.
    reloadForm();
    loadDatabase1();
}

void DatabaseDiffTableViewController::viewWillAppear() {
    TableViewController::viewWillAppear();
    // Rows that already show a widget are skipped, so this only fills those that lack one and
    // refreshes the texts.
    installCells();
}

void DatabaseDiffTableViewController::loadDatabase1() {
    auto result = std::make_shared<LoadedDatabase>();
    // The worker gets copies and the shared result, never the form itself, which may be destroyed
    // while the work runs.
    const std::optional<std::filesystem::path> url = database1URL;
    ++pendingLoads_;
    QPointer<DatabaseDiffTableViewController> self(this);
    asyncExec(
        std::nullopt,
        [url, result] {
            if (!url) {
                // A missing URL travels the same way as a failed load, so the callback needs one
                // path for both. The database stays null and database1_ is left alone.
                result->error = SQLiteError{-1, localizedString("Invalid Parameter")};
                return;
            }
            *result = loadDiffDatabase(*url);
        },
        [self, result] {
            if (!self) return;
            --self->pendingLoads_;
            // Kept even when its tables failed to load: the comparison then reports why.
            if (result->database) self->database1_ = result->database;
            self->reloadForm();
            if (result->error) self->showAlert(localizedString("Error"), result->error->errorDescription);
        });
}

void DatabaseDiffTableViewController::pickDatabase2() {
    BrowseFileListTabBarController* picker = BrowsePickerSheet::make(BrowseGoal::pickDatabase, this);
    if (!picker) return;
    picker->setTitle(localizedString("Database to diff"));  // named after the row that opens it
    present(picker, true);
}

void DatabaseDiffTableViewController::didPickURLs(BrowseFileListTabBarController&,
                                                  const std::vector<std::filesystem::path>& urls) {
    if (urls.empty()) return;
    // Only the first picked file counts; further ones are ignored.
    loadDatabase2(urls.front());
}

// Nothing changes before a pick is made, so a cancel has nothing to undo.
void DatabaseDiffTableViewController::didCancel(BrowseFileListTabBarController&) {}

void DatabaseDiffTableViewController::loadDatabase2(const std::filesystem::path& url) {
    auto result = std::make_shared<LoadedDatabase>();
    ++pendingLoads_;
    QPointer<DatabaseDiffTableViewController> self(this);
    asyncExec(
        std::nullopt, [url, result] { *result = loadDiffDatabase(url); },
        [self, result] {
            if (!self) return;
            // Comes before the error return: a failed load must count down too, or isLoading would
            // stay true.
            --self->pendingLoads_;
            if (result->error) return;  // a failed pick keeps the previous database and choices
            self->database2_ = result->database;
            // The choices are drawn from both databases, so they are rebuilt only when the first
            // one is there.
            if (self->database1_) self->tables_ = databaseDiffTableChoices(*self->database1_, *self->database2_);
            self->reloadForm();
        },
        [self, result] {
            if (!self) return;
            // The keyboard is back on the row the pick was made from (the overlay took it, the
            // rows were made anew), then a failure is said.
            self->focusDatabase2Row();
            if (result->error) {
                self->showAlert(localizedString("Error"), result->error->errorDescription);
            } else if (!self->database1_) {
                self->showAlert(localizedString("Error"), localizedString("Load database error."));
            }
        });
}

void DatabaseDiffTableViewController::focusDatabase2Row() {
    QTreeWidget* tree = tableView()->treeWidget();
    QTreeWidgetItem* row = tableView()->item({kDatabaseSection, 1});
    if (!row || !tree->isVisible() || !tree->isEnabled()) return;
    // Not taken from a window over the form (a question asked meanwhile).
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() != tree->window()) return;
    // NoUpdate makes the row current without selecting it, since selecting this row is what opens
    // the browser.
    tree->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    tree->setFocus(Qt::OtherFocusReason);
}

void DatabaseDiffTableViewController::pickTable() {
    auto* picker = new CMPopoverTableViewController;
    picker->setTitle(localizedString("Table"));
    picker->setItems(tables_);
    picker->setSelectedItem(tableName_);
    picker->setEnableCancelItem(true);
    QPointer<DatabaseDiffTableViewController> self(this);
    // The choice is kept as the item's text. No rows come or go, so configureCells is enough and a
    // reload is not needed.
    picker->didSelectedItem = [self](const std::string& item, std::size_t) {
        if (!self) return;
        self->tableName_ = item;
        self->configureCells();
    };
    present(new CMNavigationController(picker), true);
}

void DatabaseDiffTableViewController::showDiffOutput() {
    // diffRowPressed has already checked database2_, but this method is public, and database1_ is
    // null until its load has ended or when no URL was set.
    if (!database1_ || !database2_) {
        showAlert(localizedString("Error"), localizedString("Load database error."));
        return;
    }
    const std::filesystem::path url1 = database1_->url();
    const std::filesystem::path url2 = database2_->url();
    if (url1.empty() || url2.empty()) {
        showAlert(localizedString("Error"), localizedString("Invalid database path."));
        return;
    }
    NavigationController* navigation = navigationController();
    if (!navigation) return;
    auto* output = new DatabaseDiffOutputViewController;
    // The inputs are set before the push because the output screen reads them once, when its view
    // loads.
    output->url1 = url1;
    output->url2 = url2;
    output->tableName = tableName_;
    output->onlyShowSummary = onlyShowSummary_;
    navigation->pushViewController(output, true);
}

// This condition must match the one in installCells, which builds cells for the extra sections
// only while database2_ is set.
int DatabaseDiffTableViewController::numberOfSections(TableView&) { return database2_ ? 4 : 1; }

int DatabaseDiffTableViewController::numberOfRows(TableView&, int section) {
    return section == kDatabaseSection ? 2 : 1;
}

TableViewCell DatabaseDiffTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    // Every row shows its cell widget; only the rows that do something can be selected.
    TableViewCell cell;
    // The first row only displays a name, and the summary row is worked through its own switch.
    cell.selectable = !(indexPath == IndexPath{kDatabaseSection, 0} || indexPath.section == kSummarySection);
    return cell;
}

std::string DatabaseDiffTableViewController::titleForHeader(TableView&, int section) {
    if (section != kDatabaseSection) return {};
    // The header serves as the form's prompt and names the next step.
    return localizedString(database2_ ? "Click Diff to generate the diff result" : "Please select a database to diff");
}

void DatabaseDiffTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    if (indexPath == IndexPath{kDatabaseSection, 1}) {
        // The rows act as buttons: the selection is dropped before the action, so the same row can
        // be selected again for the next press.
        table.deselectRow(indexPath);
        pickDatabase2();
    } else if (indexPath.section == kTableSection) {
        table.deselectRow(indexPath);
        pickTable();
    } else if (indexPath.section == kDiffSection) {
        table.deselectRow(indexPath);
        diffRowPressed();
    }
}

void DatabaseDiffTableViewController::didActivateRow(TableView&, IndexPath) {
    // A click already selected the row; Return on a selected row does the same.
}

// Reached both by selecting the row and by the button's pressed signal.
void DatabaseDiffTableViewController::diffRowPressed() {
    if (database2_) {
        showDiffOutput();
    } else {
        showAlert(std::string(), localizedString("Please select a database to diff"));
    }
}

void DatabaseDiffTableViewController::alterTableLabelSwitchCellEnableSwitchValueChanged(AlterTableLabelSwitchCell&,
                                                                                        QCheckBox& sw) {
    // The switch already shows the new value, so only the member is written; configureCells
    // restores it to the switch after a rebuild.
    onlyShowSummary_ = sw.isChecked();
}

void DatabaseDiffTableViewController::reloadForm() {
    tableView()->reloadData();
    installCells();
}

void DatabaseDiffTableViewController::installCells() {
    TableView* table = tableView();
    QTreeWidget* tree = table->treeWidget();
    // Takes charge of the cell: the tree owns it once it is set as the item's widget, otherwise it
    // is deleted here. After false the caller's pointer is dangling and must not be kept.
    auto place = [&](IndexPath indexPath, QWidget* cell) -> bool {
        QTreeWidgetItem* item = table->item(indexPath);
        // viewWillAppear gets here without a reload, and setting a second widget would destroy the
        // one in use.
        if (!item || tree->itemWidget(item, 0)) {
            delete cell;
            return false;
        }
        // Without the span the widget would be confined to the first column.
        item->setFirstColumnSpanned(true);
        tree->setItemWidget(item, 0, cell);
        return true;
    };
    auto detailCell = [](const char* title, TableViewCell::Accessory accessory) {
        auto* cell = new RightDetailTableViewCell;
        cell->textTitleLabel()->setText(qs(localizedString(title)));
        cell->setAccessoryType(accessory);
        return cell;
    };
    // The member is assigned only on success; otherwise it goes on pointing at the widget already
    // in the row.
    if (auto* cell = detailCell("Database", TableViewCell::Accessory::none); place({kDatabaseSection, 0}, cell))
        databaseCell_ = cell;
    if (auto* cell = detailCell("Database to diff", TableViewCell::Accessory::disclosureIndicator);
        place({kDatabaseSection, 1}, cell))
        database2Cell_ = cell;
    if (database2_) {
        if (auto* cell = detailCell("Table", TableViewCell::Accessory::disclosureIndicator);
            place({kTableSection, 0}, cell))
            tableCell_ = cell;
        auto* summary = new AlterTableLabelSwitchCell;
        const QString summaryTitle = qs(localizedString("Show only a summary of the difference"));
        summary->titleLabel()->setText(summaryTitle);
        summary->switchButton()->setAccessibleName(summaryTitle);
        summary->delegate = this;
        if (place({kSummarySection, 0}, summary)) summaryCell_ = summary;
        auto* diff = new DataExportButtonCell(localizedString("Diff"));
        // With the form as context object the connection ends when either side is destroyed, so
        // the lambda cannot run on a dead form.
        connect(diff, &DataExportButtonCell::pressed, this, [this] { diffRowPressed(); });
        if (place({kDiffSection, 0}, diff)) diffCell_ = diff;
    }
    configureCells();
}

void DatabaseDiffTableViewController::configureCells() {
    // A QPointer turns null when its widget is destroyed, so these checks also cover rows not on
    // show, such as the table row before a second database is picked.
    if (databaseCell_) databaseCell_->textDetailLabel()->setText(qs(fileNameOf(database1_)));
    if (database2Cell_) database2Cell_->textDetailLabel()->setText(qs(fileNameOf(database2_)));
    if (tableCell_) tableCell_->textDetailLabel()->setText(qs(tableName_));
    // Should the switch report this change to its delegate, the same value is written back to
    // onlyShowSummary_ and nothing loops.
    if (summaryCell_) summaryCell_->switchButton()->setChecked(onlyShowSummary_);
}

}  // namespace cobblemere
