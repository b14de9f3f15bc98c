/*
 * Drives four reusable pieces of interface through public calls and simulated input: a strip of
 * selectable segments, a picker list with a search filter, a vertical split of two panes, and the
 * conversion of font and colour settings to Qt types. The strip reads its titles from a data
 * source and lets a delegate veto what the user selects; Segments plays both parts. The picker
 * reports a choice through a callback and leaves the navigation stack it was pushed on. The split
 * is described by one number, the height of its bottom pane, and both panes are laid out from it.
 */
#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "foundation/ui/CMPopoverTableViewController.h"
#include "foundation/ui/CMSegmentedView.h"
#include "foundation/ui/CMVerticalSplitViewController.h"
#include "foundation/preferences/PreferencesFontAndColor.h"
#include "foundation/ui/TextAppearanceQt.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {
namespace {

// Tests change titles and allow in place. After a change of titles they call setSelectedIndex(),
// which makes the strip read the titles again.
struct Segments : CMSegmentedViewDataSource, CMSegmentedViewDelegate {
    std::vector<std::string> titles{"Messages", "Result 1", "Result 2"};
    bool allow = true;
    std::vector<std::int64_t> selections;
    std::int64_t numberOfItems(CMSegmentedView&) override { return static_cast<std::int64_t>(titles.size()); }
    std::string titleForItem(CMSegmentedView&, std::int64_t index) override {
        // An index outside the titles throws from at(), so the strip has to keep to the range
        // given by numberOfItems().
        return titles.at(static_cast<std::size_t>(index));
    }
    // Reads the index back from the view, so the strip must have stored the new selection before
    // it makes this call.
    void didSelect(CMSegmentedView& view) override { selections.push_back(view.selectedIndex()); }
    bool shouldSelect(CMSegmentedView&, std::int64_t) override { return allow; }
};

QPoint centreOf(const CMRect& frame) {
    return QPoint(static_cast<int>(frame.x + frame.width / 2), static_cast<int>(frame.y + frame.height / 2));
}

TEST(CMSegmentedView, ClicksSelectThroughTheDelegate) {
    CMSegmentedView strip;
    strip.resize(600, 44);
    EXPECT_TRUE(strip.segmentLayout().cacheLayoutAttributes().empty());  // no data source: empty
    Segments segments;
    strip.setDataSource(&segments);
    strip.setDelegate(&segments);
    strip.show();
    ASSERT_EQ(strip.segmentLayout().cacheLayoutAttributes().size(), 3u);
    // A copy and not a reference, because the frame is used again below, after selections that may
    // rebuild the cached list.
    const CMRect third = strip.segmentLayout().cacheLayoutAttributes()[2];
    EXPECT_EQ(third.y, 5);

    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, centreOf(third));
    EXPECT_EQ(strip.selectedIndex(), 2);
    EXPECT_EQ(segments.selections, (std::vector<std::int64_t>{2}));
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, centreOf(third));  // already selected: told again
    EXPECT_EQ(segments.selections.size(), 2u);

    // A vetoed click must leave the index at 2 and the log at two entries.
    segments.allow = false;
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, centreOf(strip.segmentLayout().cacheLayoutAttributes()[0]));
    EXPECT_EQ(strip.selectedIndex(), 2);
    EXPECT_EQ(segments.selections.size(), 2u);

    // A selection made in code is announced like a tap; a click between segments does nothing.
    strip.setSelectedIndex(1, false);
    // allow is still false here: the veto applies to the user's input, not to a selection made in
    // code.
    EXPECT_EQ(segments.selections.back(), 1);
    // Lifted before the next click, so that only the position can explain why the index stays at
    // 1. The point lies 2 past the right edge of the last segment, at half the strip's height of
    // 44.
    segments.allow = true;
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(static_cast<int>(third.maxX()) + 2, 22));
    EXPECT_EQ(strip.selectedIndex(), 1);
    strip.setDelegate(nullptr);
    strip.tapSegment(0);  // without a delegate every tap selects
    EXPECT_EQ(strip.selectedIndex(), 0);
}

