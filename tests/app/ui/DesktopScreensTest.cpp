// The application's window on the screens of ordinary desktops: it opens inside the screen,
// every control of the browser, the database window, the designer and the query screen can be
// reached, and the completion list stays inside the screen. Tests named "…At1024x600" run on a
// 1024x600 screen, the others on a 1920x1080 one (tests/CMakeLists.txt).
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "AppWindowTestSupport.h"
#include "ScreenShot.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "editor/ui/AutoCompletionPopView.h"
#include "editor/ui/CMQueryTextView.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/ui/CMSegmentedView.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class DesktopScreensTest : public LaunchedWindowTest {
protected:
    void SetUp() override {
        LaunchedWindowTest::SetUp();
        if (stopped()) return;
        ASSERT_EQ(sqlite3Output(db,
                                "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                                "qty INTEGER CHECK (qty >= 0), price REAL DEFAULT 0);"
                                "INSERT INTO items(name, qty) VALUES ('apple', 3), ('pear', 5), ('plum', 0);"),
                  "");
        writeFile(docs / "report.sql", "SELECT name FROM items;\n");
        launch();
        if (stopped()) return;
        activate();
    }
    QRect screenArea() const { return window->screen()->availableGeometry(); }

    // The control is shown, enabled, inside the window and inside the screen.
    void expectOnScreen(const QString& name) {
        QWidget* control = waitForShown(name, window);
        ASSERT_NE(control, nullptr) << name.toStdString();
        EXPECT_TRUE(control->isEnabled() && isShownInsideWindow(control)) << name.toStdString();
        const QRect global(control->mapToGlobal(QPoint(0, 0)), control->size());
        EXPECT_TRUE(screenArea().contains(global)) << name.toStdString() << " at " << global.x() << "," << global.y();
    }
    void openDatabase() {
        ASSERT_TRUE(waitUntilQuiet());  // the browser has listed the documents folder
        if (!findListRow("shop.db")) {
            ASSERT_TRUE(clickListRow("Cobblemere"));
        }
        openDatabaseFromBrowser(window, db, "items");
        ASSERT_TRUE(waitUntilQuiet());
        activate();
    }
    // The sidebar's context menu on the table: "Design Table".
    void openDesigner() {
        QAbstractItemView* sidebar = viewShowingRow("items", window);
        ASSERT_NE(sidebar, nullptr);
        bool chosen = false;
        rightClick(sidebar->viewport(), sidebar->visualRect(shownRow(sidebar, "items")).center(),
                   [&] { chosen = clickMenuItem("Design Table"); });
        ASSERT_TRUE(chosen);
        ASSERT_TRUE(waitUntil([&] { return pageStrip() != nullptr; }));
        ASSERT_TRUE(waitUntilQuiet());
    }
    static CMSegmentedView* pageStrip() { return findShownOf<CMSegmentedView>("Pages"); }
    // Where the page's segment lies in the strip's viewport now.
    static QRect segmentInViewport(CMSegmentedView* strip, std::int64_t index) {
        const std::optional<CMRect> frame = strip->segmentLayout().itemFrame(index);
        if (!frame) return {};
        return QRectF(frame->x - strip->horizontalScrollBar()->value(), frame->y, frame->width, frame->height)
            .toAlignedRect();
    }
    // The query screen on the script, from the sidebar's "Queries" tool.
    CMQueryTextView* openQueryScreen() {
        if (!clickRow("Queries", window) || !clickTab("Browse") || !clickRow("report.sql")) return nullptr;
        if (!waitForShown("Run Query")) return nullptr;
        CMQueryTextView* editor = nullptr;
        waitFor([&] {
            for (auto* view : window->findChildren<CMQueryTextView*>())
                if (view->isVisible()) editor = view;
            return editor != nullptr;
        });
        return editor;
    }
    // Types at the end of the script until the completion list shows (the word lists load in
    // the background), and returns the list.
    static AutoCompletionPopView* typeUntilCompletionShows(CMQueryTextView* editor) {
        clickWidget(editor->viewport());
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, "SELECT * FROM it");
        AutoCompletionPopView* list = editor->autoCompletionPopupView();
        // Typed again every quarter second, as long as a person waits for the word lists.
        const auto until = std::chrono::steady_clock::now() + slowMachineBound;
        while (!list->isVisible() && std::chrono::steady_clock::now() < until) {
            QTest::keyClick(editor, Qt::Key_Backspace);
            QTest::keyClicks(editor, "t");
            waitFor([&] { return list->isVisible(); }, 250);
        }
        return list->isVisible() ? list : nullptr;
    }

};

