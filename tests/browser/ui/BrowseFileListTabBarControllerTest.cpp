/*
 * Drives the window's file browser as a whole: its Recents and Browse tabs, the locations column
 * and the folder stacks behind them. Tests that restore a place save the location first, then make
 * and show the browser and read the selected tab and the titles on the navigation stack. Tests
 * that choose a location compare the current list before and after, since a choice must replace
 * the list. The later ones send real clicks, keys and drags to the shown window, so they wait for
 * it to become quiet before acting or measuring.
 */
#include <QLabel>
#include <QSplitter>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "BrowseShellTestSupport.h"
#include "ShownControls.h"
#include "TestFiles.h"
#include <QTest>
#include "ScopedRoutes.h"
#include "browser/CMRecentsManager.h"
#include "browser/FileBookmark.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowseSplitViewController.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/ExternalFilesTableViewController.h"
#include "browser/ui/RecentsTableViewController.h"
#include "browser/ui/RootFileListTableViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {
namespace {

using testing::ScopedRoutes;

namespace fs = std::filesystem;
using testing::waitUntil;

class WindowBrowserTest : public testing::BrowseShellTest {
protected:
    // Sets the allowed types before the browser is shown; the first test expects both the
    // documents list and Recents to carry them. The caller passes the result to show(), after
    // saving any location the test wants restored.
    BrowseFileListTabBarController* makeWindowBrowser() {
        auto* browser = new BrowseFileListTabBarController();
        browser->allowedUTIs = RootFileListTableViewController::defaultAllowedUTIs();
        return browser;
    }
    // Holds the folder stack of the Browse tab. The cast gives null if the column holds another
    // kind of controller, so check the result before using it where that matters.
    static NavigationController* secondaryNavigation(BrowseFileListTabBarController* browser) {
        return dynamic_cast<NavigationController*>(
            browser->browseSplitViewController()->viewController(SplitViewController::Column::secondary));
    }
    // Lists the stack from its root to the screen on top, so {"Cobblemere", "a"} means that folder
    // a was pushed on the documents list.
    static std::vector<std::string> titles(NavigationController* navigation) {
        std::vector<std::string> out;
        for (ViewController* screen : navigation->viewControllers()) out.push_back(screen->title());
        return out;
    }
};

TEST_F(WindowBrowserTest, FirstStartShowsTheDocumentsFolderOnTheBrowseTab) {
    auto* browser = makeWindowBrowser();
    show(browser);

    // Tab 0 is Recents and tab 1 is Browse. With no location saved, the start must be on Browse.
    EXPECT_EQ(browser->selectedIndex(), 1);
    BrowseSplitViewController* split = browser->browseSplitViewController();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->title(), "Browse");
    auto* root = dynamic_cast<RootFileListTableViewController*>(split->currentFileListBrowser());
    ASSERT_NE(root, nullptr) << "the window's browser shows the documents screen with its more button";
    EXPECT_EQ(root->directory(), docs);
    EXPECT_EQ(root->title(), CobblemereConstants::bundleName());
    EXPECT_EQ(root->browseTabType, BrowseType::localFile);
    EXPECT_FALSE(root->isFilePickerMode);
    EXPECT_EQ(root->fileListCommon().allowedUTIs(), RootFileListTableViewController::defaultAllowedUTIs());
    // One screen means that nothing was pushed over the documents list.
    EXPECT_EQ(secondaryNavigation(browser)->viewControllers().size(), 1);

    BrowseLocationsTableViewController* locations = split->locationsViewController();
    ASSERT_NE(locations, nullptr);
    EXPECT_EQ(locations->tableView()->cell({0, 0}).text, CobblemereConstants::bundleName());
    EXPECT_EQ(locations->tableView()->cell({0, 1}).text, "External Files");
    // The selected row has to agree with the list shown beside it: row 0 is the documents folder
    // and row 1 External Files.
    EXPECT_EQ(locations->tableView()->indexPathForSelectedRow(), (IndexPath{0, 0}));
    ASSERT_NE(locations->settingsBarButtonItem(), nullptr);
    EXPECT_EQ(locations->navigationItem().leftBarButtonItem(), locations->settingsBarButtonItem());
    EXPECT_EQ(locations->settingsBarButtonItem()->title(), "Settings");

