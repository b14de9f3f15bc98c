// Where the keyboard is after a run of the query screen driven by keys alone.
#include <QTest>

#include "QueryScreenTestSupport.h"

namespace cobblemere {
namespace {

class QueryKeyboardFocus : public testing::QueryScreenTest {};

TEST_F(QueryKeyboardFocus, AfterTheErrorAlertOfARunTheKeyboardIsBackInTheEditor) {
    show(std::make_shared<CMMemoryDatabase>(), "INSERT INTO nosuch VALUES (1);");
    textView()->setFocus();
    QTest::keyClick(textView(), Qt::Key_R, Qt::ControlModifier);
    AlertController* shown = alert();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->message(), "no such table: nosuch");
    // The key press below goes to whichever widget holds the focus, not to a button picked by the
    // test, so Return closes the alert only if the alert really took the keyboard.
    QWidget* inAlert = QApplication::focusWidget();
    ASSERT_NE(inAlert, nullptr);
    ASSERT_TRUE(shown->view()->isAncestorOf(inAlert)) << "the alert does not have the keyboard";
    QTest::keyClick(inAlert, Qt::Key_Return);
    // The alert has to be gone before the focus is judged.
    ASSERT_TRUE(testing::waitUntil([&] { return screen->presentedViewController() == nullptr; }));
    // Polled instead of read once, so the focus may come back a little later than the dismissal.
    EXPECT_TRUE(testing::waitUntil([&] { return QApplication::focusWidget() == textView(); }))
        << "the keyboard is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

}  // namespace
}  // namespace cobblemere
