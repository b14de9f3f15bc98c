#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "FolderEventRecorder.h"
#include "platform/FolderWatcher.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

using Recorder = testing::FolderEventRecorder;

TEST(FolderWatcherTest, ReportsChangesAndPairsMoves) {
    FolderWatcher watcher;
    auto dir = testing::makeTempDir();
    Recorder recorder;
    auto watch = watcher.watch(dir, recorder.handler());
    ASSERT_TRUE(watch.isActive());

    std::ofstream(dir / "a.db") << "x";
    EXPECT_TRUE(recorder.waitFor(FolderEvent::Kind::created, "a.db"));
    EXPECT_TRUE(recorder.waitFor(FolderEvent::Kind::modified, "a.db"));
    fs::rename(dir / "a.db", dir / "b.db");
    EXPECT_TRUE(recorder.waitFor(FolderEvent::Kind::movedIn, "b.db"));
    fs::remove(dir / "b.db");
    EXPECT_TRUE(recorder.waitFor(FolderEvent::Kind::deleted, "b.db"));

    std::lock_guard lock(recorder.mutex);
    std::uint32_t outCookie = 0, inCookie = 0;
    for (auto& e : recorder.events) {
        if (e.kind == FolderEvent::Kind::movedOut) outCookie = e.cookie;
        if (e.kind == FolderEvent::Kind::movedIn) inCookie = e.cookie;
        EXPECT_EQ(e.folder, dir);
    }
    EXPECT_NE(outCookie, 0u);
    EXPECT_EQ(outCookie, inCookie);
}

TEST(FolderWatcherTest, OneKernelWatchPerFolderAndRemovalStopsDelivery) {
    FolderWatcher watcher;
    auto dir = testing::makeTempDir();
    Recorder first, second;
    auto a = watcher.watch(dir, first.handler());
    auto b = watcher.watch(dir, second.handler());
    EXPECT_EQ(watcher.watchCount(), 1u);
    a.remove();
    EXPECT_EQ(watcher.watchCount(), 1u);
    std::ofstream(dir / "n") << "x";
    EXPECT_TRUE(second.waitFor(FolderEvent::Kind::created, "n"));
    {
        std::lock_guard lock(first.mutex);
        EXPECT_TRUE(first.events.empty());
    }
    b.remove();
    EXPECT_EQ(watcher.watchCount(), 0u);

    std::string error;
    auto missing = watcher.watch(dir / "missing", first.handler(), &error);
    EXPECT_FALSE(missing.isActive());
    EXPECT_FALSE(error.empty());
}

