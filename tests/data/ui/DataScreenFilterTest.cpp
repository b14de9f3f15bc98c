/*
 * Drives the Filter button of the table and view data screens by clicks and keys, then checks the
 * WHERE text, the rows, the button's state and the filter files on disk. A test shows a screen,
 * opens the editor through pressFilter or chooseFilter, and lets applyAndWait finish the load
 * before it reads anything. The rows shown are compared with what the sqlite3 shell reads from the
 * same database using the screen's own WHERE text, often beside the literal names. Filters count
 * as unsaved (made in the editor, deleted once replaced, removed or closed) or saved (written by
 * savedFilter, kept on disk).
 */
#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

#include "DataScreenTestSupport.h"
#include "FilterEditorTestSupport.h"
#include "ShellCommand.h"
#include "TestFiles.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "foundation/CobblemereConstants.h"

namespace cobblemere::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh database and folder. The helpers are templates because the table screen
// and the view screen are used in the same way but are separate types.
class DataScreenFilterTest : public DataScreenTest {
protected:
    // The five rows are chosen so that each filter picks a recognisable set: eve has a NULL n, so
    // IS NULL finds only her and no comparison on n ever does. The view v repeats the rows of t.
    void SetUp() override {
        setUpDatabase(
            "CREATE TABLE t(name TEXT, n INT);"
            "INSERT INTO t VALUES ('ann', 1), ('bob', 2), ('cid', 3), ('dan', 4), ('eve', NULL);"
            "CREATE VIEW v AS SELECT * FROM t;");
        // Presents the real editor, so the tests can type into its cells and press its Apply.
        routes->filterEditor = [](ViewController& host, FilterEditorRequest request) {
            FilterEditorTableViewController::presentEditor(host, std::move(request));
        };
        // With an hour's delay no autosave falls due while a test runs, so the filter files change
        // only through the steps the test takes.
        CMTextDocument::setAutosaveDelay(std::chrono::hours(1));
        saved = makeTempDir("saved");
    }
    void TearDown() override {
        DataScreenTest::TearDown();
        // The delay is a static setting that outlives this fixture, so it is set back here for the
        // tests that follow, after the base class has torn down under the long delay.
        CMTextDocument::setAutosaveDelay(std::chrono::milliseconds(1000));
    }
    // The names the grid shows, in order.
    template <typename Screen>
    std::string shownNames(Screen* screen) {
        // Ends each name with a newline, as the shell does with a one-column result, so the two
        // strings can be compared directly: one match gives "bob\n", no rows give an empty string.
        std::string out;
        for (std::size_t row = 0; row < screen->storedRowCount(); ++row)
            out += screen->sqliteResultManager().value(0, row).textValue() + "\n";
        return out;
    }
    // What the sqlite3 shell reads with the screen's WHERE text.
    template <typename Screen>
    std::string oracleNames(Screen* screen, const std::string& from = "t") {
        // whereCondition carries its own WHERE keyword or is empty, so it can follow the table
        // name as it is. There is no ORDER BY: the comparison expects the screen to show the rows
        // in the order the shell reads them.
        return sqlite3Output(fixture->db.url(), "SELECT name FROM " + from + " " + screen->whereCondition + ";");
    }
    // Only for a screen without a filter: there the button opens the editor at once, while with a
    // filter applied it opens a menu. A failed click is an EXPECT because ASSERT cannot be used in
    // a function that returns a value; callers check for null.
    template <typename Screen>
    FilterEditorTableViewController* pressFilter(Screen* screen) {
        EXPECT_TRUE(clickShown("Filter"));
        return shownFilterEditor(screen);
    }
    template <typename Screen>
    void applyAndWait(Screen* screen) {
        ASSERT_TRUE(clickShown("Apply"));
        // The editor goes; an alert of the load may follow.
        ASSERT_TRUE(waitFor([&] {
            // Waits for the navigation controller to go rather than for nothing to be presented,
            // since a load that fails leaves an alert up and the wait would then never succeed.
            return !dynamic_cast<NavigationController*>(screen->presentedViewController()) && !screen->isLoading();
        }));
    }
    // A filter chosen in the browser's picker opens in the editor; Apply applies it.
    template <typename Screen>
    void chooseFilter(Screen* screen, const fs::path& file, bool apply = true) {
        // With a filter applied the picker is reached through the button's menu. Without one the
        // button would open a new filter instead, so the picker is asked for directly.
        if (screen->filterURL) {
            ASSERT_TRUE(clickShown("Filter"));
            ASSERT_TRUE(clickShown("Choose Another Filter..."));
        } else {
            screen->chooseFilterFile();
        }
        BrowseFileListTabBarController* picker = nullptr;
        ASSERT_TRUE(waitFor([&] {
            // The assignment inside the condition keeps the picker for the checks below once the
            // wait succeeds.
            return (picker = dynamic_cast<BrowseFileListTabBarController*>(screen->presentedViewController()));
        }));
        EXPECT_EQ(picker->goal, BrowseGoal::pickFilter);
        EXPECT_EQ(picker->title(), "Filters");
        // No row of the picker is clicked: it is closed and the screen is told of the choice
        // directly, so any path can be handed over, even a file that is no filter.
        picker->dismiss(false);
        screen->didPickURLs(*picker, {file});
        // Without apply the caller takes over with whatever the screen shows next, an open editor
        // or an alert refusing the file.
        if (!apply) return;
        ASSERT_NE(shownFilterEditor(screen), nullptr);
        applyAndWait(screen);
    }
    // Writes the tree that build hangs under an empty root. The name without its extension is what
    // the screen's menu shows later, so "first" appears as "Filter: first".
    fs::path savedFilter(const std::string& name,
                         const std::function<void(const std::shared_ptr<FilterExpression>&)>& build) {
        auto root = FilterExpression::make();
        build(root);
        writeFilterFile(saved / (name + ".cmfilter"), *root);
        return saved / (name + ".cmfilter");
    }
    // Holds the files the tests count as saved, which must still exist after the screen has
    // replaced, removed or closed their filter.
    fs::path saved;
};