    RecentsTableViewController* recents = browser->recentsViewController();
    ASSERT_NE(recents, nullptr);
    EXPECT_EQ(recents->browseTabType, BrowseType::recents);
    EXPECT_EQ(recents->title(), "Recents");
    EXPECT_EQ(recents->fileListCommon().allowedUTIs(), RootFileListTableViewController::defaultAllowedUTIs());
    EXPECT_EQ(browser->tabWidget()->tabText(0).toStdString(), "Recents");
    EXPECT_EQ(browser->tabWidget()->tabText(1).toStdString(), "Browse");
}

TEST_F(WindowBrowserTest, SavedLocationThreeFoldersDeepIsPushedAgainInOrder) {
    fs::create_directories(docs / "a" / "b" / "c");
    testing::writeFile(docs / "a" / "b" / "c" / "x.db");
    // Saved before the browser is made, so the location is there whether construction or showing
    // reads it.
    saveLocation({BrowseGoal::browse, BrowseType::localFile, *FileBookmark::create(docs / "a" / "b" / "c")});
    // Another goal's location must not move the window's browser.
    saveLocation({BrowseGoal::pickCSV, BrowseType::localFile, *FileBookmark::create(docs / "a")});

    auto* browser = makeWindowBrowser();
    show(browser);

    NavigationController* navigation = secondaryNavigation(browser);
    ASSERT_NE(navigation, nullptr);
    // Restoring must push each folder between the documents and the saved one, not just the last:
    // docs/a/b/c gives the root plus three folders, four titles in all. That leaves a way back
    // through b and a.
    EXPECT_EQ(titles(navigation), (std::vector<std::string>{"Cobblemere", "a", "b", "c"}));
    for (ViewController* screen : navigation->viewControllers()) {
        EXPECT_NE(dynamic_cast<RootFileListTableViewController*>(screen), nullptr)
            << screen->title() << ": folders opened from the documents screen carry its more button";
    }
    auto* root = dynamic_cast<CMFileListBrowser*>(browser->browseSplitViewController()->currentFileListBrowser());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->directory(), docs) << "the current list is the column's root, never a pushed folder";
}

TEST_F(WindowBrowserTest, SavedRecentsLocationSelectsAndRestoresTheRecentsTab) {
    const fs::path recent = docs / "project";
    fs::create_directories(recent / "sql");
    CMRecentsManager::shared().addRecentDocument(recent);
    // The new entry may not be listed at once. The saved folder is reached through this recent
    // item, so the browser must not start before it is there.
    ASSERT_TRUE(waitUntil([&] {
        auto urls = CMRecentsManager::shared().recentDocumentURLs();
        return std::find(urls.begin(), urls.end(), recent) != urls.end();
    }));
    // The saved folder lies one level below the recent item, so the expected stack is the Recents
    // list, then project, then sql.
    saveLocation({BrowseGoal::browse, BrowseType::recents, *FileBookmark::create(recent / "sql")});

    auto* browser = makeWindowBrowser();
    show(browser);

    EXPECT_EQ(browser->selectedIndex(), 0);
    EXPECT_EQ(titles(browser->recentsNavigationController()), (std::vector<std::string>{"Recents", "project", "sql"}));
    // The Browse tab still shows the documents folder, with nothing pushed.
    NavigationController* navigation = secondaryNavigation(browser);
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(titles(navigation), (std::vector<std::string>{"Cobblemere"}));
    // The recents manager is shared by the whole process, so the entry is taken out again to keep
    // it from reaching later tests.
    CMRecentsManager::shared().removeRecentDocuments({recent});
}

TEST_F(WindowBrowserTest, ChoosingALocationAlwaysBuildsAFreshList) {
    auto* browser = makeWindowBrowser();
    show(browser);
    BrowseSplitViewController* split = browser->browseSplitViewController();
    BrowseLocationsTableViewController* locations = split->locationsViewController();

    locations->tapRow(1);
    // A QPointer turns null when its object is destroyed. That lets the test ask later whether the
    // replaced list is gone, which a raw pointer could not tell.
    QPointer<CMFileListBrowserCommon> first = split->currentFileListBrowser();
    ASSERT_NE(dynamic_cast<ExternalFilesTableViewController*>(first.data()), nullptr);
    EXPECT_EQ(first->browseTabType, BrowseType::externalFile);
    EXPECT_TRUE(locations->isExternalFilesSelected());

    locations->tapRow(1);  // chosen again while selected
    CMFileListBrowserCommon* second = split->currentFileListBrowser();
    EXPECT_NE(dynamic_cast<ExternalFilesTableViewController*>(second), nullptr);
    // If the first list has already been destroyed, data() is null and this still holds, because
    // the check above shows that the second list exists.
    EXPECT_NE(second, first.data());
    // Objects released with deleteLater() wait for the event loop. Sending these events by hand
    // makes the release happen now, so the next check does not depend on timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the replaced list is released";

    locations->tapRow(0);
    EXPECT_NE(dynamic_cast<RootFileListTableViewController*>(split->currentFileListBrowser()), nullptr);
    EXPECT_FALSE(locations->isExternalFilesSelected());
}

