/*
 * Works a TableView by mouse and keyboard and checks both what its delegate hears and what the
 * list then shows. NamesController is data source and delegate in one: it holds the rows and logs
 * each choice, opening and inspection as text in events, which tests clear between steps to look
 * at one action alone. The TableViewTest fixture shows it in a window and turns index paths into
 * clicks on the tree widget beneath. MarksController serves the one test that reads rows through
 * the accessibility interface instead.
 */
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "UiTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewAccessible.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/TableViewRowOpening.h"

namespace cobblemere {
namespace {

using ::testing::ElementsAre;

// Two sections of names; the second one can be edited and reordered.
class NamesController : public TableViewController {
public:
    // The data itself, indexed by section and then row. Deleting and moving change it, so the
    // tests read it back to see what the table asked for.
    std::vector<std::vector<std::string>> sections{{"alpha", "beta"}, {"gamma", "delta", "epsilon"}};
    std::vector<std::string> events;

    int numberOfSections(TableView&) override { return static_cast<int>(sections.size()); }
    int numberOfRows(TableView&, int section) override { return static_cast<int>(sections[section].size()); }
    TableViewCell cellForRow(TableView&, IndexPath p) override {
        return {sections[p.section][p.row], p.section == 0 ? "fixed" : "", {}};
    }
    std::string titleForHeader(TableView&, int section) override { return section == 0 ? "Fixed" : "Mine"; }
    std::string titleForFooter(TableView&, int section) override { return section == 1 ? "Drag to reorder" : ""; }
    bool canEditRow(TableView&, IndexPath p) override { return p.section == 1; }
    void commitDelete(TableView&, IndexPath p) override {
        sections[p.section].erase(sections[p.section].begin() + p.row);
    }
    bool canMoveRow(TableView&, IndexPath p) override { return p.section == 1; }
    // The target row counts positions after the moved row has been taken out, hence the erase
    // before the insert; the text is copied first because the erase destroys it. Moving {1, 1} to
    // {1, 0} in delta, epsilon removes epsilon and puts it in at 0, giving epsilon, delta.
    void moveRow(TableView&, IndexPath from, IndexPath to) override {
        auto moved = sections[from.section][from.row];
        sections[from.section].erase(sections[from.section].begin() + from.row);
        sections[to.section].insert(sections[to.section].begin() + to.row, moved);
    }
    void didSelectRow(TableView&, IndexPath p) override { events.push_back("select " + sections[p.section][p.row]); }
    void didDeselectRow(TableView&, IndexPath p) override {
        events.push_back("deselect " + sections[p.section][p.row]);
    }
    void didActivateRow(TableView&, IndexPath p) override { events.push_back("open " + sections[p.section][p.row]); }
    // The action keeps the index path and not the name, so it logs whatever row stands there when
    // it is run.
    std::vector<ContextAction> contextActions(TableView&, IndexPath p) override {
        return {{"Inspect", [this, p] { events.push_back("inspect " + sections[p.section][p.row]); }}};
    }
};

class TableViewTest : public ::testing::Test {
protected:
    // Runs before each test with new objects, so rows deleted or moved in one test are back for
    // the next.
    void SetUp() override {
        names = new NamesController();
        window.setRootViewController(new NavigationController(names));
        window.resize(600, 500);
        window.show();
        table = names->tableView();
    }

    // The item's rectangle is in the viewport's coordinates, so the click has to go to the
    // viewport and not to the tree. The row must be showing, since a hidden item has no rectangle
    // to aim at.
    void click(IndexPath p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTreeWidget* tree = table->treeWidget();
        QRect rect = tree->visualItemRect(table->item(p));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    void doubleClick(IndexPath p) {
        QTreeWidget* tree = table->treeWidget();
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(table->item(p)).center());
    }

    // Gives the main text alone, so a row that matches a search by its detail text is still listed
    // by its name.
    std::vector<std::string> visibleTexts() {
        std::vector<std::string> texts;
        for (IndexPath p : table->visibleIndexPaths()) texts.push_back(table->cell(p).text);
        return texts;
    }

