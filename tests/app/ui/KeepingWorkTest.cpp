// Nothing a person typed or changed goes without a question they can answer No to: Escape,
// closing the window, leaving a screen, deleting and exporting, all through the shown controls
// with real key and mouse events. The sqlite3 shell judges what reached the file.
#include <QAbstractButton>
#include <QComboBox>
#include <QToolButton>
#include <QCoreApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <fstream>

#include "AppWindowTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/preferences/ExportPreferences.h"
#include "platform/ui/MainExecutor.h"
#include "query/ui/ScriptRunsInProgress.h"
#include "transfer/ui/ExportFileShare.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class KeepingWorkTest : public LaunchedWindowTest {
protected:
    void SetUp() override {
        LaunchedWindowTest::SetUp();
        if (stopped()) return;
        ASSERT_EQ(sqlite3Output(db,
                                "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
                                "INSERT INTO items(name, qty) VALUES ('apple', 3), ('pear', 5), ('plum', 0);"
                                "CREATE TABLE scratch(note TEXT);"),
                  "");
        setExportSharePresenter([this](QWidget*, ShareItem item, std::function<void(std::optional<std::string>)>) {
            const fs::path file = CobblemereConstants::temporaryDirectoryURL() / item.suggestedFileName;
            std::ifstream in(file, std::ios::binary);
            exported.push_back(std::string(std::istreambuf_iterator<char>(in), {}));
        });
        launch();
        if (stopped()) return;
        window->resize(1100, 700);
        activate();
    }
    void TearDown() override {
        setExportSharePresenter({});
        LaunchedWindowTest::TearDown();
    }
    std::string shell(const std::string& sql) { return sqlite3Output(db, sql); }

    SpreadsheetView* grid() { return shownGrid(window); }
    std::optional<SpreadsheetIndexPath> cellShowing(const std::string& column, const std::string& text) {
        return testing::cellShowing(window, column, text);
    }
    void clickCell(SpreadsheetIndexPath cell) { clickGridCell(window, cell); }
    void typeIntoCell(SpreadsheetIndexPath cell, const QString& text) { typeIntoGridCell(window, cell, text); }
    // Return in the question shown now, as a person presses it there.
    void pressReturnInQuestion() {
        QWidget* question = QApplication::activeModalWidget();
        ASSERT_NE(question, nullptr);
        QApplication::setActiveWindow(question);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : question, Qt::Key_Return);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, key, modifiers);
    }
    void openDatabase() { openDatabaseFromBrowser(window, db, "items"); }
    void openTable(const QString& name) { openTableFromSidebar(window, name); }
    // The sidebar's menu item for a table, chosen with the mouse.
    void fromSidebarMenu(const QString& table, const QString& item) {
        QAbstractItemView* sidebar = viewShowingRow(table, window);
        ASSERT_NE(sidebar, nullptr);
        bool chosen = false;
        rightClick(sidebar->viewport(), sidebar->visualRect(shownRow(sidebar, table)).center(),
                   [&] { chosen = clickMenuItem(item); });
        ASSERT_TRUE(chosen) << item.toStdString();
    }
    // The database window is still up: its sidebar lists the tables.
    bool databaseStillOpen() { return waitUntilQuiet() && viewShowingRow("scratch", window) != nullptr; }
    // The window manager's close button: the same request the platform window gets.
    bool closeAsTheDesktopDoes() { return window->windowHandle()->close(); }
    bool answer(const QString& button) {
        if (!waitFor([] { return isTextShown("Unsaved Changes"); })) {
            ADD_FAILURE() << "no \"Unsaved Changes\" question";
            return false;
        }
        // The question goes (an editor it was asked over may stay).
        const QPointer<QLabel> question = shownLabel("Unsaved Changes");
        const bool clicked = clickShown(button);
        if (!waitFor([&] { return !question || !question->isVisible(); })) {
            ADD_FAILURE() << "the \"Unsaved Changes\" question stays after " << button.toStdString();
            return false;
        }
        activate();
        return clicked;
    }

    std::vector<std::string> exported;
};

