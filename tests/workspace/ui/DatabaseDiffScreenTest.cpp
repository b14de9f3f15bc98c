// The comparison form and its output, used as a person uses them: rows, switch and buttons found
// by what they show and clicked; the database to compare with picked in the browser sheet; the
// shown change script applied with the sqlite3 shell and judged by sqldiff.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "../../browser/ui/BrowserScreenTestSupport.h"
#include "../../platform/ui/UiTestSupport.h"
#include "../WorkspaceTestSupport.h"
#include "ShownControls.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "database/CMLocalDatabase.h"
#include "editor/ui/CMTextView.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "workspace/ui/DatabaseDiffOutputViewController.h"
#include "workspace/ui/DatabaseDiffTableViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class DatabaseDiffScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        docs = CobblemereConstants::documentsDirectoryURL();
        emptyFolder(docs);
        dir = makeTempDir("diffscreen");
        first = dir / "first.db";
    }
    void TearDown() override {
        dismissPresented(QPointer<ViewController>(form), 5);
        window.reset();
        flushDeletes();
        removeQtMainExecutor();
        emptyFolder(docs);  // the documents folder is shared by the tests of this process
    }

    void show(std::optional<fs::path> url) {
        form = new DatabaseDiffTableViewController;
        form->database1URL = std::move(url);
        navigation = new NavigationController(form);
        window = std::make_unique<Window>();
        window->setRootViewController(navigation);
        window->resize(900, 600);
        window->show();
        waitIdle();
    }
    void waitIdle() {
        ASSERT_TRUE(drain());  // a load a posted step starts has started
        ASSERT_TRUE(waitFor([&] { return !form->isLoading() && !ProgressHUD::of(form->progressHUDHost()); },
                            testing::slowMachineBound));
        ASSERT_TRUE(drain());  // an alert the load queued is up
    }
    // The header line of the form's first section.
    std::string header() {
        QTreeWidget* tree = form->tableView()->treeWidget();
        return tree->topLevelItemCount() ? tree->topLevelItem(0)->text(0).toStdString() : std::string();
    }
    // Clicks "Database to diff", opens the sheet's Browse tab and clicks the file's row there.
    void pick(const fs::path& file) {
        ASSERT_TRUE(clickShown("Database to diff"));
        BrowseFileListTabBarController* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (sheet = dynamic_cast<BrowseFileListTabBarController*>(form->presentedViewController())) != nullptr;
        }));
        EXPECT_EQ(sheet->goal, BrowseGoal::pickDatabase);
        EXPECT_EQ(sheet->prompt, "Please select a database to diff");
        QTabBar* tabs = sheet->view()->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == "Browse") QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        }
        ASSERT_TRUE(clickListRow(QString::fromStdString(file.filename().string())));
        // The sheet goes once the picked database is opened and read, which a starved machine
        // does slowly.
        ASSERT_TRUE(waitFor([&] { return form->presentedViewController() == nullptr; }, testing::slowMachineBound));
        waitIdle();
    }
    void chooseTable(const std::string& name) {
        ASSERT_TRUE(clickShown("Table"));
        CMPopoverTableViewController* picker = nullptr;
        ASSERT_TRUE(waitFor([&] {
            auto* stack = dynamic_cast<NavigationController*>(form->presentedViewController());
            return (picker = stack ? dynamic_cast<CMPopoverTableViewController*>(stack->topViewController()) : nullptr);
        }));
        EXPECT_EQ(picker->items(), form->tables());
        QTreeWidget* tree = picker->tableView()->treeWidget();
        ASSERT_TRUE(waitFor([&] { return tree->isVisible() && tree->viewport()->height() > 40; }));
        ASSERT_TRUE(drain());  // the popover placed again around its rows
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0).toStdString() != name) continue;
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              tree->visualItemRect(tree->topLevelItem(i)).center());
            ASSERT_TRUE(waitFor([&] { return form->presentedViewController() == nullptr; }));
            ASSERT_TRUE(drain());
            return;
        }
        ADD_FAILURE() << "no choice \"" << name << "\"";
    }
    // The switch of the summary row (its title is a label beside it).
    void clickSummarySwitch() {
        QCheckBox* box = nullptr;
        for (QCheckBox* b : window->findChildren<QCheckBox*>()) {
            if (b->isVisible() && b->accessibleName() == "Show only a summary of the difference") box = b;
        }
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(isShownInsideWindow(box) && box->isEnabled());
        const bool before = box->isChecked();
        clickWidget(box);
        EXPECT_NE(box->isChecked(), before);
    }
    // Clicks Diff and waits for the output screen's text.
    DatabaseDiffOutputViewController* diff() {
        EXPECT_TRUE(clickShown("Diff"));
        DatabaseDiffOutputViewController* output = nullptr;
        // The diff is real work: a loaded machine may take far longer than an idle one.
        EXPECT_TRUE(waitFor(
            [&] {
                output = dynamic_cast<DatabaseDiffOutputViewController*>(navigation->topViewController());
                return output && output->isViewLoaded() && !output->isRunning();
            },
            testing::slowMachineBound))
            << "the diff never ended";
        EXPECT_TRUE(drain());
        return output;
    }
    std::string shownText(DatabaseDiffOutputViewController* output) { return output->textView()->plainText(); }
    // The front alert's message, once one is shown by the form.
    std::optional<std::string> alertMessage() {
        AlertController* alert = nullptr;
        waitFor([&] { return (alert = dynamic_cast<AlertController*>(form->presentedViewController())) != nullptr; },
                slowMachineBound);
        return alert ? alert->message() : std::nullopt;
    }
    void closeAlert() {
        form->dismiss(false);
        flushDeletes();
    }

    fs::path docs, dir, first;
    std::unique_ptr<Window> window;
    NavigationController* navigation = nullptr;
    DatabaseDiffTableViewController* form = nullptr;
};

