/*
 * Runs the database window against real SQLite files, from opening, searching and counting to
 * renaming, deleting and saving. A typical test opens a file, acts on the sidebar, and waits for
 * the detail or a presented screen to change, because loads and deletions finish through the event
 * loop. Functions set on the routes stand in for screens whose arguments matter more than their
 * content, and hooks on the sidebar delay or fail its reading. Edits are read back with the
 * sqlite3 shell, apart from the window's own connection. The statement trace and the file opener
 * are process-wide, so the tests that install them take them away at their end.
 */
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <sqlite3.h>

#include <QTreeWidget>
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>

#include "DatabaseWindowTestSupport.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowseSplitViewController.h"
#include "browser/ui/CMFileListBrowserCommon.h"
#include "browser/ui/CMFileOpener.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "data/ui/TableDataViewController.h"
#include "data/ui/ViewDataViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/preferences/Preferences.h"
#include "platform/PresenterRegistry.h"
#include "platform/ui/ProgressHUD.h"
#include "editor/ui/CMTextView.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryResultViewController.h"
#include "transfer/ui/DataExportDumpDatabaseTableViewController.h"
#include "workspace/DatabaseSidebarModel.h"
#include "workspace/ui/DatabaseTitleViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::flushDeletes;
using testing::runScript;
using testing::waitFor;

// Every statement any connection of this process prepares, for checking what a load ran.
std::mutex traceMutex;
// Guarded by traceMutex. The list only grows and is not emptied between loads, so a check that
// some text is absent has to come before the step that is expected to run it.
std::vector<std::string> traced;
// SQLite calls this when a statement starts to run, on the thread running it, which is why the
// list is locked. The text belongs to the statement and is freed with it, so it is copied.
int traceStatement(unsigned, void*, void* statement, void*) {
    if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement))) {
        std::lock_guard lock(traceMutex);
        traced.emplace_back(sql);
    }
    return 0;
}
// Has the form of an extension's entry point, which SQLite calls for a connection being opened.
// The trace is set per connection, so it is installed again each time. Returning an error here
// would make the opening itself fail.
int installTrace(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, nullptr);
    return SQLITE_OK;
}
// Looks for the part inside the traced statements and minds letter case, so a table name is enough
// to find a longer query that reads it.
bool tracedContains(const std::string& part) {
    std::lock_guard lock(traceMutex);
    for (const auto& sql : traced) {
        if (sql.find(part) != std::string::npos) return true;
    }
    return false;
}

class DatabaseWindowTest : public testing::DatabaseWindowTest {
protected:
    // The contents serve several tests. Orders has 1234 rows, so its count is long enough for
    // digit grouping, Items has the values 1 and 2, and Records is empty. The names serve the
    // search: Orders, Records and big_orders contain "ord" in some letter case, Items and cheap do
    // not.
    fs::path shop() {
        const fs::path file = dir / "shop.db";
        runScript(file,
                  "CREATE TABLE Orders(id INTEGER PRIMARY KEY, total);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1234) "
                  "INSERT INTO Orders(total) SELECT i FROM n;"
                  "CREATE TABLE Items(x); INSERT INTO Items VALUES(1), (2);"
                  "CREATE TABLE Records(y);"
                  "CREATE VIEW big_orders AS SELECT * FROM Orders WHERE total > 1000;"
                  "CREATE VIEW cheap AS SELECT * FROM Items;");
        return file;
    }
};

TEST_F(DatabaseWindowTest, TitlesFollowTheFileAndEachOpenedScreenReplacesTheDetail) {
    const fs::path file = dir / "inventory.sqlite3";
    runScript(file, "CREATE TABLE t(a); CREATE VIEW v AS SELECT * FROM t;");
    open(file);
    auto* split = screen->databaseSplitViewController();
    auto* placeholder = dynamic_cast<DatabaseTitleViewController*>(detail());
    ASSERT_NE(placeholder, nullptr);
    // The four places show the file's name without its extension: inventory.sqlite3 gives
    // inventory.
    for (const std::string& title :
         {screen->title(), split->title(), sidebar->title(), placeholder->databaseNameLabel()->text().toStdString()}) {
        EXPECT_EQ(title, "inventory");
    }
    EXPECT_EQ(screen->firstContentViewController(), sidebar);

    // A rename made by the browser while the window is open.
    const fs::path renamed = dir / "stock.db";
    fs::rename(file, renamed);
    // The move is reported after the file has been renamed, so whoever answers the report finds it
    // at the new path.
    PresenterRegistry::shared().itemDidMove(file, renamed);
    ASSERT_TRUE(waitFor([&] { return sidebar->title() == "stock"; }));
    EXPECT_EQ(screen->title(), "stock");
    EXPECT_EQ(split->title(), "stock");
    EXPECT_EQ(sidebar->database()->url(), renamed);
    EXPECT_EQ(placeholder->databaseNameLabel()->text().toStdString(), "stock");

    sidebar->selectItem(item(CellSection::table, "t"));
    ASSERT_NE(dynamic_cast<TableDataViewController*>(detail()), nullptr);
    sidebar->selectItem(item(CellSection::view, "v"));
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<ViewDataViewController*>(detail()) != nullptr; }));
    EXPECT_EQ(dynamic_cast<ViewDataViewController*>(detail())->table()->name(), "v");
    // Replaced screens are deleted later through the event loop. Running those deletions first
    // shows that removing the old screens does not bring the placeholder back.
    flushDeletes();
    EXPECT_EQ(dynamic_cast<DatabaseTitleViewController*>(detail()), nullptr) << "the placeholder does not come back";
}