TEST_F(DataScreenFilterTest, NewFilterFromTheButtonNarrowsTheRowsAndCanBeEditedAndRemoved) {
    auto* screen = show<TableDataViewController>(table("t"));
    window->resize(window->screen()->availableGeometry().size() - QSize(60, 60));  // wholly on the screen
    EXPECT_FALSE(screen->filterBarButtonItem->isChecked());
    FilterEditorTableViewController* editor = pressFilter(screen);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "* Untitled");
    EXPECT_EQ(conditionCells(editor)[0]->fieldButton()->text(), "name");
    // The new condition starts on the first column with LIKE, which wraps the text in percent
    // signs: "b" becomes '%b%' and matches only bob.
    QTest::keyClicks(conditionCells(editor)[0]->valueTextField(), "b");
    applyAndWait(screen);

    ASSERT_TRUE(screen->filterURL);
    // A copy, because filterURL is empty after Remove Filter and the path is still needed to see
    // that the file is gone.
    const fs::path temporary = *screen->filterURL;
    EXPECT_TRUE(isInsideFolder(temporary, CobblemereConstants::tempFilterDirectoryURL()));
    EXPECT_EQ(screen->whereCondition, "WHERE name LIKE '%b%'");
    EXPECT_EQ(shownNames(screen), "bob\n");
    EXPECT_EQ(shownNames(screen), oracleNames(screen));
    EXPECT_EQ(countText(screen), "1 record(s)");
    EXPECT_TRUE(screen->filterBarButtonItem->isChecked());

    // The menu names the unsaved filter and shows its WHERE text; Edit Filter reopens its file.
    ASSERT_TRUE(clickShown("Filter"));
    EXPECT_TRUE(waitFor([] { return isTextShown("Filter: Untitled"); }));
    EXPECT_TRUE(isTextShown("WHERE name LIKE '%b%'"));
    // The menu opens at the button (below it, or above when the screen has no room) and on the
    // screen; the window's frame may add a pixel or two.
    AlertController* menu = alertOf(screen);
    ASSERT_NE(menu, nullptr);
    const QRect popup = menu->presentationContainer()->frameGeometry();
    EXPECT_TRUE(window->screen()->availableGeometry().adjusted(-2, -2, 2, 2).contains(popup));
    QWidget* button = findShown("Filter", window.get());
    ASSERT_NE(button, nullptr);
    const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
    // QRect::bottom() is the last row inside the rectangle, so a menu touching the button is 1
    // away, not 0: a button from 10 to 39 has a menu starting at 40 below it or ending at 9 above
    // it.
    EXPECT_TRUE(std::abs(popup.top() - at.bottom()) < 4 || std::abs(popup.bottom() - at.top()) < 4);
    EXPECT_TRUE(popup.left() <= at.right() && at.left() <= popup.right()) << "beside the button, not the bar's start";
    ASSERT_TRUE(clickShown("Edit Filter"));
    editor = shownFilterEditor(screen);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->textDocument()->fileURL(), temporary);
    std::vector<QWidget*> adds;
    for (QWidget* w : shownControls(editor->view()))
        if (shownName(w).startsWith("Add Filter")) adds.push_back(w);
    ASSERT_EQ(adds.size(), 2u);
    // The last of the two buttons adds a condition beside the first one, not inside it, which is
    // why the WHERE text below has no parentheses.
    ASSERT_TRUE(clickControl(adds.back()));
    auto cells = conditionCells(editor);
    ASSERT_EQ(cells.size(), 2u);
    ASSERT_TRUE(clickControl(cells[1]->logicCompoundButton()));
    ASSERT_TRUE(clickRow("OR"));
    // The list of choices must be gone before the next control of the editor is clicked. The cells
    // are fetched again after each choice, so no pointer from before the change is used.
    ASSERT_TRUE(waitFor([&] { return editor->presentedViewController() == nullptr; }));
    ASSERT_TRUE(clickControl(conditionCells(editor)[1]->operatorButton()));
    ASSERT_TRUE(clickRow("SQL"));
    ASSERT_TRUE(waitFor([&] { return editor->presentedViewController() == nullptr; }));
    // With the SQL operator the text follows the column name unquoted, giving name IN ('dan',
    // 'eve'). Joined by OR to the first condition, it adds dan and eve to bob.
    QTest::keyClicks(conditionCells(editor)[1]->valueTextField(), "IN ('dan', 'eve')");
    applyAndWait(screen);
    EXPECT_EQ(screen->filterURL, temporary);
    EXPECT_TRUE(fs::exists(temporary)) << "re-applying the same unsaved filter keeps its file";
    EXPECT_EQ(screen->whereCondition, "WHERE name LIKE '%b%'\nOR name IN ('dan', 'eve')");
    EXPECT_EQ(shownNames(screen), "bob\ndan\neve\n");
    EXPECT_EQ(shownNames(screen), oracleNames(screen));

    ASSERT_TRUE(clickShown("Filter"));
    ASSERT_TRUE(clickShown("Remove Filter"));
    // Waiting for the five rows as well as for the end of loading keeps the wait from succeeding
    // before the reload has started.
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->storedRowCount() == 5; }));
    EXPECT_FALSE(screen->filterURL);
    EXPECT_EQ(screen->whereCondition, "");
    EXPECT_FALSE(screen->filterBarButtonItem->isChecked());
    EXPECT_FALSE(fs::exists(temporary)) << "a removed unsaved filter is deleted";
}