TEST_F(DatabaseDiffScreenTest, PickingADatabaseShowsBothNamesAndTheTablesOfBoth) {
    runScript(first, "CREATE TABLE b(x); CREATE TABLE a(x); CREATE VIEW v AS SELECT * FROM a;");
    runScript(docs / "empty.db", "PRAGMA user_version = 1;");
    show(first);
    EXPECT_EQ(form->title(), "Database Diff");
    EXPECT_EQ(form->tableView()->numberOfSections(), 1);
    EXPECT_EQ(header(), "Please select a database to diff");
    EXPECT_NE(waitForShown("first"), nullptr) << "the open database's name";
    EXPECT_EQ(findShown("Table"), nullptr);

    // A database without tables: the empty entry (all tables) and the open database's tables.
    pick(docs / "empty.db");
    EXPECT_EQ(form->tableView()->numberOfSections(), 4);
    EXPECT_EQ(header(), "Click Diff to generate the diff result");
    EXPECT_NE(waitForShown("empty"), nullptr);
    EXPECT_EQ(form->tables(), (std::vector<std::string>{"", "a", "b"}));
    for (const char* control : {"Table", "Show only a summary of the difference", "Diff"}) {
        QWidget* shown = waitForShown(control);
        EXPECT_TRUE(shown && isShownInsideWindow(shown)) << control;
    }

    // Picking again replaces the database and the choices; the table and the mode stay.
    chooseTable("b");
    clickSummarySwitch();
    runScript(docs / "other.db", "CREATE TABLE C(x); CREATE TABLE a(x); CREATE VIEW w AS SELECT 1;");
    pick(docs / "other.db");
    EXPECT_EQ(form->tables(), (std::vector<std::string>{"", "C", "a", "b"}));
    EXPECT_EQ(form->database2()->name(), "other");
    EXPECT_EQ(form->tableName(), "b");
    EXPECT_TRUE(form->onlyShowSummary());
    EXPECT_NE(waitForShown("b"), nullptr) << "the chosen table shows in its row";
}

// What the output shows for a chosen table and mode: a script, applied to a copy of the first
// database, leaves nothing for sqldiff to find (in that table, when one is chosen); a summary
// shows its line.
struct OutputCase {
    const char* name;
    const char* table;  // "" = the empty entry, all tables
    bool summary;
    const char* expected;  // a part of the shown text, if any
};