// The row already chosen, chosen again with the mouse or the keyboard (a click, Return, Space),
// builds a fresh list too.
TEST_F(WindowBrowserTest, TheChosenLocationChosenAgainByClickOrKeyBuildsAFreshList) {
    auto* browser = makeWindowBrowser();
    show(browser);
    BrowseSplitViewController* split = browser->browseSplitViewController();
    BrowseLocationsTableViewController* locations = split->locationsViewController();
    ASSERT_TRUE(testing::waitUntilQuiet());
    // Qt gives keyboard focus to widgets of the active window, and the Return and Space rounds
    // below need it.
    QApplication::setActiveWindow(window);
    // Puts the selection on External Files first, so that each gesture in the loop chooses a row
    // that is already chosen. A handler that reacts just to a changed selection would miss all
    // three.
    ASSERT_TRUE(testing::clickRow("External Files", window));
    QTreeWidget* list = locations->tableView()->treeWidget();
    for (const std::string gesture : {"click", "Return", "Space"}) {
        SCOPED_TRACE(gesture);
        ASSERT_TRUE(testing::waitUntilQuiet());  // the list loaded under its overlay
        // Kept in a QPointer because the gesture may destroy this list while the test still refers
        // to it.
        QPointer<CMFileListBrowserCommon> before = split->currentFileListBrowser();
        ASSERT_NE(dynamic_cast<ExternalFilesTableViewController*>(before.data()), nullptr);
        ASSERT_TRUE(locations->isExternalFilesSelected());
        if (gesture == "click") {
            ASSERT_TRUE(testing::clickRow("External Files", window));
        } else {
            list->setFocus(Qt::TabFocusReason);
            // Return and Space act on the current item, so taking the focus must not have moved it
            // off External Files.
            ASSERT_EQ(list->currentItem(), locations->tableView()->item({0, 1}));
            QTest::keyClick(list, gesture == "Return" ? Qt::Key_Return : Qt::Key_Space);
        }
        EXPECT_NE(dynamic_cast<ExternalFilesTableViewController*>(split->currentFileListBrowser()), nullptr);
        // Should the old list be destroyed by now, data() is null; the check above already shows
        // that the current list is a real External Files list, so the two together prove the
        // replacement.
        EXPECT_NE(split->currentFileListBrowser(), before.data()) << "a fresh list";
    }
}

