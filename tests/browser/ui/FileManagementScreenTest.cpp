#include <QApplication>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "FixtureDatabase.h"
#include "ShellCommand.h"
#include "browser/CMRecentsManager.h"
#include "browser/CompanionFileOperations.h"
#include "browser/ui/CMFileListBrowser.h"
#include "foundation/ui/EditMenu.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::chooseRowMenuItem;
using testing::clickListRow;
using testing::clickShown;
using testing::findListRow;
using testing::isTextShown;
using testing::shownField;
using testing::sqlite3Output;
using testing::waitUntil;

// Rows of a shown folder screen, managed through their context menu, keys and the toolbar.
class FileManagementTest : public testing::BrowserScreenTest {
protected:
    void SetUp() override {
        testing::BrowserScreenTest::SetUp();
        registerAppMenuItems();
        EditMenu::installShortcuts(window);
    }
    void TearDown() override {
        testing::dismissPresented(QPointer<CMFileListBrowser>(browser));
        testing::BrowserScreenTest::TearDown();
    }

    void showFolder(const fs::path& folder) {
        browser = new CMFileListBrowser();
        browser->setDirectory(folder);
        browser->fileListCommon().setAllowedUTIs(testing::everyType());
        show(browser);
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(waitUntil([&] { return !ProgressHUD::of(browser->progressHUDHost()); }));
    }

    // Companion files are rows of their own; the tests follow the databases.
    static bool isCompanion(const CMFileItemPtr& item) {
        const std::string name = item->fileURL().filename().string();
        for (const std::string& suffix : CobblemereConstants::sidecarFileSuffixes()) {
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        }
        return false;
    }

    // The row's context menu item, chosen with the mouse.
    static ::testing::AssertionResult fromMenu(const std::string& row, const std::string& item) {
        return chooseRowMenuItem(QString::fromStdString(row), QString::fromStdString(item));
    }

    ::testing::AssertionResult rowsAre(std::vector<std::string> names) {
        std::vector<std::string> shown;
        const bool same = waitUntil([&] {
            shown.clear();
            for (const CMFileItemPtr& item : browser->rows()) {
                if (!isCompanion(item)) shown.push_back(item->fileURL().filename().string());
            }
            return shown == names;
        });
        if (same) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "rows:";
        for (const std::string& name : shown) failure << " " << name;
        return failure;
    }

    void renameTo(const std::string& text) {
        QLineEdit* field = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (field = shownField("File Name")) || (field = shownField("Folder Name")); }));
        testing::typeInto(field, QString::fromStdString(text));
        ASSERT_TRUE(clickShown("OK"));
    }

    CMFileListBrowser* browser = nullptr;
};

TEST_F(FileManagementTest, DuplicateNamesTheCopyAfterTheOriginal) {
    testing::writeFile(docs / "Sales.db", "s");
    testing::writeFile(docs / "notes", "n");
    fs::create_directories(docs / "Data" / "inner");
    showFolder(docs);

    struct Step {
        const char* row;
        const char* copy;
    };
    for (const Step& step : {Step{"Sales.db", "Sales 2.db"}, Step{"Sales.db", "Sales 3.db"}, Step{"Data", "Data 2"},
                             Step{"notes", "notes 2"}}) {
        ASSERT_TRUE(fromMenu(step.row, "Duplicate")) << step.row;
        ASSERT_TRUE(waitUntil([&] { return bool(findListRow(step.copy)); })) << step.copy;
    }
    EXPECT_TRUE(fs::is_directory(docs / "Data 2" / "inner"));
    EXPECT_EQ(testing::readFile(docs / "Sales 3.db"), "s");
    EXPECT_TRUE(opened.empty()) << "a copy is not opened";
}

struct RenameCase {
    const char* item;
    const char* typed;
    const char* result;
};

