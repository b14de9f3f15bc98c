// Ending a watch waits for nothing but its own handler when that runs now: not for another
// subscriber's handler, nor for the events queued before it. What was read for it before its end
// is told to it first; its handler never runs afterwards, and no change is lost or taken for
// another program's however ends and beginnings interleave with the watcher's thread.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FolderEventRecorder.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "platform/FolderWatcher.h"
#include "platform/PresenterRegistry.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using Kind = FolderEvent::Kind;
using Recorder = testing::FolderEventRecorder;
// A sentinel's wait while every round so far was heard: as long as any wait for what surely comes.
const int patientSeconds = int(std::chrono::duration_cast<std::chrono::seconds>(testing::personWaitBound).count());

constexpr auto kDeadline = std::chrono::seconds(60);

// A handler that holds the watcher's thread from its `holdAt`-th event until released.
struct Blocker {
    explicit Blocker(int holdAt = 1) : holdAt(holdAt) {}
    const int holdAt;
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool holding = false, released = false;

    std::function<void(const FolderEvent&)> handler() {
        return [this](const FolderEvent&) {
            std::unique_lock lock(mutex);
            if (++calls < holdAt || released) return;
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            holding = false;
        };
    }
    bool waitHolding() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kDeadline, [&] { return holding; });
    }
    bool stillHolding() {
        std::lock_guard lock(mutex);
        return holding && !released;
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// A subscriber that keeps what it heard before its watch's remove() returned, and counts any
// call after that.
struct Ending {
    Recorder heard;
    std::atomic<int> callsAfterEnd{0};
    std::atomic<bool> ended{false};
    std::function<void(const FolderEvent&)> handler() {
        return [this, record = heard.handler()](const FolderEvent& event) {
            if (ended) ++callsAfterEnd;
            record(event);
        };
    }
    // Whether it heard of the entry's creation, or was told to look again.
    bool heardOf(const std::string& name) {
        std::lock_guard lock(heard.mutex);
        return std::any_of(heard.events.begin(), heard.events.end(), [&](const FolderEvent& e) {
            return e.kind == Kind::overflow || (e.kind == Kind::created && e.name == name);
        });
    }
};

// Ends the watch on another thread; true when remove() returned within the deadline while the
// blocker still held the watcher's thread. The blocker is released when remove() has not
// returned by then (so that one which waits for it ends too), and when `release`.
bool removeReturnsWhileHeld(FolderWatch& watch, Ending& ending, Blocker& blocker, bool release) {
    auto removed = std::async(std::launch::async, [&] {
        watch.remove();
        ending.ended = true;
    });
    const bool returned = removed.wait_for(kDeadline) == std::future_status::ready;
    const bool held = blocker.stillHolding();
    if (!returned || release) blocker.release();
    removed.wait();
    return returned && held;
}

void touch(const fs::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// Everything queued before the sentinel has been handed over once it arrives.
bool drained(FolderWatcher& watcher, const fs::path& folder) {
    Recorder recorder;
    auto watch = watcher.watch(folder, recorder.handler());
    if (!watch.isActive()) return false;
    const std::string name = "sentinel-" + std::to_string(::getpid());
    touch(folder / name);
    std::unique_lock lock(recorder.mutex);
    return recorder.arrived.wait_for(lock, kDeadline, [&] {
        for (const auto& e : recorder.events)
            if (e.name == name) return true;
        return false;
    });
}

// The inotify descriptors this process has open.
std::set<std::string> inotifyDescriptors() {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify")
            found.insert(entry.path().filename().string());
    }
    return found;
}

// The kernel watches an inotify descriptor holds.
int kernelWatches(const std::string& fd) {
    std::ifstream info("/proc/self/fdinfo/" + fd);
    int count = 0;
    for (std::string line; std::getline(info, line);)
        if (line.rfind("inotify wd:", 0) == 0) ++count;
    return count;
}

// A presented file whose moves are counted, told on the main queue (run by the waits here).
struct Followed : FilePresenter {
    explicit Followed(fs::path url) : url(std::move(url)) {}
    fs::path presentedItemURL() const override { return url; }
    void presentedItemDidMove(const fs::path& to) override {
        moved = to;
        ++moves;
    }
    fs::path at() const { return moved.empty() ? url : moved; }
    const fs::path url;
    fs::path moved;
    int moves = 0;
};

// Another folder's handler is held up while two folders have events read and not yet handed
// over (a few, and more than are told one by one): each folder's watch ends at once all the same,
// told of them before remove() returns and never after; a subscriber who watches one of them
// again at once hears what follows; the kernel's watch of the other is let go.
TEST(FolderWatcherRemove, AWatchEndsWhileAnotherFoldersHandlerIsHeldUpToldWhatWasReadForIt) {
    const auto before = inotifyDescriptors();
    FolderWatcher watcher;
    std::string fd;
    for (const auto& one : inotifyDescriptors())
        if (!before.count(one)) fd = one;
    ASSERT_FALSE(fd.empty());

    auto root = testing::makeTempDir("remove");
    for (const char* name : {"held", "left", "again", "drain"}) fs::create_directory(root / name);
    Blocker blocker;
    auto held = watcher.watch(root / "held", blocker.handler());
    Ending left, again;
    auto leftWatch = watcher.watch(root / "left", left.handler());
    auto againWatch = watcher.watch(root / "again", again.handler());
    ASSERT_TRUE(held.isActive() && leftWatch.isActive() && againWatch.isActive());

    touch(root / "held" / "go");
    ASSERT_TRUE(blocker.waitHolding());
    for (int i = 0; i < 20; ++i) touch(root / "again" / ("f" + std::to_string(i)));
    for (int i = 0; i < 200; ++i) touch(root / "left" / ("f" + std::to_string(i)));
    // A writer's mark reads the kernel's queue: some of the events above wait for the held
    // thread; the rest are read by remove() itself.
    watcher.beginOwnWrite({root / "left" / "db", root / "again" / "db"}).end();
    touch(root / "again" / "late");

    EXPECT_TRUE(removeReturnsWhileHeld(againWatch, again, blocker, false))
        << "remove() waited for another folder's handler";
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(again.heardOf("f" + std::to_string(i))) << i;
    EXPECT_TRUE(again.heardOf("late")) << "a change made before the end, read by the end, was not told";
    Recorder renewed;
    againWatch = watcher.watch(root / "again", renewed.handler());
    EXPECT_TRUE(removeReturnsWhileHeld(leftWatch, left, blocker, true))
        << "remove() waited for another folder's handler";
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(left.heardOf("f" + std::to_string(i))) << i;
    EXPECT_LE(left.heard.copy().size(), 67u) << "a long run of events is told as its moves and one overflow";

    touch(root / "again" / "after");
    EXPECT_TRUE(renewed.waitFor(Kind::created, "after"));
    ASSERT_TRUE(drained(watcher, root / "drain"));
    EXPECT_EQ(left.callsAfterEnd + again.callsAfterEnd, 0);
    // held and again; left's watch is gone, drain's with drained().
    EXPECT_TRUE(testing::waitFor([&] { return kernelWatches(fd) == 2; }, kDeadline))
        << kernelWatches(fd) << " kernel watches left";
}

// A folder of thousands of files, each shown by a presenter, floods with new files from another
// program; its listing's watch ends mid-flood while the folder's events wait behind a slow
// handler: remove() returns all the same, and the listing hears nothing afterwards.
TEST(FolderWatcherRemove, AFloodedFolderOfManyPresentersEndsItsListingsWatchMidFlood) {
    auto& watcher = FolderWatcher::shared();
    auto root = testing::makeTempDir("flooded");
    const fs::path folder = root / "listed";
    fs::create_directory(folder);
    fs::create_directory(root / "drain");

    struct Shown : FilePresenter {
        explicit Shown(fs::path url) : url(std::move(url)) {}
        fs::path presentedItemURL() const override { return url; }
        const fs::path url;
    };
    constexpr int kListed = 2000;
    for (int i = 0; i < kListed; ++i) touch(folder / ("listed-" + std::to_string(i)));
    Ending listing;
    auto listWatch = watcher.watch(folder, listing.handler());
    ASSERT_TRUE(listWatch.isActive());
    PresenterRegistry registry;
    std::vector<std::shared_ptr<Shown>> presenters;
    for (int i = 0; i < kListed; ++i) {
        presenters.push_back(std::make_shared<Shown>(folder / ("listed-" + std::to_string(i))));
        registry.addFilePresenter(presenters.back());
    }
    // Subscribed last, so the listing's handler has run for an event when this one holds.
    Blocker slow(200);
    auto slowWatch = watcher.watch(folder, slow.handler());

    std::atomic<bool> stop{false};
    std::thread flood([&] {
        for (int i = 0; i < 1500 && !stop; ++i) touch(folder / ("new-" + std::to_string(i)));
    });
    const bool held = slow.waitHolding();
    if (held) watcher.beginOwnWrite({folder / "db"}).end();  // what the flood made so far is read
    const bool returned = held && removeReturnsWhileHeld(listWatch, listing, slow, true);
    stop = true;
    flood.join();
    slow.release();
    ASSERT_TRUE(held) << "the flood never reached the slow handler";
    EXPECT_TRUE(returned) << "remove() waited for the folder's queued events";
    ASSERT_TRUE(drained(watcher, root / "drain"));
    EXPECT_FALSE(listing.heard.copy().empty());
    EXPECT_EQ(listing.callsAfterEnd, 0) << "the listing was told of changes after its watch ended";
    for (const auto& presenter : presenters) registry.removeFilePresenter(presenter.get());
}

// A handler may end its own watch and another's: neither is called again, nothing waits.
TEST(FolderWatcherRemove, AHandlerEndsItsOwnWatchAndAnothers) {
    FolderWatcher watcher;
    auto root = testing::makeTempDir("selfremove");
    for (const char* name : {"a", "b", "drain"}) fs::create_directory(root / name);
    Ending a, b;
    FolderWatch watchA, watchB;
    watchB = watcher.watch(root / "b", b.handler());
    watchA = watcher.watch(root / "a", [&, inner = a.handler()](const FolderEvent& event) {
        inner(event);
        if (a.ended) return;
        watchA.remove();  // its own, from inside
        watchB.remove();
        a.ended = b.ended = true;
    });
    ASSERT_TRUE(watchA.isActive() && watchB.isActive());
    touch(root / "a" / "one");
    ASSERT_TRUE(testing::waitFor([&] { return a.ended.load(); }, kDeadline));
    for (int i = 0; i < 10; ++i) {
        touch(root / "a" / ("more-" + std::to_string(i)));
        touch(root / "b" / ("more-" + std::to_string(i)));
    }
    ASSERT_TRUE(drained(watcher, root / "drain"));
    EXPECT_EQ(a.callsAfterEnd + b.callsAfterEnd, 0);
    EXPECT_FALSE(watchA.isActive() || watchB.isActive());
    EXPECT_EQ(watcher.watchCount(), 0u);
}

// A folder watched again at once after its last watch ended, round after round while another
// program keeps changing it, with its events waiting behind another folder's held handler or
// not: the new subscriber always hears what follows.
TEST(FolderWatcherRemove, WatchingAFolderAgainAtOnceKeepsItWatched) {
    FolderWatcher watcher;
    auto root = testing::makeTempDir("again");
    const fs::path folder = root / "busy";
    fs::create_directory(folder);
    fs::create_directory(root / "held");
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            touch(folder / ("w-" + std::to_string(i % 50)));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    int deaf = 0;
    auto recorder = std::make_unique<Recorder>();
    auto watch = watcher.watch(folder, recorder->handler());
    for (int round = 0; round < 100; ++round) {
        const bool hold = round % 2 == 0;
        Blocker blocker;
        FolderWatch held;
        if (hold) {
            held = watcher.watch(root / "held", blocker.handler());
            touch(root / "held" / ("go-" + std::to_string(round)));
            ASSERT_TRUE(blocker.waitHolding());
        }
        watcher.beginOwnWrite({folder / "db"}).end();  // the writer's changes wait to be handed over
        watch.remove();
        recorder = std::make_unique<Recorder>();
        watch = watcher.watch(folder, recorder->handler());
        blocker.release();
        const std::string sentinel = "sentinel-" + std::to_string(round);
        touch(folder / sentinel);
        // Events lost to a full queue are told as such: that is heard too. After a round that
        // heard nothing the test has failed; the rest wait a second each, so a deaf watcher fails
        // in minutes.
        if (!recorder->waitFor([&](const FolderEvent& e) { return e.name == sentinel || e.kind == Kind::overflow; },
                               deaf == 0 ? patientSeconds : 1))
            ++deaf;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(deaf, 0) << "rounds whose new watch heard nothing";
    EXPECT_EQ(watcher.watchCount(), 1u);
}

// One thread watches a folder and ends the watch, over and over, while another watches it and
// waits to hear a change: an end never lets go of the kernel's watch from under a watch being set
// up with it.
TEST(FolderWatcherRemove, AnEndOnAnotherThreadNeverLeavesANewWatchDeaf) {
    FolderWatcher watcher;
    auto root = testing::makeTempDir("churn");
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) auto passing = watcher.watch(root, [](const FolderEvent&) {});
    });
    int deaf = 0;
    for (int round = 0; round < 300; ++round) {
        Recorder recorder;
        auto watch = watcher.watch(root, recorder.handler());
        const std::string sentinel = "sentinel-" + std::to_string(round);
        touch(root / sentinel);
        if (!recorder.waitFor([&](const FolderEvent& e) { return e.name == sentinel || e.kind == Kind::overflow; },
                              deaf == 0 ? patientSeconds : 1))  // as above
            ++deaf;
    }
    stop = true;
    churn.join();
    EXPECT_EQ(deaf, 0) << "rounds whose watch heard nothing";
}

