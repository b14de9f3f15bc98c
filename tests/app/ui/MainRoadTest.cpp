// The whole road a user takes: start, see the browser, open a database, edit a table, run a
// query; the file is checked afterwards with the sqlite3 shell.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ProcessTestSupport.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowseSplitViewController.h"
#include "browser/ui/CMFileListBrowserCommon.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "data/ui/TableDataViewController.h"
#include "workspace/ui/DatabasePrimaryViewController.h"
#include "editor/ui/CMTextView.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationItem.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryDocumentOpener.h"
#include "query/ui/QueryResultViewController.h"
#include "workspace/ui/DatabasePrimaryViewController.h"
#include "workspace/ui/DatabaseSplitViewController.h"
#include "workspace/ui/DatabaseViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

using testing::waitUntil;

using testing::sqliteShell;

// Drives the view controllers directly instead of sending mouse or key events. Opening, loading,
// saving and running are awaited by polling with waitUntil, and each step needs the state that the
// one before it left. What counts in the end is the content of shop.db as the sqlite3 shell reads
// it.
TEST(MainRoadTest, OpenADatabaseEditATableAndRunAQuery) {
    // A non-zero status means the shell was not found. Skipping here comes before any global state
    // is installed, so there is nothing to undo.
    if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
    installQtMainExecutor();
    CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
    const fs::path docs = CobblemereConstants::documentsDirectoryURL();
    // Leftover files would break the exact row counts awaited below.
    testing::emptyFolder(docs);
    const fs::path db = docs / "shop.db";
    ASSERT_TRUE(sqliteShell(db,
                            "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
                            "INSERT INTO items VALUES(1, 'apple', 3), (2, 'pear', 5);"
                            "CREATE TABLE log(entry TEXT);"));
    const fs::path script = docs / "report.sql";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // script before the application lists or reads it. Its INSERT leaves a trace in log that shows
    // the script really ran.
    std::ofstream(script) << "INSERT INTO log VALUES('report ran');\nSELECT name, qty FROM items ORDER BY id;\n";

    auto* window = new MainWindow();
    AppDelegate delegate;
    delegate.setWindow(window);
    ASSERT_TRUE(delegate.didFinishLaunching());
    // The application's openers of databases and SQL scripts (also installed at launch once the
    // start-up wires them; installing twice is harmless).
    registerDatabaseOpener();
    registerQueryDocumentOpener();
    window->makeKeyAndVisible();

    // The browser lists the documents folder.
    BrowseFileListTabBarController* browser = delegate.rootBrowser();
    ASSERT_NE(browser, nullptr);
    browser->setSelectedIndex(1);
    CMFileListBrowserCommon* list = nullptr;
    // The list is fetched again on each poll because it may still be null. Two rows are shop.db
    // and report.sql, the only files put into the emptied folder.
    ASSERT_TRUE(waitUntil([&] {
        list = browser->browseSplitViewController()->currentFileListBrowser();
        return list && list->rows().size() == 2;
    }));
    CMFileItemPtr item;
    // Matching by path keeps the test independent of the order of the rows.
    for (const auto& row : list->rows()) {
        if (row->fileURL() == db) item = row;
    }
    ASSERT_TRUE(item);

    // Open the database: its window covers the browser.
    list->openFileItem(item, false);
    DatabaseViewController* database = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        database = dynamic_cast<DatabaseViewController*>(browser->presentedViewController());
        return database != nullptr;
    }));
    DatabasePrimaryViewController* sidebar = database->primaryViewController();
    ASSERT_NE(sidebar, nullptr);
    // The two tables are items and log.
    ASSERT_TRUE(
        waitUntil([&] { return !sidebar->isLoading() && sidebar->shownItems(CellSection::table).size() == 2; }));
    EXPECT_EQ(database->title(), "shop");
    ASSERT_NE(sidebar->navigationItem().leftBarButtonItem(), nullptr) << "Done on the sidebar";

    // Open the table and edit a cell; the data screen's Done writes it.
    for (const auto& row : sidebar->shownItems(CellSection::table)) {
        if (row.title == "items") sidebar->selectItem(row);
    }
    auto* table =
        dynamic_cast<TableDataViewController*>(database->databaseSplitViewController()->detailViewController());
    ASSERT_NE(table, nullptr);
    // The order matters: each pointer is tested before it is dereferenced, and the size is read
    // last. Two is the number of rows inserted into items.
    ASSERT_TRUE(waitUntil([&] {
        return table->queryRunner() && !table->isLoading() && table->sqliteResultManager().sqliteResult &&
               table->sqliteResultManager().sqliteResult->typedData &&
               table->sqliteResultManager().sqliteResult->typedData->size() == 2;
    }));
    // Row and column count from zero, so (0, 2) is qty of the first row, apple: 3 becomes 42.
    ASSERT_TRUE(table->sqliteResultManager().setValue(0, 2, SQLiteValue::integer("42")));
    // The value went straight into the result manager, not through a cell editor, so the bar is
    // refreshed by hand.
    table->updateBarButtonItems();
    EXPECT_TRUE(table->hasPendingChanges());
    table->doneBarButtonItemPressed();
    // Waiting for both keeps the script from starting on the same database while the save or
    // reload is still under way.
    ASSERT_TRUE(waitUntil([&] { return !table->hasPendingChanges() && !table->isLoading(); }));

    // Queries: pick the script; it opens on the workspace's database and runs there.
    sidebar->selectItem(sidebar->shownItems(CellSection::tool)[0]);
    auto* picker = dynamic_cast<BrowseFileListTabBarController*>(sidebar->presentedViewController());
    ASSERT_NE(picker, nullptr);
    picker->setSelectedIndex(1);
    CMFileListBrowserCommon* pickerList = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pickerList = picker->browseSplitViewController()->currentFileListBrowser();
        // The picker lists the same folder, so the same two files are expected.
        return pickerList && pickerList->rows().size() == 2;
    }));
    for (const auto& row : pickerList->rows()) {
        if (row->fileURL() == script) pickerList->openFileItem(row, false);
    }
    ASSERT_TRUE(waitUntil([&] { return sidebar->presentedViewController() == nullptr; }));
    auto* query =
        dynamic_cast<QueryResultViewController*>(database->databaseSplitViewController()->detailViewController());
    ASSERT_NE(query, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        // The script's text may arrive after the screen does; running earlier could run an empty
        // editor.
        return query->queryEditor()->editorView() && !query->queryEditor()->editorView()->plainText().empty();
    }));
    bool finished = false;
    std::optional<SQLiteError> runError;
    // Set before runQuery so that the completion cannot be missed. It writes to the two locals
    // above by reference.
    query->runQueryFinished = [&](QueryResultViewController&, const std::optional<SQLiteError>& error) {
        finished = true;
        runError = error;
    };
    query->runQuery();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The message is only evaluated when the check fails, so an empty runError is never
    // dereferenced.
    EXPECT_FALSE(runError) << runError->description();

    // Done closes the window and shows the browser again.
    sidebar->navigationItem().leftBarButtonItem()->trigger();
    ASSERT_TRUE(waitUntil([&] { return browser->presentedViewController() == nullptr; }));

    EXPECT_EQ(sqliteShell(db, "SELECT id, qty FROM items ORDER BY id;"), "1|42\n2|5\n");
    // Exactly one line also shows that the script ran once; a second run would have added another.
    EXPECT_EQ(sqliteShell(db, "SELECT entry FROM log;"), "report ran\n");
    EXPECT_EQ(sqliteShell(db, "PRAGMA integrity_check;"), "ok\n");

    delegate.willTerminate();
    // Openers are registered through a static call and outlast this test, so both types are given
    // empty ones for whatever runs next in the process.
    CMFileOpener::registerOpener(CobblemereConstants::databaseTypeIdentifier(), {});
    CMFileOpener::registerOpener(CobblemereConstants::sqlScriptTypeIdentifier(), {});
    delete window;
    // No event loop runs after this point, so objects queued with deleteLater are destroyed here,
    // while the main executor is still installed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    removeQtMainExecutor();
}

}  // namespace
}  // namespace cobblemere
