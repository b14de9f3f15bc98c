/*
 * Checks how a SQL script is opened and which database it runs on: from the browser, from a pick
 * in the workspace, and as a review of changes about to be applied. Each test shows a root
 * controller in the fixture's window, opens a script through the public entry points and finds the
 * resulting screen through the controllers. The screen has to finish loading before its text is
 * read or run. Results are judged by the screen's own state and, for database files, by a separate
 * read-only connection.
 */
#include <QLabel>
#include <QTest>

#include "QueryScreenTestSupport.h"
#include "ShownControls.h"
#include "browser/CMRecentsManager.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "editor/TextDocumentLimits.h"
#include "editor/ui/LargeTextView.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SplitViewController.h"
#include "query/ui/QueryDocumentOpener.h"
#include "query/ui/ScriptReview.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Reads through its own connection, so only committed changes are counted. The result is -1 when
// the file cannot be read or the table does not exist, which keeps a missing table apart from an
// empty one. The table name goes into the SQL as it is, so pass plain names only.
std::int64_t countRows(const fs::path& file, const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::int64_t count = -1;
    if (sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    // The statement is finalized before the connection is closed, because sqlite3_close refuses
    // while a statement is open. Finalizing null does nothing, so a failed prepare needs no branch
    // of its own.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

class QueryDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        docs = CobblemereConstants::documentsDirectoryURL();
        fs::create_directories(docs);
        window = std::make_unique<Window>();
        window->resize(900, 700);
    }
    // Takes the window down before the executor. It does not touch the script opener, so a test
    // that registers one clears it itself at its end.
    void TearDown() override {
        window.reset();
        testing::drain();
        removeQtMainExecutor();
    }
    void showRoot(ViewController* root) {
        window->setRootViewController(root);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    // An ASSERT in here leaves only this helper. The calling test is marked as failed but goes on.
    static void waitLoaded(QueryResultViewController* screen) {
        ASSERT_TRUE(testing::waitUntil([&] { return !ProgressHUD::of(screen->progressHUDHost()); }));
    }
    // Runs the text and returns the error of the last statement, if any.
    static std::optional<SQLiteError> run(QueryResultViewController* screen, const std::string& text) {
        // The callback refers to these two locals, so it is removed again before the function
        // returns. If it is called more than once, the last error is the one returned; an empty
        // result means success.
        bool done = false;
        std::optional<SQLiteError> last;
        screen->runQueryFinished = [&](QueryResultViewController&, const std::optional<SQLiteError>& error) {
            done = true;
            last = error;
        };
        screen->queryEditor()->editorView()->setPlainText(text);
        screen->runQuery();
        EXPECT_TRUE(testing::waitUntil([&] { return done; }));
        screen->runQueryFinished = nullptr;
        // A failed statement may leave an alert over the screen. All alerts are closed here, so
        // that the next run starts without one.
        while (auto* alert = dynamic_cast<AlertController*>(screen->presentedViewController())) {
            alert->choose(0);
            testing::drain();  // an alert queued behind it comes up now
        }
        return last;
    }
    // Waits, as the entry need not be there at once. Both paths are made canonical first, so a
    // link or another spelling of the same file still matches.
    static bool inRecents(const fs::path& url) {
        return testing::waitUntil([&] {
            for (const auto& recent : CMRecentsManager::shared().recentDocumentURLs())
                if (fs::weakly_canonical(recent) == fs::weakly_canonical(url)) return true;
            return false;
        });
    }

    fs::path docs;
    std::unique_ptr<Window> window;
};

TEST_F(QueryDocumentTest, AScriptOpenedFromTheBrowserRunsOnMem) {
    const fs::path script = docs / "scratch.sql";
    testing::writeFile(script, "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
    auto* presenter = new ViewController();
    showRoot(new NavigationController(presenter));
    registerQueryDocumentOpener();
    ASSERT_TRUE(CMFileOpener::open(CobblemereConstants::sqlScriptTypeIdentifier(), *presenter, script));

    auto* navigation = dynamic_cast<NavigationController*>(window->topViewController());
    ASSERT_TRUE(navigation);
    auto* screen = dynamic_cast<QueryResultViewController*>(navigation->firstContentViewController());
    ASSERT_TRUE(screen);
    waitLoaded(screen);
    EXPECT_EQ(screen->title(), "scratch.sql");
    ASSERT_TRUE(screen->navigationItem().leftBarButtonItem());  // Done
    // Opened from the browser, a script has no database file of its own and gets one in memory.
    EXPECT_TRUE(dynamic_cast<CMMemoryDatabase*>(screen->queryEditor()->database().get()));
    EXPECT_EQ(screen->queryEditor()->editorView()->plainText(), "CREATE TABLE t(a); INSERT INTO t VALUES (1);");

    EXPECT_FALSE(run(screen, "CREATE TABLE t(a); INSERT INTO t VALUES (1); SELECT count(*) FROM t;"));
    // The table made by the run before is missing here, which shows that each run starts with an
    // empty database.
    auto second = run(screen, "SELECT count(*) FROM t;");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->errorDescription, "no such table: t");
    EXPECT_TRUE(inRecents(script));
    CMFileOpener::registerOpener(CobblemereConstants::sqlScriptTypeIdentifier(), {});
}

// A script larger than the SQL screen edits opens read-only, its first lines at once, and is
// left as it was.
TEST_F(QueryDocumentTest, AScriptTooLargeToEditOpensReadOnly) {
    const fs::path script = docs / "big.sql";
    std::string content;
    content.reserve(TextDocumentLimits::maximumTextFileSize + (1 << 20));
    // The loop adds lines until the text has just passed the limit, so the file is barely too
    // large. The ü takes two bytes in UTF-8 and shows below whether the text is decoded properly.
    for (int i = 0; content.size() <= TextDocumentLimits::maximumTextFileSize; ++i)
        content += "INSERT INTO t VALUES (" + std::to_string(i) + ", 'Zürich');\n";
    testing::writeFile(script, content);
    content.clear();
    // Taken before the script is opened and compared after Done, so any write to the file in
    // between would show.
    const auto stamp = fs::last_write_time(script);
    auto* presenter = new ViewController();
    showRoot(new NavigationController(presenter));
    registerQueryDocumentOpener();
    ASSERT_TRUE(CMFileOpener::open(CobblemereConstants::sqlScriptTypeIdentifier(), *presenter, script));

    LargeTextView* view = nullptr;
    ASSERT_TRUE(testing::waitFor(
        [&] { return (view = testing::findShownOf<LargeTextView>(QStringLiteral("big.sql"))) != nullptr; }));
    ASSERT_TRUE(view);
    EXPECT_TRUE(testing::isShownInsideWindow(view));
    ASSERT_FALSE(view->visibleLines().empty());
    EXPECT_EQ(view->visibleLines().front(), "INSERT INTO t VALUES (0, 'Zürich');");
    // The notice is matched by its beginning only, and only on visible labels, so the rest of its
    // wording may change.
    bool noticed = false;
    for (QLabel* label : window->findChildren<QLabel*>())
        noticed |= label->isVisible() && label->text().startsWith(QString::fromUtf8("“big.sql” is shown read-only"));
    EXPECT_TRUE(noticed);
    EXPECT_TRUE(inRecents(script));
    ASSERT_TRUE(testing::clickShown(QStringLiteral("Done")));
    // The view is looked up again on each turn, because the earlier pointer may no longer be valid
    // once Done has closed the screen.
    ASSERT_TRUE(testing::waitFor([&] { return !testing::findShownOf<LargeTextView>(QStringLiteral("big.sql")); }));
    EXPECT_EQ(fs::last_write_time(script), stamp);
    CMFileOpener::registerOpener(CobblemereConstants::sqlScriptTypeIdentifier(), {});
}

TEST_F(QueryDocumentTest, AScriptPickedInTheWorkspaceRunsOnItsDatabase) {
    const fs::path dbFile = docs / "shop.db";
    auto database = testing::makeDatabaseFile(dbFile, "CREATE TABLE items(name);");
    const fs::path script = docs / "fill.sql";
    testing::writeFile(script, "INSERT INTO items VALUES ('pen');");

    // Only the primary column is filled. The secondary one stays empty until a script opens, so it
    // shows whether a pick had any effect.
    auto* split = new SplitViewController();
    auto* sidebar = new ViewController();
    split->setViewController(new NavigationController(sidebar), SplitViewController::Column::primary);
    showRoot(split);
    // A picked item that is no SQL script, or no pick at all, opens nothing.
    testing::writeFile(docs / "notes.txt", "SELECT 1;");
    // Three picks that must be refused: nothing at all, a text file that happens to contain SQL,
    // and the database file itself. The empty detail column is checked after all three.
    EXPECT_FALSE(openPickedQueryDocument(*sidebar, {}, database));
    EXPECT_FALSE(openPickedQueryDocument(*sidebar, {docs / "notes.txt"}, database));
    EXPECT_FALSE(openPickedQueryDocument(*sidebar, {dbFile}, database));
    EXPECT_FALSE(split->viewController(SplitViewController::Column::secondary));
    // A script picked together with another file is accepted, and it is the script that opens.
    ASSERT_TRUE(openPickedQueryDocument(*sidebar, {script, docs / "notes.txt"}, database));
    auto* first =
        dynamic_cast<QueryResultViewController*>(split->viewController(SplitViewController::Column::secondary));
    ASSERT_TRUE(first);
    waitLoaded(first);
    // The very same database object is expected, not another one opened on the same file.
    EXPECT_EQ(first->queryEditor()->database(), database);
    EXPECT_FALSE(run(first, first->queryEditor()->editorView()->plainText()));
    EXPECT_EQ(countRows(dbFile, "items"), 1);
    EXPECT_TRUE(inRecents(script));

    // A second pick makes a new screen that takes the detail column.
    QPointer<QueryResultViewController> previous(first);
    openQueryDocument(*sidebar, script, database, false, {});
    auto* second =
        dynamic_cast<QueryResultViewController*>(split->viewController(SplitViewController::Column::secondary));
    ASSERT_TRUE(second);
    // If the first screen has been destroyed, the QPointer is null. A new screen placed at the
    // same address can then not be mistaken for the old one.
    EXPECT_NE(static_cast<QObject*>(second), static_cast<QObject*>(previous.data()));
    waitLoaded(second);
}

TEST_F(QueryDocumentTest, ScriptReviewAppliesTheScriptOnlyWhenRun) {
    const fs::path dbFile = docs / "review.db";
    auto database = testing::makeDatabaseFile(dbFile, "CREATE TABLE old(a); INSERT INTO old VALUES (1);");
    auto* presenter = new ViewController();
    showRoot(new NavigationController(presenter));

    // Gets one entry for each finished run, an empty one for success. Its size shows whether and
    // how often something ran.
    std::vector<std::optional<SQLiteError>> completions;
    presentScriptReview(
        "alter table old rename to renamed", database, *presenter,
        [&](QueryResultViewController&, const std::optional<SQLiteError>& error) { completions.push_back(error); });
    auto* navigation = dynamic_cast<NavigationController*>(presenter->presentedViewController());
    ASSERT_TRUE(navigation);
    auto* screen = dynamic_cast<QueryResultViewController*>(navigation->firstContentViewController());
    ASSERT_TRUE(screen);
    waitLoaded(screen);
    EXPECT_EQ(screen->queryEditor()->prompt(),
              "Review the script that will be applied on this database. Click ▶︎ to apply.");
    // The script was passed in small letters, so finding ALTER TABLE in capitals shows that the
    // review formats what it displays.
    const std::string shown = screen->queryEditor()->editorView()->plainText();
    EXPECT_NE(shown.find("ALTER TABLE"), std::string::npos) << shown;
    ASSERT_TRUE(screen->navigationItem().leftBarButtonItem());
    // The table still answers to its old name with its one row. Had the rename already run,
    // countRows would return -1.
    EXPECT_EQ(countRows(dbFile, "old"), 1);  // nothing runs before Run

    // The number of completions so far is the base, so the wait below asks for exactly one more.
    auto done = completions.size();
    screen->runQuery();
    ASSERT_TRUE(testing::waitUntil([&] { return completions.size() == done + 1; }));
    EXPECT_FALSE(completions.back());
    // The row is found under the new name, so the script reached the file and the table kept its
    // content.
    EXPECT_EQ(countRows(dbFile, "renamed"), 1);

    // Cancel closes the review.
    screen->navigationItem().leftBarButtonItem()->trigger();
    // The presenter no longer presents anything once the review has closed, so waiting for null
    // covers a dismissal that takes a moment.
    ASSERT_TRUE(testing::waitUntil([&] { return presenter->presentedViewController() == nullptr; }));
}

}  // namespace
}  // namespace cobblemere
