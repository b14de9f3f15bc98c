// The folder watcher around its writers: forked children, marks left open, changes that keep
// coming and subscribers that subscribe again.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "FolderEventRecorder.h"
#include "platform/FolderWatcher.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using Kind = FolderEvent::Kind;

using Log = testing::FolderEventRecorder;

// Runs `body` in a forked child (made by `forkIt`) and returns its exit status, or -signal.
int inChild(const std::function<int()>& body, pid_t (*forkIt)() = ::fork) {
    const pid_t pid = forkIt();
    if (pid == 0) {
        ::alarm(15);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// A child forked after the parent made a watcher makes its own and writes a database through
// it: its own write must reach its subscriber, as ours.
TEST(FolderWatcherWriters, AWatcherMadeInAForkedChildTellsItsOwnWrites) {
    FolderWatcher parents;  // any watcher made before the fork
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its thread settled (no allocation at the fork)
    auto dir = testing::makeTempDir();
    std::ofstream(dir / "a.db") << "old";
    const int status = inChild([&] {
        FolderWatcher watcher;
        Log log;
        auto watch = watcher.watch(dir, log.handler());
        if (!watch.isActive()) return 3;
        {
            auto mark = watcher.beginOwnWrite({dir / "a.db"});
            std::ofstream(dir / "a.db", std::ios::app) << "new";
            mark.end();
        }
        const bool told = log.waitFor([](const FolderEvent& e) { return e.name == "a.db" && e.ownWrite; });
        std::ofstream(dir / "after") << "x";
        log.waitFor([](const FolderEvent& e) { return e.name == "after"; });
        for (auto& e : log.copy())
            if (e.name == "a.db" && !e.ownWrite) return 2;  // taken for another program's write
        return told ? 0 : 1;                                 // 1: never told
    });
    EXPECT_EQ(status, 0) << "1: the child's own write was never told; 2: it was told as an outside change";
}

// A child made without fork()'s handlers (_Fork, clone) shares the parent's inotify queue; a
// write it marks must not take the parent's events.
TEST(FolderWatcherWriters, AChildMadeByUnderscoreForkTakesNoEventOfTheParent) {
    FolderWatcher watcher;
    auto dir = testing::makeTempDir();
    Log log;
    std::promise<void> stuck;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool first = true;
    auto watch = watcher.watch(dir, [&](const FolderEvent& e) {
        if (first && e.name == "block") {
            first = false;
            stuck.set_value();
            released.wait();
        }
        log.handler()(e);
    });
    ASSERT_TRUE(watch.isActive());
    std::ofstream(dir / "block") << "x";
    ASSERT_EQ(stuck.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    std::ofstream(dir / "later") << "x";  // stays in the kernel's queue while the handler waits
    const int status = inChild(
        [&] {
            auto mark = watcher.beginOwnWrite({dir / "child.db"});
            std::ofstream(dir / "child.db") << "x";
            mark.end();
            return 0;
        },
        ::_Fork);
    EXPECT_EQ(status, 0);
    release.set_value();
    EXPECT_TRUE(log.waitFor([](const FolderEvent& e) { return e.name == "later" && e.kind == Kind::created; }))
        << "the parent never heard of 'later'";
    EXPECT_FALSE(log.waitFor([](const FolderEvent& e) { return e.name == "child.db" && e.ownWrite; }, 1))
        << "the child's write was told to the parent as the parent's own";
}

// Voluntary context switches of this process's threads but the calling one.
long switchesOfOtherThreads() {
    long total = 0;
    const std::string self = std::to_string(::gettid());
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return -1;
    while (auto* entry = ::readdir(tasks)) {
        std::string tid = entry->d_name;
        if (tid == "." || tid == ".." || tid == self) continue;
        std::ifstream status("/proc/self/task/" + tid + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    ::closedir(tasks);
    return total;
}

// A watcher and two folders it watches, whose events go to one log.
struct TwoWatchedFolders {
    FolderWatcher watcher;
    fs::path dir = testing::makeTempDir();
    fs::path other = testing::makeTempDir();
    Log log;
    FolderWatch a = watcher.watch(dir, log.handler());
    FolderWatch b = watcher.watch(other, log.handler());
};

// A mark left open (a transaction) while nothing happens: the watcher sleeps, and an outside
// change in another folder still arrives.
TEST(FolderWatcherWriters, AnOpenMarkLetsTheWatcherSleepAndOtherFoldersStillArrive) {
    TwoWatchedFolders folders;
    auto& [watcher, dir, other, log, a, b] = folders;
    for (int i = 0; i < 20; ++i) {  // marks come and go
        auto mark = watcher.beginOwnWrite({dir / "a.db"});
        std::ofstream(dir / "a.db", std::ios::app) << i;
    }
    auto open = watcher.beginOwnWrite({dir / "a.db"});
    std::ofstream(dir / "a.db", std::ios::app) << "open";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long before = switchesOfOtherThreads();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long after = switchesOfOtherThreads();
    std::printf("other threads woke %ld times in 2 s with a mark open\n", after - before);
    EXPECT_LT(after - before, 20);
    std::ofstream(other / "theirs") << "x";
    EXPECT_TRUE(log.waitFor([](const FolderEvent& e) { return e.name == "theirs"; }));
    open.end();
}

// While a writer's marks come and go, another program's changes arrive whole and in order:
// created, deleted, created again; a move's two halves next to each other.
TEST(FolderWatcherWriters, OutsideChangesStayWholeAndInOrderWhileMarksComeAndGo) {
    TwoWatchedFolders folders;
    auto& [watcher, dir, other, log, a, b] = folders;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            auto mark = watcher.beginOwnWrite({dir / "a.db"});
            std::ofstream(dir / "a.db", std::ios::app) << "d";
        }
    });
    for (int round = 0; round < 20; ++round) {
        const std::string x = "x" + std::to_string(round);
        std::ofstream(dir / x) << "1";
        fs::remove(dir / x);
        std::ofstream(dir / x) << "2";
        fs::rename(dir / x, other / x);
        fs::rename(other / x, dir / (x + "-back"));
    }
    std::ofstream(dir / "end") << "x";
    EXPECT_TRUE(log.waitFor([](const FolderEvent& e) { return e.name == "end"; }));
    stop = true;
    writer.join();
    auto events = log.copy();
    for (int round = 0; round < 20; ++round) {
        const std::string x = "x" + std::to_string(round);
        std::vector<std::string> seen;
        for (auto& e : events) {
            if (e.ownWrite || (e.name != x && e.name != x + "-back")) continue;
            if (e.kind == Kind::modified || e.kind == Kind::attributes) continue;
            seen.push_back(std::to_string(static_cast<int>(e.kind)) + ":" + e.name + "@" +
                           e.folder.filename().string());
        }
        const std::string d = dir.filename().string(), o = other.filename().string();
        auto k = [](Kind kind) { return std::to_string(static_cast<int>(kind)); };
        std::vector<std::string> expected = {k(Kind::created) + ":" + x + "@" + d,
                                             k(Kind::deleted) + ":" + x + "@" + d,
                                             k(Kind::created) + ":" + x + "@" + d,
                                             k(Kind::movedOut) + ":" + x + "@" + d,
                                             k(Kind::movedIn) + ":" + x + "@" + o,
                                             k(Kind::movedOut) + ":" + x + "@" + o,
                                             k(Kind::movedIn) + ":" + x + "-back@" + d};
        EXPECT_EQ(seen, expected) << "round " << round;
    }
}

// Another program's change made before an own write, then the folder's only subscriber
// subscribes again (as a folder item does when it starts presenting anew): the change reaches
// the old subscription or the new one.
TEST(FolderWatcherWriters, AChangeBeforeAnOwnWriteSurvivesSubscribingAgain) {
    FolderWatcher watcher;
    auto dir = testing::makeTempDir();
    std::ofstream(dir / "a.db") << "old";
    Log before, after;
    auto watch = watcher.watch(dir, before.handler());
    {
        auto mark = watcher.beginOwnWrite({dir / "a.db"});
        std::ofstream(dir / "a.db", std::ios::app) << "1";
    }
    std::ofstream(dir / "theirs") << "x";  // another program's
    {
        auto mark = watcher.beginOwnWrite({dir / "a.db"});
        std::ofstream(dir / "a.db", std::ios::app) << "2";
    }
    watch.remove();  // as a folder's item does: remove, then watch again
    watch = watcher.watch(dir, after.handler());
    std::ofstream(dir / "marker") << "x";
    ASSERT_TRUE(after.waitFor([](const FolderEvent& e) { return e.name == "marker"; }));
    auto heard = [](const FolderEvent& e) { return e.name == "theirs" && e.kind == Kind::created; };
    auto one = before.copy(), two = after.copy();
    EXPECT_TRUE(std::any_of(one.begin(), one.end(), heard) || std::any_of(two.begin(), two.end(), heard))
        << "no subscription heard of 'theirs'";
}

}  // namespace
}  // namespace cobblemere
