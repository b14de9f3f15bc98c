// Presenting many items of a share that does not answer (a recents reload) waits one patience in
// all, and presenting an item again (a reload, a save of the external items) keeps its folder's
// watch.
#include <sys/inotify.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "StoppableShare.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "Wait.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsList.h"
#include "browser/CMRecentsManager.h"
#include "foundation/CobblemereConstants.h"
#include "platform/FolderWatcher.h"
#include "platform/PresenterRegistry.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {
namespace presented_again {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HangCatch;
using testing::StoppableShare;

// An action on a stopped share's items: the rows' facts and its looks wait a look's patience each,
// its registrations two patiences (one folder may hang alone), each at most once; the margin only
// catches a wait per item (or a hang, which the catch ends by resuming the share).
constexpr auto patiencesAndAMargin = 2 * FileBookmark::lookUpPatience + 2 * PresenterRegistry::watchPatience + 4s;

// Counts the kernel watches asked for per folder.
class AddWatchCounter {
public:
    AddWatchCounter() : asked_(std::make_shared<Asked>()) {
        FolderWatcher::setAddWatchCallForTesting(
            [asked = asked_](int fd, const std::string& folder, std::uint32_t mask) {
                {
                    std::lock_guard lock(asked->mutex);
                    ++asked->count[folder];
                }
                const int wd = ::inotify_add_watch(fd, folder.c_str(), mask);
                return wd >= 0 ? wd : -errno;
            });
    }
    ~AddWatchCounter() { FolderWatcher::setAddWatchCallForTesting({}); }
    int asked(const fs::path& folder) const {
        std::lock_guard lock(asked_->mutex);
        auto found = asked_->count.find(folder.string());
        return found == asked_->count.end() ? 0 : found->second;
    }

private:
    struct Asked {
        std::mutex mutex;
        std::map<std::string, int> count;
    };
    std::shared_ptr<Asked> asked_;
};

// Ten recent documents, each in a folder of its own on a share in the documents folder: the list
// presents them while the share is stopped (the first time, then again with every folder's watch
// being set up), and again with their watches in place. Each reload returns within the bound, and
// one with the watches in place keeps every one of them.
TEST(ShareItemsPresentedAgainTest, AReloadOfAStoppedSharesRecentsDoesNotWaitPerItem) {
    const fs::path dir = testing::makeTempDir("reload-stopped");
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / dir.filename();
    const fs::path source = dir / "source", mountPoint = documents / "Share";
    PropertyValue::Array entries;
    for (int i = 0; i < 10; ++i) testing::writeFile(source / ("d" + std::to_string(i)) / "a.db");
    fs::create_directories(mountPoint);
    StoppableShare share(source, mountPoint);
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    for (int i = 0; i < 10; ++i)
        entries.emplace_back(*FileBookmark::create(mountPoint / ("d" + std::to_string(i)) / "a.db"));
    UserDefaults store(dir / "standard.json");
    store.set(CMRecentsManager::storageKey, PropertyValue(entries));
    auto recents = CMRecentsManager::make(store, [] { return CMFileItemSet{}; });
    ASSERT_EQ(recents->recentDocumentURLs().size(), 10u);
    auto& watcher = FolderWatcher::shared();
    const auto before = watcher.watchCount();
    auto list = CMRecentsList::make({"unrelated.type"}, recents);
    auto reloadWithin = [&](const char* what) {
        SCOPED_TRACE(what);
        bool loaded = false;
        HangCatch hang([&] { share.resume(); }, patiencesAndAMargin);
        list->reload([&] { loaded = true; });
        EXPECT_TRUE(testing::waitFor([&] { return loaded; }));
        EXPECT_FALSE(hang.end()) << "waited for the stopped share per item";
        EXPECT_EQ(list->fileItems().size(), 10u);
    };

    share.stop();
    reloadWithin("presented first while the share is stopped");
    reloadWithin("presented again while every folder's watch is being set up");
    share.resume();
    ASSERT_TRUE(testing::waitFor([&] { return watcher.watchCount() == before + 10; }));

    share.stop();
    {
        AddWatchCounter counter;
        reloadWithin("presented again with every folder's watch in place");
        EXPECT_EQ(watcher.watchCount(), before + 10) << "a folder's watch ended";
        for (int i = 0; i < 10; ++i) EXPECT_EQ(counter.asked(mountPoint / ("d" + std::to_string(i))), 0) << i;
    }
    share.resume();
    // The watch kept follows another program's rename.
    fs::rename(mountPoint / "d0" / "a.db", mountPoint / "d0" / "b.db");
    EXPECT_TRUE(testing::waitFor([&] {
        for (const auto& item : list->fileItems())
            if (item->fileURL() == mountPoint / "d0" / "b.db") return true;
        return false;
    }));
    list.reset();
    ASSERT_TRUE(testing::drain(recents->execQueue()));
    recents.reset();
    EXPECT_TRUE(testing::waitFor([&] { return watcher.watchCount() == before; }));
}

// Ten external folders, each in a folder of its own on a share: the save that adds a local one
// presents them all again, keeping every folder's watch (none is asked for again), and another
// program's rename right after is followed.
TEST(ShareItemsPresentedAgainTest, ASaveOfTheExternalItemsKeepsTheirFoldersWatches) {
    const fs::path dir = testing::makeTempDir("external-again");
    const fs::path source = dir / "source", mountPoint = dir / "Share";
    for (int i = 0; i < 10; ++i) fs::create_directories(source / ("p" + std::to_string(i)) / "Item");
    fs::create_directories(mountPoint);
    fs::create_directories(dir / "Local");
    StoppableShare share(source, mountPoint);
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    UserDefaults standard(dir / "standard.json"), appGroup(dir / "group.json");
    PropertyValue::Array entries;
    for (int i = 0; i < 10; ++i)
        entries.emplace_back(*FileBookmark::create(mountPoint / ("p" + std::to_string(i)) / "Item"));
    appGroup.set(CMExternalFilesManager::storageKey, PropertyValue(entries));
    auto& watcher = FolderWatcher::shared();
    const auto before = watcher.watchCount();
    auto manager = CMExternalFilesManager::make(standard, &appGroup, [] { return nullptr; });
    ASSERT_EQ(manager->fileItems().size(), 10u);
    ASSERT_TRUE(testing::waitFor([&] { return watcher.watchCount() == before + 10; }));

    {
        AddWatchCounter counter;
        manager->addExternalURL(dir / "Local", false);
        EXPECT_EQ(manager->fileItems().size(), 11u);
        EXPECT_EQ(watcher.watchCount(), before + 11) << "a folder's watch ended";
        for (int i = 0; i < 10; ++i) EXPECT_EQ(counter.asked(mountPoint / ("p" + std::to_string(i))), 0) << i;
    }
    const fs::path from = mountPoint / "p0" / "Item", to = mountPoint / "p0" / "Renamed";
    fs::rename(from, to);
    EXPECT_TRUE(testing::waitFor([&] {
        for (const auto& item : manager->fileItems())
            if (item->fileURL() == to) return true;
        return false;
    }));
    manager.reset();
    EXPECT_TRUE(testing::waitFor([&] { return watcher.watchCount() == before; }));
}

// An item presented again, in a local folder or on a share, keeps its folder's watch (no new one
// is asked for) and follows another program's rename made right after.
TEST(ShareItemsPresentedAgainTest, AnItemPresentedAgainKeepsItsFoldersWatch) {
    const fs::path dir = testing::makeTempDir("again");
    fs::create_directories(dir / "Share");
    fs::create_directories(dir / "source");
    StoppableShare share(dir / "source", dir / "Share");
    for (const bool onShare : {false, true}) {
        SCOPED_TRACE(onShare ? "on a share" : "local");
        if (onShare && !share.mounted()) GTEST_SKIP() << share.reason();
        const fs::path folder = (onShare ? dir / "Share" : dir / "Local") / "Box";
        testing::writeFile(folder / "a.db");
        auto item = CMFileItem::make(folder / "a.db");
        item->startPresenting(true);
        auto& watcher = FolderWatcher::shared();
        const auto watched = watcher.watchCount();
        {
            AddWatchCounter counter;
            item->startPresenting(true);
            EXPECT_EQ(counter.asked(folder), 0);
            EXPECT_EQ(watcher.watchCount(), watched);
        }
        fs::rename(folder / "a.db", folder / "b.db");
        EXPECT_TRUE(testing::waitFor([&] { return item->fileURL() == folder / "b.db"; }));
        item->stopPresenting();
    }
}

}  // namespace presented_again
}  // namespace
}  // namespace cobblemere