TEST(FolderWatcherTest, OwnWritesArriveOnceAsTheirNetEffect) {
    using Kind = FolderEvent::Kind;
    FolderWatcher watcher;
    auto dir = testing::makeTempDir();
    std::ofstream(dir / "a.db") << "old";
    std::ofstream(dir / "gone") << "x";
    std::ofstream(dir / "untouched") << "x";
    Recorder recorder;
    auto watch = watcher.watch(dir, recorder.handler());
    ASSERT_TRUE(watch.isActive());

    std::ofstream(dir / "a.db", std::ios::app) << "before";  // queued before the mark: outside
    auto mark =
        watcher.beginOwnWrite({dir / "a.db", dir / "a.db-journal", dir / "a.db-wal", dir / "gone", dir / "untouched"});
    auto inner = watcher.beginOwnWrite({dir / "a.db"});
    std::ofstream(dir / "a.db", std::ios::app) << "ours";
    std::ofstream(dir / "a.db-journal") << "j";
    fs::remove(dir / "a.db-journal");
    std::ofstream(dir / "a.db-wal") << "w";
    fs::remove(dir / "gone");
    { std::ofstream reopened(dir / "untouched", std::ios::app); }  // closed without writing
    inner.end();                                                   // an inner mark reports nothing
    {
        std::lock_guard lock(recorder.mutex);
        for (auto& e : recorder.events) EXPECT_FALSE(e.ownWrite) << e.name;
    }
    mark.end();
    struct Expected {
        Kind kind;
        std::string name;
    };
    const std::vector<Expected> expected = {
        {Kind::modified, "a.db"}, {Kind::created, "a.db-wal"}, {Kind::deleted, "gone"}};
    ASSERT_TRUE(recorder.waitForOwn(expected.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing more may follow
    {
        std::lock_guard lock(recorder.mutex);
        std::vector<FolderEvent> own;
        for (auto& e : recorder.events) {
            if (e.ownWrite)
                own.push_back(e);
            else
                EXPECT_EQ(e.name, "a.db") << "an own write arrived as an outside change";
        }
        ASSERT_EQ(own.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            auto match = std::find_if(own.begin(), own.end(), [&](const FolderEvent& e) {
                return e.kind == expected[i].kind && e.name == expected[i].name;
            });
            EXPECT_NE(match, own.end()) << expected[i].name;
        }
        EXPECT_FALSE(recorder.events.empty());
        EXPECT_FALSE(recorder.events.front().ownWrite);  // the write made before the mark
        recorder.events.clear();
    }

    // Once the mark has ended, writes are outside changes again.
    std::ofstream(dir / "a.db", std::ios::app) << "theirs";
    EXPECT_TRUE(recorder.waitFor(Kind::modified, "a.db"));
    std::lock_guard lock(recorder.mutex);
    for (auto& e : recorder.events) EXPECT_FALSE(e.ownWrite);
}

// A mark begun while the watcher still holds earlier events of the file, read but not yet
// handed over, leaves them outside changes; other files' changes are told while a mark lasts.
TEST(FolderWatcherTest, AMarkTakesNoEarlierEventForOursAndHoldsBackNoOtherFile) {
    using Kind = FolderEvent::Kind;
    FolderWatcher watcher;
    auto dir = testing::makeTempDir();
    std::ofstream(dir / "a.db") << "old";
    Recorder recorder;
    // The handler stops at the first event of "first", then at the first of "gate", each until
    // the test lets it go on.
    struct Stop {
        std::mutex gate;
        std::promise<void> reached;
        bool passed = false;
    };
    Stop first, gate;
    std::unique_lock firstClosed(first.gate), gateClosed(gate.gate);
    auto watch = watcher.watch(dir, [&](const FolderEvent& event) {
        for (Stop* stop : {&first, &gate}) {
            if (event.name != (stop == &first ? "first" : "gate") || stop->passed) continue;
            stop->passed = true;
            stop->reached.set_value();
            std::lock_guard wait(stop->gate);
        }
        recorder.handler()(event);
    });
    ASSERT_TRUE(watch.isActive());
    std::ofstream(dir / "first") << "x";
    ASSERT_EQ(first.reached.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Queued while the watcher is busy: read together, and a.db's change then waits in hand
    // behind the stop at "gate".
    std::ofstream(dir / "gate") << "x";
    std::ofstream(dir / "a.db", std::ios::app) << "theirs";
    firstClosed.unlock();
    ASSERT_EQ(gate.reached.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto marking = std::async(std::launch::async, [&] { return watcher.beginOwnWrite({dir / "a.db"}); });
    // Nothing tells when the mark has looked at the watcher: give it time to, then let the
    // watcher go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gateClosed.unlock();
    OwnWrite mark = marking.get();
    std::ofstream(dir / "other") << "x";  // while the mark lasts
    EXPECT_TRUE(recorder.waitFor(Kind::created, "other"));
    mark.end();
    std::lock_guard lock(recorder.mutex);
    bool outsideChange = false;
    for (auto& e : recorder.events) {
        EXPECT_FALSE(e.ownWrite) << e.name << " was taken for ours";
        outsideChange = outsideChange || (e.name == "a.db" && e.kind == Kind::modified);
    }
    EXPECT_TRUE(outsideChange);
}

// A handler that waits for a lock the writer holds (or is merely slow) neither holds up the
// writer's marks nor makes its writes look like another program's: they are told as ours,
// in order, once the handler goes on.
TEST(FolderWatcherTest, AStuckHandlerHoldsUpNoWriterAndOwnWritesStayOurs) {
    using Kind = FolderEvent::Kind;
    FolderWatcher watcher;
    auto dir = testing::makeTempDir();
    std::ofstream(dir / "a.db") << "old";
    Recorder recorder;
    std::mutex writerLock;  // held by the writer while it writes, as a database's lock
    std::promise<void> stuck;
    bool first = true;
    auto watch = watcher.watch(dir, [&](const FolderEvent& event) {
        if (first && event.name == "outside") {
            first = false;
            stuck.set_value();
            std::lock_guard wait(writerLock);
        }
        recorder.handler()(event);
    });
    ASSERT_TRUE(watch.isActive());
    std::unique_lock writing(writerLock);
    std::ofstream(dir / "outside") << "x";
    ASSERT_EQ(stuck.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The handler now waits for the writer. Many marks, each with its own write, must all end.
    auto writes = std::async(std::launch::async, [&] {
        for (int i = 0; i < 50; ++i) {
            auto mark = watcher.beginOwnWrite({dir / "a.db", dir / "a.db-journal"});
            std::ofstream(dir / "a.db-journal") << i;
            std::ofstream(dir / "a.db", std::ios::app) << i;
            fs::remove(dir / "a.db-journal");
            mark.end();
        }
    });
    ASSERT_EQ(writes.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a writer waited for a handler";
    writing.unlock();
    std::ofstream(dir / "theirs") << "x";  // after the marks: an outside change again
    ASSERT_TRUE(recorder.waitFor(Kind::created, "theirs"));
    std::lock_guard lock(recorder.mutex);
    bool ours = false;
    for (auto& e : recorder.events) {
        if (e.name == "a.db" || e.name == "a.db-journal") {
            EXPECT_TRUE(e.ownWrite) << e.name << " was taken for another program's change";
            EXPECT_EQ(e.name, "a.db");
            ours = ours || (e.kind == Kind::modified && e.ownWrite);
        } else {
            EXPECT_FALSE(e.ownWrite) << e.name;
        }
    }
    EXPECT_TRUE(ours);
    EXPECT_EQ(recorder.events.back().name, "theirs");  // told in the order things happened
}

TEST(FolderWatcherTest, RemovingWaitsForARunningHandler) {
    FolderWatcher watcher;
    auto dir = testing::makeTempDir();
    std::promise<void> entering;
    std::future<void> entered = entering.get_future();
    std::atomic<bool> finished{false};
    auto watch = watcher.watch(dir, [&](const FolderEvent&) {
        if (finished) return;  // the first event only
        entering.set_value();
        // A handler that takes a while: remove() comes while it runs. Nothing running can say
        // that remove() waits, so the handler lasts long enough for it to be called.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    std::ofstream(dir / "x") << "1";
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    watch.remove();
    EXPECT_TRUE(finished);
}

// The threads of this process, as the kernel lists them.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST(FolderWatcherTest, AProcessThatWatchesNothingStartsNoThreadAndOwnWritesStillEnd) {
    // In a process of its own: the shared watcher of this one may exist already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path dir = testing::makeTempDir("nowatch");
    EXPECT_EXIT(
        {
            FolderWatcher::useNoWatching();
            const std::size_t before = threadCount();
            Recorder recorder;
            FolderWatch watch = FolderWatcher::shared().watch(dir, recorder.handler());
            {
                OwnWrite write = FolderWatcher::shared().beginOwnWrite({dir / "a.db"});
                std::ofstream(dir / "a.db") << "x";
            }
            const bool inactive = !watch.isActive();
            std::exit(inactive && threadCount() == before && recorder.events.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace cobblemere
