// The designer driven by keys: the field editor's Tab order, and the review left by Ctrl+Tab and
// applied from the keyboard; the sqlite3 shell reads what reached the file.
#include "DesignerTestSupport.h"
#include "ShownControls.h"

namespace cobblemere {
namespace {

using namespace testing;

class DesignerKeyboard : public DesignerScreenTest {
protected:
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
};

TEST_F(DesignerKeyboard, TabFromTheNameGoesToTheTypeAndCtrlTabLeavesTheReviewForRun) {
    makeFile("CREATE TABLE t(id INTEGER PRIMARY KEY); INSERT INTO t VALUES (1);");
    open("t");
    click("Add");
    type("Field", "extra");
    key(Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "TEXT");
    EXPECT_EQ(find<QLineEdit>("Data Type")->text(), "TEXT")
        << "the typed type went to " << describeWidget(QApplication::focusWidget());
    goBack();
    click("Apply");
    QueryResultViewController* screen = review();
    ASSERT_NE(screen, nullptr);
    auto* run = find<QAbstractButton>("▶︎");
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->toolTip().contains("Ctrl+R")) << run->toolTip().toStdString();

    // The review's text takes Tab as an indent; Ctrl+Tab leaves it, and Tab goes on to ▶.
    QWidget* editor = screen->queryEditor()->queryTextView();
    // The review as a person sees it before typing: shown and settled, its window the active one
    // (a late activation of the window under it would otherwise take the keyboard away).
    ASSERT_TRUE(waitUntilQuiet());
    activate(editor);
    editor->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor; }));
    const std::string script = screen->queryEditor()->queryTextView()->plainText();
    key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_NE(QApplication::focusWidget(), editor) << "Ctrl+Tab stayed in the review's text";
    EXPECT_EQ(screen->queryEditor()->queryTextView()->plainText(), script) << "Ctrl+Tab changed the script";
    ASSERT_NE(QApplication::focusWidget(), nullptr) << "Ctrl+Tab left the keyboard nowhere";
    std::string visited = "\n  (Ctrl+Tab) " + describeWidget(QApplication::focusWidget());
    for (int i = 0; i < 40 && QApplication::focusWidget() != run && QApplication::focusWidget() != editor; ++i) {
        key(Qt::Key_Tab);
        visited += "\n  " + describeWidget(QApplication::focusWidget());
    }
    ASSERT_EQ(QApplication::focusWidget(), run) << "Tab never reached ▶; it went to" << visited;

    bool finished = false;
    auto previous = screen->runQueryFinished;
    screen->runQueryFinished = [&finished, previous](QueryResultViewController& s, const std::optional<SQLiteError>& e) {
        finished = true;
        if (previous) previous(s, e);
    };
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    drain();
    EXPECT_EQ(shell(file, "SELECT name || ' ' || type FROM pragma_table_info('t');"), "id INTEGER\nextra TEXT\n");
}

// The review opens with the keyboard in it, also when its loading overlay covers it until after
// its window is shown: Ctrl+R, pressed where the keyboard is, runs it.
TEST_F(DesignerKeyboard, TheReviewHasTheKeyboardOnceItHasLoaded) {
    makeFile("CREATE TABLE t(id INTEGER PRIMARY KEY);");
    open("t");
    click("Add");
    type("Field", "extra");
    goBack();
    click("Apply");
    QueryResultViewController* screen = review();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntilQuiet());
    QWidget* reviewWindow = screen->view()->window();
    EXPECT_TRUE(waitFor([&] {
        return QApplication::focusWidget() && QApplication::focusWidget()->window() == reviewWindow;
    })) << "the keyboard is on "
        << (QApplication::focusWidget() ? describeWidget(QApplication::focusWidget()) : std::string("nothing"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);

    bool finished = false;
    auto previous = screen->runQueryFinished;
    screen->runQueryFinished = [&finished, previous](QueryResultViewController& s, const std::optional<SQLiteError>& e) {
        finished = true;
        if (previous) previous(s, e);
    };
    key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    drain();
    EXPECT_EQ(shell(file, "SELECT name FROM pragma_table_info('t');"), "id\nextra\n");
}

// A field opened from the list with Return takes the keyboard into its name: typing renames it.
TEST_F(DesignerKeyboard, AFieldOpenedWithReturnHasTheKeyboardInItsName) {
    makeFile("CREATE TABLE t(id INTEGER PRIMARY KEY, qty INTEGER);");
    open("t");
    QAbstractItemView* list = viewShowingRow("qty");
    ASSERT_NE(list, nullptr);
    activate(list);
    list->setFocus();
    for (int i = 0; i < 10 && list->currentIndex().data().toString() != "qty"; ++i) key(Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().data().toString(), "qty");
    key(Qt::Key_Return);
    QLineEdit* name = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (name = find<QLineEdit>("Field")) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == name; }))
        << "the keyboard is on "
        << (QApplication::focusWidget() ? describeWidget(QApplication::focusWidget()) : std::string("nothing"));
    EXPECT_EQ(name->text(), "qty");
}

}  // namespace
}  // namespace cobblemere
