/*
 * Exercises NavigationController's stack of screens and the bars that follow its top screen:
 * title, back button, bar items, search field and toolbar. Tests push, pop or replace screens,
 * then compare the appearance calls that LoggingViewController writes to a log and the widgets
 * that are visible. The fixture supplies a root screen in a shown window; other tests build their
 * own, with a SplitViewController where two stacks must stand side by side. Keyboard tests wait
 * for an active window first, because focus depends on it.
 */
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ShownControls.h"
#include "UiTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

using ::testing::ElementsAre;
using testing::LoggingViewController;

class NavigationControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = new LoggingViewController("root", &log);
        navigation = new NavigationController(root);
        window.setRootViewController(navigation);
        window.resize(800, 600);
        window.show();
        // Drops the root's own loading and appearing, so a test's log starts with what the test
        // does.
        log.clear();
    }

    // Declared before the window, so it is destroyed after it and screens that log while being
    // torn down still have somewhere to write.
    std::vector<std::string> log;
    Window window;
    LoggingViewController* root = nullptr;
    NavigationController* navigation = nullptr;
};

TEST_F(NavigationControllerTest, PushShowsBackButtonTitledAfterScreenBelowAndPopRestoresIt) {
    EXPECT_FALSE(navigation->backButton()->isVisible());
    EXPECT_EQ(navigation->firstContentViewController(), root);

    // A QPointer becomes null when its object is deleted, which is how the end of this test sees
    // that the popped screen is gone.
    QPointer<ViewController> detail = new LoggingViewController("detail", &log);
    navigation->pushViewController(detail);
    // The new view loads first, and the old screen has disappeared completely before the new one
    // begins to appear.
    EXPECT_THAT(log, ElementsAre("detail.load", "root.willDisappear", "root.didDisappear", "detail.willAppear",
                                 "detail.didAppear"));
    EXPECT_EQ(navigation->topViewController(), detail);
    EXPECT_EQ(detail->navigationController(), navigation);
    EXPECT_TRUE(navigation->backButton()->isVisible());
    EXPECT_EQ(navigation->backButton()->text(), "root");
    EXPECT_EQ(navigation->titleLabel()->text(), "detail");

    log.clear();
    QTest::mouseClick(navigation->backButton(), Qt::LeftButton);
    // There is no root.load entry: the root's view was kept while it was covered.
    EXPECT_THAT(log, ElementsAre("detail.willDisappear", "detail.didDisappear", "root.willAppear", "root.didAppear"));
    EXPECT_EQ(navigation->viewControllers().size(), 1);
    EXPECT_FALSE(navigation->backButton()->isVisible());
    EXPECT_EQ(navigation->titleLabel()->text(), "root");
    // Deletion of the popped screen may be deferred, so pending deletes are run before the pointer
    // is checked.
    testing::flushDeletes();
    EXPECT_TRUE(detail.isNull());  // popped screens do not linger

    EXPECT_FALSE(navigation->popViewController());  // the root stays
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(NavigationControllerTest, LeftItemsReplaceBackButtonUnlessTheySupplementIt) {
    auto* second = new LoggingViewController("second", nullptr);
    navigation->pushViewController(second);
    // The cancel button is a left item, and left items take the back button's place until the flag
    // below is set.
    second->addCancelToDismissButton();
    EXPECT_FALSE(navigation->backButton()->isVisible());
    second->navigationItem().setLeftItemsSupplementBackButton(true);
    EXPECT_TRUE(navigation->backButton()->isVisible());

    // Titles, bar buttons, search field and toolbar follow the top screen live.
    second->setTitle("renamed");
    EXPECT_EQ(navigation->titleLabel()->text(), "renamed");
    second->setUpSearchController();
    EXPECT_TRUE(second->navigationItem().searchField()->isVisible());
    EXPECT_FALSE(navigation->toolbar()->isVisible());
    navigation->setToolbarHidden(false);
    EXPECT_FALSE(navigation->toolbar()->isVisible());  // nothing to show yet
    // The toolbar needs both conditions, not hidden and something to show; the item supplies the
    // second, so it appears without another call on the navigation controller.
    second->setToolbarItems({new BarButtonItem(
        "Run", [] {}, second)});
    EXPECT_TRUE(navigation->toolbar()->isVisible());

    // The toolbar is still set as not hidden, but the root has no items for it, so it must go with
    // the popped screen.
    navigation->popToRootViewController();
    EXPECT_FALSE(navigation->toolbar()->isVisible());
    // Accepts either outcome for the search field: taken out of the bar, or still in it but not
    // visible.
    EXPECT_FALSE(navigation->navigationBar()->findChild<QLineEdit*>() &&
                 navigation->navigationBar()->findChild<QLineEdit*>()->isVisible());
}

TEST_F(NavigationControllerTest, SetViewControllersAndPopToMiddle) {
    auto* a = new LoggingViewController("a", &log);
    auto* b = new LoggingViewController("b", &log);
    navigation->setViewControllers({root, a, b});
    EXPECT_EQ(navigation->topViewController(), b);
    EXPECT_EQ(navigation->backButton()->text(), "a");
    // Only the top of the new stack appears. The root, which was on show before, has to disappear
    // although it stays in the stack.
    EXPECT_FALSE(root->isAppeared());
    EXPECT_TRUE(b->isAppeared());

    // Removes b alone, leaving root and a, so the back button now names root. Popped screens get
    // deleted, so b must not be used after this.
    navigation->popToViewController(a);
    EXPECT_EQ(navigation->viewControllers().size(), 2);
    EXPECT_TRUE(a->isAppeared());
    EXPECT_EQ(navigation->backButton()->text(), "root");
}

// A screen that reaches for its container's view while its own view loads, as the progress
// overlay does, and sets its bar there.
class EagerScreen : public ViewController {
public:
    int refreshed = 0;

protected:
    // With no view given, the overlay looks for the container's view while this one is still
    // loading. The title and the button are set only after that, so a bar that was already built
    // by then has to pick them up. The hide matches the show, leaving no overlay behind.
    void viewDidLoad() override {
        showProgressHUD();
        hideProgressHUD();
        setTitle("items");
        navigationItem().setRightBarButtonItems({new BarButtonItem(
            BarButtonItem::SystemItem::refresh, [this] { ++refreshed; }, this)});
    }
};

TEST(NavigationControllerBar, ShowsTheItemsOfAScreenThatReachesForItsContainerWhileLoading) {
    Window window;
    auto* split = new SplitViewController;
    split->setViewController(new NavigationController(new ViewController), SplitViewController::Column::primary);
    window.setRootViewController(split);
    window.resize(900, 500);
    window.show();
    // The detail arrives while the window is shown, as a table opened from a sidebar does.
    auto* screen = new EagerScreen;
    split->setViewController(new NavigationController(screen), SplitViewController::Column::secondary);
    // Lets the pending work of the new column finish before any widget is looked up.
    ASSERT_TRUE(testing::waitUntilQuiet());

    QWidget* refresh = testing::findShown("Refresh", &window);
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(testing::isShownInsideWindow(refresh));
    EXPECT_NE(testing::findShown("items", &window), nullptr) << "the title";
    EXPECT_FALSE(screen->navigationController()->toolbar()->isVisible()) << "no empty strip under the screen";
    // A real click shows that the button is wired to its action, not merely drawn: refreshed goes
    // from 0 to 1.
    testing::clickWidget(refresh);
    EXPECT_EQ(screen->refreshed, 1);

    // Replaced items leave no stale buttons behind, not even until the next turn of the loop.
    screen->navigationItem().setRightBarButtonItems({new BarButtonItem(
        BarButtonItem::SystemItem::refresh, [] {}, screen)});
    int shownRefresh = 0;
    // Each match adds 1, and the event loop is not run before counting, so an old button that is
    // still shown while awaiting deletion would make the sum 2.
    for (QWidget* w : testing::shownControls(&window)) shownRefresh += testing::shownName(w) == "Refresh";
    EXPECT_EQ(shownRefresh, 1);
}

TEST(NavigationControllerKeys, AltLeftGoesBackInTheStackWithTheFocusElseInTheDetail) {
    Window window;
    auto* split = new SplitViewController;
    auto* sidebar = new NavigationController(new ViewController);
    auto* detail = new NavigationController(new ViewController);
    split->setViewController(sidebar, SplitViewController::Column::primary);
    split->setViewController(detail, SplitViewController::Column::secondary);
    window.setRootViewController(split);
    window.resize(900, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    sidebar->pushViewController(new ViewController);
    detail->pushViewController(new ViewController);
    auto* sidebarTop = new ViewController;
    // The sidebar's stack is now three deep and the detail's two, so the counts below tell which
    // one went back.
    sidebar->pushViewController(sidebarTop);
    auto* field = new QLineEdit(sidebarTop->view());
    // A child added to a view that is already visible stays hidden until shown, and a hidden field
    // could not take the focus.
    field->show();
    field->setFocus();
    // Two back buttons shown at once: the key goes to the stack with the focus, not both.
    QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
    // The sidebar went from 3 to 2 and the detail kept its 2. The popped screen was the field's
    // parent, so neither may be used from here on.
    EXPECT_EQ(sidebar->viewControllers().size(), 2);
    EXPECT_EQ(detail->viewControllers().size(), 2);
    // Focus in no stack: the detail's goes back.
    window.setFocus();
    QTest::keyClick(&window, Qt::Key_Left, Qt::AltModifier);
    // This time the detail goes from 2 to 1 and the sidebar is left alone.
    EXPECT_EQ(detail->viewControllers().size(), 1);
    EXPECT_EQ(sidebar->viewControllers().size(), 2);
}

// Every bar button a mouse can press is in the Tab chain: the navigation bar's and the
// toolbar's, and Tab comes round to the screen's own controls again.
TEST(NavigationControllerKeys, TabReachesEveryBarButtonAndComesBackToTheScreen) {
    Window window;
    auto* screen = new ViewController;
    auto* navigation = new NavigationController(screen);
    window.setRootViewController(navigation);
    int shared = 0;
    screen->navigationItem().setRightBarButtonItems({new BarButtonItem(
        "Done", [] {}, screen)});
    screen->setToolbarItems({new BarButtonItem(
                                 "Share…", [&] { ++shared; }, screen),
                             new BarButtonItem(BarButtonItem::SystemItem::flexibleSpace, {}, screen),
                             new BarButtonItem(
                                 "Delete", [] {}, screen)});
    navigation->setToolbarHidden(false);
    // The field is where the Tab walk starts and where it has to end.
    auto* field = new QLineEdit(screen->view());
    field->setAccessibleName("Name");
    window.resize(600, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QStringList reached;
    // Three buttons are expected before the field comes round again; the bound of 8 ends the walk
    // even if the chain never returns.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == field) break;
        reached << testing::shownName(now);
    }
    EXPECT_EQ(QApplication::focusWidget(), field) << reached.join(", ").toStdString();
    // Only membership is checked, so the order in which Tab visits the buttons is left open. The
    // flexible space is not expected among them.
    for (const QString name : {"Done", "Share…", "Delete"}) EXPECT_TRUE(reached.contains(name)) << name.toStdString();
    // The keyboard presses the one it reached.
    QWidget* share = testing::findShown("Share…", &window);
    ASSERT_NE(share, nullptr);
    // The walk ended on the field, so the button is given the focus again before Space presses it.
    share->setFocus(Qt::TabFocusReason);
    QTest::keyClick(share, Qt::Key_Space);
    EXPECT_EQ(shared, 1);
}

// A controller built without a root, and never shown, must answer with null or false instead of
// reaching into an empty stack.
TEST(NavigationControllerEmpty, HasNoFirstContentScreen) {
    NavigationController navigation;
    EXPECT_EQ(navigation.firstContentViewController(), nullptr);
    EXPECT_EQ(navigation.topViewController(), nullptr);
    EXPECT_FALSE(navigation.popViewController());
}

}  // namespace
}  // namespace cobblemere
