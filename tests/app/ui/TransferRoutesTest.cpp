// The export sheet and the CSV import form as the application wires them: the data screens'
// More → "Export...", the results pane's "Export..." and the database window's "Import CSV" tool
// open them through the routes the application installs at launch. The sqlite3 shell judges what
// reached the database and what an exported CSV file holds.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FixtureDatabase.h"
#include "ProcessTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "data/ui/TableDataViewController.h"
#include "data/ui/ViewDataViewController.h"
#include "database/CMDatabaseView.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "editor/ui/CMTextView.h"
#include "editor/ui/CSVTextViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/preferences/ExportPreferences.h"
#include "foundation/ui/CMSegmentedControl.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryResultViewController.h"
#include "query/ui/ResultsViewController.h"
#include "transfer/ui/DataExportCommonTableViewController.h"
#include "transfer/ui/DataExportViewController.h"
#include "transfer/ui/DataImportCSVTableViewController.h"
#include "transfer/ui/ExportFileShare.h"
#include "workspace/ui/DatabasePrimaryViewController.h"
#include "workspace/ui/DatabaseSplitViewController.h"
#include "workspace/ui/DatabaseViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The application is launched in full, so screens reach the export sheet and import form through
// installed routes, while the screens under test sit in a separate Window. Tests drive them by
// clicks and keys. Exported files go no further than a recording share presenter, and a helper
// that fails hands back null or an empty value for the calling test to assert on.
class TransferRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves SetUp before mainWindow exists, yet googletest still runs TearDown;
        // hence its test for a null mainWindow.
        if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 shell";
        installQtMainExecutor();
        mainWindow = new MainWindow();
        delegate.setWindow(mainWindow);
        ASSERT_TRUE(delegate.didFinishLaunching());  // installs the routes
        // Both preferences outlive a single export, so they are set here: the expected CSV texts
        // start with a header line and separate fields by commas.
        ExportPreferences::csvIncludeHeader.setWrappedValue(true);
        ExportPreferences::csvDelimiter.setWrappedValue(CSVDelimiter::comma);
        folder = makeTempDir("transfer-routes");
        db = folder / "shop.db";
        // The rows cover the CSV edge cases: a comma, quotes and a NULL. The view holds just the
        // pear row, since 2 < 2 is false and NULL < 2 is not true.
        ASSERT_TRUE(
            runScript(db,
                      "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, price REAL);"
                      "INSERT INTO items(name, price) VALUES ('pear', 1.5), ('plum, red', 2), ('fig \"x\"', NULL);"
                      "CREATE VIEW cheap AS SELECT * FROM items WHERE price < 2;"
                      "CREATE VIRTUAL TABLE words USING fts5(word);"));
        document = std::make_shared<CMLocalDatabase>(db);
        // The presenter stands in for the desktop's share step. It reads the file at once, because
        // the file is gone after the done callback runs, and it keeps that callback so a test
        // decides when the share ends.
        setExportSharePresenter([this](QWidget*, ShareItem item, std::function<void(std::optional<std::string>)> done) {
            const fs::path file = CobblemereConstants::temporaryDirectoryURL() / item.suggestedFileName;
            std::ifstream in(file, std::ios::binary);
            sharedFiles.push_back({file, std::string(std::istreambuf_iterator<char>(in), {})});
            shareDone.push_back(std::move(done));
        });
    }
    void TearDown() override {
        // The recording presenter captures this, so it is replaced before the fixture and its
        // vectors are destroyed.
        setExportSharePresenter({});
        if (!mainWindow) return;
        if (shown) dismissPresented(shown);
        // What the screen presents is dismissed first, then the screen's window goes, and the
        // delegate and main window follow while the main executor is still installed.
        window.reset();
        delegate.willTerminate();
        delete mainWindow;
        // Deletions asked for with deleteLater are carried out now, instead of waiting for an
        // event loop that may not run again in this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        removeQtMainExecutor();
    }

    void showScreen(ViewController* screen) {
        shown = screen;
        // A test may call this several times. Assigning the new Window destroys the previous one,
        // so a sheet of the earlier screen has to be dismissed before the call.
        window = std::make_unique<Window>();
        navigation = new NavigationController(screen);
        window->setRootViewController(navigation);
        window->resize(1000, 700);
        window->show();
        QCoreApplication::processEvents();
    }
    template <typename Screen, typename Table>
    Screen* showData(std::shared_ptr<Table> table) {
        auto* screen = new Screen;
        // The table and its document are set before the screen is shown, so the first load already
        // has them.
        screen->setTable(std::move(table), document);
        showScreen(screen);
        // Not loading could also be true of a screen that has not started, so a query runner must
        // exist as well. On a timeout the failure is recorded and the screen is still returned.
        EXPECT_TRUE(waitFor([&] { return screen->queryRunner() && !screen->isLoading(); }));
        return screen;
    }
    std::shared_ptr<CMLocalDatabaseTable> table(const std::string& name) {
        std::optional<SQLiteError> error;
        auto t = CMLocalDatabaseTable::makeForLocalDatabase(*document, name, error);
        EXPECT_FALSE(error);
        return t;
    }
    // More → "Export...", as a person opens the sheet from a data screen.
    DataExportViewController* openSheetFromMore() {
        // The second click is tried only if the first found its control.
        if (!clickShown("More") || !clickShown("Export...")) return nullptr;
        return waitForSheet();
    }
    // Looks for a navigation controller presented by shown with the export sheet on top. It also
    // waits for the copy button, so that the clicks which follow have controls to find. A sheet
    // presented by another controller is not seen here.
    DataExportViewController* waitForSheet() {
        DataExportViewController* sheet = nullptr;
        waitFor([&] {
            auto* nav = qobject_cast<NavigationController*>(shown->presentedViewController());
            sheet = nav ? qobject_cast<DataExportViewController*>(nav->topViewController()) : nullptr;
            return sheet && findShown("Copy to Clipboard");
        });
        return sheet;
    }
    // Titles come in display order, so comparisons also check the order. Without a shown control
    // the list is empty and the comparison fails, with no null pointer used.
    static std::vector<std::string> formats() {
        auto* control = findShownOf<CMSegmentedControl>("Format");
        std::vector<std::string> out;
        for (int i = 0; control && i < control->numberOfSegments(); ++i) out.push_back(control->titleForSegment(i));
        return out;
    }
    static std::vector<std::string> ranges() {
        std::vector<std::string> out;
        if (auto* picker = findShownOf<QComboBox>("Range"))
            for (int i = 0; i < picker->count(); ++i) out.push_back(picker->itemText(i).toStdString());
        return out;
    }
    // Moves down from the current entry and stops at the last, so a title above the current one is
    // not reached and the final assertion fails. From "Displaying Rows" to "Whole Table" in a
    // two-entry list takes one key press.
    static void pickRange(const QString& title) {
        auto* picker = findShownOf<QComboBox>("Range");
        ASSERT_NE(picker, nullptr);
        while (picker->currentText() != title && picker->currentIndex() + 1 < picker->count())
            QTest::keyClick(picker, Qt::Key_Down);
        ASSERT_EQ(picker->currentText(), title);
    }
    // The content controller is asked for again at each poll, not held across the export. The
    // closing processEvents lets work already posted to the UI thread run before the caller reads
    // the clipboard or sharedFiles.
    static void runAction(DataExportViewController* sheet, const char* title, int milliseconds = 10000) {
        ASSERT_TRUE(clickShown(title));
        ASSERT_TRUE(waitUntil([&] { return !sheet->currentContentViewController()->isExporting(); }, milliseconds));
        QCoreApplication::processEvents();
    }

    AppDelegate delegate;
    MainWindow* mainWindow = nullptr;
    fs::path folder, db;
    std::shared_ptr<CMLocalDatabase> document;
    std::unique_ptr<Window> window;
    NavigationController* navigation = nullptr;
    // A QPointer turns null when the screen is deleted, which lets TearDown tell whether there is
    // still something to dismiss.
    QPointer<ViewController> shown;
    // Filled together with shareDone: entry i of both belongs to the same share.
    std::vector<std::pair<fs::path, std::string>> sharedFiles;
    std::vector<std::function<void(std::optional<std::string>)>> shareDone;
};