// Apply gives the keyboard back to the Filter button, whether the editor was opened from the
// button itself (a new filter) or from its menu (Edit Filter, whose menu is gone by then).
TEST_F(DataScreenFilterTest, ApplyGivesTheKeyboardBackToTheDataScreen) {
    auto* screen = show<TableDataViewController>(table("t"));
    // Describes the focused widget for the failure messages only.
    const auto focusName = [] {
        QWidget* w = QApplication::focusWidget();
        return w ? std::string(w->metaObject()->className()) + " " + w->accessibleName().toStdString() + " " +
                       w->objectName().toStdString()
                 : std::string("nothing");
    };
    // The order matters: the first pass applies the filter that gives the second pass its menu
    // with Edit Filter.
    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu ? "Edit Filter" : "new filter");
        QWidget* button = findShown("Filter", window.get());
        ASSERT_NE(button, nullptr);
        window->activateWindow();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == button; })) << focusName();
        if (fromMenu) {
            ASSERT_TRUE(clickShown("Filter"));
            ASSERT_TRUE(clickShown("Edit Filter"));
        } else {
            // Space presses the button that holds the focus, so the editor is opened entirely from
            // the keyboard.
            QTest::keyClick(button, Qt::Key_Space);
        }
        FilterEditorTableViewController* editor = shownFilterEditor(screen);
        ASSERT_NE(editor, nullptr);
        // Only the focus is checked afterwards, so it does not matter what the second pass makes
        // of the text already in the field or how many rows match.
        QTest::keyClicks(conditionCells(editor)[0]->valueTextField(), "b");
        applyAndWait(screen);
        ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        // The grid or the Filter button, not nothing nor something beside the screen.
        EXPECT_TRUE(waitFor([&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && (focused == findShown("Filter", window.get()) ||
                               focused == static_cast<QWidget*>(screen->spreadsheetView));
        })) << focusName();
    }
}