TEST(CMSegmentedView, CentringAndReloadFollowTheTitles) {
    CMSegmentedView strip;
    strip.resize(600, 44);
    strip.show();
    // The centring sum below assumes the full 600, so the test stops here if a frame or scroll bar
    // takes part of the width.
    ASSERT_EQ(strip.viewport()->width(), 600);
    Segments segments;
    strip.setDataSource(&segments);
    const double left = strip.segmentLayout().cacheLayoutAttributes()[0].x;
    EXPECT_EQ(left, 4);
    const double content = strip.segmentLayout().contentSize().width;
    EXPECT_EQ(strip.segmentLayout().backgroundSize().width, content);  // the track covers the content only
    strip.setCenterContent(true);
    // The spare width is split evenly between both sides. For content 200 wide, the first segment
    // would start at 4 + (600 - 200) / 2 = 204. The reported content size then fills the whole
    // viewport.
    EXPECT_DOUBLE_EQ(strip.segmentLayout().cacheLayoutAttributes()[0].x, 4 + (600 - content) / 2);
    EXPECT_EQ(strip.segmentLayout().contentSize().width, 600);

    segments.titles = {""};
    strip.setSelectedIndex(0, false);  // owners reload this way after their titles change
    ASSERT_EQ(strip.segmentLayout().cacheLayoutAttributes().size(), 1u);
    // With no text to measure, 28 is the width a segment has even for an empty title, so this
    // number does not depend on the font.
    EXPECT_EQ(strip.segmentLayout().cacheLayoutAttributes()[0].width, 28);
}

// What a screen reader reads of the strip after each key: which segment is selected.
std::vector<bool> selectedSegments(QAccessibleInterface* strip) {
    std::vector<bool> out;
    for (int i = 0; i < strip->childCount(); ++i) out.push_back(strip->child(i)->state().selected);
    return out;
}

TEST(CMSegmentedView, ScreenReadersReadTheSegmentsAndKeysMoveBetweenThem) {
    QWidget window;
    auto* strip = new CMSegmentedView(&window);
    strip->resize(600, 44);
    Segments segments;
    strip->setDataSource(&segments);
    strip->setDelegate(&segments);
    strip->setAccessibleName("Results");
    window.show();
    strip->setFocus();
    // Accessible rectangles are in screen coordinates, so the window has to be on screen before
    // they are compared below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Qt owns the interface, so it is not deleted here. The same pointer serves the whole test and
    // must follow later changes of selection and titles.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::PageTabList);
    EXPECT_EQ(a->text(QAccessible::Name), "Results");
    ASSERT_EQ(a->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* tab = a->child(i);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name).toStdString(), segments.titles[static_cast<std::size_t>(i)]);
        // The tree has to agree in both directions: child to parent, child to index, and the
        // child's centre back to the child. Comparing pointers also requires the strip to hand out
        // the same interface for a segment each time it is asked.
        EXPECT_EQ(tab->parent(), a);
        EXPECT_EQ(a->indexOfChild(tab), i);
        EXPECT_EQ(a->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
    }
    // The strip widget holds the keyboard focus, but a reader is told that its current segment has
    // it.
    EXPECT_TRUE(a->child(0)->state().focused);

    struct Step {
        Qt::Key key;
        std::vector<bool> selected;
    };
    // Each row starts where the one before left the selection. Right on the last segment and Left
    // on the first stay put, and Up steps back as Left does, here from 2 to 1.
    const std::vector<Step> steps{
        {Qt::Key_Right, {false, true, false}}, {Qt::Key_Right, {false, false, true}},
        {Qt::Key_Right, {false, false, true}}, {Qt::Key_Home, {true, false, false}},
        {Qt::Key_Left, {true, false, false}},  {Qt::Key_End, {false, false, true}},
        {Qt::Key_Up, {false, true, false}},
    };
    for (const Step& step : steps) {
        QTest::keyClick(strip, step.key);
        EXPECT_EQ(selectedSegments(a), step.selected) << "after key " << step.key;
    }
    // Seven presses give five entries, because the third Right and the Left on segment 0 moved
    // nothing. A click on the selected segment differs: it is reported again.
    EXPECT_EQ(segments.selections, (std::vector<std::int64_t>{1, 2, 0, 2, 1}));  // only real moves are told

    segments.allow = false;  // the delegate's veto holds for keys as for clicks
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(strip->selectedIndex(), 1);
    segments.allow = true;
    // The press action of a reader selects like a click, here moving from segment 1 to 0.
    a->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selectedSegments(a), (std::vector<bool>{true, false, false}));

    segments.titles.pop_back();  // a segment that goes is no longer read
    strip->setSelectedIndex(0, false);
    EXPECT_EQ(a->childCount(), 2);
    // segments is destroyed before window, which owns the strip, so the strip has to let go of
    // both pointers first.
    strip->setDataSource(nullptr);
    strip->setDelegate(nullptr);
}