// The window's browser in Select mode, by keyboard alone: Tab and Shift+Tab go round the shown
// controls and reach the file list, never a hidden one (the Recents/Browse tabs are hidden
// then); the keys choose files that the toolbar's Delete removes, and afterwards Tab still
// reaches the list.
TEST_F(WindowBrowserTest, SelectModeTabReachesTheFileListAndNeverAHiddenControl) {
    // Two of the three files get deleted. The third, d.db, is there to show that a file outside
    // the selection survives.
    for (const char* name : {"b.sql", "c.csv", "d.db"}) testing::writeFile(docs / name, "x");
    auto* browser = makeWindowBrowser();
    show(browser);
    ASSERT_TRUE(testing::waitUntilQuiet());
    QApplication::setActiveWindow(window);
    CMFileListBrowserCommon* files = browser->browseSplitViewController()->currentFileListBrowser();
    ASSERT_NE(files, nullptr);
    QWidget* list = files->tableView()->treeWidget();
    // Names a widget for failure messages and copes with null, as the application may have no
    // focus widget at all.
    auto describe = [](QWidget* w) {
        return w ? (testing::shownName(w) + " (" + w->metaObject()->className() + ")").toStdString()
                 : std::string("nothing");
    };
    // Rounds the Tab chain one way from where the keyboard is, until the list; what it passed.
    auto roundTo = [&](QWidget* target, Qt::KeyboardModifiers modifiers) {
        QStringList passed;
        // The limit of 30 presses ends the walk when the target is not in the chain. The loop
        // itself does not report that, so callers must check afterwards that the focus is on the
        // target.
        for (int i = 0; i < 30 && QApplication::focusWidget() != target; ++i) {
            QWidget* before = QApplication::focusWidget();
            QTest::keyClick(before, Qt::Key_Tab, modifiers);
            QWidget* now = QApplication::focusWidget();
            passed << QString::fromStdString(describe(now));
            EXPECT_TRUE(now && now->isVisible()) << "the keyboard went to a hidden " << describe(now);
            // When Tab does not move the focus, further presses would repeat the same failure, so
            // the walk stops at the first one.
            if (now == before) {
                ADD_FAILURE() << "Tab left the keyboard on " << describe(now);
                break;
            }
        }
        return passed;
    };

    QWidget* select = testing::findShown("Select", window);
    ASSERT_NE(select, nullptr);
    // Pressed with Space rather than clicked, so that the mouse plays no part in where the focus
    // goes next.
    select->setFocus(Qt::TabFocusReason);
    QTest::keyClick(select, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return files->isEditing(); }));
    // In Select mode the focus has to land on "Done". Waiting for it keeps the Tab rounds from
    // starting while the controls are still changing.
    ASSERT_TRUE(waitUntil([] { return testing::shownName(QApplication::focusWidget()) == "Done"; }));
    for (const Qt::KeyboardModifiers way : {Qt::NoModifier, Qt::ShiftModifier}) {
        SCOPED_TRACE(way == Qt::NoModifier ? "Tab" : "Shift+Tab");
        // Both directions start from the same button, so the Shift+Tab round does not begin on the
        // list where the Tab round ended.
        testing::findShown("Done", window)->setFocus(Qt::TabFocusReason);
        const QStringList passed = roundTo(list, way);
        ASSERT_EQ(QApplication::focusWidget(), list) << passed.join(", ").toStdString();
    }

    // Two files chosen with the keys, deleted with the toolbar's Delete pressed with Space.
    auto* tree = static_cast<QAbstractItemView*>(list);
    // Space chooses b.sql, the current row, and Shift+Down extends the choice to the row below it,
    // c.csv. That makes the two selected rows checked next, and the 2 in the confirmation text.
    tree->setCurrentIndex(testing::shownRow(tree, "b.sql"));
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(files->tableView()->indexPathsForSelectedRows().size(), 2u);
    // Tabs from the list to the toolbar, again with at most 30 presses; the check after the loop
    // tells whether "Delete" was reached.
    for (int i = 0; i < 30 && testing::shownName(QApplication::focusWidget()) != "Delete"; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(testing::shownName(QApplication::focusWidget()), "Delete");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return testing::isTextShown("Are you sure you want to delete 2 item(s)?"); }));
    // The first Delete, pressed with Space, just asks; this one confirms, and the files go after
    // it.
    ASSERT_TRUE(testing::clickShown("Delete"));
    // Waits for the files to leave the disk, not for the rows to vanish, as that is the result
    // that counts.
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(docs / "b.sql") && !fs::exists(docs / "c.csv"); }));
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_TRUE(fs::exists(docs / "d.db"));
    // focusWidget() follows the active window, so the window is made active again before the focus
    // is read.
    QApplication::setActiveWindow(window);
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now && now->isVisible()) << "after Delete the keyboard is on " << describe(now);
    const QStringList passed = roundTo(list, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), list) << passed.join(", ").toStdString();
}

TEST_F(WindowBrowserTest, SavedExternalLocationSelectsExternalFiles) {
    // External Files is a place of its own and not a folder, so the bookmark stays empty and the
    // type alone must select the row.
    saveLocation({BrowseGoal::browse, BrowseType::externalFile, {}});
    auto* browser = makeWindowBrowser();
    show(browser);
    EXPECT_EQ(browser->selectedIndex(), 1);
    EXPECT_TRUE(browser->browseSplitViewController()->locationsViewController()->isExternalFilesSelected());
    EXPECT_NE(
        dynamic_cast<ExternalFilesTableViewController*>(browser->browseSplitViewController()->currentFileListBrowser()),
        nullptr);
}