// Every order of four steps, round after round, while a script writes a database of the folder
// through its marks all along on a thread of its own, with the watcher's thread held up by
// another folder's handler or not: another program's change, a writer's mark reading the queue,
// the end of the folder's watch and a new watch of it. Another program's change made before the
// end reaches the old watch or the new one; one made once the new watch began reaches the new
// one; the script's writes are never told as another program's; nothing is told after the end.
TEST(FolderWatcherRemove, NoChangeIsLostOrMistakenHoweverEndsAndBeginningsInterleave) {
    FolderWatcher watcher;
    auto root = testing::makeTempDir("orders");
    const fs::path folder = root / "d";
    for (const char* name : {"d", "held", "other"}) fs::create_directory(root / name);
    std::ofstream(folder / "a.db") << "x";
    std::atomic<bool> stop{false};
    std::thread script([&] {
        while (!stop) {
            auto mark = watcher.beginOwnWrite({folder / "a.db", folder / "a.db-journal"});
            std::ofstream(folder / "a.db-journal") << "j";
            std::ofstream(folder / "a.db", std::ios::app) << "r";
            fs::remove(folder / "a.db-journal");
        }
    });
    auto mistakenIn = [](Recorder& recorder) {
        std::lock_guard lock(recorder.mutex);
        return std::count_if(recorder.events.begin(), recorder.events.end(), [](const FolderEvent& e) {
            return !e.ownWrite && e.name.rfind("a.db", 0) == 0;
        });
    };
    int lost = 0, mistaken = 0, late = 0, deaf = 0, rounds = 0;
    std::string steps = "ORBE";  // another program's change, a mark's read, the new watch, the end
    std::sort(steps.begin(), steps.end());
    for (int repeat = 0; repeat < 6; ++repeat) {
        do {
            for (bool hold : {false, true}) {
                const std::string theirs = "theirs-" + std::to_string(++rounds);
                Ending first;
                auto second = std::make_shared<Recorder>();
                auto firstWatch = watcher.watch(folder, first.handler());
                FolderWatch secondWatch;
                Blocker blocker;
                FolderWatch heldWatch;
                if (hold) {
                    heldWatch = watcher.watch(root / "held", blocker.handler());
                    touch(root / "held" / theirs);
                    ASSERT_TRUE(blocker.waitHolding());
                }
                bool ended = false, began = false, owed = false;
                for (char step : steps) {
                    switch (step) {
                    case 'O':
                        touch(folder / theirs);
                        owed = !ended || began;
                        break;
                    case 'R':
                        watcher.beginOwnWrite({root / "other" / "x.db"}).end();
                        break;
                    case 'B':
                        secondWatch = watcher.watch(folder, second->handler());
                        began = true;
                        break;
                    case 'E':
                        firstWatch.remove();
                        first.ended = true;
                        ended = true;
                        break;
                    }
                }
                blocker.release();
                const std::string sentinel = "sentinel-" + std::to_string(rounds);
                touch(folder / sentinel);
                if (!second->waitFor([&](const FolderEvent& e) { return e.name == sentinel; },
                                     deaf == 0 ? patientSeconds : 1))  // as above
                    ++deaf;
                auto heard = [&](const FolderEvent& e) {
                    return e.kind == Kind::overflow || (e.kind == Kind::created && e.name == theirs);
                };
                const auto old = first.heard.copy(), now = second->copy();
                if (owed && std::none_of(old.begin(), old.end(), heard) && std::none_of(now.begin(), now.end(), heard))
                    ADD_FAILURE() << "lost in order " << steps << (hold ? ", held" : "") << " (" << ++lost << ")";
                mistaken += static_cast<int>(mistakenIn(first.heard) + mistakenIn(*second));
                late += first.callsAfterEnd;
            }
        } while (std::next_permutation(steps.begin(), steps.end()));
    }
    stop = true;
    script.join();
    EXPECT_EQ(lost, 0) << "of " << rounds << " rounds";
    EXPECT_EQ(mistaken, 0) << "the script's writes told as another program's, in " << rounds << " rounds";
    EXPECT_EQ(late, 0) << "calls after the end";
    EXPECT_EQ(deaf, 0) << "rounds whose new watch heard nothing after";
}