class RenameNameTest : public FileManagementTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameNameTest, TypedNameKeepsAKnownExtension) {
    const RenameCase& c = GetParam();
    if (std::string(c.item) == "Data") {
        fs::create_directories(docs / c.item);
    } else {
        testing::writeFile(docs / c.item, "content");
    }
    showFolder(docs);
    ASSERT_TRUE(fromMenu(c.item, "Rename"));
    ASSERT_TRUE(isTextShown(QString("Rename \"%1\"").arg(c.item)));
    renameTo(c.typed);
    ASSERT_TRUE(rowsAre({c.result}));
    EXPECT_TRUE(fs::exists(docs / c.result));
}

INSTANTIATE_TEST_SUITE_P(Names, RenameNameTest,
                         ::testing::Values(RenameCase{"a.db", "b", "b.db"}, RenameCase{"a.db", "b.sqlite", "b.sqlite"},
                                           RenameCase{"a.db", "b.txt", "b.txt.db"},
                                           RenameCase{"query.sql", "query.csv", "query.csv"},
                                           RenameCase{"Data", "Data.old", "Data.old"}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(FileManagementTest, F2RenamesTheCurrentRowAndATakenNameLoopsBackToThePrompt) {
    testing::writeFile(docs / "a.db", "a");
    testing::writeFile(docs / "b.db", "b");
    showFolder(docs);
    ASSERT_TRUE(clickListRow("a.db"));
    ASSERT_TRUE(testing::waitUntilQuiet());
    opened.clear();
    QTest::keyClick(findListRow("a.db").list, Qt::Key_F2);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = shownField("File Name")); }));
    EXPECT_EQ(field->text(), "a.db");
    EXPECT_EQ(field->selectedText(), "a");

    QTest::keyClicks(field, "b");  // replaces the selected name part
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(
        waitUntil([&] { return isTextShown("The name \"b.db\" is already taken. Please choose a different name."); }));
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(waitUntil([&] { return (field = shownField("File Name")) && field->text() == "b.db"; }));
    testing::typeInto(field, "c");
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(rowsAre({"b.db", "c.db"}));
    EXPECT_EQ(testing::readFile(docs / "b.db"), "b");
    EXPECT_EQ(testing::readFile(docs / "c.db"), "a");

    // The same name, or no name, does nothing.
    ASSERT_TRUE(fromMenu("c.db", "Rename"));
    renameTo("c");
    ASSERT_TRUE(testing::drain());
    EXPECT_FALSE(isTextShown("Error"));
    EXPECT_TRUE(rowsAre({"b.db", "c.db"}));
}

TEST_F(FileManagementTest, DeleteAsksAboutOneNamedItemOrACountAndDeletesCompanionsToo) {
    testing::writeFile(docs / "a.db", "a");
    testing::writeFile(docs / "a.db-journal", "j");
    for (const char* name : {"b.sql", "c.csv", "d.db"}) testing::writeFile(docs / name, "x");
    showFolder(docs);
    ASSERT_TRUE(testing::waitUntilQuiet());

    // Three selected rows, with the toolbar's delete button. This comes first: a deletion's
    // answer reaches the screen through the list's own reload, and it ends select mode
    // whenever it lands, on a busy machine after a later click on Select too.
    ASSERT_TRUE(clickShown("Select"));
    ASSERT_TRUE(clickListRow("b.sql"));
    for (const char* name : {"c.csv", "d.db"}) ASSERT_TRUE(clickListRow(name, {}, Qt::ControlModifier));
    ASSERT_EQ(browser->tableView()->indexPathsForSelectedRows().size(), 3u);
    ASSERT_TRUE(clickShown("Delete"));
    ASSERT_TRUE(waitUntil([&] { return isTextShown("Are you sure you want to delete 3 item(s)?"); }));
    EXPECT_TRUE(isTextShown("These items will be deleted immediately. You can't undo this action."));
    ASSERT_TRUE(clickShown("Delete"));
    ASSERT_TRUE(rowsAre({"a.db"}));
    for (const char* name : {"b.sql", "c.csv", "d.db"}) EXPECT_FALSE(fs::exists(docs / name)) << name;
    EXPECT_TRUE(waitUntil([&] { return !browser->isEditing(); })) << "deleting ends the selection";
    ASSERT_TRUE(testing::waitUntilQuiet());

    // One row, with the Delete key.
    ASSERT_TRUE(clickListRow("a.db"));
    QTest::keyClick(findListRow("a.db").list, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return isTextShown("Are you sure you want to delete \"a.db\"?"); }));
    EXPECT_TRUE(isTextShown("This item will be deleted immediately. You can't undo this action."));
    ASSERT_TRUE(clickShown("Cancel"));
    EXPECT_TRUE(fs::exists(docs / "a.db"));
    ASSERT_TRUE(fromMenu("a.db", "Delete"));
    ASSERT_TRUE(waitUntil([&] { return isTextShown("Are you sure you want to delete \"a.db\"?"); }));
    ASSERT_TRUE(clickShown("Delete"));
    ASSERT_TRUE(rowsAre({}));
    ASSERT_TRUE(testing::drain(CMRecentsManager::shared().execQueue()));  // companions go after the database
    EXPECT_TRUE(fs::is_empty(docs));
}

