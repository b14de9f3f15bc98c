// The sidebar's "…" menu pressed from the keyboard opens under its button, wherever the mouse is.
#include <QCursor>
#include <QTest>
#include <QToolButton>

#include "DatabaseWindowTestSupport.h"
#include "ShownControls.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {
namespace {

using namespace testing;

class SidebarKeyboardMenu : public testing::DatabaseWindowTest {};

TEST_F(SidebarKeyboardMenu, SpaceOnTheMoreButtonOpensItsMenuUnderTheButton) {
    const auto file = dir / "menu.db";
    runScript(file, "CREATE TABLE items(id INTEGER PRIMARY KEY);");
    open(file);
    // Keyboard focus only reaches a widget in the active window, so the window is activated before
    // the button is focused and sent a key.
    QApplication::setActiveWindow(window.get());
    BarButtonItem* more = sidebar->navigationItem().rightBarButtonItem();
    ASSERT_NE(more, nullptr);
    QToolButton* button = nullptr;
    // One item may have several widgets tied to it, some of them hidden; the last visible tool
    // button found is the one pressed.
    for (QObject* object : more->associatedObjects()) {
        if (auto* b = qobject_cast<QToolButton*>(object); b && b->isVisible()) button = b;
    }
    ASSERT_NE(button, nullptr);
    // A menu placed at the mouse would land in this corner and fail the position checks below.
    QCursor::setPos(window->mapToGlobal(QPoint(window->width() - 5, window->height() - 5)));  // far from it

    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
    // With a button top of 10 and height of 20, the menu must start at 30, give or take 2.
    EXPECT_LE(std::abs(menu->pos().y() - (at.top() + at.height())), 2) << "the menu is not under its button";
    // Widening by the menu's width on both sides accepts a menu lined up with either edge of the
    // button; the 4 extra pixels below let a menu that starts just under it still intersect.
    EXPECT_TRUE(menu->geometry().intersects(at.adjusted(-menu->width(), 0, menu->width(), 4)))
        << "the menu is not beside its button";
    menu->close();
}

}  // namespace
}  // namespace cobblemere
