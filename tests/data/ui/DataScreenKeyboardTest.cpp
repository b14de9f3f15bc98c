// The table screen used from the keyboard alone: the bar's controls in the Tab chain, a row
// deleted and a column sorted through the menu key; the sqlite3 shell reads what reached the file.
#include <algorithm>

#include "DataScreenTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "foundation/ui/EditMenu.h"
#include "grid/ui/DataInputTextField.h"
#include "grid/ui/SpreadsheetView.h"

namespace cobblemere::testing {
namespace {

class DataScreenKeyboardTest : public DataScreenTest {
protected:
    void SetUp() override {
        if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "the sqlite3 shell is not installed";
        registerAppMenuItems();  // the shared edit commands, the sorts among them, as at launch
        setUpDatabase(
            "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);"
            "INSERT INTO items(name) VALUES ('apple'), ('pear'), ('plum');");
        screen = show<TableDataViewController>(table("items"));
        grid = window->findChild<SpreadsheetView*>();
        ASSERT_NE(grid, nullptr);
        QApplication::setActiveWindow(window.get());
        grid->setFocus();
    }
    std::string shell(const std::string& sql) { return sqlite3Output(fixture->db.url(), sql); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // Moves through the open menu with the arrow keys to the item and presses Return on it.
    static bool chooseFromMenu(const QString& title) {
        QMenu* menu = shownMenu();
        if (!menu) return false;
        for (int i = 0; i < 2 * menu->actions().size(); ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
            if (menu->activeAction() && menu->activeAction()->text() == title) {
                QTest::keyClick(menu, Qt::Key_Return);
                return true;
            }
        }
        return false;
    }

    TableDataViewController* screen = nullptr;
    SpreadsheetView* grid = nullptr;
};

TEST_F(DataScreenKeyboardTest, ARowIsDeletedAfterItsQuestionAndAColumnSortedByKeys) {
    key(Qt::Key_Down);
    key(Qt::Key_Down);  // pear's row
    key(Qt::Key_Space, Qt::ShiftModifier);
    key(Qt::Key_Menu);
    ASSERT_TRUE(chooseFromMenu("Delete"));
    ASSERT_TRUE(waitFor([] { return isTextShown("Are you sure you want to delete 1 record(s)?"); }));
    EXPECT_EQ(shell("SELECT count(*) FROM items;"), "3\n") << "deleted before the answer";
    ASSERT_TRUE(clickShown("Delete"));
    ASSERT_TRUE(waitFor([&] { return shell("SELECT name FROM items ORDER BY id;") == "apple\nplum\n"; }));

    // The name column, sorted descending from its menu.
    QApplication::setActiveWindow(window.get());
    grid->setFocus();
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    key(Qt::Key_Space, Qt::ControlModifier);
    key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(chooseFromMenu("Sort Desc"));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && grid->dataSource()->numberOfRows(*grid) == 2; }));
    ASSERT_TRUE(waitFor([&] { return grid->dataSource()->value(*grid, 1, 0).textValue() == "plum"; }));
}