TEST_F(KeepingWorkTest, EscapeInAFieldOrTheSidebarNeverClosesTheDatabase) {
    openDatabase();
    openTable("items");

    // The sidebar's search field: Escape takes back the typed text, nothing more.
    QLineEdit* search = shownField("Search", window);
    ASSERT_NE(search, nullptr);
    typeInto(search, "it");
    press(Qt::Key_Escape);
    EXPECT_EQ(search->text(), "");
    EXPECT_TRUE(databaseStillOpen()) << "Escape in the search field";

    // The sidebar's list.
    ASSERT_TRUE(clickRow("items", window));
    ASSERT_TRUE(waitUntilQuiet());
    press(Qt::Key_Escape);
    EXPECT_TRUE(databaseStillOpen()) << "Escape in the sidebar";

    // The name of a new column, being typed in the designer.
    fromSidebarMenu("items", "Design Table");
    ASSERT_TRUE(clickShown("Add", window));
    QLineEdit* name = nullptr;
    ASSERT_TRUE(waitFor([&] { return (name = shownField("Field", window)) != nullptr; }));
    typeInto(name, "extra");
    press(Qt::Key_Escape);
    EXPECT_TRUE(databaseStillOpen()) << "Escape in the designer's field";
    EXPECT_NE(shownField("Field", window), nullptr) << "the design is still shown";
    EXPECT_EQ(shell("SELECT name FROM pragma_table_info('items');"), "id\nname\nqty\n");
}

// Escape with the keyboard on any bar button of the database window (Refresh, Add, the limit,
// Filter, Sidebar...) closes what is open there, a menu, never the database: its filter, the
// filter's file and its rows stay.
TEST_F(KeepingWorkTest, EscapeOnABarButtonNeverClosesTheDatabase) {
    const auto temporaryFilters = [] { return entryCount(CobblemereConstants::tempFilterDirectoryURL()); };
    openDatabase();
    openTable("items");
    ASSERT_TRUE(clickShown("Filter", window));
    QLineEdit* value = nullptr;
    ASSERT_TRUE(waitFor([&] { return (value = shownField("Value")) != nullptr; }));
    typeInto(value, "2");
    ASSERT_TRUE(clickShown("Apply", window));
    ASSERT_TRUE(waitFor([&] { return cellShowing("name", "pear") && !cellShowing("name", "apple"); }));
    ASSERT_TRUE(waitUntilQuiet());
    const auto keptAsItWas = [&] {
        auto* filter = qobject_cast<QAbstractButton*>(findShown("Filter", window));
        return databaseStillOpen() && filter && filter->isChecked() && cellShowing("name", "pear") &&
               !cellShowing("name", "apple") && temporaryFilters() == 1u;
    };

    // Round the Tab chain from the grid, pressing Escape on every bar button it reaches.
    activate();
    grid()->setFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
        if (!button) continue;
        const QString name = shownName(button);
        if (reached.contains(name)) break;
        reached << name;
        press(Qt::Key_Escape);
        EXPECT_TRUE(keptAsItWas()) << "Escape on " << name.toStdString();
        if (HasFailure()) return;
        ASSERT_EQ(QApplication::focusWidget(), button) << "the keyboard left " << name.toStdString();
    }
    for (const char* name : {"Refresh", "Add", "LIMIT 1000", "Filter", "Hide Sidebar"})
        EXPECT_TRUE(reached.contains(name)) << name << " not reached: " << reached.join(", ").toStdString();

    // A menu opened from a bar button with the keyboard: Escape closes the menu, a second one
    // closes nothing more.
    QWidget* limit = findShown("LIMIT 1000", window);
    ASSERT_NE(limit, nullptr);
    limit->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_NE(waitForShown("NO LIMIT"), nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return !findShown("NO LIMIT"); }));
    activate();
    press(Qt::Key_Escape);
    EXPECT_TRUE(keptAsItWas()) << "a second Escape after the menu";
}

