#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/DispatchQueue.h"

using namespace cobblemere;
using namespace std::chrono_literals;

namespace {

size_t threadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace

TEST(DispatchQueue, RunsWorkInOrderOneAtATimeOffTheCallersThread) {
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    bool onCaller = false;
    const auto caller = std::this_thread::get_id();
    {
        DispatchQueue queue("test");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                if (running.fetch_add(1) != 0) overlapped = true;
                if (std::this_thread::get_id() == caller) onCaller = true;
                if (!queue.isCurrent()) overlapped = true;
                order.push_back(i);
                running.fetch_sub(1);
            });
        }
    }  // the destructor waits for queued work
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onCaller);
}

TEST(DispatchQueue, SyncWaitsForEarlierWorkAndPassesExceptionsBack) {
    DispatchQueue queue("sync");
    std::vector<int> order;
    queue.async([&] {
        std::this_thread::sleep_for(20ms);  // work that takes a while: a sync that did not wait would run first
        order.push_back(1);
    });
    queue.sync([&] { order.push_back(2); });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(queue.isCurrent());
    // A nested sync from the queue itself runs inline instead of deadlocking.
    bool nested = false;
    queue.sync([&] { queue.sync([&] { nested = true; }); });
    EXPECT_TRUE(nested);
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    // The queue keeps working after a failed item.
    int after = 0;
    queue.sync([&] { after = 1; });
    EXPECT_EQ(after, 1);
}

TEST(DispatchQueue, ManyQueuesShareABoundedSetOfThreads) {
    const size_t before = threadCount();
    std::atomic<int> done{0};
    // Every queue's work waits until the threads are counted, so all 300 want a worker then.
    std::promise<void> counted;
    const std::shared_future<void> release = counted.get_future().share();
    std::vector<std::unique_ptr<DispatchQueue>> queues;
    for (int i = 0; i < 300; ++i) {
        queues.push_back(std::make_unique<DispatchQueue>("async exec"));
        queues.back()->async([&done, release] {
            release.wait();
            done.fetch_add(1);
        });
    }
    const size_t during = threadCount();
    counted.set_value();
    queues.clear();
    EXPECT_EQ(done.load(), 300);
    const size_t limit = std::max(64u, std::thread::hardware_concurrency() * 8);
    EXPECT_LE(during, before + limit);
    EXPECT_LT(during, before + 300);
}

// Two queues given work at once run side by side even when one pooled worker sits idle:
// the first task waits for the second to start, which must not need the first to finish.
TEST(DispatchQueue, WorkOnTwoQueuesRunsSideBySideWithAnIdleWorker) {
    {
        DispatchQueue warm("warm");
        warm.sync([] {});  // leaves a worker idle in the pool
    }
    std::promise<void> secondStarted;
    std::future<void> started = secondStarted.get_future();
    std::atomic<bool> firstSawSecond{false};
    DispatchQueue first("first");
    DispatchQueue second("second");
    first.async([&] { firstSawSecond = started.wait_for(5s) == std::future_status::ready; });
    second.async([&] { secondStarted.set_value(); });
    first.sync([] {});
    EXPECT_TRUE(firstSawSecond);
}

TEST(DispatchQueue, MainQueueWorkRunsOnlyWhenTheRunLoopDrainsIt) {
    RunLoop::runPending();
    EXPECT_TRUE(DispatchQueue::main().isCurrent());
    std::vector<int> order;
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        EXPECT_FALSE(DispatchQueue::main().isCurrent());
        DispatchQueue::main().async([&] { order.push_back(1); });
        DispatchQueue::main().async([&] { order.push_back(2); });
        posted = true;
    });
    poster.join();
    EXPECT_TRUE(order.empty());
    RunLoop::runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // Work queued from a background queue reaches the main thread through runUntil.
    // The background posts only once runUntil is looking (its condition lets it go).
    DispatchQueue background("background");
    std::promise<void> looking;
    std::future<void> mainLooks = looking.get_future();
    bool toldToPost = false;
    std::thread::id ranOn;
    bool finished = false;
    background.async([&] {
        mainLooks.wait();
        DispatchQueue::main().async([&] {
            ranOn = std::this_thread::get_id();
            finished = true;
        });
    });
    EXPECT_TRUE(RunLoop::runUntil(
        [&] {
            if (!std::exchange(toldToPost, true)) looking.set_value();
            return finished;
        },
        5s));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(RunLoop::runUntil([] { return false; }, 20ms));
}

TEST(DispatchQueue, InstalledMainExecutorReceivesMainWork) {
    RunLoop::runPending();
    DispatchQueue::main().async([] {});  // queued before the executor arrives: handed over in order
    std::mutex mutex;
    std::vector<std::function<void()>> received;
    DispatchQueue::setMainExecutor([&](std::function<void()> work) {
        std::lock_guard lock(mutex);
        received.push_back(std::move(work));
    });
    int ran = 0;
    DispatchQueue::main().async([&] { ++ran; });
    DispatchQueue::setMainExecutor({});
    ASSERT_EQ(received.size(), 2u);
    for (auto& work : received) work();
    EXPECT_EQ(ran, 1);
    // With the executor gone, work goes back to the run loop.
    DispatchQueue::main().async([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    RunLoop::runPending();
    EXPECT_EQ(ran, 2);
}