TEST_F(TransferRoutesTest, EachScreenOffersItsFormatsAndRanges) {
    const std::vector<std::string> three{"CSV", "JSON", "Markdown"};
    const std::vector<std::string> five{"CSV", "JSON", "Markdown", "INSERT", "UPDATE"};

    showData<TableDataViewController>(table("items"));
    ASSERT_NE(openSheetFromMore(), nullptr);
    EXPECT_EQ(formats(), five);
    // Nothing is selected: "Selected Fields" would export nothing, so it is not offered.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"Displaying Rows", "Whole Table"}));
    // Dismissed while shown still names this screen; the next showData points shown at another
    // one.
    dismissPresented(shown);

    showData<TableDataViewController>(table("words"));
    ASSERT_NE(openSheetFromMore(), nullptr);
    EXPECT_EQ(formats(), three) << "a virtual table";
    dismissPresented(shown);

    // The view takes a raw pointer to the database; the fixture's shared_ptr keeps that database
    // alive for the whole test.
    showData<ViewDataViewController>(std::make_shared<CMDatabaseView>(document.get(), "cheap"));
    ASSERT_NE(openSheetFromMore(), nullptr);
    EXPECT_EQ(formats(), three) << "a view";
    dismissPresented(shown);

    // This screen gets its database and SQL through its editor, not through setTable, so showData
    // does not fit and the steps are taken one by one.
    auto* query = new QueryResultViewController;
    query->queryEditor()->setDatabase(document);
    query->queryEditor()->setPresetText("SELECT name, price FROM items ORDER BY id;");
    showScreen(query);
    query->loadQueryEditor();
    ASSERT_TRUE(waitUntil([&] { return !ProgressHUD::of(query->progressHUDHost()); }));
    query->runQuery();
    // The Export... button belongs to the results pane, so the click waits until the run has
    // switched the pane to segment 1.
    ASSERT_TRUE(waitUntil([&] { return query->resultsViewController()->selectedSegment() == 1; }));
    ASSERT_TRUE(clickShown("Export..."));
    auto* nav = static_cast<NavigationController*>(nullptr);
    // The results controller presents this sheet, not the screen held in shown, so waitForSheet
    // would not find it.
    ASSERT_TRUE(waitFor([&] {
        nav = qobject_cast<NavigationController*>(query->resultsViewController()->presentedViewController());
        return nav && findShown("Copy to Clipboard");
    }));
    EXPECT_EQ(formats(), three);
    // Nothing selected: the shown rows are offered and chosen first.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"Displaying Rows"}));
    EXPECT_EQ(findShownOf<QComboBox>("Range")->currentText(), "Displaying Rows");
    auto* sheet = qobject_cast<DataExportViewController*>(nav->topViewController());
    // The order by id fixes the record order. The comma and the quotes force quoting, with inner
    // quotes doubled; the NULL price leaves nothing after the last comma, and no line break
    // follows the last record.
    runAction(sheet, "Copy to Clipboard");
    // The CSV text maker's own form: CRLF between records, REAL values with their decimals.
    EXPECT_EQ(*Clipboard::string(), "name,price\r\npear,1.5\r\n\"plum, red\",2.0\r\n\"fig \"\"x\"\"\",");
    query->resultsViewController()->dismiss(false);
}

