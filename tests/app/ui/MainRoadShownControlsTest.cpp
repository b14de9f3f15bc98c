// The main road walked as a new user walks it: only what the window shows is found (by text or
// accessible name), checked to be shown inside the window and enabled, and used with real mouse
// and key events. The sqlite3 shell judges what reached the file.
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>

#include "AppWindowTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "grid/ui/SpreadsheetView.h"
#include "grid/ui/SpreadsheetViewDataSource.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Qt's complaints about stacks switched to a page they do not hold.
std::mutex warningsMutex;
std::vector<std::string> stackWarnings;
QtMessageHandler previousHandler = nullptr;
void recordStackWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("not contained in stack")) {
        std::lock_guard lock(warningsMutex);
        stackWarnings.push_back(message.toStdString());
    }
    if (previousHandler) previousHandler(type, context, message);
}

class MainRoadShownControlsTest : public LaunchedWindowTest {
protected:
    void SetUp() override {
        LaunchedWindowTest::SetUp();
        if (stopped()) return;
        previousHandler = qInstallMessageHandler(recordStackWarnings);
        handlerInstalled = true;
        ASSERT_EQ(sqlite3Output(db,
                                "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                                "qty INTEGER CHECK (qty >= 0));"
                                "INSERT INTO items(name, qty) VALUES ('apple', 3), ('pear', 5), ('plum', 0);"
                                "CREATE TABLE scratch(note TEXT); INSERT INTO scratch VALUES ('old');"),
                  "");
        writeFile(docs / "people.csv", "name,city\nAda,London\nBrook,Leeds\n");
        launch();
        if (stopped()) return;
        window->resize(1100, 700);
        activate();
    }
    void TearDown() override {
        LaunchedWindowTest::TearDown();
        if (handlerInstalled) qInstallMessageHandler(previousHandler);
    }
    bool handlerInstalled = false;
    std::string shell(const std::string& sql) { return sqlite3Output(db, sql); }

    SpreadsheetView* grid() { return shownGrid(window); }
    std::optional<SpreadsheetIndexPath> cellShowing(const std::string& column, const std::string& text) {
        return testing::cellShowing(window, column, text);
    }
    void typeIntoCell(SpreadsheetIndexPath cell, const QString& text) { typeIntoGridCell(window, cell, text); }
    void pressInFocus(Qt::Key key) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    bool closeAlert(const std::string& message) {
        if (!waitFor([&] { return isTextShown(QString::fromStdString(message)); })) {
            ADD_FAILURE() << "no alert saying " << message;
            return false;
        }
        if (!clickShown("OK")) return false;
        const bool closed = waitFor([] { return QApplication::activeModalWidget() == nullptr; });
        activate();
        return closed;
    }
    // A control is on screen, enabled, inside the window.
    void expectUsable(const QString& name) {
        QWidget* control = waitForShown(name, window);
        ASSERT_NE(control, nullptr) << name.toStdString();
        EXPECT_TRUE(control->isEnabled() && isShownInsideWindow(control)) << name.toStdString();
    }
    int shownCount(const QString& name) {
        int count = 0;
        for (QWidget* w : shownControls(window))
            if (shownName(w) == name) ++count;
        return count;
    }
    void screenshot(const QString& name) {
        ASSERT_TRUE(waitUntilQuiet());
        QDir out(QCoreApplication::applicationDirPath());
        out.mkpath("screenshots");
        EXPECT_TRUE(window->grab().save(out.filePath("screenshots/" + name)));
    }
    void openDatabase() { openDatabaseFromBrowser(window, db, "items"); }
    void openTable(const QString& name) { openTableFromSidebar(window, name); }

};