TEST_F(DatabaseWindowTest, PendingEditsAreAskedAboutBeforeTheDetailOrTheWindowGoes) {
    const fs::path file = shop();
    open(file);
    auto* split = screen->databaseSplitViewController();
    // Narrow: the sidebar stays on top while only the placeholder exists.
    window->resize(400, 600);
    ASSERT_TRUE(waitFor([&] { return split->isCollapsed(); }));
    EXPECT_EQ(split->topColumn(), SplitViewController::Column::primary);
    window->resize(1000, 640);
    ASSERT_TRUE(waitFor([&] { return !split->isCollapsed(); }));

    sidebar->selectItem(item(CellSection::table, "Items"));
    auto* table = dynamic_cast<TableDataViewController*>(detail());
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitFor([&] { return table->queryRunner() && !table->isLoading(); }));
    // Changes the first row's value from 1 to 7 in the screen's pending edits; the file keeps 1
    // until the edit is saved. The change does not come through the grid, so the bar buttons are
    // brought up to date by hand.
    ASSERT_TRUE(table->sqliteResultManager().setValue(0, 0, SQLiteValue::integer("7")));
    table->updateBarButtonItems();

    // Opening something else asks first; staying keeps the table screen.
    sidebar->selectItem(item(CellSection::view, "cheap"));
    AlertController* ask = alertOf(table);
    ASSERT_NE(ask, nullptr);
    // The question offers save first, discard second and staying last, so staying is reached from
    // the end of the list.
    ask->choose(ask->actions().size() - 1);  // stay
    // Nothing is expected to happen here, so there is no change to wait for. Letting the pending
    // work run out first gives a wrongly opened view the time to appear before the check.
    ASSERT_TRUE(testing::waitUntilQuiet());
    flushDeletes();
    EXPECT_EQ(detail(), table);

    // Save writes the edit, then the other screen opens.
    sidebar->selectItem(item(CellSection::view, "cheap"));
    ask = alertOf(table);
    ASSERT_NE(ask, nullptr);
    ask->choose(0);  // save
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<ViewDataViewController*>(detail()) != nullptr; }));
    // The second row keeps its 2, so the joined values show both that the edit arrived and that it
    // touched one row.
    EXPECT_EQ(testing::commandOutput("sqlite3 " + testing::shellQuoted(file.string()) +
                                     " 'SELECT group_concat(x) FROM Items;'"),
              "7,2\n");

    // Narrow again: the opened screen stays on top.
    window->resize(400, 600);
    ASSERT_TRUE(waitFor([&] { return split->isCollapsed(); }));
    EXPECT_EQ(split->topColumn(), SplitViewController::Column::secondary);
}

TEST_F(DatabaseWindowTest, TheBrowsersOpenerPresentsTheWindowWhoseDoneAsksAboutPendingEdits) {
    const fs::path file = shop();
    // The window is built here instead of by open(), because the subject is the opener presenting
    // the database over another controller. The presented screen is therefore kept in a local
    // variable, and the sidebar is assigned by hand for the fixture's helpers.
    auto* presenter = new ViewController;
    window = std::make_unique<Window>();
    window->setRootViewController(presenter);
    window->resize(1000, 640);
    window->show();
    registerDatabaseOpener();
    ASSERT_TRUE(CMFileOpener::open(CobblemereConstants::databaseTypeIdentifier(), *presenter, file));
    EXPECT_FALSE(CMFileOpener::hasOpener(CobblemereConstants::walTypeIdentifier())) << "companions open nothing";
    auto* opened = dynamic_cast<DatabaseViewController*>(presenter->presentedViewController());
    ASSERT_NE(opened, nullptr);
    sidebar = opened->primaryViewController();
    ASSERT_TRUE(waitFor([&] { return !sidebar->isLoading(); }));
    BarButtonItem* done = sidebar->navigationItem().leftBarButtonItem();
    ASSERT_NE(done, nullptr);

    sidebar->selectItem(item(CellSection::table, "Items"));
    auto* table = dynamic_cast<TableDataViewController*>(opened->databaseSplitViewController()->detailViewController());
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitFor([&] { return table->queryRunner() && !table->isLoading(); }));
    ASSERT_TRUE(table->sqliteResultManager().setValue(0, 0, SQLiteValue::integer("9")));
    table->updateBarButtonItems();

    // Done has to pass the table screen's pending edit before the window may go. The question is
    // presented by the table screen, so the presenter still holds the database window until the
    // answer is given.
    done->trigger();
    AlertController* ask = alertOf(table);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(presenter->presentedViewController(), opened) << "the window waits for the answer";
    ask->choose(1);  // discard
    ASSERT_TRUE(waitFor([&] { return presenter->presentedViewController() == nullptr; }));
    // Discarding leaves the file as it was created: the 9 was never written.
    EXPECT_EQ(testing::commandOutput("sqlite3 " + testing::shellQuoted(file.string()) +
                                     " 'SELECT group_concat(x) FROM Items;'"),
              "1,2\n");
    // Registrations outlive the window. An empty opener takes the place of the one registered
    // above, so that later tests do not find it.
    CMFileOpener::registerOpener(CobblemereConstants::databaseTypeIdentifier(), {});
}