class PopoverPickerTest : public ::testing::Test {
protected:
    std::vector<std::pair<std::string, std::size_t>> chosen;
    // Returns a raw pointer for the caller to place: one test holds it in a unique_ptr, the others
    // hand it to a navigation controller. The callback captures the fixture, so the picker must
    // not report a choice after the fixture is gone.
    CMPopoverTableViewController* makePicker(std::vector<std::string> items, std::string selected) {
        auto* picker = new CMPopoverTableViewController();
        picker->setTitle("Limit");
        picker->setItems(std::move(items));
        picker->setSelectedItem(std::move(selected));
        picker->didSelectedItem = [this](const std::string& item, std::size_t index) {
            chosen.emplace_back(item, index);
        };
        // The result is dropped; the call is made so that the view is built before a test uses the
        // search field or the table.
        picker->view();
        return picker;
    }
    static std::vector<TableViewCell::Accessory> accessories(CMPopoverTableViewController& picker) {
        std::vector<TableViewCell::Accessory> result;
        for (int r = 0; r < picker.tableView()->numberOfRows(0); ++r)
            result.push_back(picker.cellForRow(*picker.tableView(), {0, r}).accessory);
        return result;
    }
};

TEST_F(PopoverPickerTest, FiltersAndReportsTheIndexInTheFullList) {
    std::unique_ptr<CMPopoverTableViewController> picker(makePicker({"LIMIT 1000", "NO LIMIT"}, "NO LIMIT"));
    using A = TableViewCell::Accessory;
    EXPECT_EQ(accessories(*picker), (std::vector<A>{A::none, A::checkmark}));
    QLineEdit* search = picker->navigationItem().searchField();
    ASSERT_TRUE(search);
    // The filter ignores case and matches anywhere in the text: "limit" keeps both items, "no"
    // keeps only the second.
    search->setText("limit");
    EXPECT_EQ(picker->filteredItems().size(), 2u);
    search->setText("no");
    EXPECT_EQ(picker->filteredItems(), (std::vector<std::string>{"NO LIMIT"}));
    ASSERT_EQ(picker->tableView()->numberOfRows(0), 1);
    EXPECT_EQ(picker->tableView()->cell({0, 0}).text, "NO LIMIT");

    QTreeWidget* tree = picker->tableView()->treeWidget();
    // Emitting the tree's signal takes the path of a click without needing a window on screen. Row
    // 0 of the filtered list is row 1 of the full one, and 1 is what must be reported.
    emit tree->itemClicked(picker->tableView()->item({0, 0}), 0);
    EXPECT_EQ(chosen, (std::vector<std::pair<std::string, std::size_t>>{{"NO LIMIT", 1}}));
    picker->chooseRow(0);  // one choice per showing
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_EQ(picker->selectedItem(), "NO LIMIT");
}

TEST_F(PopoverPickerTest, DuplicateTextsReportTheFirstIndexAndAPushedPickerPopsItself) {
    auto* root = new ViewController();
    NavigationController navigation(root);
    auto* picker = makePicker({"x", "y", "x"}, "");
    navigation.pushViewController(picker, false);
    EXPECT_FALSE(picker->navigationItem().leftBarButtonItem());
    // Row 2 holds the second "x", yet 0 is reported, the first place with that text. Callers
    // cannot tell equal items apart by the index.
    picker->chooseRow(2);
    EXPECT_EQ(chosen, (std::vector<std::pair<std::string, std::size_t>>{{"x", 0}}));
    EXPECT_EQ(navigation.topViewController(), root);
}

TEST_F(PopoverPickerTest, CancelEndsTheSearchThenDismisses) {
    ViewController host;
    host.view()->resize(400, 300);
    auto* picker = makePicker({"INTEGER", "TEXT"}, "TEXT");
    // Called after the view was built, so the button has to appear on a picker that is already
    // loaded.
    picker->setEnableCancelItem(true);
    BarButtonItem* cancel = picker->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->systemItem(), BarButtonItem::SystemItem::cancel);
    auto* wrapper = new NavigationController(picker);
    QPointer<ViewController> watch(wrapper);
    host.present(wrapper, false);
    ASSERT_EQ(host.presentedViewController(), wrapper);

    picker->navigationItem().searchField()->setText("int");
    EXPECT_TRUE(picker->isSearchActive());
    // One trigger does both: it ends the search, which brings back the two items, and dismisses
    // the wrapper. No choice is reported.
    cancel->trigger();
    EXPECT_FALSE(picker->isSearchActive());
    EXPECT_EQ(picker->filteredItems().size(), 2u);
    EXPECT_EQ(host.presentedViewController(), nullptr);
    EXPECT_TRUE(chosen.empty());

    picker->setEnableCancelItem(false);
    EXPECT_FALSE(picker->navigationItem().leftBarButtonItem());
}

