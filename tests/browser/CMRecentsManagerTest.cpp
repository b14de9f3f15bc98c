/*
 * Runs CMRecentsManager against real files and a JSON settings file in temporary folders, and
 * checks which documents it lists, in what order, and what reaches the disk. The fixture owns the
 * store, the set of externally bookmarked items and a counter of change notifications. Its add and
 * remove helpers wait for the queued work to end, so a test can read the list or the stored array
 * right after them. Tests change files or the external set first and then cause a fresh check,
 * usually with an empty removal.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "Wait.h"
#include "TestEnvironment.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMRecentsList.h"
#include "browser/CMRecentsManager.h"
#include "foundation/CobblemereConstants.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {

using testing::waitFor;
using testing::writeFile;
namespace fs = std::filesystem;

// The order of the members matters: they are destroyed in reverse, so the observer token goes
// before the manager it watches, and the manager before the external set and the store it was made
// from.
class Recents : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = testing::makeTempDir();
        storePath = dir / "standard.json";
        store = std::make_unique<UserDefaults>(storePath);
        // The test's own name makes the folder, so two tests of this fixture do not meet in the
        // shared documents directory. Files here need no cover, while those under `outside` are
        // listed only if an item in `external` covers them.
        documents = CobblemereConstants::documentsDirectoryURL() /
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(documents);
        outside = dir / "outside";
        fs::create_directories(outside);
        manager = makeManager();
        token = NotificationCenter::defaultCenter().addObserver(CMRecentsManager::didChangeNotificationName,
                                                                [this](const Notification& n) {
                                                                    // The notification center is shared, so a second
                                                                    // manager made by a test may post here too; only the
                                                                    // fixture's own is counted. The pointer is read at
                                                                    // each call, so the count follows a test that
                                                                    // replaces `manager`.
                                                                    if (n.object == manager.get()) ++notifications;
                                                                });
    }
    void TearDown() override {
        // Let queued store work finish before the store goes away: recording starts on the main
        // queue, saves on the manager's queue and announces on the main queue.
        EXPECT_TRUE(testing::drain());
        EXPECT_TRUE(testing::drain(manager->execQueue()));
        // The manager goes while the store still exists, and before its documents are deleted.
        manager.reset();
        fs::remove_all(documents);
    }

    std::shared_ptr<CMRecentsManager> makeManager() {
        // Hands out a copy of `external` as it is at the time of the call, so later inserts and
        // erasures take effect at the manager's next check.
        return CMRecentsManager::make(*store, [this] { return external; });
    }
    // Adds and waits until the addition has been saved and announced.
    void add(const fs::path& url) {
        // Read before the addition, so an early announcement is not missed. The wait must also end
        // for a document that is refused, so an addition has to announce even when the list stays
        // the same.
        int before = notifications;
        manager->addRecentDocument(url);
        ASSERT_TRUE(waitFor([&] { return notifications > before; }));
    }
    // With no URLs this takes out nothing by name, but still makes the manager check its entries
    // again; several tests use it for that.
    void remove(std::vector<fs::path> urls) {
        bool done = false;
        manager->removeRecentDocuments(std::move(urls), [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_TRUE(testing::drain());  // the change is announced on the main queue
    }

    fs::path storePath, documents, outside;
    std::unique_ptr<UserDefaults> store;
    CMFileItemSet external;
    std::shared_ptr<CMRecentsManager> manager;
    int notifications = 0;
    ObserverToken token;
};

TEST_F(Recents, ReopeningMovesTheEntryToTheFrontKeepingItsBookmark) {
    writeFile(documents / "a.db");
    writeFile(documents / "b.db");
    add(documents / "a.db");
    // The newest entry is stored first, and a.db is the only one so far, so index 0 is its
    // bookmark.
    auto firstBookmark = store->arrayValue(CMRecentsManager::storageKey)->at(0).bytesValue();
    add(documents / "b.db");
    add(documents / "a.db");
    EXPECT_EQ(manager->recentDocumentURLs(), (std::vector<fs::path>{documents / "a.db", documents / "b.db"}));
    auto stored = store->arrayValue(CMRecentsManager::storageKey);
    ASSERT_EQ(stored->size(), 2u);
    // Equal paths would say nothing about the bookmark itself, so its bytes are compared. Adding
    // a, b, a must leave two entries, the first with the bytes from the first addition.
    EXPECT_EQ(stored->at(0).bytesValue(), firstBookmark);
}

// Two windows on one settings folder record a document each: both are on disk, and a removal
// by one takes out only its own entry.
TEST_F(Recents, TwoWindowsKeepEachOthersDocuments) {
    writeFile(documents / "first.db");
    writeFile(documents / "second.db");
    // A second store object on the same file plays the other window. It is opened while no
    // document is recorded, so each side has to take in what the other writes later.
    UserDefaults secondStore(storePath);
    auto second = CMRecentsManager::make(secondStore, [this] { return external; });
    add(documents / "first.db");
    second->addRecentDocument(documents / "second.db");
    // add() cannot be used here because its counter ignores this manager. The main queue is
    // drained first, since recording starts there and then puts the save on the manager's queue.
    ASSERT_TRUE(testing::drain());
    ASSERT_TRUE(testing::drain(second->execQueue()));
    // Opens the file anew on each call, so it shows what is on disk and not what either window
    // holds in memory. Sorting leaves the order of the two writers out of the comparison.
    auto recorded = [&] {
        std::vector<fs::path> paths;
        for (const auto& entry :
             UserDefaults(storePath).arrayValue(CMRecentsManager::storageKey).value_or(PropertyValue::Array{}))
            paths.push_back(FileBookmark::recordedPath(*entry.bytesValue()).value_or(""));
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(recorded(), (std::vector<fs::path>{documents / "first.db", documents / "second.db"}));
    remove({documents / "first.db"});
    EXPECT_EQ(recorded(), (std::vector<fs::path>{documents / "second.db"}));
    // TearDown drains only the fixture's manager, so the second one's queue is emptied here,
    // before it and secondStore go out of scope.
    ASSERT_TRUE(testing::drain(second->execQueue()));
}

TEST_F(Recents, KeepsTheFiftyNewest) {
    // Two more than the limit of 50: d0 and d1 fall out, d51 ends up first and d2 last. The
    // additions are not awaited one by one; as they are written in turn, d51 at the front means
    // the earlier ones are done.
    for (int i = 0; i < 52; ++i) {
        writeFile(documents / ("d" + std::to_string(i) + ".db"));
        manager->addRecentDocument(documents / ("d" + std::to_string(i) + ".db"));
    }
    // Each add is written in turn on the store's queue, which a loaded machine runs slowly.
    ASSERT_TRUE(waitFor(
        [&] {
            auto urls = manager->recentDocumentURLs();
            return !urls.empty() && urls.front() == documents / "d51.db";
        },
        testing::slowMachineBound));
    auto urls = manager->recentDocumentURLs();
    ASSERT_EQ(urls.size(), 50u);
    EXPECT_EQ(urls.back(), documents / "d2.db");
}

TEST_F(Recents, EntriesLastWhileTheDocumentIsReachable) {
    writeFile(documents / "gone.db");
    writeFile(documents / "kept.db");
    writeFile(documents / "target.db");
    fs::create_symlink(documents / "target.db", documents / "linked.db");
    writeFile(outside / "loose.db");
    writeFile(outside / "Box" / "covered.db");
    writeFile(outside / "Bo" / "x");
    // Only a folder bookmarked as a whole covers what lies inside it, by whole components: Bo
    // covers nothing in Box, when a document there is added as when it is checked again.
    external.insert(CMFileItem::make(outside / "Bo"));
    for (auto url : {documents / "gone.db", documents / "linked.db", documents / "kept.db", outside / "loose.db",
                     outside / "Box" / "covered.db"})
        add(url);
    EXPECT_EQ(manager->recentDocumentURLs(),
              (std::vector<fs::path>{documents / "kept.db", documents / "linked.db", documents / "gone.db"}));
    external.insert(CMFileItem::make(outside / "Box"));
    // The first addition of this document was refused, so it is added again now that Box covers
    // it, and as the newest it comes first.
    add(outside / "Box" / "covered.db");

    // Gone, or no longer readable (the file its link names went): it leaves.
    fs::remove(documents / "gone.db");
    fs::remove(documents / "target.db");
    // Nothing is named, so gone.db and linked.db can leave only because the check finds them
    // unreachable.
    remove({});
    EXPECT_EQ(manager->recentDocumentURLs(),
              (std::vector<fs::path>{outside / "Box" / "covered.db", documents / "kept.db"}));
    // Removing the bookmarked folder's own URL is not needed: losing its cover is enough.
    external.erase(CMFileItem::make(outside / "Box"));
    remove({});
    EXPECT_EQ(manager->recentDocumentURLs(), std::vector<fs::path>{documents / "kept.db"});
    ASSERT_TRUE(store->waitUntilSaved(testing::personWaitBound));
    // A fresh store object reads the file itself: entries that left the list must be gone from the
    // disk too, not merely hidden.
    const auto stored = UserDefaults(storePath).arrayValue(CMRecentsManager::storageKey);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(FileBookmark::recordedPath(*stored->front().bytesValue()), documents / "kept.db");
}

TEST_F(Recents, RemovingTakesOutExactlyThoseDocumentsAndAlwaysAnnounces) {
    writeFile(documents / "a.db");
    writeFile(documents / "b.db");
    add(documents / "a.db");
    add(documents / "b.db");
    // Taken before both removals. The second names nothing and changes nothing, yet must announce
    // as well, so the count has to rise by at least 2.
    int before = notifications;
    remove({documents / "a.db"});
    EXPECT_EQ(manager->recentDocumentURLs(), std::vector<fs::path>{documents / "b.db"});
    remove({});
    EXPECT_EQ(manager->recentDocumentURLs(), std::vector<fs::path>{documents / "b.db"});
    EXPECT_TRUE(waitFor([&] { return notifications >= before + 2; }));
}

TEST_F(Recents, TrashedDocumentsAreNeverKept) {
    auto trashed = xdgTrashDirectory() / "files" / "t.db";
    writeFile(trashed);
    // The trash folder is covered on purpose. Otherwise the document would be refused as
    // unreachable and the test would pass without the trash rule.
    external.insert(CMFileItem::make(trashed.parent_path()));
    add(trashed);
    EXPECT_TRUE(manager->recentDocumentURLs().empty());
}

TEST_F(Recents, SurviveARestartAndMalformedEntriesAreSkippedButKept) {
    writeFile(documents / "a.db");
    add(documents / "a.db");
    // The empty external set is enough, because a.db lies in the documents directory.
    auto restarted = CMRecentsManager::make(*store, [] { return CMFileItemSet{}; });
    EXPECT_EQ(restarted->recentDocumentURLs(), std::vector<fs::path>{documents / "a.db"});

    // An entry this build cannot read hides neither the others nor itself from the next save.
    PropertyValue::Array mixed{PropertyValue(*FileBookmark::create(documents / "a.db")), PropertyValue("text")};
    store->set(CMRecentsManager::storageKey, PropertyValue(mixed));
    // The array was written past the old manager, so a new one is made to read it.
    manager = makeManager();
    EXPECT_EQ(manager->recentDocumentURLs(), std::vector<fs::path>{documents / "a.db"});
    writeFile(documents / "b.db");
    add(documents / "b.db");
    EXPECT_EQ(manager->recentDocumentURLs(), (std::vector<fs::path>{documents / "b.db", documents / "a.db"}));
    auto stored = store->arrayValue(CMRecentsManager::storageKey);
    ASSERT_TRUE(stored);
    // Two documents are listed but three entries are stored: b.db in front, then a.db, then the
    // unreadable text, still last.
    ASSERT_EQ(stored->size(), 3u);
    EXPECT_EQ(stored->back(), PropertyValue("text"));
}

TEST_F(Recents, ListShowsTheStoreFilteredByName) {
    for (auto name : {"notes.sql", "MySQL.db", "data.csv"}) {
        writeFile(documents / name);
        add(documents / name);
    }
    auto list = CMRecentsList::make({"unrelated.type"}, manager);
    bool changed = false;
    list->setRecentDocumentsDidChange([&] { changed = true; });
    bool loaded = false;
    list->reload([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    ASSERT_EQ(list->fileItems().size(), 3u);
    EXPECT_EQ(list->fileItems().front()->fileURL(), documents / "data.csv");
    for (const auto& item : list->fileItems()) {
        EXPECT_TRUE(item->isPresenting());
        EXPECT_FALSE(item->isRespondsForExternalFileAccessingControl());
    }
    list->setFilterText("SQL");
    // The filter ignores case, so "SQL" finds notes.sql as well as MySQL.db. MySQL.db comes first
    // because it was added later.
    ASSERT_EQ(list->filteredFileItems().size(), 2u);
    EXPECT_EQ(list->filteredFileItems()[0]->fileURL().filename(), "MySQL.db");
    list->setFilterText("");
    EXPECT_EQ(list->filteredFileItems(), list->fileItems());

    // A change of the store reloads the list and tells its screen.
    remove({documents / "data.csv"});
    // `changed` is never set back and an earlier load may have raised it, so the count of 2 is
    // what ties the wait to this removal.
    ASSERT_TRUE(waitFor([&] { return changed && list->fileItems().size() == 2; }));
}

}  // namespace
}  // namespace cobblemere
