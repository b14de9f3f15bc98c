// Own writes are told by their net effect, whatever happened to their files before the mark:
// seeded runs of outside changes between marks and own changes inside them, each mark's events
// checked against what the disk itself showed when the mark began and when it ended, on each
// kind of file system and view of a folder.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ExfatVolume.h"
#include "FolderEventRecorder.h"
#include "FolderView.h"
#include "LoopFileSystem.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "platform/FolderWatcher.h"
#include "platform/MountTable.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using Kind = FolderEvent::Kind;

const std::vector<std::string> kMarked = {"d", "d-journal", "d-wal"};

bool onDisk(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// One change to `name` by a plain system call; true when it succeeded.
bool change(int what, const fs::path& folder, const std::string& name, const std::string& spare) {
    const auto path = folder / name;
    const auto other = folder / spare;
    auto touchFile = [](const fs::path& file) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    };
    switch (what) {
    case 0: {  // written (made when missing)
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return false;
        const bool wrote = ::write(fd, "x", 1) == 1;
        ::close(fd);
        return wrote;
    }
    case 1:
        return ::unlink(path.c_str()) == 0;
    // The spare name goes first: it may be another link to the file, and a rename between two
    // links of one file does nothing.
    case 2:  // another file moved in, over it if there
        ::unlink(other.c_str());
        return touchFile(other) && ::rename(other.c_str(), path.c_str()) == 0;
    case 3:  // moved away
        ::unlink(other.c_str());
        return ::rename(path.c_str(), other.c_str()) == 0;
    case 4:  // a hard link made under its name
        return touchFile(other) && ::link(other.c_str(), path.c_str()) == 0;
    case 5:
        return ::mkdir(path.c_str(), 0755) == 0;
    case 6:
        return ::rmdir(path.c_str()) == 0;
    case 7:  // its attributes
        return ::chmod(path.c_str(), 0600) == 0;
    default:  // swapped with the spare in one step
        ::unlink(other.c_str());
        return touchFile(other) &&
               ::renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
    }
}
constexpr int kChanges = 9;

std::optional<Kind> netEffect(bool before, bool after) {
    if (before && after) return Kind::modified;
    if (after) return Kind::created;
    if (before) return Kind::deleted;
    return std::nullopt;
}

struct Place {
    std::string label;
    fs::path watched;  // where the program watches and writes
    fs::path outside;  // where outside changes are made (the same folder, or what a view shows)
};

// Runs `rounds` rounds and returns how many marks were told other than as the disk showed.
// `mount`: handed to the watch as where its folder lies.
int runRounds(const Place& place, unsigned seed, int rounds, const MountEntry* mount = nullptr) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    FolderWatcher watcher;
    testing::FolderEventRecorder recorder;
    auto watch = watcher.watch(place.watched, recorder.handler(), nullptr, nullptr, true, mount);
    EXPECT_TRUE(watch.isActive()) << place.label;
    if (!watch.isActive()) return rounds;
    std::vector<fs::path> files;
    for (const auto& name : kMarked) files.push_back(place.watched / name);

    int wrong = 0;
    for (int round = 0; round < rounds; ++round) {
        // Now and then nobody watches for a while: changes then come unseen.
        const bool unwatched = pick(12) == 0;
        if (unwatched) watch.remove();
        for (int i = pick(4); i > 0; --i) change(pick(kChanges), place.outside, kMarked[pick(3)], "spare");

        std::vector<bool> before, touched(kMarked.size(), false);
        auto mark = watcher.beginOwnWrite(files);
        for (const auto& name : kMarked) before.push_back(onDisk(place.watched / name));
        for (int i = pick(4); i > 0; --i) {
            const int which = pick(3);
            if (change(pick(kChanges), place.watched, kMarked[which], "own-spare")) touched[which] = true;
        }
        std::vector<std::pair<Kind, std::string>> expected;
        for (std::size_t i = 0; i < kMarked.size(); ++i) {
            if (!touched[i] || unwatched) continue;
            if (auto kind = netEffect(before[i], onDisk(place.watched / kMarked[i])))
                expected.emplace_back(*kind, kMarked[i]);
        }
        mark.end();
        if (unwatched) watch = watcher.watch(place.watched, recorder.handler(), nullptr, nullptr, true, mount);

        // Everything before a sentinel's arrival has arrived.
        const std::string sentinel = "sentinel-" + std::to_string(round);
        { std::ofstream(place.watched / sentinel) << "x"; }
        if (!recorder.waitFor(Kind::created, sentinel)) {
            ADD_FAILURE() << place.label << ": the sentinel of round " << round << " never arrived";
            return wrong + 1;
        }
        fs::remove(place.watched / sentinel);
        std::vector<std::pair<Kind, std::string>> told;
        {
            std::lock_guard lock(recorder.mutex);
            for (const auto& event : recorder.events)
                if (event.ownWrite) told.emplace_back(event.kind, event.name);
            recorder.events.clear();
        }
        if (told != expected) {
            ++wrong;
            std::string text;
            for (const auto& [kind, name] : told) text += " " + name + "/" + std::to_string(static_cast<int>(kind));
            text += " instead of";
            for (const auto& [kind, name] : expected)
                text += " " + name + "/" + std::to_string(static_cast<int>(kind));
            ADD_FAILURE() << place.label << ", seed " << seed << ", round " << round << ":" << text;
        }
    }
    return wrong;
}