TEST_F(DesktopScreensTest, TheWindowAndItsButtonsLieInsideTheScreenAt1024x600) {
    ASSERT_EQ(screenArea().size(), QSize(1024, 600)) << "the test runs on a 1024x600 screen";
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_TRUE(screenArea().contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    for (const QString& name : {QStringLiteral("Select"), QStringLiteral("Add"), QStringLiteral("Settings")})
        expectOnScreen(name);
    openDatabase();
    for (const QString& name : {QStringLiteral("Done"), QStringLiteral("More")}) expectOnScreen(name);
    ASSERT_TRUE(clickRow("items", window));
    ASSERT_TRUE(waitUntil([&] { return findShown("Add", window) != nullptr; }));
    for (const QString& name : {QStringLiteral("Refresh"), QStringLiteral("Add")}) expectOnScreen(name);
}

TEST_F(DesktopScreensTest, EveryDesignerPageIsReachableAt1024x600) {
    openDatabase();
    openDesigner();
    CMSegmentedView* strip = pageStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(isShownInsideWindow(strip));
    const std::int64_t pages = strip->numberOfItems();
    ASSERT_GE(pages, 5);
    // Last page first: it is the one a narrow strip hides.
    for (std::int64_t page = pages - 1; page >= 0; --page) {
        const std::string title = strip->dataSource()->titleForItem(*strip, page);
        // Scrolled with the strip's arrows, as a person does, until the whole segment shows.
        for (int clicks = 0; clicks < 20 && !strip->viewport()->rect().contains(segmentInViewport(strip, page));
             ++clicks) {
            const bool forward = segmentInViewport(strip, page).right() >= strip->viewport()->width();
            ASSERT_TRUE(clickShown(forward ? "Scroll Right" : "Scroll Left", window)) << title;
        }
        const QRect segment = segmentInViewport(strip, page);
        ASSERT_TRUE(strip->viewport()->rect().contains(segment)) << title << " cannot be brought into view";
        clickWidget(strip->viewport(), 1, segment.center());
        EXPECT_TRUE(waitFor([&] { return strip->selectedIndex() == page; })) << title;
        ASSERT_TRUE(waitUntilQuiet());
    }
}

// A script edited in the query screen is saved by writing a copy and renaming it over the file:
// back in the browser, its row shows the size and date the save left, not those it had before.
TEST_F(DesktopScreensTest, TheBrowserRowOfAScriptShowsWhatItsSaveLeft) {
    openDatabase();
    const fs::path script = docs / "report.sql";
    const auto sizeBefore = fs::file_size(script);
    CMQueryTextView* editor = openQueryScreen();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntilQuiet());
    activate();
    clickWidget(editor->viewport());
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, "-- counted by name");
    ASSERT_TRUE(clickShown("Done", window));
    ASSERT_TRUE(waitUntil([&] { return bool(findListRow("report.sql")); }));
    ASSERT_TRUE(waitUntil([&] { return fs::file_size(script) > sizeBefore; })) << "the script was not saved";
    EXPECT_TRUE(waitUntil([&] { return listShowsFileAsItIs(script); }))
        << findListRow("report.sql").item->text(0).toStdString();
    EXPECT_TRUE(listShowsFileAsItIs(db));
}

// The database window, the designer and the query screen with its completion list open, for a
// person to look at; the list stands inside the screen.
class DesktopScreenshotTest : public DesktopScreensTest {
protected:
    void takeScreenshots(const QString& size) {
        openDatabase();
        ASSERT_TRUE(clickRow("items", window));
        ASSERT_TRUE(waitUntil([&] { return findShown("Add", window) != nullptr; }));
        ASSERT_TRUE(waitUntilQuiet());
        EXPECT_TRUE(saveScreenShot("desktop_" + size + "_database_window.png"));
        openDesigner();
        EXPECT_TRUE(saveScreenShot("desktop_" + size + "_designer.png"));
        CMQueryTextView* editor = openQueryScreen();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(waitUntilQuiet());  // the script has loaded: typing goes after it
        activate();
        AutoCompletionPopView* list = typeUntilCompletionShows(editor);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(editor->toPlainText().endsWith("\nSELECT * FROM it")) << editor->toPlainText().toStdString();
        EXPECT_TRUE(screenArea().contains(list->frameGeometry()));
        ASSERT_TRUE(waitUntilQuiet());
        EXPECT_TRUE(saveScreenShot("desktop_" + size + "_query_completion.png"));
    }
};

TEST_F(DesktopScreenshotTest, ScreenshotsAt1024x600) { takeScreenshots("1024x600"); }

TEST_F(DesktopScreenshotTest, ScreenshotsAt1920x1080) {
    ASSERT_EQ(screenArea().size(), QSize(1920, 1080));
    takeScreenshots("1920x1080");
}

}  // namespace
}  // namespace cobblemere