TEST_F(DatabaseWindowTest, SearchFiltersNamesKeepsHeadersAndTheSelectionWhileShown) {
    open(shop());
    // Shown by name, not in the order of creation, which was Orders, Items, Records.
    EXPECT_EQ(shownTitles(CellSection::table), (std::vector<std::string>{"Items", "Orders", "Records"}));
    sidebar->tableView()->selectRow(*sidebar->indexPathOf(item(CellSection::table, "Records")), false);
    // Kept as a copy to compare with after filtering. The row itself moves: Records is third of
    // three now and second of two once Items is hidden.
    const CellItem records = *sidebar->selectedItem();

    QLineEdit* search = sidebar->navigationItem().searchField();
    ASSERT_NE(search, nullptr);
    // The search ignores letter case and matches inside a name as well as at its start: "ORD"
    // finds Orders, Records and big_orders. The five tools are not filtered, and the headers go on
    // counting hidden rows, so Tables still says 3 with two shown.
    search->setText("ORD");
    EXPECT_EQ(shownTitles(CellSection::table), (std::vector<std::string>{"Orders", "Records"}));
    EXPECT_EQ(shownTitles(CellSection::view), (std::vector<std::string>{"big_orders"}));
    EXPECT_EQ(sidebar->shownItems(CellSection::tool).size(), 5u);
    EXPECT_EQ(sidebar->titleForHeader(*sidebar->tableView(), 1), "Tables  (3)") << "headers count every table";
    EXPECT_EQ(sidebar->titleForHeader(*sidebar->tableView(), 2), "Views  (2)");
    EXPECT_EQ(sidebar->titleForHeader(*sidebar->tableView(), 0), "Tools");
    EXPECT_EQ(sidebar->selectedItem(), records);

    search->setText("cheap");  // only a view matches
    EXPECT_TRUE(shownTitles(CellSection::table).empty());
    EXPECT_FALSE(sidebar->selectedItem()) << "a hidden row loses its selection";
    search->clear();
    EXPECT_EQ(shownTitles(CellSection::table).size(), 3u);

    // Refresh from the "…" menu (which also offers New Table) reloads; the rows are new then.
    sidebar->tableView()->selectRow(*sidebar->indexPathOf(item(CellSection::table, "Items")), false);
    BarButtonItem* more = sidebar->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(more && more->menu());
    std::vector<std::string> commands;
    for (QAction* action : more->menu()->actions()) commands.push_back(action->text().toStdString());
    ASSERT_EQ(commands, (std::vector<std::string>{"New Table", "Refresh"}));
    // The generation goes up when a load is started, not when it ends, so the new number is
    // checked before the wait.
    const auto generation = sidebar->model().generation();
    more->menu()->actions()[1]->trigger();
    EXPECT_EQ(sidebar->model().generation(), generation + 1);
    ASSERT_TRUE(waitFor([&] { return !sidebar->isLoading(); }));
    EXPECT_FALSE(sidebar->selectedItem()) << "a reload makes every row new";
    EXPECT_EQ(shownTitles(CellSection::table).size(), 3u);
}

TEST_F(DatabaseWindowTest, RecordCountsOnlyWithThePreferenceAndWithoutItNoStatisticsQuery) {
    // Has to come before the file is opened, because SQLite runs automatic extensions while
    // opening and connections that are already open stay untraced. The cast is needed since the
    // function takes a plain void pointer type and calls it with the entry point's real arguments.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(installTrace));
    const fs::path file = shop();
    Preferences::general().setShowTableRecordCountsWhenOpenDatabase(false);
    open(file);
    for (const auto& i : sidebar->shownItems(CellSection::table)) EXPECT_EQ(i.subTitle, "") << i.title;
    // Proves that the trace is at work. Without it the next check would also pass on an empty
    // list.
    EXPECT_TRUE(tracedContains("sqlite_master") || tracedContains("sqlite_schema")) << "the trace sees the load";
    EXPECT_FALSE(tracedContains("dbstat"));

    Preferences::general().setShowTableRecordCountsWhenOpenDatabase(true);
    reload();
    EXPECT_TRUE(tracedContains("dbstat"));
    // The expected text comes from the same formatting function, so the test holds in locales that
    // group digits differently.
    EXPECT_EQ(item(CellSection::table, "Orders").subTitle, formatRecordCount(1234) + " record(s)");
    EXPECT_EQ(item(CellSection::table, "Records").subTitle, formatRecordCount(0) + " record(s)");
    // Connections opened by later tests are then no longer traced.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(installTrace));
}