// Select mode with the keyboard alone: Tab goes round every bar button (Share... and Delete
// of the toolbar included) and back to the file list, where the keys choose the files that
// Delete then removes.
TEST_F(FileManagementTest, SelectModeIsUsableWithTheKeyboardAlone) {
    for (const char* name : {"b.sql", "c.csv", "d.db"}) testing::writeFile(docs / name, "x");
    showFolder(docs);
    ASSERT_TRUE(rowsAre({"b.sql", "c.csv", "d.db"}));
    QWidget* select = testing::findShown("Select");
    ASSERT_NE(select, nullptr);
    select->setFocus(Qt::TabFocusReason);
    QTest::keyClick(select, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return browser->isEditing(); }));
    QWidget* list = browser->tableView()->treeWidget();
    // The keyboard stays on the button, now Done.
    ASSERT_TRUE(waitUntil([] { return testing::shownName(QApplication::focusWidget()) == "Done"; }));
    QStringList reached;
    for (int i = 0; i < 20 && QApplication::focusWidget() != list; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        reached << (now ? testing::shownName(now) + " (" + now->metaObject()->className() + ")" : "nothing");
    }
    ASSERT_EQ(QApplication::focusWidget(), list) << reached.join(", ").toStdString();
    // The keys choose two files.
    auto* tree = static_cast<QAbstractItemView*>(list);
    tree->setCurrentIndex(testing::shownRow(tree, "b.sql"));
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(browser->tableView()->indexPathsForSelectedRows().size(), 2u);
    // Round once more: the toolbar's buttons, now usable, are on the way.
    QStringList round;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == list) break;
        round << testing::shownName(now);
    }
    EXPECT_EQ(QApplication::focusWidget(), list) << round.join(", ").toStdString();
    EXPECT_TRUE(round.contains("Delete")) << round.join(", ").toStdString();
    EXPECT_TRUE(round.contains("Share...")) << round.join(", ").toStdString();

    // Delete from the toolbar, pressed with Space, removes them.
    QWidget* trash = nullptr;
    for (int i = 0; i < 20 && testing::shownName(QApplication::focusWidget()) != "Delete"; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    trash = QApplication::focusWidget();
    ASSERT_EQ(testing::shownName(trash), "Delete");
    ASSERT_TRUE(trash->isEnabled());
    QTest::keyClick(trash, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return isTextShown("Are you sure you want to delete 2 item(s)?"); }));
    ASSERT_TRUE(clickShown("Delete"));
    ASSERT_TRUE(rowsAre({"d.db"}));
    EXPECT_FALSE(fs::exists(docs / "b.sql"));
    EXPECT_FALSE(fs::exists(docs / "c.csv"));
}