    Window window;
    NamesController* names = nullptr;
    TableView* table = nullptr;
};

TEST_F(TableViewTest, LoadsSectionsWithHeadersAndFooters) {
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRows(1), 3);
    EXPECT_EQ(table->cell({0, 1}).detailText, "fixed");
    // Header, rows, footer of each section in order; headers and footers are not selectable.
    QTreeWidget* tree = table->treeWidget();
    // Headers and footers are top-level items in line with the rows: 0 is a header, 1 and 2 are
    // rows, 3 is a header, 4 to 6 are rows and 7 is the footer. Row {1, 0} is therefore item 4.
    ASSERT_EQ(tree->topLevelItemCount(), 1 + 2 + 1 + 3 + 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Fixed");
    EXPECT_EQ(tree->topLevelItem(3)->text(0), "Mine");
    EXPECT_EQ(tree->topLevelItem(7)->text(0), "Drag to reorder");
    EXPECT_FALSE(tree->topLevelItem(0)->flags() & Qt::ItemIsSelectable);
}

TEST_F(TableViewTest, SingleSelectionReportsUserChangesOnly) {
    // Nothing was chosen before, so the first click reports only a select; the second reports the
    // row being left before the one being reached.
    click({0, 1});
    click({1, 2});
    EXPECT_THAT(names->events, ElementsAre("select beta", "deselect beta", "select epsilon"));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 2}));

    names->events.clear();
    table->selectRow({0, 0});  // programmatic: no delegate calls
    EXPECT_TRUE(names->events.empty());
    EXPECT_THAT(table->indexPathsForSelectedRows(), ElementsAre(IndexPath{0, 0}));
}

// Every list, whether it asked for it or not: the keys only move, Return, Enter or Space opens
// the current row once (chosen as a click chooses it, then opened), a click opens as before. The
// row already chosen is not chosen again by a second click or Return, which only activates it
// (as a double click does), unless the list asked to hear such a choice again.
TEST_F(TableViewTest, ListsMoveWithTheArrowsAndOpenOnReturnOrSpaceOnce) {
    enum class Kind { any, askedToOpen, choosesAgain };
    // The plain kind has to come first: it checks the table before setOpensOnReturn() has been
    // called on it, and that setting stays on for the kinds that follow.
    for (const Kind kind : {Kind::any, Kind::askedToOpen, Kind::choosesAgain}) {
        SCOPED_TRACE(kind == Kind::any           ? "any list"
                     : kind == Kind::askedToOpen ? "list that asked for it"
                                                 : "list that chooses its chosen row again");
        if (kind != Kind::any) TableViewRowOpening::setOpensOnReturn(*table, true);
        TableViewRowOpening::setChoosesChosenRowAgain(*table, kind == Kind::choosesAgain);
        const bool again = kind == Kind::choosesAgain;
        using Events = std::vector<std::string>;
        table->deselectAll();
        // Makes gamma the row the delegate last heard chosen, which is why the first Return below
        // begins with "deselect gamma".
        click({1, 0});
        table->treeWidget()->setFocus();
        struct Step {
            std::function<void()> act;
            Events events;       // what the delegate heard
            IndexPath selected;  // what is shown selected afterwards
        };
        QTreeWidget* tree = table->treeWidget();
        // Each step starts where the one before it ended, so their order matters. The two Downs go
        // from gamma to epsilon unheard; Return then reports the whole jump as deselect gamma,
        // select epsilon, open epsilon, and delta is never mentioned.
        const std::vector<Step> steps{
            {[&] { QTest::keyClick(tree, Qt::Key_Down); }, {}, {1, 1}},
            {[&] { QTest::keyClick(tree, Qt::Key_Down); }, {}, {1, 2}},
            {[&] { QTest::keyClick(tree, Qt::Key_Return); },
             {"deselect gamma", "select epsilon", "open epsilon"},
             {1, 2}},
            {[&] { QTest::keyClick(tree, Qt::Key_Space); },
             again ? Events{"select epsilon", "open epsilon"} : Events{"open epsilon"},
             {1, 2}},
            {[&] { QTest::keyClick(tree, Qt::Key_Up); }, {}, {1, 1}},
            {[&] { QTest::keyClick(tree, Qt::Key_Enter, Qt::KeypadModifier); },
             {"deselect epsilon", "select delta", "open delta"},
             {1, 1}},
            {[&] { QTest::keyClick(tree, Qt::Key_Down); }, {}, {1, 2}},
            {[&] {
                 // The Down before this moved the highlight to epsilon, but for the delegate delta
                 // is still the chosen row, so the click does report a change.
                 click({1, 2});
             },
             {"deselect delta", "select epsilon"},
             {1, 2}},  // a click on it opens
            {[&] {
                 click({1, 2});
             },
             again ? Events{"select epsilon"} : Events{},
             {1, 2}},  // a second click
            {[&] {
                 // Even the list that chooses its chosen row again hears nothing but the opening
                 // here.
                 doubleClick({1, 2});
             },
             {"open epsilon"},
             {1, 2}},                                            // a double click activates
            {[&] { QTest::keyClicks(tree, "g"); }, {}, {1, 0}},  // type-ahead only moves
        };
        // Drops what the starting click reported, so the first step is compared with its own
        // events alone.
        names->events.clear();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i].act();
            EXPECT_EQ(names->events, steps[i].events) << "step " << i;
            EXPECT_EQ(table->indexPathForSelectedRow(), steps[i].selected) << "step " << i;
            names->events.clear();
        }
    }
}