// The halves of a move out of a watched folder into one whose watch ends meanwhile are told
// apart, the arrival first (to the ending watch, by its end): the presenters below the moved
// folder still move with it.
TEST(FolderWatcherRemove, AMoveIntoAFolderWhoseWatchEndsStillMovesItsPresenters) {
    auto& watcher = FolderWatcher::shared();
    auto root = testing::makeTempDir("halves");
    for (const char* name : {"from", "from/dir", "to", "held"}) fs::create_directory(root / name);
    struct Shown : FilePresenter {
        explicit Shown(fs::path url) : url(std::move(url)) {}
        fs::path presentedItemURL() const override { return url; }
        void presentedItemDidMove(const fs::path& to) override { moved = to; }
        const fs::path url;
        fs::path moved;
    };
    PresenterRegistry registry;
    auto keepsFrom = std::make_shared<Shown>(root / "from" / "kept");
    auto inside = std::make_shared<Shown>(root / "from" / "dir" / "file");
    auto keepsTo = std::make_shared<Shown>(root / "to" / "kept");
    for (const auto& presenter : {keepsFrom, inside, keepsTo}) registry.addFilePresenter(presenter);
    Blocker blocker;
    auto held = watcher.watch(root / "held", blocker.handler());
    touch(root / "held" / "go");
    ASSERT_TRUE(blocker.waitHolding());
    fs::rename(root / "from" / "dir", root / "to" / "dir");
    watcher.beginOwnWrite({root / "held" / "db"}).end();  // both halves wait for the held thread
    registry.removeFilePresenter(keepsTo.get());         // the last presenter of "to": its watch ends
    blocker.release();
    EXPECT_TRUE(testing::waitFor([&] { return !inside->moved.empty(); }, kDeadline));
    EXPECT_EQ(inside->moved, root / "to" / "dir" / "file");
    for (const auto& presenter : {keepsFrom, inside}) registry.removeFilePresenter(presenter.get());
}