TEST_F(DatabaseWindowTest, ALoadErrorAlertsOnceAndKeepsTheListsAndACountingErrorOnlyShowsDashes) {
    const fs::path file = shop();
    open(file);
    // Stands in for the counting query and fails it through the error argument, with no counts
    // returned. The lists themselves are still read from the file, so the rows stay and show a
    // dash for the count.
    sidebar->statisticsLoader = [](const CMDatabaseProtocol&, const std::vector<StatisticsTableEntry>&,
                                   std::optional<SQLiteError>& error) {
        error = SQLiteError{1, "no such table: dbstat"};
        return std::vector<StatisticsItem>{};
    };
    reload();
    EXPECT_EQ(sidebar->presentedViewController(), nullptr) << "failing counts are no error";
    for (const auto& i : sidebar->shownItems(CellSection::table)) EXPECT_EQ(i.subTitle, "-") << i.title;

    // The schema cannot be read at all. The file stays where it is: a moved file would be
    // followed by the database's presenter and still read.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    // The file now consists of 4096 letters x and has no SQLite header, so reading the schema
    // fails. The second load follows at once and makes the first one outdated.
    sidebar->loadData();
    sidebar->loadData();  // two loads: only the newest reports
    AlertController* alert = alertOf(sidebar);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
    ASSERT_TRUE(waitFor([&] { return !sidebar->isLoading(); }));
    ASSERT_TRUE(testing::waitUntilQuiet());
    // An alert waiting behind this one could appear only after it is closed, so the work is left
    // to run out once more before checking that nothing is presented.
    alert->choose(0);
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_EQ(sidebar->presentedViewController(), nullptr) << "exactly one alert";
    // The three tables are those of the last load that succeeded; a failed one does not empty the
    // lists.
    EXPECT_EQ(shownTitles(CellSection::table).size(), 3u);
}

TEST_F(DatabaseWindowTest, AWindowClosedDuringALoadDropsItsResult) {
    const fs::path file = shop();
    open(file);
    // Two signals steer the load: entered tells the test that the counting has begun, and release
    // lets it go on. A promise cannot be copied, so shared pointers carry them into the loader,
    // which also keeps them alive for a load that outlasts the window.
    auto release = std::make_shared<std::promise<void>>();
    auto entered = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = release->get_future().share();
    // The load holds a token: once it is gone, the load has ended, having queued its hand-over.
    auto token = std::make_shared<int>(0);
    // The loader takes over the token and the test keeps just this weak pointer. It expires when
    // the last copy of the loader is gone, both the sidebar's and the one used by the running
    // load.
    std::weak_ptr<int> loadHeld = token;
    sidebar->statisticsLoader = [gate, entered, token = std::move(token)](const CMDatabaseProtocol& db,
                                                                          const std::vector<StatisticsTableEntry>& t,
                                                                          std::optional<SQLiteError>& error) {
        entered->set_value();
        gate.wait();
        return loadDatabaseStatistics(db, t, error);
    };
    sidebar->loadData();
    // Blocks without running events, which works because the loader runs on another thread. From
    // here until the release the load is known to be in the middle of its work.
    entered->get_future().wait();
    ASSERT_TRUE(waitFor([&] { return ProgressHUD::of(screen->databaseSplitViewController()->view()) != nullptr; }))
        << "the overlay covers the window while loading";
    // The window goes while the loader still waits at the gate. The sidebar is expected to be
    // deleted without waiting for the load, and the load is released only after that, so its
    // result has to arrive too late.
    closeWindow();
    EXPECT_TRUE(sidebar.isNull());
    release->set_value();
    // The hand-over runs (and finds no sidebar) before a marker queued after it.
    ASSERT_TRUE(waitFor([&] { return loadHeld.expired(); }, testing::slowMachineBound));
    ASSERT_TRUE(testing::drain());
}

TEST_F(DatabaseWindowTest, ToolsReceiveTheCurrentURLOrTheDatabaseAndMissingToolsSaySo) {
    const fs::path file = shop();
    open(file);
    std::vector<fs::path> importURLs, diffURLs;
    std::vector<std::shared_ptr<CMDatabaseProtocol>> statisticsDatabases;
    // The replaced routes note what they are given and return an empty controller, which is enough
    // for the window to show. The database and path handed over can then be compared without
    // building the real tools.
    routes->importCSVScreen = [&](const fs::path& url, SchemaDidChange) {
        importURLs.push_back(url);
        return new ViewController;
    };
    routes->databaseDiffScreen = [&](const fs::path& url) {
        diffURLs.push_back(url);
        return new ViewController;
    };
    routes->statisticsScreen = [&](std::shared_ptr<CMDatabaseProtocol> database) {
        statisticsDatabases.push_back(database);
        return new ViewController;
    };
    // The tools are reached by position: 0 picks a script, 1 imports CSV, 2 compares databases, 3
    // shows statistics and 4 dumps the database.
    const auto tools = sidebar->shownItems(CellSection::tool);

    // Another program renames the file while the window is open.
    const fs::path moved = dir / "moved elsewhere.db";
    fs::rename(file, moved);
    // Unlike a rename made by the browser, this one is not reported to the registry, so the window
    // has to notice it. Choosing a tool before the new path has arrived would hand over the old
    // one.
    ASSERT_TRUE(waitFor([&] { return sidebar->database()->url() == moved; }));
    sidebar->selectItem(tools[1]);
    sidebar->selectItem(tools[2]);
    sidebar->selectItem(tools[3]);
    EXPECT_EQ(importURLs, std::vector<fs::path>{moved});
    EXPECT_EQ(diffURLs, std::vector<fs::path>{moved});
    ASSERT_EQ(statisticsDatabases.size(), 1u);
    // Comparing shared pointers compares the objects they point to, so the tool has to receive the
    // sidebar's own database and not a second one for the same file.
    EXPECT_EQ(statisticsDatabases[0], sidebar->database());

    sidebar->selectItem(tools[4]);
    auto* dump = dynamic_cast<DataExportDumpDatabaseTableViewController*>(detail());
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->database, sidebar->database());

    // An empty route stands for a tool that is not available. Choosing it has to end in an alert
    // and leave the dump screen in the detail.
    routes->importCSVScreen = {};
    sidebar->selectItem(tools[1]);
    AlertController* alert = alertOf(sidebar);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Import CSV");
    EXPECT_NE(alert->message().value_or("").find("not available"), std::string::npos);
    EXPECT_NE(dynamic_cast<DataExportDumpDatabaseTableViewController*>(detail()), nullptr) << "nothing replaced";
}