TEST_F(TransferRoutesTest, TheCopiedTextIsTheTextOfTheExportedFile) {
    showData<TableDataViewController>(table("items"));
    DataExportViewController* sheet = openSheetFromMore();
    ASSERT_NE(sheet, nullptr);
    pickRange("Whole Table");
    runAction(sheet, "Copy to Clipboard");
    // Copy and file export run on the same sheet with the same range and format, so their texts
    // can be compared byte for byte.
    runAction(sheet, "Export to File");
    ASSERT_EQ(sharedFiles.size(), 1u);
    const auto& [file, text] = sharedFiles[0];
    EXPECT_EQ(file.filename(), "items.csv");
    // The clipboard's optional is compared as it is, so an empty clipboard fails the test without
    // being dereferenced.
    EXPECT_EQ(Clipboard::string(), text);
    // The shell reads the file back as the rows of the table.
    const fs::path check = folder / "check.db";
    // Table t does not exist yet, so .import takes its column names from the file's header line.
    // Ordering by rowid keeps the order of the file.
    EXPECT_EQ(runCommand("sqlite3 " + shellQuoted(check.string()) + " " +
                         shellQuoted(".import --csv " + file.string() + " t") + " " +
                         shellQuoted("SELECT name, price FROM t ORDER BY rowid;"))
                  .output,
              "pear|1.5\nplum, red|2.0\nfig \"x\"|\n");
    // Ends the share. The file had to stay until now for the shell to read it; afterwards the
    // export must have removed it.
    shareDone[0](std::nullopt);
    EXPECT_FALSE(fs::exists(file));

    // The INSERT statements of the whole table rebuild it in an empty database.
    ASSERT_TRUE(clickShown("INSERT"));
    // Chosen again after the change of format, so the result does not depend on whether the
    // earlier choice carries over.
    pickRange("Whole Table");
    runAction(sheet, "Copy to Clipboard");
    const fs::path rebuilt = folder / "rebuilt.db";
    ASSERT_TRUE(runScript(rebuilt, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, price REAL);"));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell reads it.
    std::ofstream(folder / "insert.sql") << *Clipboard::string();
    EXPECT_EQ(
        runCommand("sqlite3 " + shellQuoted(rebuilt.string()) + " < " + shellQuoted((folder / "insert.sql").string()))
            .status,
        0);
    // Exit status 0 tells only that the script ran; comparing whole rows, ids included, shows that
    // the contents match.
    EXPECT_EQ(sqlite3Output(rebuilt, "SELECT * FROM items ORDER BY id;"),
              sqlite3Output(db, "SELECT * FROM items ORDER BY id;"));
}

TEST_F(TransferRoutesTest, AMillionRowExportRunsWhileTheWindowKeepsResponding) {
    // The amounts are multiples of 0.5, which floating point holds exactly, so the sums compared
    // below cannot differ by rounding.
    ASSERT_TRUE(runScript(db,
                          "CREATE TABLE big(id INTEGER PRIMARY KEY, label TEXT, amount REAL);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                          "INSERT INTO big SELECT i, 'row ' || i, i * 0.5 FROM n;"));
    showData<TableDataViewController>(table("big"));
    DataExportViewController* sheet = openSheetFromMore();
    ASSERT_NE(sheet, nullptr);
    pickRange("Whole Table");
    int ticks = 0;
    QTimer timer;
    // Ticks count only during the export. The timer fires only when the UI thread handles events,
    // so an export that blocked the thread would leave the count near zero.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (sheet->currentContentViewController()->isExporting()) ++ticks;
    });
    timer.start(10);
    // A million rows are written with no count on screen to follow, and a starved machine took
    // longer than one slow-machine bound for them: three bounds, and a hang still fails by name.
    runAction(sheet, "Export to File", int(3 * slowMachineBound.count()));
    timer.stop();
    EXPECT_GT(ticks, 3) << "the UI thread kept running its timer while the rows were written";
    ASSERT_EQ(sharedFiles.size(), 1u);
    const fs::path check = folder / "big-check.db";
    // Count, sum and greatest label together would reveal lost or altered rows without comparing a
    // million lines. Labels compare as text, so the greatest is "row 999999", not "row 1000000".
    EXPECT_EQ(runCommand("sqlite3 " + shellQuoted(check.string()) + " " +
                         shellQuoted(".import --csv " + sharedFiles[0].first.string() + " t") + " " +
                         shellQuoted("SELECT count(*), sum(amount), max(label) FROM t;"))
                  .output,
              sqlite3Output(db, "SELECT count(*), sum(amount), max(label) FROM big;"));
    shareDone[0](std::nullopt);
}

// The database window with its sidebar, and the "Import CSV" tool opened from it.
class ImportToolTest : public TransferRoutesTest {
protected:
    // Opens the database by its path, as a window of its own, and leaves shown unset; that is why
    // this class has its own TearDown.
    void openImportTool() {
        auto* screen = new DatabaseViewController;
        screen->setUrl(db);
        window = std::make_unique<Window>();
        window->setRootViewController(screen);
        window->resize(1100, 760);
        window->show();
        sidebar = screen->primaryViewController();
        ASSERT_TRUE(waitFor([&] { return !sidebar->isLoading(); }));
        for (const auto& item : sidebar->shownItems(CellSection::tool))
            if (item.title == "Import CSV") sidebar->selectItem(item);
        // The cast gives null until the detail pane holds the import form, and the form must also
        // be visible before it can be clicked.
        ASSERT_TRUE(waitFor([&] {
            form = dynamic_cast<DataImportCSVTableViewController*>(
                screen->databaseSplitViewController()->detailViewController());
            return form && form->isViewLoaded() && form->view()->isVisible();
        }));
        EXPECT_EQ(form->databaseURL, db);
    }
    // Types the lines as the CSV text, imports them into the table, and returns the alert's message.
    std::string importText(const std::vector<QString>& lines, const QString& table) {
        // The source is chosen once under "Import From" (its editor opens at once); from then on
        // the form's own "CSV Text" row opens the editor.
        if (!csvTextChosen && (!clickRow("Import From") || !clickRow("CSV Text"))) return {};
        if (csvTextChosen && !clickRow("CSV Text")) return {};
        csvTextChosen = true;
        CSVTextViewController* editor = nullptr;
        if (!waitFor([&] {
                editor = dynamic_cast<CSVTextViewController*>(form->navigationController()->topViewController());
                return editor && editor->editorView() && editor->editorView()->isVisible();
            }))
            return {};
        // Selecting everything first makes the typed lines replace any text left from an earlier
        // import.
        QTest::keyClick(editor->editorView(), Qt::Key_A, Qt::ControlModifier);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Return is typed between lines, not after the last: two lines give a header and one
            // record, with no empty record at the end.
            if (i > 0) QTest::keyClick(editor->editorView(), Qt::Key_Return);
            QTest::keyClicks(editor->editorView(), lines[i]);
        }
        form->navigationController()->popViewController(false);
        // The Import button is back once the editor has been popped and the form shows again. As
        // with the other steps, a failure returns an empty message, which the caller's comparison
        // then reports.
        if (!waitFor([&] { return findShown("Import") != nullptr; })) return {};
        testing::typeInto(shownField("Import to Table"), table);
        if (!clickShown("Import")) return {};
        AlertController* alert = nullptr;
        if (!waitUntil([&] { return (alert = qobject_cast<AlertController*>(form->presentedViewController())); }))
            return {};
        // Copied before the alert is answered, since the alert may not outlive choose.
        const std::string message = alert->message().value_or("");
        alert->choose(0);
        return message;
    }
    // The sidebar's subtitle of the table, once it has loaded; empty when it lists no such table.
    std::string shownCountOf(const std::string& table) {
        if (!waitFor([&] { return !sidebar->isLoading(); })) return {};
        for (const auto& item : sidebar->shownItems(CellSection::table))
            if (item.title == table) return item.subTitle.value_or("");
        return {};
    }
    // The sidebar's presented controllers go before the window that holds it. The base class then
    // resets window again, which does nothing on an empty pointer.
    void TearDown() override {
        if (sidebar) dismissPresented(sidebar);
        window.reset();
        TransferRoutesTest::TearDown();
    }

    QPointer<DatabasePrimaryViewController> sidebar;
    DataImportCSVTableViewController* form = nullptr;
    bool csvTextChosen = false;  // the form's source is CSV text
};