void clearFolder(const fs::path& folder) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove_all(entry.path(), ignored);
}

// The folder watched where it is, on a small tmpfs, on ext4, on exFAT through FUSE, and seen
// through a bind mount and bindfs with outside changes made to the folder beneath (which only
// the bind mount reports). (An overlay's own events are not told reliably enough to judge.)
TEST(FolderWatcherNetEffect, EveryMarkIsToldAsTheDiskShowsWhateverHappenedBetweenMarks) {
    const unsigned seed = 20261215;
    const int rounds = 150;
    std::vector<std::string> notTried;

    const auto plain = testing::makeTempDir("net");
    EXPECT_EQ(runRounds({"the temporary folder", plain, plain}, seed, rounds), 0);

    testing::SmallFileSystem tmpfs(4 << 20);
    if (tmpfs.mounted())
        EXPECT_EQ(runRounds({"tmpfs", tmpfs.path(), tmpfs.path()}, seed + 1, rounds), 0);
    else
        notTried.push_back(tmpfs.reason());

    testing::LoopFileSystem ext4("ext4", 8 << 20);
    if (ext4.mounted())
        EXPECT_EQ(runRounds({"ext4", ext4.path(), ext4.path()}, seed + 2, rounds), 0);
    else
        notTried.push_back(ext4.reason());

    testing::ExfatVolume exfat(8 << 20);
    if (exfat.mounted())
        EXPECT_EQ(runRounds({"exFAT through FUSE", exfat.path(), exfat.path()}, seed + 3, rounds), 0);
    else
        notTried.push_back(exfat.reason());

    for (auto kind : {testing::FolderView::Kind::bind, testing::FolderView::Kind::bindfs}) {
        const auto beneath = testing::makeTempDir("beneath");
        testing::FolderView view(kind, beneath);
        if (!view.mounted()) {
            notTried.push_back(view.reason());
            continue;
        }
        EXPECT_EQ(runRounds({testing::FolderView::name(kind), view.path(), beneath}, seed + 4, rounds), 0);
        clearFolder(view.path());
    }
    for (const auto& reason : notTried) std::printf("not tried: %s\n", reason.c_str());
}

// A watch handed the mount its folder was found on trusts that mount's type only for a folder on
// its device: a bindfs view handed the mount of the folder beneath, named as a local type, is
// judged as the share it is, and a tmpfs handed its own mount as the tmpfs it is.
TEST(FolderWatcherNetEffect, AWatchHandedAMountJudgesTheFolderAsItIs) {
    const unsigned seed = 20261217;
    const int rounds = 150;
    testing::SmallFileSystem tmpfs(4 << 20);
    if (tmpfs.mounted()) {
        const auto own = mountOf(tmpfs.path());
        ASSERT_TRUE(own && own->type == "tmpfs");
        EXPECT_EQ(runRounds({"tmpfs handed its own mount", tmpfs.path(), tmpfs.path()}, seed, rounds, &*own), 0);
    }
    const auto beneath = testing::makeTempDir("beneath");
    testing::FolderView view(testing::FolderView::Kind::bindfs, beneath);
    if (!view.mounted()) GTEST_SKIP() << view.reason();
    auto claimed = mountOf(beneath);
    ASSERT_TRUE(claimed);
    claimed->type = "btrfs";  // a type trusted without asking the folder anything
    EXPECT_EQ(runRounds({"bindfs handed the mount beneath", view.path(), beneath}, seed + 1, rounds, &*claimed), 0);
    clearFolder(view.path());
}

