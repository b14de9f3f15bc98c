#include "DesignerTestSupport.h"

#include "foundation/ui/CMPopoverTableViewController.h"

namespace cobblemere {
namespace {

using namespace testing;

class FieldEditorTitle : public DesignerScreenTest {};

// A new field starts as "Untitled"; once named, the editor's title and the Back button of a
// page pushed from it read the new name.
TEST_F(FieldEditorTitle, FollowsTheNameGivenToTheField) {
    makeFile("CREATE TABLE t(a); INSERT INTO t VALUES (1);");
    open("t");
    click("Add");
    EXPECT_EQ(navigation->titleLabel()->text().toStdString(), "Untitled");
    type("Field", "fresh");
    pressReturn("Field");
    flushPopped();
    EXPECT_EQ(navigation->titleLabel()->text().toStdString(), "fresh");
    click(find<QAbstractButton>("Data Type Choices"));
    ASSERT_NE(dynamic_cast<CMPopoverTableViewController*>(navigation->topViewController()), nullptr);
    flushPopped();
    EXPECT_EQ(navigation->backButton()->text().toStdString(), "fresh");
    EXPECT_TRUE(navigation->backButton()->isVisible());
}

}  // namespace
}  // namespace cobblemere