TEST_F(DatabaseWindowTest, QueriesPicksOnlySQLScriptsAndOpensThemOnTheWorkspaceDatabase) {
    const fs::path docs = CobblemereConstants::documentsDirectoryURL();
    fs::create_directories(docs / "Scripts");
    std::ofstream(docs / "people.csv") << "a,b\n";
    std::ofstream(docs / "other.db") << "";
    std::ofstream(docs / "report.sql") << "SELECT count(*) FROM Orders;";
    open(shop());
    sidebar->selectItem(sidebar->shownItems(CellSection::tool)[0]);
    // Held weakly because a successful pick closes and deletes the picker. A null pointer in the
    // loop below would mean that a file of the wrong kind had been picked.
    QPointer<BrowseFileListTabBarController> picker =
        dynamic_cast<BrowseFileListTabBarController*>(sidebar->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->allowedUTIs, (std::vector<std::string>{CobblemereConstants::sqlScriptTypeIdentifier(),
                                                             CobblemereConstants::folderTypeIdentifier()}));
    EXPECT_EQ(picker->goal, BrowseGoal::pickQuery);
    EXPECT_TRUE(picker->isFilePickerMode);
    EXPECT_EQ(picker->prompt, "Please select or create a SQL file");

    // Through the picker's own list: other kinds cannot be picked, a script can.
    picker->setSelectedIndex(1);
    CMFileListBrowserCommon* list = nullptr;
    // The four rows are the Scripts folder and the three files written above. Another file in that
    // directory would change the count and let this wait run out.
    ASSERT_TRUE(waitFor([&] {
        list = picker->browseSplitViewController()->currentFileListBrowser();
        return list && list->rows().size() == 4;
    }));
    // Searches the current rows at each call and gives an empty pointer when the name is not
    // listed.
    auto row = [&](const std::string& name) {
        for (const auto& r : list->rows()) {
            if (r->fileURL().filename() == name) return r;
        }
        return CMFileItemPtr();
    };
    // The two refused files are tried first, while the picker is still open. The wait after each
    // gives a wrong pick time to close the picker or open a screen.
    for (const char* name : {"people.csv", "other.db"}) {
        list->openFileItem(row(name), false);
        ASSERT_TRUE(testing::waitUntilQuiet());
        EXPECT_FALSE(picker.isNull()) << name << " is not picked";
        EXPECT_NE(dynamic_cast<DatabaseTitleViewController*>(detail()), nullptr) << name;
    }
    list->openFileItem(row("report.sql"), false);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<QueryResultViewController*>(detail()) != nullptr; }));
    auto* query = dynamic_cast<QueryResultViewController*>(detail());
    // The script has to run on the database object the sidebar uses, not on a connection opened
    // separately.
    EXPECT_EQ(query->queryEditor()->database(), sidebar->database());
    EXPECT_EQ(sidebar->presentedViewController(), nullptr) << "the picker is gone";

    // A pick of another kind (the picker hands over any URL it was given) opens nothing.
    BrowseFileListTabBarController browser;
    // Calls the sidebar directly and so goes around the picker's filter. The sidebar has to check
    // the kind of file itself; the screen opened for report.sql stays in the detail.
    sidebar->didPickURLs(browser, {docs / "people.csv"});
    EXPECT_EQ(detail(), query);
}

