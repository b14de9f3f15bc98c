// The grid's menus and whole-row and whole-column selections reached from the keyboard alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "SpreadsheetViewTestSupport.h"
#include "foundation/ui/EditMenu.h"

namespace cobblemere {
namespace {

using testing::GridFixture;
using KeyedType = SpreadsheetSelection::SelectionType;

SQLiteValue keyedText(const char* value) { return SQLiteValue::text(value); }

// One way of asking for a context menu without the mouse; the name goes only into the trace of a
// failed check.
struct KeyboardMenuKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
const KeyboardMenuKey keyboardMenuKeys[] = {{"Menu", Qt::Key_Menu, Qt::NoModifier}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};

// The open pop-up menu, if any.
QMenu* openKeyboardMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// Moves through the open menu with the arrow keys to the item and presses Return on it.
bool chooseInMenuByKeys(QMenu* menu, const std::string& title) {
    // Down is pressed at most twice for each action, separators counted, so the walk can go round
    // the whole menu and a missing title still ends in false rather than in an endless loop.
    for (int i = 0; i < 2 * menu->actions().size(); ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        if (menu->activeAction() && menu->activeAction()->text().toStdString() == title) {
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
    }
    return false;
}

// A grid of 2 columns by 3 rows with deleting, sorting and editing allowed, its current cell
// already moved by keys to the one holding "d".
struct GridKeysFixture : GridFixture {
    GridKeysFixture() {
        // The screen is filled before attach(), which hands it to the view and shows it.
        screen.columns = 2;
        screen.rows = 3;
        screen.values = {{keyedText("a"), keyedText("b")}, {keyedText("c"), keyedText("d")}, {keyedText("e"), keyedText("f")}};
        screen.deletable = true;
        screen.sorting = true;
        screen.editing = true;
        registerAppMenuItems();
        attach();
        key(Qt::Key_Down);  // the first cell
        key(Qt::Key_Down);  // the second row's
        // Now at data column 1 of row 1, which the view counts as item 2 of section 1 because its
        // item 0 is the leading column.
        key(Qt::Key_Right);
    }
    ~GridKeysFixture() {
        // A failed ASSERT leaves the test with the menu still open. Closing it here, while the
        // view still exists, keeps openKeyboardMenu() from finding it in the next round.
        if (QMenu* menu = openKeyboardMenu()) menu->close();
    }
};

TEST(SpreadsheetViewKeyboardMenu, MenuKeyOnACellOpensTheCellsOwnMenuThere) {
    for (const KeyboardMenuKey& menuKey : keyboardMenuKeys) {
        SCOPED_TRACE(menuKey.name);
        // A new fixture for each key, so the second key does not start from the state the first
        // one left.
        GridKeysFixture f;
        f.key(menuKey.key, menuKey.modifiers);
        QMenu* menu = openKeyboardMenu();
        ASSERT_NE(menu, nullptr);
        const std::vector<std::string> titles = testing::actionTitles(menu);
        for (const char* item : {"Copy", "Open in Text Editor", "Set NULL", "Share"})
            EXPECT_NE(std::find(titles.begin(), titles.end(), item), titles.end()) << item;
        // At the current cell, not wherever the mouse was.
        const QRect cell = f.view.cellRect({2, 1});
        // QRect::bottom() is top plus height minus one, so the first pixel below the cell is
        // computed from the height.
        const QPoint below = f.viewport()->mapToGlobal(QPoint(cell.left(), cell.top() + cell.height()));
        EXPECT_LE((menu->pos() - below).manhattanLength(), 2);
        ASSERT_TRUE(chooseInMenuByKeys(menu, "Open in Text Editor"));
        ASSERT_EQ(f.screen.textEditorOpened.size(), 1u);
        EXPECT_EQ(f.screen.textEditorOpened[0].textValue(), "d");
    }
}

TEST(SpreadsheetViewKeyboardMenu, RowAndColumnSelectedByKeysOfferTheHeadersMenu) {
    // The expected deletions and sort are both checked for each case, so the row's menu must leave
    // the sorting alone and the column's menu must delete nothing.
    struct Case {
        const char* name;
        Qt::KeyboardModifiers selectModifier;
        SpreadsheetSelection selected;
        const char* item;
        std::vector<SpreadsheetRowRange> deletions;
        std::optional<SortDescriptor> sort;
    };
    // Selections are in data coordinates: row 1 spans columns 0 to 1, column 1 spans rows 0 to 2.
    // The screen's sortKey() turns column 1 into "key1", and false goes with the descending item.
    const Case cases[] = {
        {"Shift+Space selects the row; its menu deletes it", Qt::ShiftModifier, {{0, 1}, {1, 1}, KeyedType::rows},
         "Delete", {{1, 1}}, std::nullopt},
        {"Ctrl+Space selects the column; its menu sorts it", Qt::ControlModifier, {{1, 0}, {1, 2}, KeyedType::columns},
         "Sort Desc", {}, SortDescriptor{"key1", false}},
    };
    for (const Case& c : cases) {
        for (const KeyboardMenuKey& menuKey : keyboardMenuKeys) {
            SCOPED_TRACE(std::string(c.name) + ", " + menuKey.name);
            GridKeysFixture f;
            f.key(Qt::Key_Space, c.selectModifier);
            EXPECT_EQ(f.view.selection(), c.selected);
            EXPECT_EQ(openKeyboardMenu(), nullptr) << "selecting by keys opens no menu by itself";
            f.key(menuKey.key, menuKey.modifiers);
            QMenu* menu = openKeyboardMenu();
            ASSERT_NE(menu, nullptr);
            // The item is run through the menu itself, so the recorded deletion or the view's sort
            // descriptor shows what the choice really did.
            ASSERT_TRUE(chooseInMenuByKeys(menu, c.item));
            EXPECT_EQ(f.screen.deletions, c.deletions);
            EXPECT_EQ(f.view.sortDescriptor(), c.sort);
        }
    }
}

}  // namespace
}  // namespace cobblemere