// Another program moves folders that hold presented files out of a folder whose registry watch
// ends meanwhile (its last direct presenter goes on another thread), with the moves waiting
// behind a held handler: many folders at once (more than an end tells one by one), or one folder
// twice over, A/x to B/x to C/x, after a few other changes in A. Each presenter ends where its
// folder went.
TEST(FolderWatcherRemove, FoldersMovedOutOfAFolderWhoseWatchEndsTakeTheirPresentersAlong) {
    auto& watcher = FolderWatcher::shared();
    auto root = testing::makeTempDir("moves");
    fs::create_directories(root / "held");
    fs::create_directories(root / "fill");
    struct Shown : FilePresenter {
        explicit Shown(fs::path url) : url(std::move(url)) {}
        fs::path presentedItemURL() const override { return url; }
        void presentedItemDidMove(const fs::path& to) override { moved = to; }
        const fs::path url;
        fs::path moved;  // on the main queue, run by the waits here
    };
    PresenterRegistry registry;
    // Presenters elsewhere make each move slower to tell, as in a large listing.
    std::vector<std::shared_ptr<Shown>> fill;
    for (int i = 0; i < 2000; ++i) {
        fill.push_back(std::make_shared<Shown>(root / "fill" / ("f" + std::to_string(i))));
        registry.addFilePresenter(fill.back());
    }
    struct Case {
        int folders;  // moved from A to B
        bool chain;   // one folder moved on from B to C
    };
    int round = 0;
    for (const auto& [folders, chain] : {Case{200, false}, Case{1, true}, Case{1, true}, Case{1, true}, Case{1, true}}) {
        const fs::path base = root / ("r" + std::to_string(++round));
        for (const char* name : {"A", "B", "C"}) fs::create_directories(base / name);
        auto keepA = std::make_shared<Shown>(base / "A" / "kept");
        std::vector<std::shared_ptr<Shown>> kept{keepA, std::make_shared<Shown>(base / "B" / "kept"),
                                                 std::make_shared<Shown>(base / "C" / "kept")};
        std::vector<std::shared_ptr<Shown>> inside;
        for (int i = 0; i < folders; ++i) {
            fs::create_directory(base / "A" / ("d" + std::to_string(i)));
            inside.push_back(std::make_shared<Shown>(base / "A" / ("d" + std::to_string(i)) / "file"));
        }
        for (const auto& presenter : kept) registry.addFilePresenter(presenter);
        for (const auto& presenter : inside) registry.addFilePresenter(presenter);
        Blocker blocker;
        auto held = watcher.watch(root / "held", blocker.handler());
        touch(root / "held" / ("go" + std::to_string(round)));
        ASSERT_TRUE(blocker.waitHolding());
        for (int i = 0; i < 30; ++i) touch(base / "A" / ("j" + std::to_string(i)));
        for (int i = 0; i < folders; ++i)
            fs::rename(base / "A" / ("d" + std::to_string(i)), base / "B" / ("d" + std::to_string(i)));
        if (chain) fs::rename(base / "B" / "d0", base / "C" / "d0");
        watcher.beginOwnWrite({root / "held" / "db"}).end();  // a writer reads the queue
        auto removed = std::async(std::launch::async, [&] { registry.removeFilePresenter(keepA.get()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        blocker.release();
        removed.wait();
        auto where = [&](int i) { return base / (chain ? "C" : "B") / ("d" + std::to_string(i)) / "file"; };
        auto allMoved = [&] {
            for (int i = 0; i < folders; ++i)
                if (inside[i]->moved != where(i)) return false;
            return true;
        };
        EXPECT_TRUE(testing::waitFor(allMoved, kDeadline)) << folders << (chain ? " moved twice" : " moved")
                                                           << "; the first one went to " << inside[0]->moved;
        for (const auto& presenter : inside) registry.removeFilePresenter(presenter.get());
        for (const auto& presenter : kept) registry.removeFilePresenter(presenter.get());
    }
    for (const auto& presenter : fill) registry.removeFilePresenter(presenter.get());
}

// An end owed a run of events, just below, at and above the length it tells one by one, and far
// above it, whatever kind the last is, read before the end (by a writer's mark) or still in the
// kernel's queue when it begins, with the watcher's thread held: every change reaches the ended
// watch or the one begun right after it, or one of them is told to look again; a move is told as
// itself.
TEST(FolderWatcherRemove, AnEndOwedAnyRunToldEveryChangeWhateverKindComesLast) {
    FolderWatcher watcher;
    auto root = testing::makeTempDir("owed");
    fs::create_directory(root / "drain");
    fs::create_directory(root / "away");  // not watched
    enum class Last { created, modified, deleted, movedOut, movedIn, movedWithin };
    const std::pair<Last, const char*> lasts[] = {{Last::created, "created"},   {Last::modified, "modified"},
                                                  {Last::deleted, "deleted"},   {Last::movedOut, "moved out"},
                                                  {Last::movedIn, "moved in"},  {Last::movedWithin, "moved within"}};
    int round = 0;
    for (const int owed : {63, 64, 65, 1000})
        for (const auto& [last, lastName] : lasts)
            for (const bool readFirst : {true, false}) {
                const std::string what = std::to_string(owed) + " owed, last " + lastName +
                                         (readFirst ? ", read before the end" : ", in the kernel's queue");
                const fs::path folder = root / ("f" + std::to_string(++round));
                fs::create_directory(folder);
                touch(folder / "last");
                const fs::path arriving = root / "away" / ("in" + std::to_string(round));
                touch(arriving);

                Blocker blocker;
                const fs::path heldFolder = root / ("held" + std::to_string(round));
                fs::create_directory(heldFolder);
                auto held = watcher.watch(heldFolder, blocker.handler());
                Ending ending;
                auto watch = watcher.watch(folder, ending.handler());
                ASSERT_TRUE(held.isActive() && watch.isActive());
                touch(heldFolder / "go");
                ASSERT_TRUE(blocker.waitHolding());

                // One event each: a new folder, then the last change.
                const int lastEvents = last == Last::movedWithin ? 2 : 1;
                std::vector<std::pair<Kind, std::string>> expected;
                for (int i = 0; i < owed - lastEvents; ++i) {
                    const std::string name = "d" + std::to_string(i);
                    fs::create_directory(folder / name);
                    expected.emplace_back(Kind::created, name);
                }
                switch (last) {
                case Last::created:
                    fs::create_directory(folder / "new");
                    expected.emplace_back(Kind::created, "new");
                    break;
                case Last::modified: {
                    std::ofstream(folder / "last", std::ios::app) << "more";
                    expected.emplace_back(Kind::modified, "last");
                    break;
                }
                case Last::deleted:
                    fs::remove(folder / "last");
                    expected.emplace_back(Kind::deleted, "last");
                    break;
                case Last::movedOut:
                    fs::rename(folder / "last", root / "away" / ("out" + std::to_string(round)));
                    expected.emplace_back(Kind::movedOut, "last");
                    break;
                case Last::movedIn:
                    fs::rename(arriving, folder / "arrived");
                    expected.emplace_back(Kind::movedIn, "arrived");
                    break;
                case Last::movedWithin:
                    fs::rename(folder / "last", folder / "renamed");
                    expected.emplace_back(Kind::movedOut, "last");
                    expected.emplace_back(Kind::movedIn, "renamed");
                    break;
                }
                if (readFirst) watcher.beginOwnWrite({folder / "db"}).end();

                EXPECT_TRUE(removeReturnsWhileHeld(watch, ending, blocker, false)) << what;
                Recorder renewed;
                auto again = watcher.watch(folder, renewed.handler());
                blocker.release();
                ASSERT_TRUE(drained(watcher, root / "drain")) << what;

                const auto before = ending.heard.copy();
                const auto after = renewed.copy();
                auto told = [&](Kind kind, const std::string& name) {
                    for (const auto* heard : {&before, &after})
                        for (const auto& e : *heard)
                            if (e.kind == kind && e.name == name) return true;
                    return false;
                };
                auto lookedAgain = [&] {
                    for (const auto* heard : {&before, &after})
                        for (const auto& e : *heard)
                            if (e.kind == Kind::overflow) return true;
                    return false;
                };
                int lost = 0;
                for (const auto& [kind, name] : expected) {
                    const bool isMove = kind == Kind::movedOut || kind == Kind::movedIn;
                    if (!told(kind, name) && (isMove || !lookedAgain())) ++lost;
                }
                EXPECT_EQ(lost, 0) << what << ": changes told to neither watch, nor a look again";
                EXPECT_EQ(ending.callsAfterEnd, 0) << what;
            }
}

// A presented file's folder moved by another program from A to B, told in order, or with one
// half told ahead by the end of a watch while the other waits behind a held handler: the arrival
// first (B's last direct presenter goes, with other arrivals from an unwatched folder beside
// it) or the departure first (A's last direct presenter goes, with other departures). However
// many other moves come with it, the presenter is moved once, to where its folder went.
TEST(FolderWatcherRemove, APresentedFilesMoveIsFollowedOnceInEitherOrderBesideManyOtherMoves) {
    auto& watcher = FolderWatcher::shared();
    auto root = testing::makeTempDir("followed");
    fs::create_directory(root / "drain");
    enum class Order { inOrder, arrivalFirst, departureFirst };
    const std::pair<Order, const char*> orders[] = {
        {Order::inOrder, "in order"}, {Order::arrivalFirst, "arrival first"}, {Order::departureFirst, "departure first"}};
    int round = 0;
    for (const auto& [order, orderName] : orders)
        for (const int others : {0, 255, 256, 3000}) {
            if (order == Order::inOrder && others > 0) continue;
            const std::string what = std::string(orderName) + ", " + std::to_string(others) + " other moves";
            const fs::path base = root / ("r" + std::to_string(++round));
            for (const char* name : {"A", "A/d", "B", "away"}) fs::create_directories(base / name);
            for (int i = 0; i < others; ++i) {
                if (order == Order::arrivalFirst) touch(base / "away" / ("o" + std::to_string(i)));
                if (order == Order::departureFirst) touch(base / "A" / ("o" + std::to_string(i)));
            }
            PresenterRegistry registry;
            auto inside = std::make_shared<Followed>(base / "A" / "d" / "file");
            auto keepA = std::make_shared<Followed>(base / "A" / "kept");
            auto keepB = std::make_shared<Followed>(base / "B" / "kept");
            for (const auto& presenter : {inside, keepA, keepB}) registry.addFilePresenter(presenter);
            Blocker blocker;
            const fs::path heldFolder = base / "held";
            fs::create_directory(heldFolder);
            auto held = watcher.watch(heldFolder, blocker.handler());
            touch(heldFolder / "go");
            ASSERT_TRUE(blocker.waitHolding()) << what;

            fs::rename(base / "A" / "d", base / "B" / "d");
            for (int i = 0; i < others; ++i) {
                const std::string name = "o" + std::to_string(i);
                if (order == Order::arrivalFirst) fs::rename(base / "away" / name, base / "B" / name);
                if (order == Order::departureFirst) fs::rename(base / "A" / name, base / "away" / name);
            }
            watcher.beginOwnWrite({heldFolder / "db"}).end();  // a writer reads the queue
            if (order != Order::inOrder) {
                const auto& leaving = order == Order::arrivalFirst ? keepB : keepA;
                auto removed = std::async(std::launch::async, [&] { registry.removeFilePresenter(leaving.get()); });
                EXPECT_EQ(removed.wait_for(kDeadline), std::future_status::ready) << what;
            }
            blocker.release();
            const fs::path expected = base / "B" / "d" / "file";
            EXPECT_TRUE(testing::waitFor([&] { return inside->moved == expected; }, kDeadline))
                << what << ": the presenter is at " << (inside->moved.empty() ? inside->url : inside->moved);
            ASSERT_TRUE(drained(watcher, root / "drain"));
            testing::waitFor([] { return false; }, std::chrono::milliseconds(50));  // any late move
            EXPECT_EQ(inside->moves, 1) << what;
            for (const auto& presenter : {inside, keepA, keepB}) registry.removeFilePresenter(presenter.get());
        }
}

// A presented file's move by another program (a folder holding it, A/d to B/d, or the file, A/f
// to B/f) being handed over when the registry's watch of the folder it leaves (A) or, for the
// file, enters (B) ends, followed by a run of further departures from that folder to one nobody
// watches: the departure in flight (a listing of A holds the watcher's thread on it, subscribed
// before or after the registry, which then has it already), queued (another folder's handler
// holds the thread), or handed over and kept by the registry while the arrival is in flight (a
// listing of B holds the thread on it). However long the run, the presenter is moved once, to
// where its file went.
TEST(FolderWatcherRemove, AMoveHandedOverAsAWatchEndsIsFollowedOnceBesideAnyRunOfUnpairedHalves) {
    auto& watcher = FolderWatcher::shared();
    auto root = testing::makeTempDir("handed");
    fs::create_directory(root / "drain");
    enum class State { inFlight, queued, kept };
    const std::pair<State, const char*> states[] = {
        {State::inFlight, "departure in flight"}, {State::queued, "departure queued"}, {State::kept, "departure kept"}};
    int round = 0;
    for (const bool folderMoved : {true, false})
        for (const auto& [state, stateName] : states)
            for (const int others : {0, 255, 256, 257, 3000})
                for (const bool listingFirst : {true, false}) {
                    const std::string what = std::string(folderMoved ? "a folder moved, " : "a file moved, ") +
                                             stateName + ", " + std::to_string(others) + " other departures, " +
                                             (listingFirst ? "listing subscribed first" : "registry subscribed first");
                    const fs::path base = root / ("r" + std::to_string(++round));
                    for (const char* name : {"A", "B", "away", "held"}) fs::create_directories(base / name);
                    const fs::path moving = base / "A" / (folderMoved ? "d" : "f");
                    if (folderMoved)
                        fs::create_directory(moving);
                    else
                        touch(moving);
                    const fs::path ending = base / (folderMoved ? "A" : "B");
                    for (int i = 0; i < others; ++i) touch(ending / ("o" + std::to_string(i)));

                    // The listing whose handler holds the watcher's thread: of A on the departure,
                    // of B on the arrival, or of another folder.
                    Blocker blocker;
                    const fs::path listed = base / (state == State::inFlight ? "A"
                                                    : state == State::kept   ? "B"
                                                                             : "held");
                    FolderWatch listing;
                    if (listingFirst) listing = watcher.watch(listed, blocker.handler());
                    PresenterRegistry registry;
                    auto shown = std::make_shared<Followed>(folderMoved ? moving / "file" : moving);
                    auto keepA = std::make_shared<Followed>(base / "A" / "kept");
                    auto keepB = std::make_shared<Followed>(base / "B" / "kept");
                    for (const auto& presenter : {shown, keepA, keepB}) registry.addFilePresenter(presenter);
                    if (!listingFirst) listing = watcher.watch(listed, blocker.handler());
                    ASSERT_TRUE(listing.isActive()) << what;
                    if (state == State::queued) touch(base / "held" / "go");

                    const fs::path moved = base / "B" / moving.filename();
                    fs::rename(moving, moved);
                    ASSERT_TRUE(blocker.waitHolding()) << what;
                    for (int i = 0; i < others; ++i) {
                        const std::string name = "o" + std::to_string(i);
                        fs::rename(ending / name, base / "away" / name);
                    }
                    // The last direct presenter of the ending folder goes on another thread.
                    const auto& leaving = folderMoved ? keepA : keepB;
                    auto removed = std::async(std::launch::async, [&] { registry.removeFilePresenter(leaving.get()); });
                    EXPECT_EQ(removed.wait_for(kDeadline), std::future_status::ready) << what;
                    blocker.release();
                    removed.wait();
                    const fs::path expected = folderMoved ? moved / "file" : moved;
                    EXPECT_TRUE(testing::waitFor([&] { return shown->moved == expected; }, kDeadline))
                        << what << ": the presenter is at " << shown->at();
                    ASSERT_TRUE(drained(watcher, root / "drain")) << what;
                    testing::waitFor([] { return false; }, std::chrono::milliseconds(50));  // any late move
                    EXPECT_EQ(shown->moves, 1) << what;
                    listing.remove();
                    for (const auto& presenter : {shown, keepA, keepB}) registry.removeFilePresenter(presenter.get());
                }
}

// A presented file moved on twice by another program, the second time out of a folder whose
// watch ends meanwhile (its last presenter goes with both moves waiting behind a held handler, read
// before or by the end): the end tells both of its halves ahead of the first move's departure. The
// presenter ends where the file went.
TEST(FolderWatcherRemove, AFileMovedOnThroughAFolderWhoseWatchEndsIsFollowed) {
    auto& watcher = FolderWatcher::shared();
    auto root = testing::makeTempDir("chain");
    fs::create_directory(root / "drain");
    struct Case {
        const char* what;
        const char* second;
        bool readFirst;
    };
    const Case cases[] = {{"A/x → B/x → C/x", "C/x", false},
                          {"A/x → B/x → C/x, read first", "C/x", true},
                          {"A/x → B/x → A/y", "A/y", false},
                          {"A/x → B/x → A/y, read first", "A/y", true}};
    int round = 0;
    for (const auto& c : cases) {
        const fs::path base = root / ("r" + std::to_string(++round));
        for (const char* name : {"A", "B", "C", "held"}) fs::create_directories(base / name);
        touch(base / "A" / "x");
        PresenterRegistry registry;
        auto file = std::make_shared<Followed>(base / "A" / "x");
        auto keepA = std::make_shared<Followed>(base / "A" / "kept");
        auto keepB = std::make_shared<Followed>(base / "B" / "kept");
        auto keepC = std::make_shared<Followed>(base / "C" / "kept");
        for (const auto& p : {file, keepA, keepB, keepC}) registry.addFilePresenter(p);
        Blocker blocker;
        auto held = watcher.watch(base / "held", blocker.handler());
        touch(base / "held" / "go");
        ASSERT_TRUE(blocker.waitHolding()) << c.what;
        fs::rename(base / "A" / "x", base / "B" / "x");
        fs::rename(base / "B" / "x", base / c.second);
        if (c.readFirst) watcher.beginOwnWrite({base / "held" / "db"}).end();
        auto removed = std::async(std::launch::async, [&] { registry.removeFilePresenter(keepB.get()); });
        EXPECT_EQ(removed.wait_for(kDeadline), std::future_status::ready) << c.what;
        blocker.release();
        const fs::path expected = base / c.second;
        EXPECT_TRUE(testing::waitFor([&] { return file->moved == expected; }, kDeadline))
            << c.what << ": the presenter is at " << (file->moved.empty() ? file->url : file->moved);
        ASSERT_TRUE(drained(watcher, root / "drain"));
        for (const auto& p : {file, keepA, keepB, keepC}) registry.removeFilePresenter(p.get());
    }
}

// Presented files renamed back and forth by another program at a steady pace, fast enough that
// reads of the queue find thousands of events and may end between a rename's halves: every
// presenter follows its file (unless the kernel dropped events, which tells subscribers to look
// again).
TEST(FolderWatcherRemove, PresentedFilesRenamedAtASteadyPaceAreFollowed) {
    const fs::path root = testing::makeTempDir("steady");
    for (const int pauseEvery : {20, 200, 1000}) {
        const fs::path folder = root / ("p" + std::to_string(pauseEvery));
        fs::create_directories(folder);
        // 8,000 renames: their halves fit the kernel's queue (16,384) even if nothing reads it meanwhile.
        constexpr int kFiles = 100, kRounds = 40;
        PresenterRegistry registry;
        std::vector<std::shared_ptr<Followed>> shown;
        std::vector<std::string> f, g;
        for (int i = 0; i < kFiles; ++i) {
            f.push_back((folder / ("f" + std::to_string(i))).string());
            g.push_back((folder / ("g" + std::to_string(i))).string());
            touch(f.back());
            shown.push_back(std::make_shared<Followed>(f.back()));
            registry.addFilePresenter(shown.back());
        }
        std::atomic<int> overflows{0};
        std::atomic<long> renameEvents{0};  // of the renamed files, as the watcher hands them out
        auto overflowSeen = FolderWatcher::shared().watch(folder, [&](const FolderEvent& e) {
            if (e.kind == Kind::overflow) ++overflows;
            if (!e.name.empty() && (e.name[0] == 'f' || e.name[0] == 'g')) ++renameEvents;
        });
        std::atomic<bool> done{false};
        std::thread renamer([&] {
            const int log = ::open((folder / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            int n = 0;
            for (int r = 0; r < kRounds; ++r)
                for (int i = 0; i < kFiles; ++i) {
                    ::rename((r % 2 ? g : f)[i].c_str(), (r % 2 ? f : g)[i].c_str());
                    if (++n % 7 == 0) {
                        ssize_t w = ::write(log, "x", 1);  // an odd event now and then
                        (void)w;
                    }
                    if (n % pauseEvery == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            ::close(log);
            done = true;
        });
        testing::waitFor([&] { return done.load(); }, kDeadline);
        renamer.join();
        // The barrier waits as long as the watcher goes on handing out the renames' events: a
        // starved machine works through 16,000 of them slowly, a deaf watcher hands out none.
        bool drainedAll = false;
        for (long before = -1; !drainedAll && renameEvents.load() != before;) {
            before = renameEvents.load();
            drainedAll = testing::drainFolderEvents(folder);
        }
        ASSERT_TRUE(drainedAll) << renameEvents.load() << " rename events heard";
        int lost = 0;
        for (int i = 0; i < kFiles; ++i)
            if (!fs::exists(shown[i]->at())) ++lost;
        if (overflows == 0) {
            EXPECT_EQ(lost, 0) << "a pause every " << pauseEvery << " renames: presenters left where no file is";
        }
        for (const auto& p : shown) registry.removeFilePresenter(p.get());
    }
}

}  // namespace
}  // namespace cobblemere