TEST_F(DatabaseWindowTest, NewTableNeedsANameAndRefusesAnExactDuplicate) {
    open(shop());
    std::vector<std::string> designed;
    routes->alterTableScreen = [&](std::shared_ptr<CMLocalDatabaseTable> table, SchemaDidChange) {
        designed.push_back(table->name());
        return new ViewController;
    };
    // Goes through the alert once with the given name. Before entering it, the field is filled and
    // cleared again to show that the OK button follows the text both ways and does not stay
    // enabled after the first letter.
    auto newTable = [&](const std::string& name) {
        sidebar->showNewTableAlert();
        AlertController* alert = alertOf(sidebar);
        EXPECT_NE(alert, nullptr);
        if (!alert) return;
        EXPECT_EQ(alert->title(), "New Table");
        QPushButton* ok = alert->button(1);
        EXPECT_FALSE(ok->isEnabled());
        alert->textFields()[0]->setText("x");
        EXPECT_TRUE(ok->isEnabled());
        alert->textFields()[0]->clear();
        EXPECT_FALSE(ok->isEnabled());
        alert->textFields()[0]->setText(QString::fromStdString(name));
        alert->choose(1);
        // Waits for this alert to leave, not for nothing to be presented: with a name already in
        // use, an error alert takes its place and stays until it is answered.
        waitFor([&] { return sidebar->presentedViewController() != alert; });
        flushDeletes();
    };
    newTable("Orders");
    AlertController* error = alertOf(sidebar);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), "\"Orders\" already exists.");
    // The refusal comes before the designer is reached, so the route has recorded nothing.
    EXPECT_TRUE(designed.empty());
    error->choose(0);
    flushDeletes();

    newTable("orders");  // another letter case is the designer's (and SQLite's) to judge
    EXPECT_EQ(designed, std::vector<std::string>{"orders"});
}

TEST_F(DatabaseWindowTest, InfoActionsOpenTheDesignerForATableAndTheDefinitionForAView) {
    const fs::path file = shop();
    open(file);
    std::vector<std::string> designed;
    SchemaDidChange schemaDidChange;
    routes->alterTableScreen = [&](std::shared_ptr<CMLocalDatabaseTable> table, SchemaDidChange changed) {
        designed.push_back(table->name());
        schemaDidChange = std::move(changed);
        return new ViewController;
    };
    sidebar->showAlterTable(item(CellSection::view, "cheap"));  // not a table: nothing
    sidebar->showAlterTable(item(CellSection::table, "Orders"));
    EXPECT_EQ(designed, std::vector<std::string>{"Orders"});

    // The designer's callback reloads the sidebar that opened it.
    ASSERT_TRUE(schemaDidChange);
    runScript(file, "CREATE TABLE made_by_designer(x);");
    // The table was created without the sidebar's help, so its row can come only from reading the
    // schema again.
    schemaDidChange();
    EXPECT_TRUE(waitFor([&] {
        for (const auto& shown : sidebar->shownItems(CellSection::table))
            if (shown.title == "made_by_designer") return true;
        return false;
    }));

    sidebar->showViewDefinition(item(CellSection::view, "big_orders"));
    auto* definition = dynamic_cast<QueryResultViewController*>(detail());
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->title(), "big_orders");
    // The screen is in the detail at once, but its editor and the text arrive later, so both are
    // waited for.
    ASSERT_TRUE(waitFor([&] {
        return definition->queryEditor()->editorView() && !definition->queryEditor()->editorView()->plainText().empty();
    }));
    // SQLite stores the statement without its closing semicolon, which is why none is expected
    // here.
    EXPECT_EQ(definition->queryEditor()->editorView()->plainText(),
              "CREATE VIEW big_orders AS SELECT * FROM Orders WHERE total > 1000");
    EXPECT_EQ(definition->queryEditor()->database(), sidebar->database());

    // The context menu offers the same info action.
    auto actions =
        sidebar->contextActions(*sidebar->tableView(), *sidebar->indexPathOf(item(CellSection::table, "Items")));
    ASSERT_FALSE(actions.empty());
    // The first action is the info action. For a table it opens the designer, so Items joins
    // Orders in the list of recorded names.
    actions[0].handler();
    EXPECT_EQ(designed, (std::vector<std::string>{"Orders", "Items"}));
    EXPECT_TRUE(sidebar->contextActions(*sidebar->tableView(), {0, 0}).empty()) << "tools have no row actions";
}

