// One re-check of a manager queued at a time, none for a manager its owner let go, and a
// manager let go while its re-check runs (also one that asks for another) is destroyed by its
// owner once the re-check ends, never on the queue's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "browser/QueuedRecheck.h"
#include "platform/DispatchQueue.h"

namespace cobblemere {
namespace {

struct Manager : std::enable_shared_from_this<Manager> {
    explicit Manager(std::shared_ptr<DispatchQueue> queue) : queue(std::move(queue)) {}
    ~Manager() {
        recheck_.waitForRunning();
        destroyedOn = std::this_thread::get_id();
        destroyedAfterRecheckEnded = recheckEnded.load();
        if (destroyed) destroyed->set_value();
    }
    void schedule() { recheck_.schedule(weak_from_this(), *queue, &Manager::recheck); }
    void recheck() {
        ++rechecks;
        if (running) running->set_value();
        if (letGo) letGo->wait();
        if (askAgain) schedule();
        recheckEnded = true;
    }

    std::shared_ptr<DispatchQueue> queue;
    std::atomic<int> rechecks{0};
    std::promise<void>* running = nullptr;
    std::shared_future<void>* letGo = nullptr;
    bool askAgain = false;
    std::atomic<bool> recheckEnded{false};
    std::promise<void>* destroyed = nullptr;
    static inline std::thread::id destroyedOn;
    static inline bool destroyedAfterRecheckEnded = false;

private:
    QueuedRecheck recheck_;
};

// Waits until every job queued so far has run.
void drain(DispatchQueue& queue) {
    queue.sync([] {});
}

TEST(QueuedRecheck, AskedManyTimesWhileQueuedItRunsOnce) {
    auto queue = std::make_shared<DispatchQueue>("recheck-test");
    auto manager = std::make_shared<Manager>(queue);
    std::promise<void> hold;
    queue->async([future = hold.get_future().share()] { future.wait(); });  // the queue is busy
    for (int i = 0; i < 5; ++i) manager->schedule();
    hold.set_value();
    drain(*queue);
    EXPECT_EQ(manager->rechecks, 1);
    manager->schedule();  // queued again once the last began
    drain(*queue);
    EXPECT_EQ(manager->rechecks, 2);
}

TEST(QueuedRecheck, AManagerLetGoBeforeItsRecheckRunsIsNotChecked) {
    auto queue = std::make_shared<DispatchQueue>("recheck-test");
    auto manager = std::make_shared<Manager>(queue);
    std::promise<void> hold;
    queue->async([future = hold.get_future().share()] { future.wait(); });
    manager->schedule();
    std::weak_ptr<Manager> weak = manager;
    manager.reset();
    hold.set_value();
    drain(*queue);
    EXPECT_TRUE(weak.expired());
}

// The owner lets the manager go while its re-check runs, as a window closes; the re-check then
// asks for another (a look answered meanwhile), or not.
TEST(QueuedRecheck, AManagerLetGoWhileItsRecheckRunsIsDestroyedByItsOwnerAfterIt) {
    for (const bool askAgain : {false, true}) {
        auto queue = std::make_shared<DispatchQueue>("recheck-test");
        auto manager = std::make_shared<Manager>(queue);
        std::promise<void> running, letGoNow, destroyed;
        std::shared_future<void> letGo = letGoNow.get_future().share();
        manager->running = &running;
        manager->letGo = &letGo;
        manager->askAgain = askAgain;
        manager->destroyed = &destroyed;
        Manager::destroyedOn = {};
        manager->schedule();
        running.get_future().wait();
        // Let go from another thread: its destructor waits for the running re-check.
        std::weak_ptr<Manager> weak = manager;
        std::thread owner([&manager] { manager.reset(); });
        const auto ownerId = owner.get_id();
        while (!weak.expired()) std::this_thread::yield();  // the destructor has begun
        letGoNow.set_value();
        owner.join();
        ASSERT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "askAgain " << askAgain;
        EXPECT_EQ(Manager::destroyedOn, ownerId) << "askAgain " << askAgain;
        EXPECT_TRUE(Manager::destroyedAfterRecheckEnded) << "askAgain " << askAgain;
        drain(*queue);
    }
}

}  // namespace
}  // namespace cobblemere
