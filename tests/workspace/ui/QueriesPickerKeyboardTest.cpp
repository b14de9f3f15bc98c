// A script made new in the sidebar's Queries picker opens with the keyboard in its SQL editor:
// typing goes into the script, not into the sidebar. A script with text, clicked or chosen with
// Return, opens without the keyboard, which goes back to the sidebar that opened the picker.
#include <QTest>
#include <QTreeWidget>

#include <fstream>

#include "DatabaseWindowTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "editor/TextDocumentLimits.h"
#include "editor/ui/CMQueryTextView.h"
#include "editor/ui/LargeTextView.h"
#include "editor/ui/LargeTextViewController.h"
#include "foundation/CobblemereConstants.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/LargeScriptViewController.h"
#include "query/ui/QueryResultViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class QueriesPickerKeyboard : public testing::DatabaseWindowTest {
protected:
    void SetUp() override {
        testing::DatabaseWindowTest::SetUp();
        docs = CobblemereConstants::documentsDirectoryURL();
        fs::create_directories(docs);
        std::ofstream(docs / "report.sql") << "SELECT count(*) FROM items;";
        file = dir / "shop.db";
        runScript(file, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);");
        open(file);
        QApplication::setActiveWindow(window.get());
    }

    // The sidebar's Queries row, clicked; the picker on its Browse tab, listing the documents.
    void openPicker() {
        ASSERT_TRUE(clickRow("Queries", window.get()));
        ASSERT_TRUE(clickTab("Browse"));
        ASSERT_TRUE(waitFor([] { return viewShowingRow("report.sql") != nullptr; }));
        ASSERT_TRUE(waitUntilQuiet());
    }

    // The query screen shown in the detail column once its script is in the editor.
    QueryResultViewController* shownQueryScreen() {
        QueryResultViewController* query = nullptr;
        waitFor([&] {
            query = dynamic_cast<QueryResultViewController*>(detail());
            return query && query->queryEditor()->queryTextView() && query->queryEditor()->queryTextView()->isVisible();
        });
        EXPECT_TRUE(waitUntilQuiet());
        return query;
    }

    static std::string focusDescription() {
        QWidget* focused = QApplication::focusWidget();
        if (!focused) return "nothing";
        return std::string(focused->metaObject()->className()) + " '" + shownName(focused).toStdString() + "'";
    }

    // The keyboard is in the screen's SQL editor, and what is typed goes into the script.
    void expectTypingGoesIntoTheEditor(QueryResultViewController* query, const std::string& before) {
        ASSERT_NE(query, nullptr);
        CMQueryTextView* editor = query->queryEditor()->queryTextView();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == editor; }))
            << "the keyboard is on " << focusDescription();
        EXPECT_EQ(editor->plainText(), before);
        // The keys go where the keyboard is, as a person's do.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(target, " -- typed");
        EXPECT_EQ(editor->plainText(), before + " -- typed");
    }

    // The keyboard went back to the sidebar's list, where the picker was opened from.
    void expectTheKeyboardInTheSidebar() {
        QWidget* list = sidebar->tableView()->treeWidget();
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == list; }))
            << "the keyboard is on " << focusDescription();
    }

    fs::path docs;
    fs::path file;
};

TEST_F(QueriesPickerKeyboard, AScriptWithTextClickedInThePickerLeavesTheKeyboardInTheSidebar) {
    openPicker();
    ASSERT_TRUE(clickRow("report.sql"));
    QueryResultViewController* query = shownQueryScreen();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->queryEditor()->queryTextView()->plainText(), "SELECT count(*) FROM items;");
    expectTheKeyboardInTheSidebar();
}

TEST_F(QueriesPickerKeyboard, AScriptWithTextChosenWithReturnInThePickerLeavesTheKeyboardInTheSidebar) {
    openPicker();
    QAbstractItemView* list = viewShowingRow("report.sql");
    ASSERT_NE(list, nullptr);
    QApplication::setActiveWindow(list->window());
    list->setFocus(Qt::TabFocusReason);
    auto current = [&] { return list->currentIndex().data().toString().section('\n', 0, 0); };
    for (int i = 0; i < 10 && current() != "report.sql"; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(current(), "report.sql");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QueryResultViewController* query = shownQueryScreen();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->queryEditor()->queryTextView()->plainText(), "SELECT count(*) FROM items;");
    expectTheKeyboardInTheSidebar();
}

// A script made new in the picker (Add › New SQL File › a name) opens empty, ready for typing.
TEST_F(QueriesPickerKeyboard, AScriptMadeNewInThePickerTakesTheKeyboardIntoItsEditor) {
    openPicker();
    ASSERT_TRUE(clickShown("Add"));
    ASSERT_TRUE(clickRow("New SQL File"));
    QLineEdit* name = nullptr;
    ASSERT_TRUE(waitFor([&] { return (name = qobject_cast<QLineEdit*>(QApplication::focusWidget())) != nullptr; }));
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, "fresh");
    QTest::keyClick(name, Qt::Key_Return);
    QueryResultViewController* query = shownQueryScreen();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->queryEditor()->textDocument()->fileURL().filename(), "fresh.sql");
    expectTypingGoesIntoTheEditor(query, "");
}

// A picker closed without a choice opens nothing and gives the keyboard back to the sidebar.
TEST_F(QueriesPickerKeyboard, APickerCancelledLeavesTheKeyboardInTheSidebar) {
    ViewController* before = detail();
    openPicker();
    ASSERT_TRUE(clickShown("Cancel"));
    ASSERT_TRUE(waitFor([&] { return sidebar->presentedViewController() == nullptr; }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(detail(), before);
    expectTheKeyboardInTheSidebar();
}

// A script too large to edit opens read-only, without the keyboard, like any script with text.
TEST_F(QueriesPickerKeyboard, AScriptTooLargeToEditLeavesTheKeyboardInTheSidebar) {
    {
        std::ofstream big(docs / "big.sql");
        const std::string line = "SELECT count(*) FROM items; -- a line of a script too large to edit\n";
        for (std::uintmax_t written = 0; written <= TextDocumentLimits::maximumTextFileSize; written += line.size())
            big << line;
    }
    openPicker();
    ASSERT_TRUE(clickRow("big.sql"));
    LargeScriptViewController* screen = nullptr;
    ASSERT_TRUE(waitFor([&] {
        screen = dynamic_cast<LargeScriptViewController*>(detail());
        return screen && screen->textScreen()->showsFile() && screen->textScreen()->textView()->isVisible();
    }));
    ASSERT_TRUE(waitUntilQuiet());
    expectTheKeyboardInTheSidebar();
}

}  // namespace
}  // namespace cobblemere