TEST_F(DatabaseWindowTest, RenameRunsThroughTheReviewAndRenamesExactlyThatTable) {
    const fs::path file = dir / "names.db";
    // The names need quoting for different reasons: a space, double quotes inside, a keyword and a
    // leading digit. The doubled quotes are SQL's way to write one, so the second table is called
    // say "hi". A different value in each table shows which one was renamed.
    runScript(file,
              "CREATE TABLE \"my table\"(a); INSERT INTO \"my table\" VALUES(1);"
              "CREATE TABLE \"say \"\"hi\"\"\"(a); INSERT INTO \"say \"\"hi\"\"\" VALUES(2);"
              "CREATE TABLE \"select\"(a); INSERT INTO \"select\" VALUES(3);"
              "CREATE TABLE \"1st\"(a); INSERT INTO \"1st\" VALUES(4);"
              "CREATE TABLE other(a); CREATE VIEW v AS SELECT 1;");
    open(file);
    const struct {
        std::string from, to;
        int value;
    } cases[] = {
        {"my table", "your table", 1},
        {"say \"hi\"", "it's \"x\"", 2},
        {"select", "from", 3},
        {"1st", "2nd", 4},
    };
    for (const auto& c : cases) {
        sidebar->showRenameTableAlert(item(CellSection::table, c.from));
        AlertController* alert = alertOf(sidebar);
        ASSERT_NE(alert, nullptr) << c.from;
        EXPECT_EQ(alert->title(), "Rename Table \"" + c.from + "\"");
        EXPECT_EQ(alert->textFields()[0]->text().toStdString(), c.from);
        alert->textFields()[0]->setText(QString::fromStdString(c.to));
        alert->choose(1);
        // The alert is followed by the review screen, so the wait asks for something presented
        // that is not an alert. The alert itself would satisfy a plain test for null.
        ASSERT_TRUE(waitFor([&] {
            return sidebar->presentedViewController() != nullptr &&
                   dynamic_cast<AlertController*>(sidebar->presentedViewController()) == nullptr;
        }));
        auto* navigation = dynamic_cast<NavigationController*>(sidebar->presentedViewController());
        ASSERT_NE(navigation, nullptr);
        auto* review = dynamic_cast<QueryResultViewController*>(navigation->firstContentViewController());
        ASSERT_NE(review, nullptr);
        // The statement reaches the editor after the screen is shown. Running before that would
        // run an empty text.
        ASSERT_TRUE(waitFor([&] {
            return review->queryEditor()->editorView() && !review->queryEditor()->editorView()->plainText().empty();
        }));
        review->runQuery();
        // A successful run closes the review and reloads the sidebar. Both have to be over before
        // the next round, which looks up its table among the rows of the new load.
        ASSERT_TRUE(waitFor([&] { return sidebar->presentedViewController() == nullptr && !sidebar->isLoading(); }))
            << c.from;
        flushDeletes();
        EXPECT_EQ(testing::commandOutput("sqlite3 " + testing::shellQuoted(file.string()) + " " +
                                         testing::shellQuoted("SELECT a FROM \"" +
                                                              [&] {
                                                                  // Doubles the double quotes for use inside a quoted
                                                                  // SQL name: it's "x" becomes it's ""x"". The
                                                                  // apostrophe needs no change here; it matters to the
                                                                  // command line, which the outer quoting takes care
                                                                  // of.
                                                                  std::string q;
                                                                  for (char ch : c.to)
                                                                      q += ch == '"' ? std::string("\"\"")
                                                                                     : std::string(1, ch);
                                                                  return q;
                                                              }() +
                                                              "\";")),
                  std::to_string(c.value) + "\n");
    }
    std::vector<std::string> names = shownTitles(CellSection::table);
    // Sorted here so that the comparison does not depend on how the sidebar orders digits, letters
    // and case.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"2nd", "from", "it's \"x\"", "other", "your table"}));
    // Views have no Rename.
    auto viewActions =
        sidebar->contextActions(*sidebar->tableView(), *sidebar->indexPathOf(item(CellSection::view, "v")));
    for (const auto& action : viewActions) EXPECT_NE(action.title, "Rename");
    auto tableActions =
        sidebar->contextActions(*sidebar->tableView(), *sidebar->indexPathOf(item(CellSection::table, "other")));
    EXPECT_EQ(tableActions.size(), 3u);
}

TEST_F(DatabaseWindowTest, DeleteAsksAndAFailingDropKeepsTheRow) {
    const fs::path file = shop();
    open(file);
    std::vector<bool> results;
    // Receives whether the item was deleted. The answers are kept in order, and the three requests
    // below are to give false for Cancel, true for the view and false for the failed drop.
    auto remember = [&](bool deleted) { results.push_back(deleted); };

    sidebar->confirmDelete(item(CellSection::table, "Items"), remember);
    AlertController* ask = alertOf(sidebar);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->title(), "Are you sure you want to delete table \"Items\" from database?");
    EXPECT_EQ(ask->message(), "Table \"Items\" will be deleted immediately. You can't undo this action.");
    ask->choose(1);  // Cancel
    // Cancel has to answer the callback as well. A request left without an answer would end this
    // wait by its time limit.
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    EXPECT_EQ(shownTitles(CellSection::table).size(), 3u);

    sidebar->confirmDelete(item(CellSection::view, "cheap"), remember);
    ask = alertOf(sidebar);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->title(), "Are you sure you want to delete view \"cheap\" from database?");
    ask->choose(0);
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(shownTitles(CellSection::view), std::vector<std::string>{"big_orders"});
    EXPECT_EQ(sidebar->titleForHeader(*sidebar->tableView(), 2), "Views  (1)");

    // Dropped by someone else since the load: the drop fails, the row stays.
    runScript(file, "DROP TABLE Records;");
    // The sidebar has not loaded again, so it still lists Records and can ask about it. The file
    // no longer has the table, so SQLite refuses the drop.
    sidebar->confirmDelete(item(CellSection::table, "Records"), remember);
    alertOf(sidebar)->choose(0);
    ASSERT_TRUE(waitFor([&] { return results.size() == 3; }));
    AlertController* error = alertOf(sidebar);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), "Error");
    EXPECT_NE(error->message().value_or("").find("no such table"), std::string::npos) << error->message().value_or("");
    EXPECT_EQ(results, (std::vector<bool>{false, true, false}));
    // The failed drop neither removes the row nor reloads the lists, so the outdated Records is
    // still counted among the three.
    EXPECT_EQ(shownTitles(CellSection::table).size(), 3u);

    // The Delete key asks for the selected row.
    error->choose(0);
    flushDeletes();
    sidebar->tableView()->selectRow(*sidebar->indexPathOf(item(CellSection::table, "Items")), false);
    QTest::keyClick(sidebar->tableView()->treeWidget(), Qt::Key_Delete);
    ask = alertOf(sidebar);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->title(), "Are you sure you want to delete table \"Items\" from database?");
}

