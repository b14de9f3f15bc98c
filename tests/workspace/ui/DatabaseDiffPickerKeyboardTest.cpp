// The Database Diff form's picker used by keyboard alone, as a screen reader follows it: the
// picker is a named window that announces where the keyboard is when it opens, and after a
// choice the keyboard is back on "Database to diff", whose row shows the chosen database.
#include <QAccessible>
#include <QAbstractItemView>
#include <QDialog>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include "DatabaseWindowTestSupport.h"
#include "ShownControls.h"
#include "TestFiles.h"
#include "foundation/CobblemereConstants.h"
#include "workspace/ui/DatabaseDiffTableViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The controls the keyboard enters while it lives (the focus-in events, from which a screen
// reader's focus events are made), by their window's title and their kind.
class FocusIns : public QObject {
public:
    FocusIns() { qApp->installEventFilter(this); }
    ~FocusIns() override { qApp->removeEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            seen << widget->window()->windowTitle() + ": " + widget->metaObject()->className();
        }
        return false;
    }
};

// What a screen reader reads of the list's current row: its title and value.
QString currentRowRead(QAbstractItemView* list) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    QAccessibleTableInterface* rows = view ? view->tableInterface() : nullptr;
    const int row = list->currentIndex().row();
    if (!rows || row < 0) return {};
    QAccessibleInterface* title = rows->cellAt(row, 0);
    QAccessibleInterface* value = rows->cellAt(row, 1);
    return (title ? title->text(QAccessible::Name) : QString()) + " " +
           (value ? value->text(QAccessible::Name) : QString());
}

class DatabaseDiffPickerKeyboard : public testing::DatabaseWindowTest {
protected:
    void SetUp() override {
        testing::DatabaseWindowTest::SetUp();
        docs = CobblemereConstants::documentsDirectoryURL();
        emptyFolder(docs);
        runScript(docs / "other.db", "CREATE TABLE t(x);");
        file = dir / "shop.db";
        runScript(file, "CREATE TABLE t(x);");
        routes->databaseDiffScreen = [](const fs::path& url) {
            auto* form = new DatabaseDiffTableViewController;
            form->database1URL = url;
            return form;
        };
        open(file);
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        testing::DatabaseWindowTest::TearDown();
        emptyFolder(docs);
    }

    static std::string focusDescription() {
        QWidget* focused = QApplication::focusWidget();
        if (!focused) return "nothing";
        return std::string(focused->metaObject()->className()) + " '" + shownName(focused).toStdString() + "'";
    }
    static void key(Qt::Key key) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "the keyboard is nowhere";
        QTest::keyClick(focused, key);
    }
    // Down in the focused list until its current row is `text`.
    static void downTo(const QString& text) {
        auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
        ASSERT_NE(list, nullptr) << "the keyboard is on " << focusDescription();
        auto current = [&] { return list->currentIndex().data().toString().section('\n', 0, 0); };
        for (int i = 0; i < 12 && current() != text; ++i) QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(current(), text);
    }

    fs::path docs, file;
};

TEST_F(DatabaseDiffPickerKeyboard, ThePickerIsNamedTakesTheKeyboardAndGivesItBackToItsRow) {
    // The sidebar's Database Diff, then the form's "Database to diff", by keys.
    QTreeWidget* sidebarList = sidebar->tableView()->treeWidget();
    sidebarList->setFocus(Qt::TabFocusReason);
    downTo("Database Diff");
    key(Qt::Key_Return);
    DatabaseDiffTableViewController* form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = dynamic_cast<DatabaseDiffTableViewController*>(detail())) != nullptr; }));
    ASSERT_TRUE(waitUntilQuiet());
    QTreeWidget* formList = form->tableView()->treeWidget();
    for (int i = 0; i < 20 && QApplication::focusWidget() != formList; ++i) key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), formList) << "Tab never reached the form: " << focusDescription();
    // The rows show their titles in cell widgets: Down to the second.
    QTreeWidgetItem* database2Row = form->tableView()->item({0, 1});
    for (int i = 0; i < 4 && formList->currentItem() != database2Row; ++i) key(Qt::Key_Down);
    ASSERT_EQ(formList->currentItem(), database2Row);
    QDialog* picker = nullptr;
    {
        FocusIns focusIns;
        key(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return (picker = qobject_cast<QDialog*>(QApplication::activeModalWidget())); }));
        ASSERT_TRUE(waitUntilQuiet());  // its lists loaded under their overlay
        EXPECT_EQ(picker->windowTitle(), "Database to diff");
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused && picker->isAncestorOf(focused)) << "the keyboard is on " << focusDescription();
        EXPECT_FALSE(focusIns.seen.filter(QRegularExpression("^Database to diff: ")).isEmpty())
            << "the keyboard entered: " << focusIns.seen.join(" | ").toStdString();
    }
    // Browse › other.db, by keys.
    ASSERT_TRUE(clickTab("Browse"));
    ASSERT_TRUE(waitUntilQuiet());
    QAbstractItemView* files = viewShowingRow("other.db");
    ASSERT_NE(files, nullptr);
    files->setFocus(Qt::TabFocusReason);
    downTo("other.db");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return form->presentedViewController() == nullptr && form->database2(); }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(QApplication::focusWidget(), formList) << "the keyboard is on " << focusDescription();
    EXPECT_EQ(formList->currentItem(), form->tableView()->item({0, 1}));
    EXPECT_EQ(currentRowRead(formList), "Database to diff other");
}

// However the picker ends (a file clicked, Cancel, a file that is no database and its error
// answered), the keyboard is on "Database to diff" again.
TEST_F(DatabaseDiffPickerKeyboard, EveryWayOutOfThePickerLeavesTheKeyboardOnItsRow) {
    writeFile(docs / "broken.db", "this is no database, only text long enough to be read as one......");
    ASSERT_TRUE(clickRow("Database Diff", window.get()));
    DatabaseDiffTableViewController* form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = dynamic_cast<DatabaseDiffTableViewController*>(detail())) != nullptr; }));
    ASSERT_TRUE(waitUntilQuiet());
    QTreeWidget* formList = form->tableView()->treeWidget();
    struct Case {
        const char* way;
        std::function<void()> end;  // in the picker, on its Browse tab
        const char* shown;          // the database the row shows afterwards
    };
    const std::vector<Case> cases{
        {"a file clicked", [] { ASSERT_TRUE(clickRow("other.db")); }, "other"},
        {"Cancel", [] { ASSERT_TRUE(clickShown("Cancel")); }, "other"},
        {"a file that is no database",
         [] {
             ASSERT_TRUE(clickRow("broken.db"));
             ASSERT_TRUE(waitFor([] { return findShown("OK") != nullptr; }));
             ASSERT_TRUE(clickShown("OK"));
         },
         "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(clickShown("Database to diff", window.get()));
        ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        ASSERT_TRUE(clickTab("Browse"));
        ASSERT_TRUE(waitUntilQuiet());
        c.end();
        ASSERT_TRUE(waitFor([&] { return form->presentedViewController() == nullptr; }));
        ASSERT_TRUE(waitUntilQuiet());
        EXPECT_EQ(QApplication::focusWidget(), formList) << "the keyboard is on " << focusDescription();
        EXPECT_EQ(formList->currentItem(), form->tableView()->item({0, 1}));
        EXPECT_EQ(currentRowRead(formList), QString("Database to diff ") + c.shown);
    }
}

}  // namespace
}  // namespace cobblemere
