/*
 * Runs queued work one item at a time and in order per queue, on worker threads that the queues
 * share. Each queue keeps its waiting items in a State and has at most one drain task in the pool;
 * that task runs one item and submits the next drain. The main queue bypasses the pool: its work
 * goes to an installed executor, or waits in MainLoop until RunLoop runs it. Synchronous calls are
 * built on the asynchronous path, with the caller blocked until its item has finished.
 */
#include "platform/DispatchQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace cobblemere {

namespace {

// Static initialisation runs on the process's first thread, which owns the UI.
const std::thread::id gMainThreadId = std::this_thread::get_id();

// Set on a worker for the length of one item, null elsewhere; isCurrent() and the destructor
// compare it with their own state.
thread_local const DispatchQueue::State* tCurrentQueue = nullptr;

// An exception that left a detached worker thread would end the process, so it is reported and
// dropped here.
void runGuarded(const std::function<void()>& work, const std::string& label) {
    try {
        work();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cobblemere: uncaught exception on queue %s: %s\n", label.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "cobblemere: uncaught exception on queue %s\n", label.c_str());
    }
}

// A bounded set of worker threads shared by every queue. Workers are started when pending
// tasks outnumber idle workers (up to the limit) and leave after a while without work.
class WorkerPool {
public:
    static WorkerPool& shared() {
        static WorkerPool* pool = new WorkerPool();  // never destroyed: workers may outlive statics
        return *pool;
    }

    void submit(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        // Idle workers may already be spoken for by tasks queued just before this one.
        if (tasks_.size() > idle_ && workers_ < limit_) {
            ++workers_;
            std::thread(&WorkerPool::workerLoop, this).detach();
        } else {
            // With no worker waiting the notification is lost but the task is not: a busy worker
            // checks tasks_ before it sleeps.
            ready_.notify_one();
        }
    }

private:
    // 4 hardware threads give 64 workers, 16 give 128; an unknown count, reported as 0, gives 64.
    WorkerPool() : limit_(std::max(64u, std::thread::hardware_concurrency() * 8)) {}

    void workerLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            bool got = ready_.wait_for(lock, std::chrono::seconds(10), [&] { return !tasks_.empty(); });
            --idle_;
            // False means the wait timed out with tasks_ still empty, and the lock is held, so no
            // task is stranded by leaving.
            if (!got) {
                --workers_;
                return;
            }
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    unsigned idle_ = 0;
    unsigned workers_ = 0;
    const unsigned limit_;
};

}  // namespace

// Shared ownership lets a drain task keep the state alive after its DispatchQueue is gone. Under
// the mutex, `scheduled` is true whenever `pending` holds work.
struct DispatchQueue::State : std::enable_shared_from_this<DispatchQueue::State> {
    std::string label;
    bool isMain = false;
    std::mutex mutex;
    std::condition_variable drained;
    std::deque<std::function<void()>> pending;
    bool scheduled = false;  // a drain task is in the pool or running

    void schedule() {
        WorkerPool::shared().submit([self = shared_from_this()] { self->drainOne(); });
    }

    // Runs one item, then hands the worker back so other queues get their turn.
    void drainOne() {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex);
            // Never empty here: a drain is submitted only after an item was pushed, and no other
            // drain takes from it.
            work = std::move(pending.front());
            pending.pop_front();
        }
        const State* previous = tCurrentQueue;
        tCurrentQueue = this;
        runGuarded(work, label);
        tCurrentQueue = previous;
        std::lock_guard lock(mutex);
        if (pending.empty()) {
            scheduled = false;
            drained.notify_all();
        } else {
            schedule();
        }
    }
};

namespace {

struct MainLoop {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> pending;
    DispatchQueue::Executor executor;

    static MainLoop& shared() {
        static MainLoop* loop = new MainLoop();
        return *loop;
    }
};

}  // namespace

DispatchQueue::DispatchQueue(std::string label) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
}

DispatchQueue::DispatchQueue(std::string label, MainTag) : DispatchQueue(std::move(label)) { state_->isMain = true; }

DispatchQueue::~DispatchQueue() {
    // Items still pending run all the same, since the drain task holds the state.
    if (state_->isMain || tCurrentQueue == state_.get()) return;  // cannot wait for ourselves
    std::unique_lock lock(state_->mutex);
    state_->drained.wait(lock, [&] { return !state_->scheduled; });
}

const std::string& DispatchQueue::label() const { return state_->label; }

void DispatchQueue::async(std::function<void()> work) {
    if (!work) return;
    if (state_->isMain) {
        auto& loop = MainLoop::shared();
        std::unique_lock lock(loop.mutex);
        if (loop.executor) {
            // Copied and called unlocked, so an executor that runs the work at once may let it
            // call async() again without locking this mutex twice.
            auto executor = loop.executor;
            lock.unlock();
            executor([work = std::move(work), label = state_->label] { runGuarded(work, label); });
            return;
        }
        loop.pending.push_back(std::move(work));
        loop.arrived.notify_all();
        return;
    }
    std::lock_guard lock(state_->mutex);
    state_->pending.push_back(std::move(work));
    if (!state_->scheduled) {
        state_->scheduled = true;
        state_->schedule();
    }
}

void DispatchQueue::sync(const std::function<void()>& work) {
    if (!work) return;
    // Queuing here would wait for an item that cannot start until this one returns.
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr failure;
    async([&] {
        try {
            work();
        } catch (...) {
            // Caught before runGuarded() sees it, then rethrown in the caller.
            failure = std::current_exception();
        }
        // The locals captured by reference live in the waiting caller; notifying under the lock
        // keeps it from returning and destroying them mid-call.
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
}

bool DispatchQueue::isCurrent() const {
    // True anywhere on the main thread, even outside a queued item, so sync() there runs its work
    // ahead of what is pending.
    if (state_->isMain) return std::this_thread::get_id() == gMainThreadId;
    return tCurrentQueue == state_.get();
}

DispatchQueue& DispatchQueue::main() {
    static DispatchQueue* queue = new DispatchQueue("main", MainTag{});
    return *queue;
}

DispatchQueue& DispatchQueue::global() {
    static DispatchQueue* queue = new DispatchQueue("global");
    return *queue;
}

void DispatchQueue::setMainExecutor(Executor executor) {
    auto& loop = MainLoop::shared();
    std::deque<std::function<void()>> waiting;
    {
        std::lock_guard lock(loop.mutex);
        loop.executor = std::move(executor);
        // An empty executor leaves the work pending for RunLoop.
        if (loop.executor) waiting.swap(loop.pending);
    }
    // Work queued before the executor arrived is handed over in order.
    for (auto& work : waiting) {
        loop.executor([work = std::move(work)] { runGuarded(work, "main"); });
    }
}

void RunLoop::runPending() {
    auto& loop = MainLoop::shared();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(loop.mutex);
        // Taking the whole batch lets items run unlocked; what they queue waits for the next call,
        // so work that requeues itself cannot hold this loop forever.
        batch.swap(loop.pending);
    }
    for (auto& work : batch) runGuarded(work, "main");
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto& loop = MainLoop::shared();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Runs before the deadline is checked, so even a zero timeout handles the pending work
        // once.
        runPending();
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Wake on new main-queue work, or now and then to look at done() again.
        std::unique_lock lock(loop.mutex);
        loop.arrived.wait_for(
            lock, std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)),
            [&] { return !loop.pending.empty(); });
    }
}

}  // namespace cobblemere