TEST_F(DataScreenFilterTest, ReplacingFiltersDeletesOnlyAnUnsavedOne) {
    auto* screen = show<TableDataViewController>(table("t"));
    // The value is quoted in the WHERE text, but n is an INT column, so SQLite converts '2' to a
    // number before comparing: 3 and 4 pass, and the NULL of eve does not.
    const fs::path first =
        savedFilter("first", [](auto& root) { condition(root, "n", FilterOperator::greaterThan, "2"); });
    const fs::path second = savedFilter("second", [](auto& root) { condition(root, "n", FilterOperator::isNull, ""); });

    ASSERT_NE(pressFilter(screen), nullptr);
    // Applied untouched, a new filter still gets a file of its own, which is all the next step
    // needs.
    applyAndWait(screen);
    const fs::path temporary = *screen->filterURL;
    ASSERT_TRUE(fs::exists(temporary));

    chooseFilter(screen, first);  // unsaved → saved: the unsaved file goes
    EXPECT_EQ(screen->filterURL, first);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(screen->whereCondition, "WHERE n > '2'");
    EXPECT_EQ(shownNames(screen), oracleNames(screen));
    EXPECT_EQ(shownNames(screen), "cid\ndan\n");
    ASSERT_TRUE(clickShown("Filter"));
    EXPECT_TRUE(waitFor([] { return isTextShown("Filter: first"); }));
    // The menu has to be closed first, since chooseFilter clicks the Filter button itself.
    ASSERT_TRUE(clickShown("Cancel"));

    chooseFilter(screen, second);  // saved → saved: nothing deleted
    EXPECT_EQ(screen->filterURL, second);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(shownNames(screen), "eve\n");

    ASSERT_TRUE(clickShown("Filter"));
    ASSERT_TRUE(clickShown("Remove Filter"));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->storedRowCount() == 5; }));
    EXPECT_TRUE(fs::exists(second)) << "removing a saved filter leaves its file";
}