// A top and a bottom screen; the container's viewDidLoad sets the limits as the query screen
// does.
class QuerySplit : public CMVerticalSplitViewController {
public:
    double limitsWhenEmbedded = -1;
    // Embedding happens in this constructor and not in the base's, so a viewDidLoad() that it sets
    // off already resolves to the override below.
    QuerySplit() { embedTopAndBottom(new ViewController(), new ViewController()); }

protected:
    void viewDidLoad() override {
        topMinHeight = 0;
        bottomMinHeight = 80;
        initialBottomHeight = 210;
    }
};

TEST(CMVerticalSplitViewController, DraggingMovesTheSplitWithinTheLimits) {
    CMVerticalSplitViewController split;
    auto* top = new ViewController();
    auto* bottom = new ViewController();
    split.view()->resize(400, 600);
    split.embedTopAndBottom(top, bottom);
    // The height of the bottom pane before any drag. Its top is therefore at 600 - 115 = 485, and
    // the split line's 20 points leave 95 for the screen inside.
    EXPECT_EQ(split.splitConstraint(), 115);
    EXPECT_EQ(split.bottomWrapper()->view()->geometry(), QRect(0, 485, 400, 115));
    EXPECT_EQ(bottom->view()->geometry(), QRect(0, 20, 400, 95));  // under the 20-point split line

    using Phase = CMVerticalSplitViewController::DragPhase;
    // The position counts from the container's top, so 100 leaves the bottom pane 600 - 100 = 500.
    // Only the changed phase moves the split; began and ended at 300 do not.
    split.handlePan(Phase::changed, 100);
    EXPECT_EQ(split.splitConstraint(), 500);
    EXPECT_EQ(top->view()->geometry(), QRect(0, 0, 400, 100));
    split.handlePan(Phase::began, 300);
    split.handlePan(Phase::ended, 300);
    EXPECT_EQ(split.splitConstraint(), 500);
    // Position 0 would give the bottom pane all 600, but the top one keeps its minimum of 50.
    split.handlePan(Phase::changed, 0);
    EXPECT_EQ(split.splitConstraint(), 550);

    // Dragging with the mouse on the split line.
    split.view()->show();
    QWidget* line = split.bottomWrapper()->splitLineView();
    ASSERT_TRUE(line);
    const QPoint inLine(200, 10);
    QTest::mousePress(line, Qt::LeftButton, {}, inLine);
    // Built by hand so that the move carries the held left button. The line starts at y 50, the
    // press is 10 into it and the move adds 200, so the pointer ends at 260 and the bottom pane is
    // 600 - 260 = 340 high.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 10 + 200), line->mapToGlobal(QPointF(200, 10 + 200)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &move);
    QTest::mouseRelease(line, Qt::LeftButton, {}, QPoint(200, 210));
    EXPECT_EQ(split.splitConstraint(), 600 - (50 + 10 + 200));

    // A shorter container gives the bottom pane all of it rather than a negative top.
    split.view()->resize(400, 300);
    EXPECT_EQ(top->view()->height(), 0);
    EXPECT_EQ(split.bottomWrapper()->view()->height(), 300);
}

TEST(CMVerticalSplitViewController, SubclassLimitsApplyFromViewDidLoad) {
    QuerySplit split;
    EXPECT_EQ(split.splitConstraint(), 210);
    split.view()->resize(400, 600);
    // Position 590 would leave 10 for the bottom pane, which its minimum raises to 80. Position
    // -20 would ask for 620; with no minimum on top, that stops at the container's 600.
    split.handlePan(CMVerticalSplitViewController::DragPhase::changed, 590);
    EXPECT_EQ(split.splitConstraint(), 80);
    split.handlePan(CMVerticalSplitViewController::DragPhase::changed, -20);
    EXPECT_EQ(split.splitConstraint(), 600);
}

TEST(TextAppearanceQt, UnknownFontsFallBackToTheFixedFontAtTheThemeSize) {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const char* name : {"Menlo-Regular", "No Such Font 12345", ""}) {
        // A font installed on this machine needs no fallback, so its name is skipped. The empty
        // name is never skipped.
        if (QFontDatabase::hasFamily(name) && *name) continue;
        const QFont font = toQFont({name, 13});
        EXPECT_EQ(font.family(), fixed.family()) << name;
        EXPECT_EQ(font.pointSizeF(), 13);
    }
    EXPECT_EQ(toQFont({"Menlo-Regular", 1e9}).pointSizeF(), PreferencesFontAndColor::maximumFontSize);
    EXPECT_EQ(toQColor(CMColor::fromBytes(31, 31, 36)), QColor(31, 31, 36));
    // Components outside 0 to 1 are clamped: 2 becomes 1 and -1 becomes 0.
    EXPECT_EQ(toQColor(CMColor{2, -1, 0.5, 1}), QColor::fromRgbF(1, 0, 0.5f, 1));
}

}  // namespace
}  // namespace cobblemere
