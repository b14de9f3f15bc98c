/*
 * Runs CMFileList::importInboxFiles on real folders: each test places files in one or both
 * inboxes, imports them, then checks the returned map, the files on disk or the events posted.
 * Both inbox paths come from CobblemereConstants and are shared by the tests, so the fixture
 * empties them before and after each one, while the destination is a fresh folder each time.
 * Events are counted by an observer and may arrive after the import returns, so a test drains or
 * waits before it reads the count.
 */
#include <gtest/gtest.h>

#include "ExfatVolume.h"
#include "TestFiles.h"
#include "Wait.h"
#include "TestEnvironment.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMFileList.h"
#include "foundation/CobblemereConstants.h"
#include "platform/NotificationCenter.h"

namespace cobblemere {
namespace {

using testing::writeFile;
namespace fs = std::filesystem;

class InboxImport : public ::testing::Test {
protected:
    void SetUp() override {
        inbox = CobblemereConstants::inboxDirectoryURL();
        temporaryInbox = CobblemereConstants::temporaryInboxDirectoryURL();
        destination = testing::makeTempDir();
        fs::remove_all(inbox);
        fs::remove_all(temporaryInbox);
        ASSERT_TRUE(testing::drain());  // events of earlier tests are delivered before counting starts
        token = NotificationCenter::defaultCenter().addObserver(
            CMFileList::eventNotificationName, [this](const Notification& notification) {
                const auto& event = *static_cast<const CMFileList::Event*>(notification.object);
                // Counts only items directly in the destination: an event without an item, or for
                // a file in a subfolder, is ignored.
                if (event.fileItem && event.fileItem->fileURL().parent_path() == destination) ++events;
            });
    }
    void TearDown() override {
        fs::remove_all(inbox);
        fs::remove_all(temporaryInbox);
    }
    fs::path inbox, temporaryInbox, destination;
    int events = 0;
    // Declared last, so it is destroyed first, while the paths and the count that the callback
    // reads through `this` still exist.
    ObserverToken token;
};

TEST_F(InboxImport, NothingToImportPostsNothing) {
    auto result = CMFileList::importInboxFiles(destination);
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.movedPaths.empty());
    // Without the drain, an event still on its way would be missed and the zero below would prove
    // nothing.
    ASSERT_TRUE(testing::drain());
    EXPECT_EQ(events, 0);
}

TEST_F(InboxImport, ArrivalsGetFreeNamesAndOneEvent) {
    writeFile(destination / "report.db", "old");
    writeFile(destination / "report 2.db", "older");
    writeFile(inbox / "report.db", "new");
    writeFile(temporaryInbox / "notes.sql", "sql");
    auto result = CMFileList::importInboxFiles(destination);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.movedPaths.size(), 2u);
    // The map goes from the normalised source path to the final path. "report.db" and "report
    // 2.db" are taken, so the arrival becomes "report 3.db".
    EXPECT_EQ(result.movedPaths.at(normalisedItemPath(inbox / "report.db")), (destination / "report 3.db").string());
    EXPECT_EQ(result.movedPaths.at(normalisedItemPath(temporaryInbox / "notes.sql")),
              (destination / "notes.sql").string());
    EXPECT_EQ(testing::readFile(destination / "report 3.db"), "new");
    EXPECT_EQ(testing::readFile(destination / "report.db"), "old");
    // fs::is_empty throws if the folder is missing, so the import must empty the inbox yet leave
    // the folder itself.
    EXPECT_TRUE(fs::is_empty(inbox));
    EXPECT_TRUE(testing::waitFor([&] { return events == 1; }));
    // Two files were moved but one event is expected; draining after the first lets a surplus one
    // show up in the count.
    ASSERT_TRUE(testing::drain());
    EXPECT_EQ(events, 1);
}

TEST_F(InboxImport, AppleDoubleCompanionsInSubfoldersAreDropped) {
    writeFile(inbox / "Sub" / "x.csv");
    writeFile(inbox / "Sub" / "._x.csv");
    writeFile(inbox / "Sub" / "._y.csv");
    writeFile(inbox / "._top.csv");
    writeFile(inbox / "top.csv");
    auto result = CMFileList::importInboxFiles(destination);
    ASSERT_FALSE(result.error);
    EXPECT_TRUE(fs::exists(destination / "Sub" / "x.csv"));
    EXPECT_FALSE(fs::exists(destination / "Sub" / "._x.csv"));
    // Kept because no "y.csv" lies beside it, whereas "._x.csv" had its "x.csv" and was dropped.
    EXPECT_TRUE(fs::exists(destination / "Sub" / "._y.csv"));
    EXPECT_TRUE(fs::exists(destination / "._top.csv"));  // the top level is not examined
}

TEST_F(InboxImport, ADatabaseArrivesWithItsWalUnderItsNewName) {
    writeFile(destination / "live.db", "existing");
    writeFile(inbox / "live.db", "main");
    writeFile(inbox / "live.db-wal", "committed");
    auto result = CMFileList::importInboxFiles(destination);
    ASSERT_FALSE(result.error);
    // The -wal travels with its database and gets no entry of its own.
    EXPECT_EQ(result.movedPaths.size(), 1u);
    EXPECT_EQ(testing::readFile(destination / "live 2.db-wal"), "committed");
    // Under its old name the -wal would sit beside the existing "live.db", and SQLite would take
    // it for that database's log.
    EXPECT_FALSE(fs::exists(destination / "live.db-wal"));
}

// The temporary inbox and the documents folder on two fresh exFAT volumes (through exfat-fuse),
// which give the database's new copy its source's inode number and times: the arriving database
// is moved across whole with its companions, leaving the inbox empty.
TEST_F(InboxImport, AcrossTwoExfatVolumesADatabaseArrivesWhole) {
    testing::ExfatVolume documents(16 << 20);
    if (documents.absent()) GTEST_SKIP() << documents.reason();
    ASSERT_TRUE(documents.mounted()) << documents.reason();
    // SetUp removed this folder, and it has to exist to serve as the second volume's mount point.
    fs::create_directories(temporaryInbox);
    const testing::ExfatVolume incoming(16 << 20, temporaryInbox);
    ASSERT_TRUE(incoming.mounted()) << incoming.reason();
    writeFile(temporaryInbox / "sales.db", "main");
    writeFile(temporaryInbox / "sales.db-wal", "committed");
    writeFile(temporaryInbox / "sales.db-shm", "index");

    auto result = CMFileList::importInboxFiles(documents.path());
    ASSERT_FALSE(result.error) << result.error->message;
    EXPECT_EQ(result.movedPaths.size(), 1u);
    EXPECT_EQ(testing::readFile(documents.path() / "sales.db"), "main");
    EXPECT_EQ(testing::readFile(documents.path() / "sales.db-wal"), "committed");
    EXPECT_EQ(testing::readFile(documents.path() / "sales.db-shm"), "index");
    EXPECT_TRUE(fs::is_empty(temporaryInbox));
}

}  // namespace
}  // namespace cobblemere