TEST_F(KeepingWorkTest, ClosingTheWindowAsksAboutAnAddedRowAndCancelKeepsIt) {
    openDatabase();
    openTable("items");
    ASSERT_TRUE(clickShown("Add", window));
    ASSERT_TRUE(waitFor([&] { return grid()->editingIndexPath().has_value(); }));
    const std::int64_t newRow = grid()->editingIndexPath()->section;
    typeIntoCell({2, newRow}, "kiwi");
    typeIntoCell({3, newRow}, "4");

    EXPECT_FALSE(closeAsTheDesktopDoes());
    ASSERT_TRUE(answer("Cancel"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(cellShowing("name", "kiwi")) << "the typed row is still there";
    EXPECT_EQ(shell("SELECT count(*) FROM items;"), "3\n");

    closeAsTheDesktopDoes();
    ASSERT_TRUE(answer("Save"));
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
    EXPECT_EQ(shell("SELECT name, qty FROM items WHERE id = 4;"), "kiwi|4\n");
}

TEST_F(KeepingWorkTest, ClosingTheWindowWhileAScriptRunsAsksAndCancelKeepsTheWindow) {
    // A run going on (its screen may have been left): the runs' register is the seam.
    auto going = ScriptRunsInProgress::shared().begin("fill.sql");
    EXPECT_FALSE(closeAsTheDesktopDoes());
    ASSERT_TRUE(waitFor([] { return isTextShown("A script is still running"); }));
    EXPECT_TRUE(isTextShown("Quitting stops “fill.sql” after the statement under way; what ran before stays written."));
    ASSERT_TRUE(clickShown("Cancel"));
    waitFor([] { return QApplication::activeModalWidget() == nullptr; });
    EXPECT_TRUE(window->isVisible());

    closeAsTheDesktopDoes();
    ASSERT_TRUE(waitFor([] { return isTextShown("A script is still running"); }));
    ASSERT_TRUE(clickShown("Quit"));
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
    going.reset();
}

TEST_F(KeepingWorkTest, ClosingOrLeavingAnUnappliedDesignAsks) {
    openDatabase();
    fromSidebarMenu("items", "Design Table");
    ASSERT_TRUE(clickShown("Add", window));
    QLineEdit* name = nullptr;
    ASSERT_TRUE(waitFor([&] { return (name = shownField("Field", window)) != nullptr; }));
    typeInto(name, "extra");

    // Another table clicked in the sidebar: Cancel stays with the design.
    ASSERT_TRUE(clickRow("scratch", window));
    ASSERT_TRUE(answer("Cancel"));
    EXPECT_EQ(grid(), nullptr) << "the table's rows replaced the design";
    EXPECT_NE(shownField("Field", window), nullptr);

    // The window's close button: Cancel keeps the window and the design.
    EXPECT_FALSE(closeAsTheDesktopDoes());
    ASSERT_TRUE(answer("Cancel"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(shownField("Field", window), nullptr);

    // Leaving with Discard: the other table shows, the file never had the column.
    ASSERT_TRUE(clickRow("scratch", window));
    ASSERT_TRUE(answer("Discard"));
    ASSERT_TRUE(waitUntil([&] { return grid() != nullptr; }));
    EXPECT_EQ(shell("SELECT name FROM pragma_table_info('items');"), "id\nname\nqty\n");
}

TEST_F(KeepingWorkTest, TabInACellEditorKeepsTheTypedValueAndEditsTheNeighbourCell) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        const char* shown;  // the cell typed in first, by what it shows
        const char* first;
        const char* second;  // typed in the cell Tab moved to
        const char* expected;
    };
    openDatabase();
    openTable("items");
    for (const Case& c : {Case{Qt::NoModifier, "apple", "apricot", "8", "apricot|8\n"},
                          Case{Qt::ShiftModifier, "8", "9", "avocado", "avocado|9\n"}}) {
        SCOPED_TRACE(c.shown);
        const auto start = c.modifiers == Qt::NoModifier ? cellShowing("name", c.shown) : cellShowing("qty", c.shown);
        ASSERT_TRUE(start);
        typeIntoCell(*start, c.first);
        press(Qt::Key_Tab, c.modifiers);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr) << "the focus left the grid's cells";
        ASSERT_TRUE(grid()->editingIndexPath());
        const SpreadsheetIndexPath next{start->item + (c.modifiers == Qt::NoModifier ? 1 : -1), start->section};
        EXPECT_EQ(*grid()->editingIndexPath(), next);
        typeInto(field, c.second);
        press(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return shell("SELECT name, qty FROM items WHERE id = 1;") == c.expected; }))
            << shell("SELECT name, qty FROM items WHERE id = 1;");
    }
}

TEST_F(KeepingWorkTest, ReturnOnADeleteQuestionKeepsWhatItWouldDelete) {
    openDatabase();
    openTable("items");

    // Rows: the row header selects the row, Delete asks, Return answers Cancel.
    const auto pear = cellShowing("name", "pear");
    ASSERT_TRUE(pear);
    clickCell({0, pear->section});
    press(Qt::Key_Delete);
    ASSERT_TRUE(waitFor([] { return isTextShown("Are you sure you want to delete 1 record(s)?"); }));
    pressReturnInQuestion();
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(shell("SELECT count(*) FROM items;"), "3\n");

    // A table, from the sidebar's menu.
    activate();
    fromSidebarMenu("scratch", "Delete");
    ASSERT_TRUE(
        waitFor([] { return isTextShown("Are you sure you want to delete table \"scratch\" from database?"); }));
    pressReturnInQuestion();
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(shell("SELECT count(*) FROM sqlite_schema WHERE name = 'scratch';"), "1\n");
}