class DatabaseDiffOutputTest : public DatabaseDiffScreenTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(DatabaseDiffOutputTest, ShowsTheComparisonOfTheChosenTable) {
    const OutputCase& c = GetParam();
    const fs::path second = docs / "second.db";
    runScript(first,
              "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1,'a'),(2,'b'),(3,'c');"
              "CREATE TABLE gone(x); INSERT INTO gone VALUES (1);");
    runScript(second,
              "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1,'a'),(2,'B'),(4,'it''s');"
              "CREATE TABLE fresh(k TEXT PRIMARY KEY, n REAL); INSERT INTO fresh VALUES ('x', 0.1);"
              // A dump of some megabytes, which reaches the view in several pieces.
              "CREATE TABLE big(id INTEGER PRIMARY KEY, t TEXT);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
              "INSERT INTO big SELECT i, printf('%d: été %.*c', i, i % 97, 'x') FROM n;");
    show(first);
    pick(second);
    if (std::string(c.table) != "") {
        chooseTable(c.table);
    } else {
        // Choosing the empty entry after a table clears the row and compares every table.
        chooseTable("t");
        chooseTable("");
        EXPECT_EQ(form->tableName(), "");
        EXPECT_EQ(findShown("t"), nullptr);
    }
    if (c.summary) clickSummarySwitch();
    DatabaseDiffOutputViewController* output = diff();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->title(), "Diff Result");
    EXPECT_TRUE(output->textView()->isReadOnly());
    const std::string text = shownText(output);
    if (c.expected) {
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
    if (c.summary) return;
    const fs::path copy = dir / "copy.db";
    fs::copy_file(first, copy);
    writeFile(dir / "script.sql", text);
    commandOutput("sqlite3 -bail " + shellQuoted(copy.string()) + " < " + shellQuoted((dir / "script.sql").string()));
    const std::string table(c.table);
    EXPECT_EQ(sqldiffOutput(copy, second, table.empty() ? "" : "--table " + shellQuoted(table)), "") << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseDiffOutputTest,
    ::testing::Values(OutputCase{"AllTables", "", false, nullptr},
                      OutputCase{"OnlyInFirst", "gone", false, "DROP TABLE gone;"},
                      OutputCase{"OnlyInSecond", "fresh", false, "CREATE TABLE fresh(k TEXT PRIMARY KEY, n REAL);"},
                      OutputCase{"LongDump", "big", false, "INSERT INTO big(id,t) VALUES(30000,"},
                      OutputCase{"SummaryOfOne", "t", true, "t: 1 changes, 1 inserts, 1 deletes, 1 unchanged"},
                      OutputCase{"SummaryMissing", "gone", true, "gone: missing from second database"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseDiffScreenTest, IdenticalDatabasesAndSharingTheResult) {
    runScript(first, "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    fs::copy_file(first, docs / "same.db");
    show(first);
    pick(docs / "same.db");
    DatabaseDiffOutputViewController* output = diff();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(shownText(output), "No differences in content.");
    // Read-only, but the keys move through the text.
    CMTextView* text = output->textView();
    clickWidget(text->viewport(), 1, QPoint(3, 3));
    ASSERT_TRUE(text->textCursor().atStart());
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(text->textCursor().atEnd());

    QApplication::clipboard()->clear();
    ASSERT_TRUE(clickShown("Share..."));
    ASSERT_TRUE(clickMenuItem("Copy"));
    EXPECT_TRUE(waitFor([] { return QApplication::clipboard()->text() == "No differences in content."; }));
}

TEST_F(DatabaseDiffScreenTest, FailuresAreShownAndCreateNoFile) {
    runScript(first, "CREATE TABLE t(x);");
    runScript(docs / "good.db", "CREATE TABLE u(x);");
    writeFile(docs / "broken.db", std::string(4096, 'z'));
    show(first);
    pick(docs / "good.db");

    // A file that is no database: an alert, and the previous pick stays.
    pick(docs / "broken.db");
    EXPECT_EQ(alertMessage(), "file is not a database");
    closeAlert();
    EXPECT_EQ(form->database2()->name(), "good");
    EXPECT_EQ(form->tables(), (std::vector<std::string>{"", "t", "u"}));

    // The picked file is gone by the time Diff is clicked: the error shows as the output's text,
    // and no empty database takes its place.
    fs::remove(docs / "good.db");
    DatabaseDiffOutputViewController* output = diff();
    ASSERT_NE(output, nullptr);
    EXPECT_NE(shownText(output).find("good.db"), std::string::npos) << shownText(output);
    EXPECT_FALSE(fs::exists(docs / "good.db"));
}

TEST_F(DatabaseDiffScreenTest, WithoutTheOpenDatabaseItSaysSo) {
    show(std::nullopt);
    EXPECT_EQ(alertMessage(), "Invalid Parameter");
    closeAlert();
    runScript(docs / "good.db", "CREATE TABLE u(x);");
    pick(docs / "good.db");
    EXPECT_EQ(alertMessage(), "Load database error.");
    closeAlert();
    // The pick is kept all the same, and Diff says what is missing.
    EXPECT_EQ(form->database2()->name(), "good");
    ASSERT_TRUE(clickShown("Diff"));
    EXPECT_EQ(alertMessage(), "Load database error.");
    EXPECT_EQ(navigation->topViewController(), form);
}

TEST_F(DatabaseDiffScreenTest, Screenshots) {
    runScript(first,
              "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
              "INSERT INTO items VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 0);"
              "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);"
              "INSERT INTO customers VALUES (1, 'Ada'), (2, 'Brook');");
    fs::copy_file(first, docs / "shop backup.db");
    runScript(docs / "shop backup.db",
              "UPDATE items SET qty = 4 WHERE id = 1; DELETE FROM items WHERE id = 3;"
              "INSERT INTO items VALUES (4, 'quince', 7); INSERT INTO customers VALUES (3, 'Cato');");
    show(first);
    pick(docs / "shop backup.db");
    QDir out(QCoreApplication::applicationDirPath());
    out.mkpath("screenshots");
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/database_diff_form.png")));
    DatabaseDiffOutputViewController* output = diff();
    ASSERT_NE(output, nullptr);
    EXPECT_NE(shownText(output).find("INSERT INTO customers(id,name) VALUES(3,'Cato');"), std::string::npos);
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/database_diff_output.png")));
}

}  // namespace
}  // namespace cobblemere
