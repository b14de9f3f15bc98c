// The database window used through what it shows: sidebar rows and keys, the data screen's
// controls, a query typed and run; the sidebar and the detail follow what changed in the file.
#include <QTest>
#include <QTreeWidget>

#include "DatabaseWindowTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "data/ui/TableDataViewController.h"
#include "data/ui/ViewDataViewController.h"
#include "editor/ui/CMTextView.h"
#include "grid/ui/SpreadsheetView.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryResultViewController.h"
#include "workspace/ui/DatabaseTitleViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Works the window by mouse and keyboard and reads results back through the sqlite3 shell. The
// shell is a separate process, so it sees a change only after the window's connection has
// committed it. The starting data is three items, one order and one view, and the counts expected
// in the tests build on those numbers.
class DatabaseWindowControlsTest : public testing::DatabaseWindowTest {
protected:
    void SetUp() override {
        testing::DatabaseWindowTest::SetUp();
        // The command exits with a nonzero status when the shell is not found. Skipping here
        // returns from SetUp and keeps the test body from running, so the tests never meet the
        // tree pointer while it is still null.
        if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "the sqlite3 shell is not installed";
        file = dir / "shop.db";
        runScript(file,
                  "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);"
                  "INSERT INTO items(name) VALUES ('apple'), ('pear'), ('plum');"
                  "CREATE TABLE orders(id INTEGER PRIMARY KEY, item INTEGER);"
                  "INSERT INTO orders(item) VALUES (1);"
                  "CREATE VIEW names AS SELECT name FROM items;");
        open(file);
        QApplication::setActiveWindow(window.get());  // key shortcuts answer in the active window
        tree = sidebar->tableView()->treeWidget();
    }
    std::string shell(const std::string& sql) { return sqlite3Output(file, sql); }
    // The type argument names the screen the row should open. The wait ends once the detail has
    // that type, has its query runner and has stopped loading. These checks do not stop the test:
    // after a timeout the result is null or a screen that is not ready, so a caller that uses the
    // pointer has to check it first.
    template <typename Screen>
    Screen* openRow(const QString& title) {
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(clickRow(title, window.get()));
        Screen* screen = nullptr;
        EXPECT_TRUE(waitFor([&] {
            screen = dynamic_cast<Screen*>(detail());
            return screen && screen->queryRunner() && !screen->isLoading();
        }));
        return screen;
    }
    // A row that is not shown gives nullopt, which differs from a shown row with an empty
    // subtitle. Comparing the optional directly with a text therefore fails cleanly when the row
    // is missing.
    std::optional<std::string> subtitle(const std::string& table) {
        for (const auto& row : sidebar->shownItems(CellSection::table))
            if (row.title == table) return row.subTitle;
        return std::nullopt;
    }
    std::string selectedTitle() {
        auto item = sidebar->selectedItem();
        return item ? item->title : std::string();
    }
    bool detailIsPlaceholder() { return dynamic_cast<DatabaseTitleViewController*>(detail()) != nullptr; }

    fs::path file;
    QTreeWidget* tree = nullptr;
};

TEST_F(DatabaseWindowControlsTest, ATableDroppedOrRenamedTakesItsScreenAlong) {
    // The Delete key on the selected table asks, as the row's menu does; the screen goes.
    openRow<TableDataViewController>("orders");
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Delete);
    ASSERT_TRUE(waitFor([] { return isTextShown("Are you sure you want to delete table \"orders\" from database?"); }));
    ASSERT_TRUE(clickShown("Delete"));
    ASSERT_TRUE(waitFor([&] { return detailIsPlaceholder(); }));
    // The shell prints nothing for a query without rows, so empty output means the table has left
    // the schema.
    EXPECT_EQ(shell("SELECT name FROM sqlite_schema WHERE name = 'orders';"), "");
    EXPECT_EQ(findShown("Add", window.get()), nullptr) << "the dropped table's bar is still shown";

    // Renamed outside, then the sidebar's F5 while the table's screen is open: the screen goes.
    auto* items = openRow<TableDataViewController>("items");
    ASSERT_NE(items, nullptr);
    // A successful ALTER prints nothing. It runs in the shell's process, so the open screen still
    // refers to a table named items when F5 is pressed.
    ASSERT_EQ(shell("ALTER TABLE items RENAME TO goods;"), "");
    QApplication::setActiveWindow(window.get());
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return detailIsPlaceholder(); }));
    // A default-built index is the invalid one, so differing from it means that a row titled goods
    // was found.
    EXPECT_NE(shownRow(tree, "goods"), QModelIndex());

    // A view dropped outside: its screen goes at the next load.
    openRow<ViewDataViewController>("names");
    ASSERT_EQ(shell("DROP VIEW names;"), "");
    QApplication::setActiveWindow(window.get());
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return detailIsPlaceholder(); }));
}