TEST_F(KeepingWorkTest, ExportWithNothingSelectedOffersTheRowsAndNeverHandsOnAnEmptyFile) {
    ExportPreferences::csvIncludeHeader.setWrappedValue(false);
    ASSERT_EQ(shell("CREATE TABLE blank(a);"), "");
    openDatabase();
    struct Case {
        const char* table;
        std::size_t files;  // handed on
        bool refused;
    };
    for (const Case& c : {Case{"items", 1, false}, Case{"blank", 0, true}}) {
        SCOPED_TRACE(c.table);
        exported.clear();
        activate();
        openTable(c.table);
        ASSERT_TRUE(clickShown("More", window));
        ASSERT_TRUE(clickShown("Export..."));
        QComboBox* range = nullptr;
        ASSERT_TRUE(waitFor([&] { return (range = findShownOf<QComboBox>("Range")) != nullptr; }));
        EXPECT_EQ(range->findText("Selected Fields"), -1) << "offered with nothing selected";
        EXPECT_NE(range->currentText(), "Selected Fields");
        ASSERT_TRUE(clickShown("Export to File"));
        if (c.refused) {
            ASSERT_TRUE(waitFor([] { return isTextShown("The chosen range holds nothing to export."); }));
            ASSERT_TRUE(clickShown("OK"));
        } else {
            ASSERT_TRUE(waitFor([&] { return exported.size() == c.files; }));
        }
        ASSERT_TRUE(waitUntilQuiet());
        EXPECT_EQ(exported.size(), c.files);
        if (c.files) {
            EXPECT_NE(exported[0].find("pear,5"), std::string::npos) << exported[0];
        }
        ASSERT_TRUE(clickShown("Cancel"));
        ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    }
}

// What was typed in the filter editor and not applied is asked about; a filter applied without
// a name is not: it lives in a temporary file and goes with the table.
TEST_F(KeepingWorkTest, TypedFilterChangesAreAskedAboutButAnAppliedUnnamedFilterGoesWithoutAQuestion) {
    const auto temporaryFilters = [] { return entryCount(CobblemereConstants::tempFilterDirectoryURL()); };
    openDatabase();
    openTable("items");
    ASSERT_TRUE(clickShown("Filter", window));
    QLineEdit* value = nullptr;
    ASSERT_TRUE(waitFor([&] { return (value = shownField("Value")) != nullptr; }));
    typeInto(value, "2");

    // The editor's changes, not applied: Cancel keeps the window and what was typed.
    EXPECT_FALSE(closeAsTheDesktopDoes());
    ASSERT_TRUE(answer("Cancel"));
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitFor([&] { return (value = shownField("Value")) != nullptr; }));
    EXPECT_EQ(value->text(), "2");

    // Leaving the table: Save applies the editor's changes, and the table goes with its unnamed
    // filter and no further question.
    ASSERT_TRUE(clickRow("scratch", window));
    ASSERT_TRUE(answer("Save"));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_FALSE(isTextShown("Unsaved Changes"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(waitFor([&] { return !cellShowing("name", "pear"); })) << "the table was left";
    EXPECT_EQ(temporaryFilters(), 0u) << "the temporary filter file went with the table";

    // A filter applied with the editor's own Apply: closing the window asks nothing.
    openTable("items");
    ASSERT_TRUE(clickShown("Filter", window));
    ASSERT_TRUE(waitFor([&] { return (value = shownField("Value")) != nullptr; }));
    typeInto(value, "2");
    ASSERT_TRUE(clickShown("Apply", window));
    ASSERT_TRUE(waitUntilQuiet());
    ASSERT_TRUE(waitFor([&] { return cellShowing("name", "pear") && !cellShowing("name", "apple"); }))
        << "the filter is applied";
    EXPECT_EQ(temporaryFilters(), 1u);
    EXPECT_TRUE(closeAsTheDesktopDoes());
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
    EXPECT_FALSE(isTextShown("Unsaved Changes"));
}

}  // namespace
}  // namespace cobblemere
