// The sidebar's tools, the info action of a row, New Table, Rename and Delete.
#include <QLineEdit>
#include <QPushButton>

#include "browser/ui/BrowseFileListTabBarController.h"
#include "database/CMDatabaseView.h"
#include "database/CMLocalDatabaseTable.h"
#include "database/SchemaSQLHelpers.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SplitViewController.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryDocumentOpener.h"
#include "query/ui/QueryResultViewController.h"
#include "query/ui/ScriptReview.h"
#include "transfer/ui/DataExportDumpDatabaseTableViewController.h"
#include "workspace/ui/DatabasePrimaryViewController.h"
#include "workspace/ui/WorkspaceToolScreens.h"

namespace cobblemere {

// Callers give the screen up here: the split gets it, or it is deleted when the sidebar sits in no
// split. A null screen is ignored, so a factory's result can be passed on unchecked.
void DatabasePrimaryViewController::showDetail(ViewController* screen) {
    if (!screen) return;
    if (SplitViewController* split = splitViewController()) {
        split->showDetailViewController(screen);
    } else {
        delete screen;  // nowhere to show it
    }
}

namespace {

// The screen's mark of the sidebar row that opened it.
constexpr const char* sidebarRowProperty = "cmSidebarRow";

// Builds the key from the section's number, a slash and the title, so a table and a tool with the
// same title get different keys. For a section numbered 1 and the title "orders" the key is
// "1/orders". The number holds no slash, so a slash inside a title cannot make two rows collide.
QString sidebarRowKey(const CellItem& item) {
    return QString::number(static_cast<int>(item.cellSection)) + QLatin1Char('/') + QString::fromStdString(item.title);
}

}  // namespace

void DatabasePrimaryViewController::showRowScreen(const CellItem& item, ViewController* screen) {
    if (!screen) return;
    // The mark goes on before showDetail, which may delete the screen. showsScreenOf compares this
    // same key later.
    screen->setProperty(sidebarRowProperty, sidebarRowKey(item));
    showDetail(screen);
}

bool DatabasePrimaryViewController::showsScreenOf(const CellItem& item) {
    SplitViewController* split = splitViewController();
    // Without a split the column is null, the casts and checks below carry the null through, and
    // the answer is false.
    ViewController* column = split ? split->viewController(SplitViewController::Column::secondary) : nullptr;
    auto* navigation = dynamic_cast<NavigationController*>(column);
    // In a navigation controller the first content screen is the one that carries the mark;
    // screens pushed above it do not change the answer.
    ViewController* shown = navigation ? navigation->firstContentViewController() : column;
    // A screen without the mark yields an empty string here. A row key has at least its slash, so
    // an unmarked screen matches no row.
    return shown && shown->property(sidebarRowProperty).toString() == sidebarRowKey(item);
}

void DatabasePrimaryViewController::showUnavailableTool(const std::string& toolTitle) {
    showAlert(toolTitle, localizedToolNotAvailable());
}

// Reloads this sidebar after a screen it opened changed the tables; held weakly, since the
// screen may outlive the sidebar.
SchemaDidChange DatabasePrimaryViewController::schemaDidChangeCallback() {
    QPointer<DatabasePrimaryViewController> self(this);
    return [self] {
        if (self) self->loadData();
    };
}

// Turns the row into a tool in two steps, the item's index in the model and then the enum value
// with that number. The model's order of tools must therefore agree with the numbering of Tool;
// reordering one alone would open the wrong screen. An item that is not a tool, or an index
// without a tool, does nothing.
void DatabasePrimaryViewController::performTool(const CellItem& item) {
    auto index = model_.toolIndex(item);
    if (!index) return;
    auto tool = toolFromRaw(static_cast<int>(*index));
    if (!tool) return;
    switch (*tool) {
    case Tool::queries: {
        auto* picker = new BrowseFileListTabBarController;
        picker->setTitle(localizedString("Queries"));
        picker->prompt = localizedString("Please select or create a SQL file");
        picker->goal = BrowseGoal::pickQuery;
        picker->allowedUTIs = {CobblemereConstants::sqlScriptTypeIdentifier(),
                               CobblemereConstants::folderTypeIdentifier()};
        picker->isFilePickerMode = true;
        // The choice comes back through didPickURLs, so the delegate is set before the picker is
        // presented.
        picker->setFilePickerDelegate(this);
        present(picker, true);
        return;
    }
    case Tool::importCSV:
        // The path is asked for at the moment of the click, so a database file that has moved
        // since the sidebar opened is still found. The factory may return null, in which case the
        // user gets the unavailable alert and the detail column keeps what it shows.
        if (ViewController* screen = makeImportCSVScreen(currentDatabaseURL(), schemaDidChangeCallback())) {
            showRowScreen(item, screen);
        } else {
            showUnavailableTool(item.title);
        }
        return;
    case Tool::databaseDiff:
        if (ViewController* screen = makeDatabaseDiffScreen(currentDatabaseURL())) {
            showRowScreen(item, screen);
        } else {
            showUnavailableTool(item.title);
        }
        return;
    case Tool::statistics:
        // Statistics and the dump work on the sidebar's shared database object, while the import
        // and diff screens receive only the file's path.
        if (ViewController* screen = makeStatisticsScreen(database())) {
            showRowScreen(item, screen);
        } else {
            showUnavailableTool(item.title);
        }
        return;
    case Tool::dump: {
        auto* screen = new DataExportDumpDatabaseTableViewController;
        screen->database = database();
        showRowScreen(item, screen);
        return;
    }
    }
}

void DatabasePrimaryViewController::didPickURLs(BrowseFileListTabBarController&,
                                                const std::vector<std::filesystem::path>& urls) {
    // Only the first picked file is opened; further ones are ignored.
    if (urls.empty()) return;
    const std::filesystem::path& url = urls.front();
    const auto type = urlFileTypeIdentifier(url);
    // The picker also allows folders, so the type is checked again here. A folder, or a file whose
    // type cannot be determined, is dropped without a message.
    if (!type || *type != CobblemereConstants::sqlScriptTypeIdentifier()) return;
    openQueryDocument(*this, url, database(), false);
}

void DatabasePrimaryViewController::didCancel(BrowseFileListTabBarController&) {}

void DatabasePrimaryViewController::showAlterTable(const CellItem& item) {
    // The cast gives null for a view and for an item the model no longer has, and both end here
    // quietly.
    auto table = std::dynamic_pointer_cast<CMLocalDatabaseTable>(objectForItem(item));
    if (!table) return;
    if (ViewController* screen = makeAlterTableScreen(table, schemaDidChangeCallback())) {
        // Shown without the row mark, unlike the tools' screens, so showsScreenOf does not take
        // the designer for the screen the row opened.
        showDetail(screen);
    } else {
        showUnavailableTool(localizedString("Schema Designer"));
    }
}

void DatabasePrimaryViewController::showViewDefinition(const CellItem& item) {
    auto view = std::dynamic_pointer_cast<CMDatabaseView>(objectForItem(item));
    if (!view) return;
    std::optional<SQLiteError> ignored;  // the definition shows even when the columns cannot be read
    view->initTableInfo(ignored);
    auto* screen = new QueryResultViewController;
    screen->queryEditor()->setDatabase(database());
    screen->queryEditor()->setPresetText(view->sql());
    screen->setTitle(view->name());
    showDetail(screen);
    screen->loadQueryEditor();
    screen->setTitle(view->name());  // loading the editor titles the screen after its document
}

namespace {

// An alert with one text field whose preferred action (the last one) is enabled only while the
// field holds text. The field's text is kept for the handler, which runs after the alert is gone.
AlertController* makeNameAlert(const std::string& title, const std::string& message, const std::string& preset,
                               AlertAction::Style cancelStyle, std::function<void(const std::string&)> handler) {
    auto* alert = new AlertController(title, message, AlertController::Style::alert);
    // One string shared by the text field and the OK handler. It starts as the preset, so pressing
    // OK without typing hands the preset to the handler.
    auto text = std::make_shared<std::string>(preset);
    alert->addAction(AlertAction{localizedString("Cancel"), cancelStyle, {}});
    alert->addAction(AlertAction{localizedString("OK"), AlertAction::Style::defaultStyle,
                                 [text, handler = std::move(handler)] { handler(*text); }});
    // Index 1 is OK, the second action added. The enabling code here and in presentNameAlert uses
    // the same index, so a new action must go after these two.
    alert->setPreferredAction(1);
    QPointer<AlertController> weakAlert(alert);
    alert->addTextField([text, weakAlert](QLineEdit* field) {
        // The preset is filled in before textChanged is connected, so it does not run the handler
        // below; presentNameAlert sets the button's first state instead.
        field->setText(QString::fromStdString(*text));
        QObject::connect(field, &QLineEdit::textChanged, field, [text, weakAlert](const QString& value) {
            *text = value.toStdString();
            if (!weakAlert) return;
            // Not trimmed: a name of blanks is a name.
            if (QPushButton* ok = weakAlert->button(1)) ok->setEnabled(!value.isEmpty());
        });
    });
    return alert;
}

// OK stays disabled while the field is empty.
void presentNameAlert(ViewController& presenter, AlertController* alert) {
    presenter.present(alert, true);
    // The starting state follows the preset: Rename with "orders" opens with OK enabled, New Table
    // with an empty preset opens with it disabled.
    if (QPushButton* ok = alert->button(1))
        ok->setEnabled(!alert->textFields().isEmpty() && !alert->textFields()[0]->text().isEmpty());
}

}  // namespace

void DatabasePrimaryViewController::showNewTableAlert() {
    QPointer<DatabasePrimaryViewController> self(this);
    auto* alert = makeNameAlert(
        localizedString("New Table"), localizedString("Please enter a table name"), {},
        AlertAction::Style::defaultStyle, [self](const std::string& name) {
            if (!self || name.empty()) return;
            // Compares with the tables the sidebar holds in its model, not with a fresh read of
            // the database.
            for (const auto& table : self->model_.tables()) {
                if (table->name() == name) {  // exact: another letter case is SQLite's to refuse
                    self->showAlert(localizedString("Error"), localizedFormat("\"%@\" already exists.", {name}));
                    return;
                }
            }
            std::optional<SQLiteError> error;
            auto table = CMLocalDatabaseTable::makeForLocalDatabase(*self->database(), name, error);
            // A null table stops here even when no error was reported; the alert then has an empty
            // message.
            if (error || !table) {
                self->showAlert(localizedString("Error"), error ? error->errorDescription : std::string());
                return;
            }
            // The new table goes straight to the designer. The sidebar's list is not touched here;
            // it changes when the designer calls the callback, which reloads everything.
            if (ViewController* screen = makeAlterTableScreen(table, self->schemaDidChangeCallback())) {
                self->showDetail(screen);
            } else {
                self->showUnavailableTool(localizedString("Schema Designer"));
            }
        });
    presentNameAlert(*this, alert);
}

void DatabasePrimaryViewController::showRenameTableAlert(const CellItem& item) {
    auto object = objectForItem(item);
    // Views cannot be renamed with ALTER TABLE; they get no Rename.
    if (!object || item.cellSection != CellSection::table) return;
    // The handler holds the sidebar weakly but the table object strongly, so the object stays
    // valid even if a reload replaces the model's list while the alert is open.
    QPointer<DatabasePrimaryViewController> self(this);
    auto* alert = makeNameAlert(
        localizedFormat("Rename Table \"%@\"", {object->name()}), localizedString("Please enter a new table name"),
        object->name(), AlertAction::Style::cancel, [self, object](const std::string& newName) {
            if (!self || newName.empty()) return;
            const std::string statement = renameTableStatement(newName, *object);
            // Copied before the script is presented, so the callback has the old name whatever
            // happens to the object meanwhile.
            const std::string oldName = object->name();
            // The statement is only presented here. Nothing is recorded or reloaded until the
            // callback arrives without an error.
            presentScriptReview(
                statement, self->database(), *self,
                [self, oldName, newName](QueryResultViewController&, const std::optional<SQLiteError>& error) {
                    if (!self || error) return;  // the review stays up with its error
                    // Both names are stored before loadData, so they are ready for takeRenamedName
                    // whenever the reload is applied. There is room for one pair: a second rename
                    // overwrites a pair nobody has taken.
                    self->renamedFrom_ = oldName;
                    self->renamedTo_ = newName;
                    self->dismiss(true);
                    self->loadData();
                });
        });
    presentNameAlert(*this, alert);
}

std::optional<std::string> DatabasePrimaryViewController::takeRenamedName(const std::string& oldName) {
    // After renaming "a" to "b", asking for "a" returns "b" once and then nothing. Asking for "c"
    // returns nothing and leaves the pair waiting. An empty new name means no rename is pending.
    if (renamedTo_.empty() || renamedFrom_ != oldName) return std::nullopt;
    std::string renamed = std::move(renamedTo_);
    renamedFrom_.clear();
    renamedTo_.clear();
    return renamed;
}

void DatabasePrimaryViewController::confirmDelete(const CellItem& item, std::function<void(bool)> completion) {
    auto object = objectForItem(item);
    // The object is already gone from the model, so there is nothing to confirm and the caller is
    // told at once.
    if (!object) {
        if (completion) completion(false);
        return;
    }
    const bool isTable = item.cellSection == CellSection::table;
    const std::string capitalised = localizedFormat(isTable ? "Table \"%@\"" : "View \"%@\"", {object->name()});
    // The question needs the noun in lower case, the message in upper case. Tables have a format
    // of their own for each; for views the first character is lowered, turning View "recent" into
    // view "recent". The cast to unsigned char is needed because tolower is undefined for negative
    // values.
    std::string lowerCase = isTable ? localizedFormat("table \"%@\"", {object->name()}) : capitalised;
    if (!isTable && !lowerCase.empty())
        lowerCase[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerCase[0])));
    auto* alert = new AlertController(
        localizedFormat("Are you sure you want to delete %@ from database?", {lowerCase}),
        localizedFormat("%@ will be deleted immediately. You can't undo this action.", {capitalised}),
        AlertController::Style::alert);
    QPointer<DatabasePrimaryViewController> self(this);
    alert->addAction(
        AlertAction{localizedString("Delete"), AlertAction::Style::destructive, [self, object, item, completion] {
                        if (!self) return;
                        std::optional<SQLiteError> error;
                        dropTableOrView(error, *object);
                        if (error) {
                            self->showAlert(localizedString("Error"), error->errorDescription);
                            if (completion) completion(false);
                            return;
                        }
                        // Only a successful drop reaches this point. The row is taken out of the
                        // model without a reload, the list is rebuilt with the current search text
                        // so the filter stays, and listsDidChange comes after that, so its
                        // listeners see the shortened list.
                        self->model_.removeItem(item);
                        self->applySnapshot(self->searchText_);
                        emit self->listsDidChange();
                        if (completion) completion(true);
                    }});
    alert->addAction(AlertAction{localizedString("Cancel"), AlertAction::Style::cancel, [completion] {
                                     if (completion) completion(false);
                                 }});
    present(alert, true);
}

std::vector<ContextAction> DatabasePrimaryViewController::contextActions(TableView&, IndexPath indexPath) {
    auto item = itemAt(indexPath);
    // Tools get no menu, nor does an index path that matches no row.
    if (!item || item->cellSection == CellSection::tool) return {};
    QPointer<DatabasePrimaryViewController> self(this);
    // The actions keep a copy of the item rather than the index path, which could point at another
    // row if the list changes while the menu is open.
    const CellItem row = *item;
    std::vector<ContextAction> actions;
    if (row.cellSection == CellSection::table) {
        actions.push_back({localizedString("Design Table"), [self, row] {
                               if (self) self->showAlterTable(row);
                           }});
    } else {
        actions.push_back({localizedString("Show Definition"), [self, row] {
                               if (self) self->showViewDefinition(row);
                           }});
    }
    actions.push_back({localizedString("Delete"),
                       [self, row] {
                           if (self) self->confirmDelete(row);
                       },
                       true});
    if (row.cellSection == CellSection::table) {
        actions.push_back({localizedString("Rename"), [self, row] {
                               if (self) self->showRenameTableAlert(row);
                           }});
    }
    return actions;
}

}  // namespace cobblemere
