// Every control a person sees on the main screens has a name a screen reader can announce: its
// text, or a short name where it shows an icon or symbol.
#include <QAccessible>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ProcessTestSupport.h"
#include "ShownControls.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A list or grid still called by its kind ("List", "Grid") is not named after what it shows.
void expectNoPlaceholderNames(const std::string& where) {
    for (QWidget* window : shownWindows()) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || !isNamedControlKind(w)) continue;
            const QString name = accessibleNameOf(w);
            if (name == "List" || name == "Grid")
                ADD_FAILURE() << where << ": named only by its kind: " << describeWidget(w);
        }
    }
}

TEST(AccessibleNamesTest, EveryShownControlOfTheMainScreensHasAName) {
    if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
    installQtMainExecutor();
    CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
    const fs::path docs = CobblemereConstants::documentsDirectoryURL();
    emptyFolder(docs);
    const fs::path db = docs / "shop.db";
    ASSERT_TRUE(sqliteShell(db,
                            "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
                            "INSERT INTO items VALUES(1, 'apple', 3);"));
    std::ofstream(docs / "people.csv") << "name,city\nAda,London\n";
    std::ofstream(docs / "report.sql") << "SELECT name FROM items;\n";

    auto* window = new MainWindow();
    AppDelegate delegate;
    delegate.setWindow(window);
    ASSERT_TRUE(delegate.didFinishLaunching());
    window->resize(1100, 720);
    window->makeKeyAndVisible();

    // The browser, its list of documents.
    ASSERT_TRUE(clickTab("Browse"));
    ASSERT_TRUE(waitFor([] { return viewShowingRow("shop.db") != nullptr; }));
    ASSERT_TRUE(waitUntilQuiet());
    expectEveryShownControlNamed("browser");
    expectNoPlaceholderNames("browser");

    // The database window with a table's data.
    ASSERT_TRUE(clickRow("shop.db"));
    ASSERT_TRUE(clickRow("items"));
    ASSERT_TRUE(waitFor([] { return viewShowingRow("Queries") != nullptr; }));
    ASSERT_TRUE(waitUntilQuiet());
    expectEveryShownControlNamed("table data");
    expectNoPlaceholderNames("table data");

    // The query screen, on a script picked from the documents.
    ASSERT_TRUE(clickRow("Queries"));
    ASSERT_TRUE(clickTab("Browse"));
    ASSERT_TRUE(clickRow("report.sql"));
    ASSERT_NE(waitForShown("Run Query"), nullptr);
    ASSERT_TRUE(waitUntilQuiet());
    expectEveryShownControlNamed("query");
    expectNoPlaceholderNames("query");

    // Its results: the strip reads its segments, the grid is named after the one it shows.
    ASSERT_TRUE(clickShown("Run Query"));
    QWidget* rows = waitForShown("Result 1 rows");
    ASSERT_NE(rows, nullptr);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(rows);
    ASSERT_NE(table->tableInterface(), nullptr);
    EXPECT_EQ(table->tableInterface()->cellAt(0, 0)->text(QAccessible::Name), "apple");
    QWidget* strip = findShown("Results");
    ASSERT_NE(strip, nullptr);
    QAccessibleInterface* segments = QAccessible::queryAccessibleInterface(strip);
    EXPECT_EQ(segments->role(), QAccessible::PageTabList);
    bool readsResult = false;
    for (int i = 0; i < segments->childCount(); ++i) {
        QAccessibleInterface* segment = segments->child(i);
        if (segment->text(QAccessible::Name) == "Result 1") readsResult = segment->state().selected;
    }
    EXPECT_TRUE(readsResult);
    ASSERT_TRUE(waitUntilQuiet());
    expectEveryShownControlNamed("query results");
    expectNoPlaceholderNames("query results");

    // The dump tool.
    ASSERT_TRUE(clickRow("Dump"));
    ASSERT_TRUE(waitUntilQuiet());
    expectEveryShownControlNamed("dump");
    expectNoPlaceholderNames("dump");

    // Back in the browser: a CSV file's text, then the settings.
    ASSERT_TRUE(clickShown("Done"));
    ASSERT_TRUE(clickRow("people.csv"));  // at once: a click right after Done is not lost
    ASSERT_NE(waitForShown("Done"), nullptr);
    ASSERT_TRUE(waitUntilQuiet());
    expectEveryShownControlNamed("CSV text");
    expectNoPlaceholderNames("CSV text");
    ASSERT_TRUE(clickShown("Done"));
    ASSERT_TRUE(clickShown("Settings"));
    ASSERT_TRUE(waitUntilQuiet());
    expectEveryShownControlNamed("settings");
    expectNoPlaceholderNames("settings");

    delegate.willTerminate();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    removeQtMainExecutor();
}

}  // namespace
}  // namespace cobblemere
