/*
 * Shows a SplitViewController in a window, narrows it from 1000 to 400 and checks which columns
 * can be seen and reached. The first suite follows a collapse and the return to full width, with
 * and without a delegate that picks the column left on top. A plain test covers when a view
 * controller is given the split's display mode button. The second suite wraps both columns in
 * navigation controllers and moves between them by bar buttons and Alt+Left. After a resize the
 * window tests wait on the split's width or on isCollapsed(), because the layout may not have
 * followed yet.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <optional>

#include "ShownControls.h"
#include "UiTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

using Column = SplitViewController::Column;

struct CollapseCase {
    const char* name;
    std::optional<Column> delegateChoice;  // none: no delegate
    // Without a delegate this is the secondary column, the same one the split proposes when it
    // does ask.
    Column expectedTop;
};

class SplitCollapseTest : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(SplitCollapseTest, NarrowWindowShowsOneColumnChosenByTheDelegate) {
    Window window;
    auto* split = new SplitViewController();
    auto* primary = new ViewController();
    auto* secondary = new ViewController();
    split->setViewController(primary, Column::primary);
    split->setViewController(secondary, Column::secondary);
    // Stays empty unless the callback runs, so comparing it later also proves that the delegate
    // was asked.
    std::optional<Column> proposed;
    if (GetParam().delegateChoice) {
        // Holds its own copy of the choice but writes to proposed by reference, so the test can
        // see afterwards which column the split put forward.
        split->topColumnForCollapsing = [&, choice = *GetParam().delegateChoice](SplitViewController&, Column p) {
            proposed = p;
            return choice;
        };
    }
    window.setRootViewController(split);
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(testing::waitFor([&] { return split->view()->width() >= 900; }));
    EXPECT_FALSE(split->isCollapsed());
    EXPECT_TRUE(primary->isAppeared());
    EXPECT_TRUE(secondary->isAppeared());

    // Narrowing sets off the collapse, and with it the question to the delegate.
    window.resize(400, 600);
    ASSERT_TRUE(testing::waitFor([&] { return split->isCollapsed(); }));
    const Column top = GetParam().expectedTop;
    const Column other = top == Column::primary ? Column::secondary : Column::primary;
    EXPECT_EQ(split->topColumn(), top);
    EXPECT_TRUE(split->viewController(top)->view()->isVisible());
    EXPECT_FALSE(split->viewController(other)->view()->isVisible());
    EXPECT_TRUE(split->viewController(top)->isAppeared());
    EXPECT_FALSE(split->viewController(other)->isAppeared());
    if (GetParam().delegateChoice) {
        // The proposal is the secondary column even in ChoosesPrimary, so the delegate's answer
        // overrides it rather than confirming it.
        EXPECT_EQ(proposed, Column::secondary);
    }

    // The split is still collapsed, so the column shown now has to take the place of the one on
    // top instead of joining it.
    split->showColumn(other);
    EXPECT_TRUE(split->viewController(other)->view()->isVisible());
    EXPECT_FALSE(split->viewController(top)->view()->isVisible());

    window.resize(1000, 600);
    ASSERT_TRUE(testing::waitFor([&] { return !split->isCollapsed(); }));
    EXPECT_TRUE(primary->view()->isVisible());
    EXPECT_TRUE(secondary->view()->isVisible());
}

// The lambda's result becomes part of each test's name, so the names must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SplitCollapseTest,
                         ::testing::Values(CollapseCase{"NoDelegate", std::nullopt, Column::secondary},
                                           CollapseCase{"KeepsSecondary", Column::secondary, Column::secondary},
                                           CollapseCase{"ChoosesPrimary", Column::primary, Column::primary}),
                         [](const auto& info) { return std::string(info.param.name); });

// The button is given out only when the controller sits in a split whose preferred mode is
// automatic. Outside a split, or with oneBesideSecondary asked for, the call leaves the left bar
// item null.
TEST(SplitViewController, DisplayModeButtonOnlyInsideAnAutomaticSplit) {
    ViewController outside;
    outside.showSplitViewDisplayModeButton();
    EXPECT_EQ(outside.navigationItem().leftBarButtonItem(), nullptr);

    SplitViewController split;
    auto* primary = new ViewController();
    split.setViewController(primary, Column::primary);
    split.setViewController(new ViewController(), Column::secondary);
    split.setPreferredDisplayMode(SplitViewController::DisplayMode::oneBesideSecondary);
    primary->showSplitViewDisplayModeButton();
    EXPECT_EQ(primary->navigationItem().leftBarButtonItem(), nullptr);

    split.setPreferredDisplayMode(SplitViewController::DisplayMode::automatic);
    primary->showSplitViewDisplayModeButton();
    EXPECT_EQ(primary->navigationItem().leftBarButtonItem(), split.displayModeButtonItem());
    EXPECT_TRUE(primary->navigationItem().leftItemsSupplementBackButton());

    // At 1000 wide the automatic mode settles on both columns, so one trigger of the button has a
    // primary column to hide.
    split.view()->resize(1000, 500);
    EXPECT_EQ(split.displayMode(), SplitViewController::DisplayMode::oneBesideSecondary);
    split.displayModeButtonItem()->trigger();
    EXPECT_EQ(split.displayMode(), SplitViewController::DisplayMode::secondaryOnly);
}

// Two titled stacks in a split; the buttons are found and clicked as a person does.
struct ColumnsCase {
    const char* name;
    SplitViewController::DisplayMode mode;
    // Whether the wide window offers Hide Sidebar: true for automatic, false for
    // oneBesideSecondary.
    bool toggleWhenWide;
};

class SplitColumnsTest : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(SplitColumnsTest, EachBarOffersTheOtherColumnWhereOtherwiseItCouldNotBeReached) {
    Window window;
    auto* split = new SplitViewController();
    auto* sidebar = new ViewController();
    // The titles matter to the clicks below: the sidebar's button reads "Show items" after the
    // detail's title, while the way back reads "Show Sidebar" and not "Show shop".
    sidebar->setTitle("shop");
    auto* detail = new ViewController();
    detail->setTitle("items");
    split->setViewController(new NavigationController(sidebar), Column::primary);
    split->setViewController(new NavigationController(detail), Column::secondary);
    split->setPreferredDisplayMode(GetParam().mode);
    window.setRootViewController(split);
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(testing::waitFor([&] { return split->view()->width() >= 900; }));

    if (GetParam().toggleWhenWide) {
        ASSERT_TRUE(testing::clickShown("Hide Sidebar", &window));
        EXPECT_FALSE(sidebar->view()->isVisible());
        ASSERT_TRUE(testing::clickShown("Show Sidebar", &window));
        EXPECT_TRUE(sidebar->view()->isVisible());
        EXPECT_TRUE(detail->view()->isVisible());
    } else {
        EXPECT_EQ(testing::findShown("Hide Sidebar", &window), nullptr);
    }

    // Narrow: one column at a time, and each bar leads to the other.
    window.resize(400, 300);
    ASSERT_TRUE(testing::waitFor([&] { return split->isCollapsed(); }));
    // No delegate is set here, so the secondary column stays on top, as in the NoDelegate case
    // above.
    ASSERT_TRUE(detail->view()->isVisible());
    ASSERT_TRUE(testing::clickShown("Show Sidebar", &window));
    EXPECT_TRUE(sidebar->view()->isVisible());
    EXPECT_FALSE(detail->view()->isVisible());
    ASSERT_TRUE(testing::clickShown("Show items", &window));
    EXPECT_TRUE(detail->view()->isVisible());
    // Alt+Left from the detail's root screen goes back to the sidebar too.
    auto* field = new QLineEdit(detail->view());
    // A widget added to a parent that is already visible stays hidden until it is shown, and a
    // hidden field could not take the focus.
    field->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // The focus is in a line edit, which handles arrow keys itself, so this also checks that the
    // shortcut works while text is being edited.
    QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(sidebar->view()->isVisible());
    EXPECT_FALSE(detail->view()->isVisible());
    // Back to the detail, so that the screen pushed next lands in the visible column.
    ASSERT_TRUE(testing::clickShown("Show items", &window));

    // A screen pushed in the detail shows its back button instead; at the root the toggle returns.
    auto* pushed = new ViewController();
    detail->navigationController()->pushViewController(pushed);
    EXPECT_EQ(testing::findShown("Show Sidebar", &window), nullptr);
    ASSERT_TRUE(testing::clickShown("Back", &window));
    EXPECT_NE(testing::findShown("Show Sidebar", &window), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, SplitColumnsTest,
                         ::testing::Values(ColumnsCase{"Automatic", SplitViewController::DisplayMode::automatic, true},
                                           ColumnsCase{"SideBySide",
                                                       SplitViewController::DisplayMode::oneBesideSecondary, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cobblemere