TEST_F(MainRoadShownControlsTest, DatabaseTableRowsACheckThatFailsACSVAndADroppedTable) {
    // The browser lists the documents folder.
    if (!findListRow("shop.db")) {
        ASSERT_TRUE(clickListRow("Cobblemere"));
    }
    ASSERT_TRUE(waitUntil([&] { return bool(findListRow("shop.db")); }));

    openDatabase();
    openTable("items");
    for (const QString& control : {QStringLiteral("Refresh"), QStringLiteral("More"), QStringLiteral("Add")})
        expectUsable(control);
    screenshot("main_road_table.png");

    // Add a row through Add: the first cell edits; name and quantity typed; Done writes it.
    ASSERT_TRUE(clickShown("Add", window));
    ASSERT_TRUE(waitFor([&] { return grid()->editingIndexPath().has_value(); }));
    const std::int64_t newRow = grid()->editingIndexPath()->section;
    typeIntoCell({2, newRow}, "kiwi");
    typeIntoCell({3, newRow}, "4");
    ASSERT_TRUE(clickShown("Done", window));
    ASSERT_TRUE(waitFor([&] { return findShown("Add", window) != nullptr; }));
    EXPECT_EQ(shell("SELECT name, qty FROM items WHERE id = 4;"), "kiwi|4\n");

    // Edit a cell; Return writes it.
    auto apple = cellShowing("qty", "3");
    ASSERT_TRUE(apple);
    typeIntoCell(*apple, "7");
    pressInFocus(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shell("SELECT qty FROM items WHERE name = 'apple';") == "7\n"; }));

    // Fail the CHECK: the value stays shown as pending, Done and Cancel stay; Cancel shows the
    // stored value again.
    auto pear = cellShowing("qty", "5");
    ASSERT_TRUE(pear);
    typeIntoCell(*pear, "-5");
    pressInFocus(Qt::Key_Tab);  // the field ends editing: the value is recorded, not written
    ASSERT_TRUE(waitFor([&] { return findShown("Cancel", window) != nullptr && !grid()->editingIndexPath(); }));
    screenshot("main_road_pending_edit.png");
    ASSERT_TRUE(clickShown("Done", window));
    ASSERT_TRUE(closeAlert("CHECK constraint failed: qty >= 0"));
    EXPECT_TRUE(cellShowing("qty", "-5"));
    expectUsable("Done");
    expectUsable("Cancel");
    screenshot("main_road_failed_edit.png");
    EXPECT_EQ(shell("SELECT qty FROM items WHERE name = 'pear';"), "5\n");
    ASSERT_TRUE(clickShown("Cancel", window));
    ASSERT_TRUE(waitFor([&] { return cellShowing("qty", "5") && findShown("Add", window); }));

    // Edit and save with Done.
    auto plum = cellShowing("name", "plum");
    ASSERT_TRUE(plum);
    typeIntoCell(*plum, "damson");
    ASSERT_TRUE(clickShown("Done", window));
    ASSERT_TRUE(waitFor([&] { return findShown("Add", window) != nullptr; }));
    EXPECT_EQ(shell("SELECT name FROM items WHERE id = 3;"), "damson\n");

    // Back to the browser; its bar shows its buttons once.
    ASSERT_TRUE(clickShown("Done", window));
    ASSERT_TRUE(waitUntil([&] { return bool(findListRow("people.csv")); }));
    activate();
    EXPECT_EQ(shownCount("Add"), 1);
    EXPECT_EQ(shownCount("Select"), 1);

    // Open the CSV: Escape in its text is the text's, never closes it; Done does.
    ASSERT_TRUE(waitUntil([&] { return listShowsFileAsItIs(db); }));  // the database's new size
    ASSERT_TRUE(waitUntilQuiet());
    activate();
    ASSERT_TRUE(clickListRow("people.csv"));
    ASSERT_TRUE(waitUntil([] { return isTextShown("people.csv"); }));
    activate();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_TRUE(isTextShown("people.csv"));
    ASSERT_TRUE(clickShown("Done", window));
    ASSERT_TRUE(waitUntil([&] { return bool(findListRow("shop.db")); }));

    // Drop a table from the sidebar's menu while its screen is open: the screen goes.
    openDatabase();
    openTable("scratch");
    QTreeWidget* sidebar = nullptr;
    for (auto* tree : window->findChildren<QTreeWidget*>())
        if (tree->isVisible() && shownRow(tree, "scratch").isValid()) sidebar = tree;
    ASSERT_NE(sidebar, nullptr);
    bool chosen = false;
    rightClick(sidebar->viewport(), sidebar->visualRect(shownRow(sidebar, "scratch")).center(),
               [&] { chosen = clickMenuItem("Delete"); });
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(
        waitFor([] { return isTextShown("Are you sure you want to delete table \"scratch\" from database?"); }));
    ASSERT_TRUE(clickShown("Delete"));
    ASSERT_TRUE(waitFor([&] { return grid() == nullptr && findShown("Add", window) == nullptr; }));
    activate();
    EXPECT_FALSE(shownRow(sidebar, "scratch").isValid());
    ASSERT_TRUE(clickShown("Done", window));
    ASSERT_TRUE(waitUntil([&] { return bool(findListRow("shop.db")); }));

    EXPECT_EQ(shell("SELECT id, name, qty FROM items ORDER BY id;"), "1|apple|7\n2|pear|5\n3|damson|0\n4|kiwi|4\n");
    EXPECT_EQ(shell("SELECT count(*) FROM sqlite_schema WHERE name = 'scratch';"), "0\n");
    EXPECT_EQ(shell("PRAGMA integrity_check;"), "ok\n");
    std::lock_guard lock(warningsMutex);
    EXPECT_TRUE(stackWarnings.empty()) << stackWarnings.front();
}

}  // namespace
}  // namespace cobblemere