// Where the keys choose rows rather than open them, each key's change still reaches the
// delegate: while editing, in a list of many chosen rows, and in a list that asked so.
TEST_F(TableViewTest, ListsThatChooseWithTheKeysHearEveryChange) {
    const std::vector<std::pair<std::string, std::function<void()>>> modes{
        {"editing", [&] { names->setEditing(true); }},
        {"many rows", [&] { table->setAllowsMultipleSelection(true); }},
        {"asked", [&] { TableViewRowOpening::setOpensOnReturn(*table, false); }},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.first);
        // Undoes the previous mode before the next is applied. With editing off, single selection
        // and opening on Return, the keys would only move, so what is heard below comes from the
        // one setting that mode.second() changes.
        names->setEditing(false);
        table->setAllowsMultipleSelection(false);
        TableViewRowOpening::setOpensOnReturn(*table, true);
        mode.second();
        table->deselectAll();
        click({1, 0});
        table->treeWidget()->setFocus();
        // Leaves out the click on gamma, so that the list holds just what the Down key caused.
        names->events.clear();
        QTest::keyClick(table->treeWidget(), Qt::Key_Down);
        EXPECT_THAT(names->events, ElementsAre("deselect gamma", "select delta"));
    }
}

// Rows drawn with a check mark (an accessory, or an image of the screen's own, which marks its
// rows itself) and a greyed row.
class MarksController : public TableViewController {
public:
    int numberOfRows(TableView&, int) override { return 4; }
    TableViewCell cellForRow(TableView&, IndexPath p) override {
        TableViewCell cell;
        cell.text = std::vector<std::string>{"Default", "Dusk", "notes.txt", "Ticked"}[p.row];
        if (p.row == 3) cell.accessory = TableViewCell::Accessory::checkmark;
        return cell;
    }
    void viewWillAppear() override {
        TableViewController::viewWillAppear();
        // Having the role at all makes a row checkable, and its value says whether it is checked.
        // Default gets true and Dusk false, so Dusk reads as an unticked choice, while notes.txt
        // has no such role and reads as not checkable.
        for (int r = 0; r < 2; ++r) tableView()->item({0, r})->setData(0, TableViewAccessible::checkedRole, r == 0);
        tableView()->item({0, 2})->setData(0, TableViewAccessible::dimmedRole, true);
    }
};

TEST(TableViewAccessibility, RowsReadTheirCheckMarksAndGreyedStateAndTheCurrentRow) {
    Window window;
    auto* marks = new MarksController;
    window.setRootViewController(new NavigationController(marks));
    window.resize(400, 400);
    window.show();
    QTreeWidget* tree = marks->tableView()->treeWidget();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tree);
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* rows = list->tableInterface();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->rowCount(), 4);
    struct Expected {
        QString name;
        bool checkable, checked, disabled;
    };
    const std::vector<Expected> expected{
        {"Default", true, true, false},
        {"Dusk", true, false, false},
        {"notes.txt", false, false, true},
        {"Ticked", true, true, false},
    };
    for (int r = 0; r < 4; ++r) {
        QAccessibleInterface* row = rows->cellAt(r, 0);
        ASSERT_NE(row, nullptr);
        const QAccessible::State state = row->state();
        EXPECT_EQ(row->text(QAccessible::Name), expected[r].name);
        EXPECT_EQ(state.checkable, expected[r].checkable) << r;
        EXPECT_EQ(state.checked, expected[r].checked) << r;
        EXPECT_EQ(state.disabled, expected[r].disabled) << r;
        // Going from a cell to its child number and back must give the very same interface, so the
        // table and the child list agree on each row.
        EXPECT_EQ(list->child(list->indexOfChild(row)), row);
    }
    // The keys move the current row a reader follows.
    marks->tableView()->selectRow({0, 0});
    // A key press reaches the row only through a focused tree in an active window, so the focus is
    // awaited before the key is sent.
    QApplication::setActiveWindow(&window);
    tree->setFocus();
    ASSERT_TRUE(testing::waitFor([&] { return tree->hasFocus(); }));
    QTest::keyClick(tree, Qt::Key_Down);
    // The focused state has to follow the current row: it moves to Dusk and leaves Default, and
    // the selection moves with it.
    EXPECT_TRUE(rows->cellAt(1, 0)->state().focused);
    EXPECT_FALSE(rows->cellAt(0, 0)->state().focused);
    EXPECT_EQ(rows->selectedRows(), QList<int>{1});
}