TEST_F(WindowBrowserTest, SettingsButtonPresentsTheInstalledSettingsScreen) {
    ScopedRoutes routes;
    auto* browser = makeWindowBrowser();
    show(browser);
    BrowseLocationsTableViewController* locations = browser->browseSplitViewController()->locationsViewController();
    EXPECT_FALSE(locations->settingsBarButtonItem()->isEnabled()) << "no settings screen installed yet";
    // Called directly, because the button is disabled. Without an installed screen the call must
    // present nothing.
    locations->showSettings();
    EXPECT_EQ(locations->presentedViewController(), nullptr);

    // The route is a factory: it makes a new screen when settings are asked for.
    routes->settingsScreen = [] {
        auto* screen = new ViewController();
        screen->setTitle("Settings Screen");
        return screen;
    };
    // A second browser is made after the route is set, and the checks that follow look at its
    // button. They say nothing about whether the button of the first browser changes while shown.
    auto* again = makeWindowBrowser();
    show(again);
    locations = again->browseSplitViewController()->locationsViewController();
    EXPECT_TRUE(locations->settingsBarButtonItem()->isEnabled());
    locations->settingsBarButtonItem()->trigger();
    ASSERT_NE(locations->presentedViewController(), nullptr);
    EXPECT_EQ(locations->presentedViewController()->title(), "Settings Screen");
    // The screen was presented by the locations column, deep inside the browser, yet the browser
    // as a whole must report it.
    EXPECT_TRUE(again->isPresentingAnything());
    locations->dismiss(false);
}

// The locations column keeps its width, the first one or the one the user dragged it to, while
// the list beside it changes: External Files and back, again and again, and the window grows.
TEST_F(WindowBrowserTest, TheLocationsColumnKeepsItsWidthAcrossLocations) {
    // Set before the browser is shown, since the column's first width is measured in a window of
    // this size.
    window->setDefaultFrameSize(QSize(1100, 720));  // the main window's first size
    auto* browser = makeWindowBrowser();
    show(browser);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(testing::waitUntilQuiet());
    QSplitter* splitter = browser->browseSplitViewController()->splitter();
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->count(), 2);
    // Widget 0 is the locations column and widget 1 the list beside it.
    QWidget* column = splitter->widget(0);
    const int first = column->width();
    EXPECT_GT(first, 0);
    // Integer division: in a window 1100 wide the column must stay below 366.
    EXPECT_LT(first, window->width() / 3) << "a narrow column beside the list";

    // Goes to External Files and back, and measures the column after each change. It waits first
    // for the right kind of list and then for quiet, as a width read earlier could miss a layout
    // still to come. A failed ASSERT here leaves the lambda but not the test, so the step text
    // tells which visit failed.
    const auto visitAndComeBack = [&](int expected, const std::string& step) {
        ASSERT_TRUE(testing::clickRow("External Files", window)) << step;
        ASSERT_TRUE(waitUntil([&] {
            return dynamic_cast<ExternalFilesTableViewController*>(
                       browser->browseSplitViewController()->currentFileListBrowser()) != nullptr;
        })) << step;
        ASSERT_TRUE(testing::waitUntilQuiet()) << step;
        EXPECT_EQ(column->width(), expected) << step << ": on External Files";
        ASSERT_TRUE(testing::clickRow(QString::fromStdString(CobblemereConstants::bundleName()), window)) << step;
        ASSERT_TRUE(waitUntil([&] {
            return dynamic_cast<RootFileListTableViewController*>(
                       browser->browseSplitViewController()->currentFileListBrowser()) != nullptr;
        })) << step;
        ASSERT_TRUE(testing::waitUntilQuiet()) << step;
        EXPECT_EQ(column->width(), expected) << step << ": back on the documents";
        EXPECT_LT(column->width(), window->width() / 3) << step;
    };
    visitAndComeBack(first, "first visit");
    // The second round catches a drift that grows with each change of list and might be missed
    // after one.
    visitAndComeBack(first, "second visit");

    // Dragged a little wider by its handle, it keeps that width too.
    QSplitterHandle* handle = splitter->handle(1);
    // Handle 1 sits between the two widgets. Qt keeps handle 0, at the left edge, hidden, so it
    // cannot be dragged.
    ASSERT_TRUE(handle && handle->isVisible());
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(handle, grip + QPoint(40, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + QPoint(40, 0));
    QCoreApplication::processEvents();
    const int dragged = column->width();
    // The drag moves the pointer 40 pixels to the right, and the column must take over exactly
    // that much. The new width then replaces the first one as the width to keep.
    EXPECT_EQ(dragged, first + 40);
    visitAndComeBack(dragged, "after a drag");

    // A wider window widens the list, not the column.
    const int list = splitter->widget(1)->width();
    window->resize(window->width() + 100, window->height());
    // Waiting until the list has gained the full 100 pixels shows that the resize has been laid
    // out, so the column is not measured too early.
    ASSERT_TRUE(waitUntil([&] { return splitter->widget(1)->width() == list + 100; }));
    EXPECT_EQ(column->width(), dragged);
}

}  // namespace
}  // namespace cobblemere