TEST_F(DataScreenFilterTest, OpenInTheEditorsMenuClosesItAndOffersTheFilterPicker) {
    auto* screen = show<TableDataViewController>(table("t"));
    FilterEditorTableViewController* editor = pressFilter(screen);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(clickShown("More"));
    EXPECT_TRUE(waitFor([] { return findShown("Save...") != nullptr; })) << "an unsaved filter can be saved";
    ASSERT_TRUE(clickShown("Open..."));
    BrowseFileListTabBarController* picker = nullptr;
    // The editor was the screen's presented controller until now, so finding the picker in that
    // place shows that the editor has closed.
    ASSERT_TRUE(waitFor([&] {
        return (picker = dynamic_cast<BrowseFileListTabBarController*>(screen->presentedViewController())) != nullptr;
    }));
    EXPECT_EQ(picker->goal, BrowseGoal::pickFilter);
    EXPECT_EQ(picker->title(), "Filters");
    EXPECT_FALSE(screen->filterURL) << "nothing applied";
}

TEST_F(DataScreenFilterTest, FilterWithEveryConditionOffGivesNoWhereButStaysApplied) {
    auto* screen = show<TableDataViewController>(table("t"));
    // condition returns the node it added, so each one can be switched off before the file is
    // written.
    const fs::path off = savedFilter("off", [](auto& root) {
        condition(root, "name", FilterOperator::equal, "ann")->setEnable(false);
        condition(root, "n", FilterOperator::equal, "2")->setEnable(false);
    });
    chooseFilter(screen, off);
    EXPECT_EQ(screen->whereCondition, "");
    EXPECT_EQ(screen->storedRowCount(), 5u);
    // The button follows the applied filter, not the WHERE text: it stays checked although every
    // row is shown, and its menu still offers to edit or remove the filter.
    EXPECT_TRUE(screen->filterBarButtonItem->isChecked());
    ASSERT_TRUE(clickShown("Filter"));
    EXPECT_TRUE(waitFor([] { return isTextShown("Filter: off"); }));
    EXPECT_TRUE(findShown("Edit Filter"));
    EXPECT_TRUE(findShown("Remove Filter"));
    ASSERT_TRUE(clickShown("Cancel"));
}

TEST_F(DataScreenFilterTest, BadFiltersRunNothingAndSaySo) {
    auto* screen = show<TableDataViewController>(table("t"));
    writeFile(saved / "script.sql", "select 1;");
    // Not applied, because this file never gets as far as the editor.
    chooseFilter(screen, saved / "script.sql", false);
    EXPECT_TRUE(waitFor([] { return isTextShown("Invalid File Format."); }));
    EXPECT_EQ(shownFilterEditor(screen, 200), nullptr) << "no editor on another type of file";
    ASSERT_TRUE(clickShown("OK"));

    // A received filter whose raw condition carries a second statement: nothing runs.
    const fs::path smuggled =
        savedFilter("smuggled", [](auto& root) { condition(root, "n", FilterOperator::sql, "= 1; DELETE FROM t"); });
    chooseFilter(screen, smuggled);
    EXPECT_TRUE(waitFor(
        [] { return isTextShown("The rows can only be read by a single SELECT statement; nothing was run."); }));
    // Read by the shell from the file itself, so the count does not depend on what the screen
    // shows.
    EXPECT_EQ(sqlite3Output(fixture->db.url(), "SELECT count(*) FROM t;"), "5\n");
    ASSERT_TRUE(clickShown("OK"));

    // An invalid condition: SQLite's own message, and no rows.
    const fs::path invalid =
        savedFilter("invalid", [](auto& root) { condition(root, "n", FilterOperator::sql, "= ("); });
    chooseFilter(screen, invalid);
    // The shell runs the screen's own query, so the expected message comes from SQLite instead of
    // being spelled out here. The shell puts words of its own around it, hence the search for the
    // alert's message inside the shell's output.
    const std::string shell = sqlite3Output(fixture->db.url(), screen->querySQL());
    ASSERT_EQ(shell.rfind("error: ", 0), 0u) << shell;
    AlertController* alert = alertOf(screen);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(alert->message());
    EXPECT_NE(shell.find(*alert->message()), std::string::npos) << *alert->message() << " / " << shell;
    EXPECT_EQ(countText(screen), "0 record(s)");
    EXPECT_EQ(screen->storedRowCount(), 0u);
}