TEST_F(ImportToolTest, TheImportToolImportsAndTheSidebarListsTheNewTable) {
    openImportTool();
    // The first line names the columns and is not counted, so two lines report one record. The
    // table cities does not exist beforehand; the import creates it.
    EXPECT_EQ(importText({"city,people", "Oslo,700000"}, "cities"),
              "1 record(s) has(have) been imported to table \"cities\".");
    EXPECT_EQ(sqlite3Output(db, "SELECT * FROM cities;"), "Oslo|700000\n");
    // The sidebar refreshes on its own time after the import, so this waits for the new entry and
    // for loading to finish.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& item : sidebar->shownItems(CellSection::table))
            if (item.title == "cities") return !sidebar->isLoading();
        return false;
    }));
}

TEST_F(ImportToolTest, EveryImportIntoAnExistingTableRefreshesItsCountInTheSidebar) {
    openImportTool();
    EXPECT_EQ(shownCountOf("items"), "3 record(s)");
    // Appended: 3 + 2 rows.
    EXPECT_EQ(importText({"name,price", "kiwi,3", "lime,4"}, "items"),
              "2 record(s) has(have) been imported to table \"items\".");
    EXPECT_EQ(sqlite3Output(db, "SELECT count(*) FROM items;"), "5\n");
    // shownCountOf may read the old count if the refresh has not begun, so it is polled until the
    // new one appears.
    EXPECT_TRUE(waitFor([&] { return shownCountOf("items") == "5 record(s)"; })) << shownCountOf("items");
    // Replaced: with Truncate on, the table holds only the one imported row.
    auto* truncate = findShownOf<QCheckBox>("Truncate Table Before Import");
    ASSERT_NE(truncate, nullptr);
    // A click at the position of a box scrolled out of view would not reach it, so its place
    // inside the window is checked first.
    ASSERT_TRUE(isShownInsideWindow(truncate));
    clickWidget(truncate);
    ASSERT_TRUE(truncate->isChecked());
    // The same form is used a second time, now through its "CSV Text" row. Had kiwi and lime
    // stayed in the editor, more than one record would be reported.
    EXPECT_EQ(importText({"name,price", "date,5"}, "items"), "1 record(s) has(have) been imported to table \"items\".");
    EXPECT_EQ(sqlite3Output(db, "SELECT count(*) FROM items;"), "1\n");
    EXPECT_TRUE(waitFor([&] { return shownCountOf("items") == "1 record(s)"; })) << shownCountOf("items");
}

}  // namespace
}  // namespace cobblemere
