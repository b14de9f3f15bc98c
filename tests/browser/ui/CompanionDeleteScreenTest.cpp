#include <QApplication>
#include <gtest/gtest.h>

#include "../CompanionFixtures.h"
#include "BrowserScreenTestSupport.h"
#include "ShellCommand.h"
#include "browser/ui/CMFileListBrowser.h"
#include "foundation/ui/EditMenu.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::clickShown;
using testing::isTextShown;
using testing::sqlite3Output;
using testing::waitUntil;

class CompanionDeleteTest : public testing::BrowserScreenTest {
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
    // Return in the question shown now, as a person presses it there.
    static void pressReturnInQuestion() {
        QWidget* question = QApplication::activeModalWidget();
        ASSERT_NE(question, nullptr);
        QApplication::setActiveWindow(question);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : question, Qt::Key_Return);
    }

    CMFileListBrowser* browser = nullptr;
};

// Deleting a -wal that holds committed rows, or a hot -journal, on its own asks with what is
// lost, Return keeps the file, and the offer writes it into the database first: afterwards the
// companion is gone and the database alone holds every row, whole.
TEST_F(CompanionDeleteTest, ACompanionHoldingDataSaysWhatIsLostAndIsWrittenIntoItsDatabaseFirst) {
    struct Case {
        const char* database;
        const char* companion;
        ::testing::AssertionResult (*make)(const fs::path&);
        const char* warning;
        const char* offer;
        const char* check;  // on the database alone afterwards
        const char* expected;
    };
    const Case cases[] = {
        {"shop.db", "shop.db-wal", testing::walWithTenRows,
         "\"shop.db-wal\" holds changes not yet written into \"shop.db\"; deleting it loses them.",
         "Write Changes First", "SELECT count(*), sum(x) FROM t;", "10|55\n"},
        {"till.db", "till.db-journal", testing::hotJournalOverTenRows,
         "\"till.db-journal\" holds what \"till.db\" needs to undo a change that did not finish; deleting it "
         "leaves \"till.db\" half-written.",
         "Restore Database First",
         "PRAGMA integrity_check; SELECT count(*) FROM t WHERE x GLOB 'a*' AND x NOT GLOB '*b*';", "ok\n10\n"},
    };
    for (const Case& c : cases) ASSERT_TRUE(c.make(docs / c.database)) << c.database;
    showFolder(docs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.companion);
        const fs::path companion = docs / c.companion;
        const std::string before = testing::readFile(companion);
        const QString question = QString("Are you sure you want to delete \"%1\"?").arg(c.companion);
        const QString message = QString::fromStdString(
            std::string(c.warning) + "\nThis item will be deleted immediately. You can't undo this action.");

        ASSERT_TRUE(testing::chooseRowMenuItem(c.companion, "Delete"));
        ASSERT_TRUE(waitUntil([&] { return isTextShown(question); }));
        EXPECT_TRUE(isTextShown(message));
        pressReturnInQuestion();
        ASSERT_TRUE(waitUntil([&] { return !isTextShown(question); }));
        ASSERT_TRUE(testing::drain());
        EXPECT_TRUE(testing::readFile(companion) == before) << "Return keeps the file as it was";

        ASSERT_TRUE(testing::chooseRowMenuItem(c.companion, "Delete"));
        ASSERT_TRUE(waitUntil([&] { return isTextShown(question); }));
        ASSERT_TRUE(clickShown(c.offer));
        ASSERT_TRUE(waitUntil([&] { return !fs::exists(companion); }));
        EXPECT_EQ(sqlite3Output(docs / c.database, c.check), c.expected);
        EXPECT_FALSE(isTextShown("Error"));
        // The list drops the row before the next case opens a row's menu.
        ASSERT_TRUE(waitUntil([&] { return !testing::findListRow(c.companion); }));
        ASSERT_TRUE(testing::waitUntilQuiet());
    }
}

// Deleting a -wal together with its -shm: writing the changes first also takes the -shm away
// (SQLite removes it with the WAL), which is no failure; the database alone holds every row.
TEST_F(CompanionDeleteTest, WritingAWalFirstDeletesTheOtherSelectedItemsWithoutAFalseError) {
    ASSERT_TRUE(testing::walWithTenRows(docs / "shop.db"));
    testing::writeFile(docs / "notes.txt", "n");
    ASSERT_TRUE(fs::exists(docs / "shop.db-shm"));
    showFolder(docs);
    ASSERT_TRUE(clickShown("Select"));
    ASSERT_TRUE(testing::clickListRow("shop.db-wal"));
    for (const char* name : {"shop.db-shm", "notes.txt"})
        ASSERT_TRUE(testing::clickListRow(name, {}, Qt::ControlModifier));
    ASSERT_TRUE(clickShown("Delete"));
    ASSERT_TRUE(waitUntil([&] { return isTextShown("Are you sure you want to delete 3 item(s)?"); }));
    EXPECT_TRUE(
        isTextShown("\"shop.db-wal\" holds changes not yet written into \"shop.db\"; deleting it loses "
                    "them.\nThese items will be deleted immediately. You can't undo this action."));
    ASSERT_TRUE(clickShown("Write Changes First"));
    for (const char* name : {"shop.db-wal", "shop.db-shm", "notes.txt"})
        EXPECT_TRUE(waitUntil([&] { return !fs::exists(docs / name); })) << name;
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_FALSE(isTextShown("Error"));
    EXPECT_EQ(sqlite3Output(docs / "shop.db", "SELECT count(*), sum(x) FROM t;"), "10|55\n");
}

}  // namespace
}  // namespace cobblemere