TEST_F(DataScreenKeyboardTest, TabReachesTheRowLimitAndTheFilterAndSpacePressesThem) {
    std::vector<QString> reached;
    for (int i = 0; i < 30 && reached.size() < 2; ++i) {
        key(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        const QString name = shownName(focus);
        if ((name == "LIMIT 1000" || name == "Filter") &&
            std::find(reached.begin(), reached.end(), name) == reached.end())
            reached.push_back(name);
        if (name == "LIMIT 1000") {
            key(Qt::Key_Space);
            ASSERT_NE(waitForShown("NO LIMIT"), nullptr) << "Space opened no choice of limits";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
            QApplication::setActiveWindow(window.get());
            focus->setFocus();
        }
    }
    EXPECT_EQ(reached.size(), 2u) << "Tab reached only " << reached.size() << " of the bar's two controls";
}

// Escape with the keyboard on the bar's Cancel or Done keeps a row being added and a typed cell:
// nothing is dropped or written, and a question, if one comes, keeps them when cancelled. A click
// on Cancel still drops them. With nothing typed into a row being added, Escape in the cell's
// editor closes it and keeps the row; Escape then, on the grid or on Cancel, drops the row as a
// click on Cancel does.
TEST_F(DataScreenKeyboardTest, EscapeKeepsTypedWorkWhichACancelClickDropsAndBacksOutOfAnEmptyAdd) {
    struct Case {
        const char* what;
        int downs;  // to the row typed in, from the grid's first selection
        bool add;
        const char* typed;     // into the cell's editor
        const char* escapeOn;  // with nothing typed: where the keyboard is for the Escape that drops it
    };
    for (const Case& c :
         {Case{"a row being added", 4, true, "77", nullptr}, Case{"a typed cell", 2, false, "77", nullptr},
          Case{"a row being added, nothing typed, Escape on the grid", 4, true, "", "grid"},
          Case{"a row being added, nothing typed, Escape on Cancel", 4, true, "", "Cancel"}}) {
        SCOPED_TRACE(c.what);
        if (c.add) {
            ASSERT_TRUE(clickShown("Add", window.get()));
            ASSERT_TRUE(drain());  // the new row's first cell in its editor
        }
        QApplication::setActiveWindow(window.get());
        grid->setFocus();
        for (int i = 0; i < c.downs; ++i) key(Qt::Key_Down);
        key(Qt::Key_Right);
        key(Qt::Key_Return);
        ASSERT_TRUE(grid->editingIndexPath().has_value()) << "Return began no edit";
        QTest::keyClicks(grid->textField(), c.typed);
        const char* count = c.add ? "4 record(s)" : "3 record(s)";  // while the work is pending
        if (c.escapeOn) {
            key(Qt::Key_Escape);
            ASSERT_TRUE(drain());
            EXPECT_FALSE(grid->editingIndexPath().has_value()) << "Escape left the editor open";
            EXPECT_TRUE(screen->hasPendingChanges()) << "Escape in the editor dropped the row";
            EXPECT_TRUE(isTextShown(count));
            if (std::string(c.escapeOn) == "grid") {
                grid->setFocus();
            } else {
                QWidget* button = findShown(c.escapeOn, window.get());
                ASSERT_NE(button, nullptr) << c.escapeOn << " is not shown";
                button->setFocus(Qt::TabFocusReason);
            }
            key(Qt::Key_Escape);
        } else {
            const int row = c.add ? 3 : 1;
            for (const char* bar : {"Cancel", "Done", "Cancel"}) {
                QWidget* button = findShown(bar, window.get());
                ASSERT_NE(button, nullptr) << bar << " is not shown";
                button->setFocus(Qt::TabFocusReason);
                key(Qt::Key_Escape);
                ASSERT_TRUE(drain());
                if (auto* question = dynamic_cast<AlertController*>(screen->presentedViewController())) {
                    ASSERT_TRUE(clickShown("Cancel", question->view()->window())) << "the question offers no Cancel";
                    ASSERT_TRUE(drain());
                }
                EXPECT_TRUE(screen->hasPendingChanges()) << "Escape on " << bar << " dropped " << c.what;
                EXPECT_TRUE(isTextShown(count)) << "Escape on " << bar;
                EXPECT_NE(grid->dataSource()->value(*grid, 1, row).textValue().find("77"), std::string::npos)
                    << "Escape on " << bar;
                EXPECT_EQ(shell("SELECT group_concat(name, ',') FROM items;"), "apple,pear,plum\n")
                    << "Escape on " << bar;
            }
            // A click on Cancel drops the work without a question.
            ASSERT_TRUE(clickShown("Cancel", window.get()));
        }
        ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && !screen->hasPendingChanges(); }));
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_TRUE(isTextShown("3 record(s)"));
        EXPECT_NE(findShown("Add", window.get()), nullptr);
        EXPECT_EQ(grid->dataSource()->value(*grid, 1, 1).textValue(), "pear");
        EXPECT_EQ(shell("SELECT group_concat(name, ',') FROM items;"), "apple,pear,plum\n");
    }
}

}  // namespace
}  // namespace cobblemere::testing