// Events the kernel dropped may have told of a file made or removed: what was known is let go.
TEST(FolderWatcherNetEffect, AfterLostEventsAMarkLooksAtTheDiskAgain) {
    std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
    long limit = 0;
    limitFile >> limit;
    if (limit <= 0 || limit > 100000) GTEST_SKIP() << "the kernel's queue holds " << limit << " events";

    FolderWatcher watcher;
    const auto root = testing::makeTempDir("lost");
    const auto folder = root / "f";
    const auto other = root / "other";
    fs::create_directory(folder);
    fs::create_directory(other);
    // Only what the test looks for is kept: some ten thousand other events come.
    testing::FolderEventRecorder recorder;
    auto keep = recorder.handler();
    auto watch = watcher.watch(folder, [keep](const FolderEvent& e) {
        if (e.ownWrite || e.kind == Kind::overflow) keep(e);
    });
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    bool first = true;
    auto blocker = watcher.watch(other, [&](const FolderEvent&) {
        if (!first) return;
        first = false;
        entered.set_value();
        released.wait();
    });
    ASSERT_TRUE(watch.isActive() && blocker.isActive());
    const std::vector<fs::path> files = {folder / "d"};

    auto made = watcher.beginOwnWrite(files);
    std::ofstream(folder / "d") << "x";
    made.end();
    ASSERT_TRUE(recorder.waitFor([](const FolderEvent& e) { return e.ownWrite && e.name == "d"; }));
    {
        std::lock_guard lock(recorder.mutex);
        recorder.events.clear();
    }

    // The watcher's thread is held in a handler, so nobody reads while the queue overflows;
    // the removal of d comes after the overflow and is lost.
    std::ofstream(other / "go") << "x";
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    for (long i = 0; i < limit / 2 + 16; ++i) {
        const auto name = folder / ("n" + std::to_string(i));
        { std::ofstream(name) << ""; }
        fs::remove(name);
    }
    fs::remove(folder / "d");

    release.set_value();
    ASSERT_TRUE(recorder.waitFor([](const FolderEvent& e) { return e.kind == Kind::overflow; }, 60));

    auto again = watcher.beginOwnWrite(files);
    std::ofstream(folder / "d") << "y";
    again.end();
    ASSERT_TRUE(recorder.waitFor([](const FolderEvent& e) { return e.ownWrite && e.name == "d"; }));
    for (const auto& event : recorder.copy()) {
        if (event.ownWrite) {
            EXPECT_EQ(event.kind, Kind::created) << "d was missing when the mark began";
        }
    }
}

// A watched folder deleted and made again (ext4 gives the new one the old inode at once): what
// was known of the old folder's files does not hold for the new one.
TEST(FolderWatcherNetEffect, ANewFolderWithTheOldOnesInodeIsLookedAtAfresh) {
    testing::LoopFileSystem ext4("ext4", 8 << 20);
    const fs::path root = ext4.mounted() ? ext4.path() : testing::makeTempDir("again");
    FolderWatcher watcher;
    const auto folder = root / "f";
    fs::create_directory(folder);
    struct stat first {};
    ::stat(folder.c_str(), &first);
    testing::FolderEventRecorder recorder;
    auto watch = watcher.watch(folder, recorder.handler());
    ASSERT_TRUE(watch.isActive());
    const std::vector<fs::path> files = {folder / "d"};
    {
        auto mark = watcher.beginOwnWrite(files);
        std::ofstream(folder / "d") << "x";
    }
    ASSERT_TRUE(recorder.waitFor([](const FolderEvent& e) { return e.ownWrite && e.kind == Kind::created; }));

    fs::remove_all(folder);
    fs::create_directory(folder);
    struct stat second {};
    ::stat(folder.c_str(), &second);
    if (second.st_ino != first.st_ino) GTEST_SKIP() << "the new folder got another inode";
    testing::FolderEventRecorder again;
    auto watchAgain = watcher.watch(folder, again.handler());
    ASSERT_TRUE(watchAgain.isActive());
    {
        auto mark = watcher.beginOwnWrite(files);
        std::ofstream(folder / "d") << "y";
    }
    ASSERT_TRUE(again.waitForOwn(1));
    const auto told = again.copy();
    for (const auto& event : told) {
        if (event.ownWrite) {
            EXPECT_EQ(event.kind, Kind::created) << "d did not exist in the new folder";
        }
    }
}

}  // namespace
}  // namespace cobblemere
