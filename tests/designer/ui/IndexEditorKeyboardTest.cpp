// The index editor driven by keys: a new index, or one opened from the list, has the keyboard in
// its name, so what is typed names the index the file gets; the sqlite3 shell reads the file.
#include <QTreeWidget>

#include "DesignerTestSupport.h"
#include "ShownControls.h"
#include "designer/ui/AddIndexedColumnTableViewController.h"

namespace cobblemere {
namespace {

using namespace testing;

class IndexEditorKeyboard : public DesignerScreenTest {
protected:
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    static std::string focusDescription() {
        QWidget* focused = QApplication::focusWidget();
        return focused ? describeWidget(focused) : std::string("nothing");
    }
    // The editor's Name field, once it has the keyboard.
    QLineEdit* nameWithTheKeyboard() {
        QLineEdit* name = nullptr;
        if (!waitUntil([&] { return (name = find<QLineEdit>("Name", false)) != nullptr; })) {
            ADD_FAILURE() << "no Name field";
            return nullptr;
        }
        if (!waitUntil([&] { return QApplication::focusWidget() == name; })) {
            ADD_FAILURE() << "the keyboard is on " << focusDescription();
            return nullptr;
        }
        return name;
    }
};

// Add, clicked or pressed from the keyboard: the new index's name has the keyboard, and the name
// typed there is the one the file's index gets.
TEST_F(IndexEditorKeyboard, ANewIndexHasTheKeyboardInItsName) {
    for (const bool byKeyboard : {false, true}) {
        SCOPED_TRACE(byKeyboard ? "Add pressed with Space" : "Add clicked");
        const std::string indexName = byKeyboard ? "by_keys" : "by_click";
        makeFile("CREATE TABLE t(qty INTEGER, name TEXT); INSERT INTO t VALUES (1, 'a');");
        open("t");
        selectPage("Indexes");
        auto* add = find<QAbstractButton>("Add");
        ASSERT_NE(add, nullptr);
        if (byKeyboard) {
            // From the page's list, as a keyboard user comes there, to Add and Space on it.
            QTreeWidget* indexes = list();
            ASSERT_NE(indexes, nullptr);
            activate(indexes);
            add->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), add) << "Add takes no keyboard";
            key(Qt::Key_Space);
        } else {
            click(add);
        }
        QLineEdit* name = nameWithTheKeyboard();
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "");
        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(indexName));
        EXPECT_EQ(name->text().toStdString(), indexName);

        clickFormRow("Fields");
        ASSERT_NE(dynamic_cast<AddIndexedColumnTableViewController*>(navigation->topViewController()), nullptr);
        click("Add");  // the first field: qty
        goBack();
        goBack();
        click("Apply");
        runReview();
        ASSERT_EQ(designer->presentedViewController(), nullptr) << "the run failed";
        EXPECT_EQ(shell(file, "SELECT name FROM pragma_index_list('t') WHERE origin = 'c';"), indexName + "\n");
        EXPECT_EQ(shell(file, "SELECT name FROM pragma_index_info('" + indexName + "');"), "qty\n");

        if (navigation) dismissPresented(QPointer<ViewController>(navigation->topViewController()));
        dismissPresented(QPointer<CMAlterTableViewController>(designer));
        window.reset();
        navigation = nullptr;
        designer = nullptr;
        drain();
        std::filesystem::remove(file);
    }
}

// An index opened from the list with Return has the keyboard in its name: typing renames it.
TEST_F(IndexEditorKeyboard, AnIndexOpenedWithReturnHasTheKeyboardInItsName) {
    makeFile("CREATE TABLE t(qty INTEGER, name TEXT); CREATE INDEX t_qty ON t(qty); INSERT INTO t VALUES (1, 'a');");
    open("t");
    selectPage("Indexes");
    QTreeWidget* indexes = list();
    ASSERT_NE(indexes, nullptr);
    activate(indexes);
    indexes->setFocus();
    for (int i = 0; i < 10 && indexes->currentIndex().data().toString() != "t_qty"; ++i) key(Qt::Key_Down);
    ASSERT_EQ(indexes->currentIndex().data().toString(), "t_qty");
    key(Qt::Key_Return);
    QLineEdit* name = nameWithTheKeyboard();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "t_qty");
    key(Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), "_2");
    EXPECT_EQ(name->text(), "t_qty_2");
    goBack();
    click("Apply");
    runReview();
    ASSERT_EQ(designer->presentedViewController(), nullptr) << "the run failed";
    EXPECT_EQ(shell(file, "SELECT name FROM pragma_index_list('t') WHERE origin = 'c';"), "t_qty_2\n");
}

// An index made for a constraint cannot be edited: opened with Return, the keyboard is in its
// rows (its name field is disabled), where the arrows move and nothing changes the index.
TEST_F(IndexEditorKeyboard, AReadOnlyIndexOpenedWithReturnHasTheKeyboardInItsRows) {
    makeFile("CREATE TABLE t(qty INTEGER, name TEXT, UNIQUE (name)); INSERT INTO t VALUES (1, 'a');");
    const std::string before = shell(file, "SELECT name, sql FROM sqlite_master ORDER BY name;");
    open("t");
    selectPage("Indexes");
    QTreeWidget* indexes = list();
    ASSERT_NE(indexes, nullptr);
    ASSERT_EQ(rowTexts().size(), 1u);
    activate(indexes);
    indexes->setFocus();
    key(Qt::Key_Down);
    ASSERT_TRUE(indexes->currentIndex().isValid());
    ViewController* listPage = navigation->topViewController();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return navigation->topViewController() != listPage; }));
    QTreeWidget* rows = list();
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(rows, indexes);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == rows; }))
        << "the keyboard is on " << focusDescription();
    EXPECT_FALSE(find<QLineEdit>("Name")->isEnabled());
    const std::string name = designer->alterTable()->indexesInfo.at(0)->name;
    QTest::keyClicks(QApplication::focusWidget(), "x");
    const int row = rows->currentIndex().row();
    key(Qt::Key_Down);
    EXPECT_NE(rows->currentIndex().row(), row) << "Down did not move in the rows";
    goBack();
    EXPECT_EQ(designer->alterTable()->indexesInfo.at(0)->name, name);
    EXPECT_EQ(shell(file, "SELECT name, sql FROM sqlite_master ORDER BY name;"), before);
}

}  // namespace
}  // namespace cobblemere