TEST_F(TableViewTest, MultipleSelectionKeepsEveryChosenRow) {
    table->setAllowsMultipleSelection(true);
    click({1, 0});
    click({0, 0}, Qt::ControlModifier);
    // Rows come back in table order, not in the order they were clicked: {1, 0} was chosen first
    // but is listed second.
    EXPECT_THAT(table->indexPathsForSelectedRows(), ElementsAre(IndexPath{0, 0}, IndexPath{1, 0}));
    table->deselectRow({1, 0});
    EXPECT_THAT(table->indexPathsForSelectedRows(), ElementsAre(IndexPath{0, 0}));
}

TEST_F(TableViewTest, EditingDeletesAndReordersOnlyWhatTheDataSourceAllows) {
    names->setEditing(true);
    table->setFocus();
    click({1, 0});
    click({0, 0}, Qt::ControlModifier);  // not deletable: stays
    // Gamma and alpha are both selected, but canEditRow() allows only the second section, so one
    // key press deletes gamma and passes over alpha.
    QTest::keyClick(table->treeWidget(), Qt::Key_Delete);
    EXPECT_THAT(names->sections[0], ElementsAre("alpha", "beta"));
    EXPECT_THAT(names->sections[1], ElementsAre("delta", "epsilon"));
    EXPECT_EQ(table->numberOfRows(1), 2);

    // With gamma gone the section is delta, epsilon, so this takes epsilon to the front, and the
    // selection is then found at its new place.
    EXPECT_TRUE(table->moveRow({1, 1}, {1, 0}));
    EXPECT_THAT(names->sections[1], ElementsAre("epsilon", "delta"));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 0}));
    // A refused move or delete is reported by the false result and leaves the data as it was.
    EXPECT_FALSE(table->moveRow({0, 0}, {0, 1}));
    EXPECT_FALSE(table->deleteRows({{0, 0}}));
    EXPECT_THAT(names->sections[0], ElementsAre("alpha", "beta"));

    // Outside editing mode Delete does nothing.
    names->setEditing(false);
    table->selectRow({1, 0});
    QTest::keyClick(table->treeWidget(), Qt::Key_Delete);
    EXPECT_EQ(names->sections[1].size(), 2u);
}

TEST_F(TableViewTest, ContextMenuOffersTheDelegatesActionsThenTheEditingOnes) {
    auto titles = [&](IndexPath p) {
        std::vector<std::string> t;
        for (const auto& a : table->contextMenuActions(p)) t.push_back(a.title);
        return t;
    };
    EXPECT_THAT(titles({1, 0}), ElementsAre("Inspect"));
    names->setEditing(true);
    // The moves on offer depend on the neighbours: the first row of the section cannot go up and
    // the last cannot go down. Rows of the fixed section get no editing actions at all.
    EXPECT_THAT(titles({1, 0}), ElementsAre("Inspect", "Move Down", "Delete"));
    EXPECT_THAT(titles({1, 2}), ElementsAre("Inspect", "Move Up", "Delete"));
    EXPECT_THAT(titles({0, 0}), ElementsAre("Inspect"));
    // Index 2 is Delete, after Inspect and Move Down, and running its handler removes gamma from
    // the data just as the key does.
    table->contextMenuActions({1, 0})[2].handler();
    EXPECT_THAT(names->sections[1], ElementsAre("delta", "epsilon"));
    EXPECT_EQ(names->editButtonItem()->text(), "Done");
}

TEST_F(TableViewTest, SearchFieldFiltersRowsAndEmptySections) {
    names->setUpSearchController();
    QLineEdit* search = names->navigationItem().searchField();
    ASSERT_NE(search, nullptr);
    // Selects a row that the search below will hide, to check that the selection does not outlive
    // its row's disappearance.
    table->selectRow({0, 0});
    // The match ignores case and may fall anywhere in the text: "ET" is found inside beta, while
    // delta has the two letters but not side by side.
    QTest::keyClicks(search, "ET");
    EXPECT_THAT(visibleTexts(), ElementsAre("beta"));
    QTreeWidget* tree = table->treeWidget();
    EXPECT_FALSE(tree->topLevelItem(0)->isHidden());  // "Fixed" still has a match
    EXPECT_TRUE(tree->topLevelItem(3)->isHidden());   // "Mine" has none
    EXPECT_TRUE(tree->topLevelItem(7)->isHidden());
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());  // a hidden row is not selected

    search->setText("fixed");  // detail text matches too
    EXPECT_THAT(visibleTexts(), ElementsAre("alpha", "beta"));
    search->clear();
    // Clearing the field brings back all five rows, two from the first section and three from the
    // second.
    EXPECT_EQ(visibleTexts().size(), 5u);
}

}  // namespace
}  // namespace cobblemere