// Another connection of the test, on the fixture file: it takes and lets go of locks when told.
class OtherConnection {
public:
    explicit OtherConnection(const fs::path& file) { sqlite3_open(file.c_str(), &db_); }
    // Closing rolls back a transaction that is still open, so an assertion that leaves a test
    // early does not leave the file locked.
    ~OtherConnection() { sqlite3_close(db_); }
    // Gives SQLite's result code. A ROLLBACK without an open transaction is just an error code, so
    // callers can roll back without knowing whether the lock is still held.
    int run(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

TEST_F(DatabaseWindowTest, ASaveIsNeverReportedFailedWhenTheReloadAfterItMeetsALock) {
    const fs::path file = shop();
    Preferences::general().setShowTableRecordCountsWhenOpenDatabase(true);
    open(file);
    sidebar->selectItem(item(CellSection::table, "Items"));
    auto* table = dynamic_cast<TableDataViewController*>(detail());
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitFor([&] { return table->queryRunner() && !table->isLoading(); }));
    const std::string itemsShown =
        "sqlite3 " + testing::shellQuoted(file.string()) + " 'SELECT group_concat(x) FROM Items;'";

    // Table | lock held at the reload's tries | what is written | what is said
    // The lock of another connection lasts a moment: the reload waits it out and says nothing.
    // A lock that outlasts every try: the save still stands; only the lists' reading failed.
    struct Case {
        const char* value;
        int lockedTries;
        const char* items;
        bool alert;
    };
    // With 1 the lock is taken at attempt 0 and released at attempt 1, so the second try gets
    // through. With 99 the reload is expected to give up long before that attempt, so the lock
    // stays to the end and the alert has to come.
    const Case cases[] = {{"7", 1, "7,2\n", false}, {"8", 99, "8,2\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        OtherConnection other(file);
        // Atomic because the hook sets them during a load, which may be on another thread than the
        // test reading them.
        std::atomic<int> tries{0};
        std::atomic<bool> locked{false};
        // Runs before each try at reading, counted from 0. Taking the lock here places it after
        // the save has committed; taken earlier, it would make the save itself fail, as the last
        // part of this test does on purpose.
        sidebar->willReadDatabase = [&](int attempt) {
            tries = attempt + 1;
            if (attempt == 0) locked = other.run("BEGIN EXCLUSIVE;") == SQLITE_OK;
            if (attempt == c.lockedTries) other.run("ROLLBACK;");
        };
        ASSERT_TRUE(table->sqliteResultManager().setValue(0, 0, SQLiteValue::integer(c.value)));
        table->updateBarButtonItems();
        table->doneBarButtonItemPressed();
        // Loading is also false before the reload has begun, so the count of tries is needed to
        // keep the wait from ending at once.
        ASSERT_TRUE(waitFor([&] { return tries > 0 && !sidebar->isLoading(); }));
        EXPECT_TRUE(locked) << "the other connection held the lock at the reload";
        // An exclusive lock would keep the shell from reading the file in the next check. In the
        // first case the lock is already gone and this call changes nothing.
        other.run("ROLLBACK;");  // a lock that outlasted every try goes now
        EXPECT_EQ(testing::commandOutput(itemsShown), c.items) << "the edit was committed";
        EXPECT_FALSE(table->hasPendingChanges());
        ASSERT_TRUE(testing::waitUntilQuiet());
        EXPECT_EQ(table->presentedViewController(), nullptr) << "the save is not said to have failed";
        // The two failures are told apart by who presents them: a failed save alerts on the table
        // screen, a failed reload on the sidebar.
        AlertController* alert = dynamic_cast<AlertController*>(sidebar->presentedViewController());
        if (!c.alert) {
            EXPECT_GT(tries, 1) << "the reload tried again";
            EXPECT_EQ(alert, nullptr);
            continue;
        }
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), "The tables and views could not be read again: database is locked");
        alert->choose(0);
        flushDeletes();
    }
    // The hook refers to variables of the loop body, which no longer exist here, so it is taken
    // away before the next save can start a load.
    sidebar->willReadDatabase = nullptr;

    // A save that meets the lock itself fails, is said, and writes nothing.
    OtherConnection other(file);
    // This time the lock is held before the save begins, so the write itself meets it.
    ASSERT_EQ(other.run("BEGIN EXCLUSIVE;"), SQLITE_OK);
    ASSERT_TRUE(table->sqliteResultManager().setValue(0, 0, SQLiteValue::integer("9")));
    table->doneBarButtonItemPressed();
    AlertController* failed = alertOf(table);
    // The alert has been fetched by now, so the lock can go. The shell below could not read the
    // file while it was held.
    other.run("ROLLBACK;");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message(), "database is locked");
    // The refused edit stays pending in the screen and is not lost, while the file keeps the 8
    // saved in the second case.
    EXPECT_TRUE(table->hasPendingChanges());
    EXPECT_EQ(testing::commandOutput(itemsShown), "8,2\n");
    failed->choose(0);
    flushDeletes();
}

}  // namespace
}  // namespace cobblemere