TEST_F(DataScreenFilterTest, ClosingAViewScreenRemovesItsUnsavedFilterOnly) {
    auto* screen = show<ViewDataViewController>(view("v"));
    FilterEditorTableViewController* editor = pressFilter(screen);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(conditionCells(editor)[0]->fieldButton()->text(), "name") << "the view's columns";
    QTest::keyClicks(conditionCells(editor)[0]->valueTextField(), "n");
    applyAndWait(screen);
    EXPECT_EQ(shownNames(screen), oracleNames(screen, "v"));
    EXPECT_EQ(shownNames(screen), "ann\ndan\n");
    // Copied before the window goes: the reset destroys the screen too, and its pointer must not
    // be used until show returns a new one.
    const fs::path temporary = *screen->filterURL;
    window.reset();
    EXPECT_FALSE(fs::exists(temporary));

    const fs::path kept = savedFilter("kept", [](auto& root) { condition(root, "n", FilterOperator::lessThan, "3"); });
    screen = show<ViewDataViewController>(view("v"));
    // n < '3' keeps 1 and 2, so ann and bob; the NULL of eve fails this comparison as well.
    chooseFilter(screen, kept);
    EXPECT_EQ(shownNames(screen), "ann\nbob\n");
    window.reset();
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(DataScreenFilterTest, ScreenshotsOfTheEditorOnANestedTreeAndOfTheFilterMenu) {
    // Written beside the test binary, for a person to look at.
    QDir shots(QCoreApplication::applicationDirPath());
    shots.mkpath("screenshots");
    // Waits until the window has settled so that the picture shows the finished state. The images
    // are not compared with anything.
    auto shot = [&](QWidget* widget, const char* name) {
        ASSERT_TRUE(waitUntilQuiet());
        widget->grab().save(shots.filePath(QString("screenshots/") + name));
    };
    auto* screen = show<TableDataViewController>(table("t"));
    // Adding a condition under another one makes a group, which the WHERE text puts in
    // parentheses. Of ann and dan, who match '%a%', only dan has n of at least 2, and the OR
    // outside the group adds eve.
    const fs::path nested = savedFilter("nested", [](auto& root) {
        auto group = condition(root, "name", FilterOperator::like, "a");
        condition(group, "n", FilterOperator::greaterOrEqualThan, "2");
        condition(root, "n", FilterOperator::isNull, "", FilterLogicCompoundOperator::or_);
    });
    // Left unapplied so that the editor is still open for its picture.
    chooseFilter(screen, nested, false);
    FilterEditorTableViewController* editor = shownFilterEditor(screen);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(conditionCells(editor).size(), 3u);
    shot(editor->navigationController()->presentationContainer(), "filter_editor_nested.png");
    applyAndWait(screen);
    EXPECT_EQ(screen->whereCondition, "WHERE (name LIKE '%a%'\nAND n >= '2')\nOR n IS NULL");
    EXPECT_EQ(shownNames(screen), oracleNames(screen));
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));  // the editor's sheet has gone
    ASSERT_TRUE(waitUntilQuiet());
    ASSERT_TRUE(clickShown("Filter"));
    ASSERT_TRUE(waitFor([] { return isTextShown("Filter: nested"); }));
    AlertController* menu = alertOf(screen);
    ASSERT_NE(menu, nullptr);
    menu->presentationContainer()->grab().save(shots.filePath("screenshots/data_screen_filter_menu.png"));
    ASSERT_TRUE(clickShown("Cancel"));
    shot(window.get(), "data_screen_filtered.png");
}

}  // namespace
}  // namespace cobblemere::testing
