// A sidebar row chosen again (a click, Return or Space) while its screen is shown keeps that
// screen, and what was pushed over it, as it is; narrow, it brings that screen to the front. A
// row whose screen something else replaced opens its screen again.
#include <QTest>
#include <QTreeWidget>

#include "DatabaseWindowTestSupport.h"
#include "ShownControls.h"
#include "data/ui/TableDataViewController.h"
#include "data/ui/ViewDataViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "transfer/ui/DataExportDumpDatabaseTableViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class SidebarShownRowScreen : public testing::DatabaseWindowTest {
protected:
    void SetUp() override {
        testing::DatabaseWindowTest::SetUp();
        file = dir / "shop.db";
        runScript(file,
                  "CREATE TABLE Items(x); INSERT INTO Items VALUES(1), (2); CREATE VIEW cheap AS SELECT * FROM Items;");
        routes->databaseDiffScreen = [this](const fs::path&) {
            ++made;
            return new ViewController;
        };
        routes->statisticsScreen = [this](std::shared_ptr<CMDatabaseProtocol>) {
            ++made;
            return new ViewController;
        };
        routes->alterTableScreen = [this](std::shared_ptr<CMLocalDatabaseTable>, SchemaDidChange) {
            ++made;
            return new ViewController;
        };
        open(file);
        QApplication::setActiveWindow(window.get());
    }

    QTreeWidget* sidebarList() { return sidebar->tableView()->treeWidget(); }

    // A click on the row, or Return or Space with the keyboard on it in the sidebar.
    void choose(const QString& row, const std::string& gesture) {
        if (gesture == "click") {
            ASSERT_TRUE(clickRow(row, window.get()));
        } else {
            QTreeWidget* list = sidebarList();
            QApplication::setActiveWindow(window.get());
            list->setFocus(Qt::TabFocusReason);
            ASSERT_NE(list->currentItem(), nullptr);
            ASSERT_EQ(list->currentItem()->text(0), row) << "the keyboard's row";
            QTest::keyClick(list, gesture == "Return" ? Qt::Key_Return : Qt::Key_Space);
        }
        ASSERT_TRUE(waitUntilQuiet());
    }

    NavigationController* detailStack() {
        return dynamic_cast<NavigationController*>(
            screen->databaseSplitViewController()->viewController(SplitViewController::Column::secondary));
    }

    fs::path file;
    int made = 0;  // screens the routes made
};

TEST_F(SidebarShownRowScreen, EveryRowWhoseScreenIsShownKeepsItWhenChosenAgain) {
    struct Row {
        const char* title;
        std::function<bool(ViewController*)> isItsScreen;
        int routed;  // screens a route makes for it
    };
    const std::vector<Row> rows{
        {"Items", [](ViewController* s) { return dynamic_cast<TableDataViewController*>(s) != nullptr; }, 0},
        {"cheap", [](ViewController* s) { return dynamic_cast<ViewDataViewController*>(s) != nullptr; }, 0},
        {"Database Diff", [](ViewController* s) { return s != nullptr; }, 1},
        {"Statistics", [](ViewController* s) { return s != nullptr; }, 1},
        {"Dump",
         [](ViewController* s) { return dynamic_cast<DataExportDumpDatabaseTableViewController*>(s) != nullptr; }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        made = 0;
        choose(row.title, "click");
        ViewController* shown = detail();
        ASSERT_TRUE(row.isItsScreen(shown));
        ASSERT_EQ(made, row.routed);
        // A screen pushed over it (a row's detail, the diff's output) stays on top too.
        auto* pushed = new ViewController;
        detailStack()->pushViewController(pushed, false);
        ASSERT_TRUE(waitUntilQuiet());
        for (const std::string gesture : {"click", "Return", "Space"}) {
            SCOPED_TRACE(gesture);
            choose(row.title, gesture);
            EXPECT_EQ(detail(), shown) << "the screen was made anew";
            EXPECT_EQ(detailStack()->topViewController(), pushed);
            EXPECT_EQ(made, row.routed);
            EXPECT_EQ(sidebar->presentedViewController(), nullptr);
        }
    }
}

// Narrow, the window shows one column: the sidebar brought to the front, the row of the screen
// shown chosen again brings that screen back as it was.
TEST_F(SidebarShownRowScreen, NarrowTheRowOfTheShownScreenBringsItToTheFront) {
    auto* split = screen->databaseSplitViewController();
    choose("Items", "click");
    ViewController* shown = detail();
    ASSERT_NE(dynamic_cast<TableDataViewController*>(shown), nullptr);
    window->resize(400, 600);
    ASSERT_TRUE(waitFor([&] { return split->isCollapsed(); }));
    for (const std::string gesture : {"click", "Return", "Space"}) {
        SCOPED_TRACE(gesture);
        ASSERT_EQ(split->topColumn(), SplitViewController::Column::secondary);
        ASSERT_TRUE(clickShown("Show Sidebar", window.get()));
        ASSERT_TRUE(waitFor([&] { return split->topColumn() == SplitViewController::Column::primary; }));
        choose("Items", gesture);
        EXPECT_EQ(split->topColumn(), SplitViewController::Column::secondary);
        EXPECT_EQ(detail(), shown);
    }
}

// The designer, opened from the row's menu, replaced the table's screen: the row chosen again
// shows the table's rows again.
TEST_F(SidebarShownRowScreen, ARowWhoseScreenWasReplacedOpensItAgain) {
    choose("Items", "click");
    ASSERT_NE(dynamic_cast<TableDataViewController*>(detail()), nullptr);
    QTreeWidget* list = sidebarList();
    bool chosen = false;
    rightClick(list->viewport(), list->visualItemRect(list->currentItem()).center(),
               [&] { chosen = clickMenuItem("Design Table"); });
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(waitFor([&] { return made == 1 && dynamic_cast<TableDataViewController*>(detail()) == nullptr; }));
    choose("Items", "click");
    EXPECT_TRUE(waitFor([&] { return dynamic_cast<TableDataViewController*>(detail()) != nullptr; }));
}

}  // namespace
}  // namespace cobblemere