TEST_F(DatabaseWindowControlsTest, RenamingFromTheSidebarShowsTheTableUnderItsNewName) {
    openRow<TableDataViewController>("items");
    bool chosen = false;
    // The entry is clicked in a callback handed to the right click, and the flag carries the
    // outcome out of it, so a missing entry fails at the assertion below and not in the wait for
    // the dialog.
    rightClick(tree->viewport(), tree->visualRect(shownRow(tree, "items")).center(),
               [&] { chosen = clickMenuItem("Rename"); });
    ASSERT_TRUE(chosen);
    QLineEdit* name = nullptr;
    // The first polls can come before the dialog is up, so the modal widget is tested for null
    // before its line edit is looked up. The condition also stores the edit that the typing below
    // needs.
    ASSERT_TRUE(waitFor([&] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && (name = modal->findChild<QLineEdit*>()) != nullptr;
    }));
    typeInto(name, "goods");
    ASSERT_TRUE(clickShown("OK"));
    // The review shows the statement; its run button (named by its tip) runs it.
    QAbstractButton* run = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* shown : shownWindows())
            for (QWidget* control : shownControls(shown))
                if (auto* button = qobject_cast<QAbstractButton*>(control);
                    button && (shownName(button) == "Run Query" || button->toolTip() == "Run Query"))
                    run = button;
        return run && run->isEnabled() && isShownInsideWindow(run);
    })) << (run ? "the run button is disabled or outside its window" : "no run button");
    clickWidget(run);
    TableDataViewController* goods = nullptr;
    // The old and the new screen share one class, so the type alone could match the items screen
    // while it is still there. The table's name tells them apart.
    ASSERT_TRUE(waitUntil([&] {
        goods = dynamic_cast<TableDataViewController*>(detail());
        return goods && goods->table() && goods->table()->name() == "goods" && !goods->isLoading();
    }));
    EXPECT_EQ(goods->storedRowCount(), 3u);
    EXPECT_EQ(shell("SELECT count(*) FROM goods;"), "3\n");
}

TEST_F(DatabaseWindowControlsTest, TheSidebarFollowsTheWindowsOwnChanges) {
    ASSERT_EQ(subtitle("items"), "3 record(s)");
    auto* table = openRow<TableDataViewController>("items");
    ASSERT_NE(table, nullptr);
    auto* grid = window->findChild<SpreadsheetView*>();
    ASSERT_NE(grid, nullptr);

    // A row deleted from the grid: the count drops, the table's row stays selected.
    QApplication::setActiveWindow(window.get());
    clickWidget(grid->viewport(), 1, grid->cellRect({0, 0}).center());  // the row's leading cell
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_TRUE(waitFor([] { return findShown("Delete") != nullptr; }));
    ASSERT_TRUE(clickShown("Delete"));
    // The file starts with three items, and removing one leaves two.
    ASSERT_TRUE(waitFor([&] { return subtitle("items") == "2 record(s)"; }));
    EXPECT_EQ(selectedTitle(), "items");
    EXPECT_EQ(shell("SELECT count(*) FROM items;"), "2\n");

    // A row added and saved: the count grows.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(clickShown("Add", window.get()));
    ASSERT_TRUE(waitFor([&] { return grid->editingIndexPath().has_value(); }));
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    // Two rows are left after the deletion, so the new one has index 2. Column 0 is the leading
    // cell, 1 the id and 2 the name, which makes {2, 2} the new row's name. The clicks move the
    // editing there, so the focused line edit is fetched again afterwards.
    clickWidget(grid->viewport(), 1, grid->cellRect({2, 2}).center());
    clickWidget(grid->viewport(), 1, grid->cellRect({2, 2}).center());
    field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    typeInto(field, "quince");
    ASSERT_TRUE(clickShown("Done", window.get()));
    ASSERT_TRUE(waitFor([&] { return subtitle("items") == "3 record(s)"; }));
    // SQLite gives a row without an id of its own one more than the largest id in the table, so
    // the highest id belongs to the row just added.
    EXPECT_EQ(shell("SELECT name FROM items ORDER BY id DESC LIMIT 1;"), "quince\n");

    // A query typed and run in this window (the view's definition): the lists follow.
    QApplication::setActiveWindow(window.get());
    bool chosen = false;
    rightClick(tree->viewport(), tree->visualRect(shownRow(tree, "names")).center(),
               [&] { chosen = clickMenuItem("Show Definition"); });
    ASSERT_TRUE(chosen);
    QueryResultViewController* query = nullptr;
    ASSERT_TRUE(waitFor([&] { return (query = dynamic_cast<QueryResultViewController*>(detail())) != nullptr; }));
    CMTextView* editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        editor = window->findChild<CMTextView*>();
        return editor && editor->isVisible() && !editor->isReadOnly() &&
               editor->toPlainText().startsWith("CREATE VIEW");
    }));
    // The editor finishes opening once its schema is read (it sets its text once more then).
    ASSERT_TRUE(waitFor([&] { return query->queryEditor()->isDataLoaded(); }));
    // Runs what is already queued, including that last setting of the text. Typing before it could
    // be overwritten by the view's definition.
    ASSERT_TRUE(drain());
    QApplication::setActiveWindow(window.get());
    editor->setFocus();
    // Selecting everything first makes the typed statements replace the definition instead of
    // joining it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "CREATE TABLE made_here(x); INSERT INTO orders(item) VALUES (2), (3);");
    QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
    // The new table's row shows that the lists were read again. The count of orders comes with
    // them and is checked without another wait: one order from the start and two inserted here
    // make three.
    ASSERT_TRUE(waitFor([&] { return shownRow(tree, "made_here").isValid(); }));
    EXPECT_EQ(subtitle("orders"), "3 record(s)");
    EXPECT_EQ(shell("SELECT count(*) FROM orders;"), "3\n");
}

}  // namespace
}  // namespace cobblemere
