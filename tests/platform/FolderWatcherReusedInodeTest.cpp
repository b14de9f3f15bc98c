// A folder deleted while watched, and a new folder that gets its inode: the new one hears none
// of the old one's events.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <vector>
#include <atomic>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "FolderEventRecorder.h"
#include "platform/FolderWatcher.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

using InodeRecorder = testing::FolderEventRecorder;

ino_t inodeOf(const fs::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    return info.st_ino;
}

// A handler of another folder is running while folder `a` is deleted and a new folder `b`
// that gets a's inode number is watched: a's events must not reach b's subscriber.
void runReuse(bool samePath) {
    FolderWatcher watcher;
    auto root = testing::makeTempDir();
    fs::create_directory(root / "c");
    fs::create_directory(root / "a");
    std::ofstream(root / "a" / "f") << "x";

    std::promise<void> entered, release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> first{true};
    auto blocker = watcher.watch(root / "c", [&](const FolderEvent&) {
        if (first.exchange(false)) {
            entered.set_value();
            releaseFuture.wait();
        }
    });
    InodeRecorder oldRec;
    auto watchA = watcher.watch(root / "a", oldRec.handler());
    ASSERT_TRUE(blocker.isActive());
    ASSERT_TRUE(watchA.isActive());

    std::ofstream(root / "c" / "go") << "x";
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    const ino_t before = inodeOf(root / "a");
    fs::remove(root / "a" / "f");
    fs::remove(root / "a");
    const fs::path b = samePath ? root / "a" : root / "b";
    fs::create_directory(b);
    if (inodeOf(b) != before) {
        release.set_value();
        GTEST_SKIP() << "inode not reused";
    }
    InodeRecorder newRec;
    auto watchB = watcher.watch(b, newRec.handler());
    ASSERT_TRUE(watchB.isActive());
    release.set_value();

    EXPECT_TRUE(oldRec.waitFor(FolderEvent::Kind::folderDeleted, ""));
    std::ofstream(b / "sentinel") << "x";
    ASSERT_TRUE(newRec.waitFor(FolderEvent::Kind::created, "sentinel"));
    std::lock_guard lock(newRec.mutex);
    for (auto& e : newRec.events) {
        EXPECT_NE(e.kind, FolderEvent::Kind::folderDeleted) << "folder " << e.folder;
        EXPECT_FALSE(e.kind == FolderEvent::Kind::deleted && e.name == "f") << "folder " << e.folder;
    }
}

TEST(FolderWatcherReusedInode, NewFolderWithReusedInodeGetsNoEventsOfTheDeletedOne) { runReuse(false); }
TEST(FolderWatcherReusedInode, FolderRecreatedAtSamePathGetsNoEventsOfTheDeletedOne) { runReuse(true); }


// Same, with no handler held up: changes keep coming in another folder (the watcher then looks
// every few milliseconds), and `a` is deleted and `b` watched in between. Counts the rounds in
// which b's subscriber was told a's deletion.
TEST(FolderWatcherReusedInode, ReusedInodeWhileChangesKeepComing) {
    FolderWatcher watcher;
    auto root = testing::makeTempDir();
    fs::create_directory(root / "c");
    auto busy = watcher.watch(root / "c", [](const FolderEvent&) {});
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) std::ofstream(root / "c" / "x") << "x";
    });
    int rounds = 0, wrong = 0;
    for (int round = 0; round < 20; ++round) {
        auto a = root / ("a" + std::to_string(round));
        auto b = root / ("b" + std::to_string(round));
        fs::create_directory(a);
        InodeRecorder oldRec, newRec;
        auto watchA = watcher.watch(a, oldRec.handler());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const ino_t before = inodeOf(a);
        fs::remove(a);
        fs::create_directory(b);
        if (inodeOf(b) != before) continue;
        auto watchB = watcher.watch(b, newRec.handler());
        ++rounds;
        oldRec.waitFor(FolderEvent::Kind::folderDeleted, "");
        std::ofstream(b / "sentinel") << "x";
        newRec.waitFor(FolderEvent::Kind::created, "sentinel");
        std::lock_guard lock(newRec.mutex);
        for (auto& e : newRec.events)
            if (e.kind == FolderEvent::Kind::folderDeleted) { ++wrong; break; }
    }
    stop = true;
    writer.join();
    std::printf("rounds with reused inode: %d, b told a's deletion: %d\n", rounds, wrong);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace cobblemere
