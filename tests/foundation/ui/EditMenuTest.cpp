/*
 * Checks the shared edit menu: which items are registered, which of them a widget is offered, and
 * who performs an item when it is triggered or its shortcut is pressed. Responder stands in for a
 * real view, with a fixed set of actions it answers and a log of those it performed. The item list
 * is reached through static calls, so each test registers it first instead of relying on an
 * earlier test.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

#include "foundation/ui/EditMenu.h"

namespace cobblemere {
namespace {

using ::testing::ElementsAre;

// A widget that answers a fixed set of commands and records what it performed.
class Responder : public QWidget, public EditMenuResponder {
public:
    Responder(std::set<EditMenuAction> answers, QWidget* parent = nullptr)
        : QWidget(parent), answers_(std::move(answers)) {
        setFocusPolicy(Qt::StrongFocus);
    }
    bool canPerformEditAction(EditMenuAction action) const override { return answers_.contains(action); }
    void performEditAction(EditMenuAction action) override { performed.push_back(action); }
    std::vector<EditMenuAction> performed;

private:
    std::set<EditMenuAction> answers_;
};

std::vector<std::string> titles(const std::vector<EditMenuItem>& items) {
    std::vector<std::string> t;
    for (const auto& i : items) t.push_back(i.title);
    return t;
}

TEST(EditMenu, InstallsNineteenItemsInMenuOrder) {
    registerAppMenuItems();
    registerAppMenuItems();  // replaces, never appends
    const auto& items = EditMenu::items();
    ASSERT_EQ(items.size(), 19u);
    EXPECT_EQ(items[0].title, "Copy ");
    EXPECT_EQ(items[0].action, EditMenuAction::dummyCopy);
    EXPECT_EQ(items[7].title, "Set NULL");
    EXPECT_EQ(items[16].title, "Set NULL");
    // Two items share this title, so a title does not identify an item; the action does.
    EXPECT_NE(items[7].action, items[16].action);
    EXPECT_EQ(items[9].title, "Select All");
    EXPECT_EQ(items[18].action, EditMenuAction::runSelectedQuery);
    std::set<EditMenuAction> distinct;
    for (const auto& i : items) distinct.insert(i.action);
    EXPECT_EQ(distinct.size(), 19u);
}

TEST(EditMenu, ShowsOnlyWhatTheFocusedWidgetOrItsParentsCanPerform) {
    registerAppMenuItems();
    QWidget window;
    // cell sits inside screen, and screen inside window. The two sets are disjoint, so each title
    // shows which responder supplied it.
    Responder screen({EditMenuAction::createNewFolder, EditMenuAction::selectAllPressed}, &window);
    Responder cell({EditMenuAction::renameFile, EditMenuAction::duplicateFile}, &screen);
    QLineEdit plain(&window);
    window.show();

    // Menu order, not the order of the responder chain.
    EXPECT_THAT(titles(EditMenu::availableItems(&cell)),
                ElementsAre("Duplicate", "Rename", "New Folder", "Select All"));
    EXPECT_THAT(titles(EditMenu::availableItems(&screen)), ElementsAre("New Folder", "Select All"));
    // Neither the line edit nor the window is an EditMenuResponder, so the search upwards finds
    // nobody.
    EXPECT_TRUE(EditMenu::availableItems(&plain).empty());

    QMenu menu;
    // The actions stand in the order checked above: 0 Duplicate, 1 Rename, 2 New Folder, 3 Select
    // All.
    EXPECT_EQ(EditMenu::addItems(&menu, &cell), 4);
    menu.actions()[1]->trigger();  // Rename: answered by the cell itself
    menu.actions()[2]->trigger();  // New Folder: passed up to the screen
    EXPECT_THAT(cell.performed, ElementsAre(EditMenuAction::renameFile));
    EXPECT_THAT(screen.performed, ElementsAre(EditMenuAction::createNewFolder));
}

TEST(EditMenu, ShortcutsActOnTheFocusedResponderOnly) {
    registerAppMenuItems();
    QWidget window;
    Responder list({EditMenuAction::renameFile}, &window);
    // It answers Select All but is a sibling of list, not a parent, so the key press below must
    // not reach it.
    Responder other({EditMenuAction::selectAllPressed}, &window);
    EditMenu::installShortcuts(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    list.setFocus();
    // Focus may arrive only after some turns of the event loop, and keys sent earlier could find
    // no focused responder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.hasFocus(); }));
    QTest::keyClick(&list, Qt::Key_F2);
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);  // the list does not answer Select All
    EXPECT_THAT(list.performed, ElementsAre(EditMenuAction::renameFile));
    EXPECT_TRUE(other.performed.empty());
}

}  // namespace
}  // namespace cobblemere