// After a copy or a rename the new row is both the highlighted row and the keyboard's row: Up
// then Delete asks about the row shown selected, never about another.
TEST_F(FileManagementTest, AfterDuplicateOrRenameTheKeyboardRowIsTheHighlightedRow) {
    struct Case {
        const char* command;
        const char* after;  // the row that is highlighted then
        const char* above;  // the row above it, which Up highlights
    };
    for (const char* name : {"a.db", "m.db", "numbers.db"}) testing::writeFile(docs / name, name);
    showFolder(docs);
    // Rows sort by name: "m 2.db" comes before "m.db".
    for (const Case& c : {Case{"Duplicate", "m 2.db", "a.db"}, Case{"Rename", "n.db", "m 2.db"}}) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(fromMenu("m.db", c.command));
        if (std::string(c.command) == "Rename") renameTo("n");
        ASSERT_TRUE(waitUntil([&] { return bool(findListRow(c.after)); }));
        ASSERT_TRUE(testing::waitUntilQuiet());
        QTreeWidget* list = findListRow(c.after).list;
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->text(0).section('\n', 0, 0), c.after);
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().front(), list->currentItem());

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Up);
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().front()->text(0).section('\n', 0, 0), c.above);
        QTest::keyClick(list, Qt::Key_Delete);
        ASSERT_TRUE(
            waitUntil([&] { return isTextShown(QString("Are you sure you want to delete \"%1\"?").arg(c.above)); }));
        ASSERT_TRUE(clickShown("Cancel"));
    }
    EXPECT_TRUE(fs::exists(docs / "numbers.db"));
}

// The list refreshes while a row's menu is open (a file appears above it): Delete still asks
// about, and deletes, the row the menu was opened on.
TEST_F(FileManagementTest, DeleteFromARowsMenuActsOnThatRowThoughTheListChangedMeanwhile) {
    testing::writeFile(docs / "b.db", "b");
    testing::writeFile(docs / "c.db", "c");
    showFolder(docs);
    const testing::ShownListRow row = findListRow("b.db");
    ASSERT_TRUE(row);
    bool chosen = false;
    testing::rightClick(row.list->viewport(), row.center(), [&] {
        testing::writeFile(docs / "a.db", "a");
        if (rowsAre({"a.db", "b.db", "c.db"})) chosen = testing::clickMenuItem("Delete");
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
    });
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(waitUntil([&] { return isTextShown("Are you sure you want to delete \"b.db\"?"); }));
    ASSERT_TRUE(clickShown("Delete"));
    ASSERT_TRUE(rowsAre({"a.db", "c.db"}));
    EXPECT_EQ(testing::readFile(docs / "a.db"), "a");
    EXPECT_EQ(testing::readFile(docs / "c.db"), "c");
}

// Every committed row of a WAL database follows it, also the rows still in its -wal while a
// reader keeps them from being checkpointed.
TEST_F(FileManagementTest, WalDatabaseKeepsItsCommittedRowsThroughRenameDuplicateAndDelete) {
    const fs::path original = docs / "live.db";
    testing::WalDatabaseWithReader walDatabase(original, 42);
    ASSERT_GT(fs::file_size(original.string() + "-wal"), 0u);
    showFolder(docs);

    ASSERT_TRUE(fromMenu("live.db", "Rename"));
    renameTo("renamed");
    ASSERT_TRUE(rowsAre({"renamed.db"}));
    const fs::path renamed = docs / "renamed.db";
    EXPECT_TRUE(fs::exists(renamed.string() + "-wal"));
    EXPECT_FALSE(fs::exists(original.string() + "-wal")) << "no stale -wal is left behind";
    EXPECT_EQ(sqlite3Output(renamed, "SELECT count(*), sum(x) FROM t;"), "42|903\n");

    ASSERT_TRUE(fromMenu("renamed.db", "Duplicate"));
    ASSERT_TRUE(rowsAre({"renamed 2.db", "renamed.db"}));
    EXPECT_EQ(sqlite3Output(docs / "renamed 2.db", "SELECT count(*), sum(x) FROM t;"), "42|903\n");

    ASSERT_TRUE(fromMenu("renamed.db", "Delete"));
    ASSERT_TRUE(waitUntil([&] { return bool(testing::findShown("Delete")); }));
    ASSERT_TRUE(clickShown("Delete"));
    ASSERT_TRUE(rowsAre({"renamed 2.db"}));
    // The companions go after the database, on the queue that deletes.
    ASSERT_TRUE(testing::drain(CMRecentsManager::shared().execQueue()));
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(renamed.string() + suffix)) << suffix;
}

}  // namespace
}  // namespace cobblemere
