#include <QAccessible>
#include <gtest/gtest.h>

#include "ReaderTestList.h"
#include "UiTestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

// A reader walks a list by child number up to its child count: every number gives a row's
// column, in row order, and no hidden header slot.
TEST(TableViewAccessibility, EveryChildUpToTheCountIsARowsColumn) {
    Window window;
    auto* rows = new testing::ReaderTestList;
    window.setRootViewController(new NavigationController(rows));
    window.resize(400, 400);
    window.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows->tableView()->treeWidget());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    const auto& expected = testing::ReaderTestList::expected;
    const int columns = list->tableInterface()->columnCount();
    ASSERT_EQ(list->childCount(), static_cast<int>(expected.size()) * columns);
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(list->indexOfChild(child), i);
        if (i % columns == 0) {
            EXPECT_EQ(child->text(QAccessible::Name), expected[i / columns].name);
        }
    }
}

}  // namespace
}  // namespace cobblemere
