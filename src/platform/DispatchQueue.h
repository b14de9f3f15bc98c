#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace cobblemere {

// A serial, labelled work queue. Work runs in FIFO order, one item at a time, off the caller's
// thread. Queues do not own threads: they borrow workers from one shared, bounded pool while
// they have work, so creating a queue per task never means a thread per queue.
class DispatchQueue {
public:
    explicit DispatchQueue(std::string label);
    // Finishes the work already queued, then lets go of its worker.
    ~DispatchQueue();

    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const;
    void async(std::function<void()> work);
    // Runs the work on the queue and waits for it. Called from the queue itself, it runs inline
    // rather than deadlocking.
    void sync(const std::function<void()>& work);
    // True while running on this queue (for main(): on the thread that owns the UI).
    bool isCurrent() const;

    // The UI thread: work is delivered through the installed main executor, or, when none is
    // installed, queued for RunLoop.
    static DispatchQueue& main();
    // Shared background queue.
    static DispatchQueue& global();

    using Executor = std::function<void(std::function<void()>)>;
    // The GUI installs a Qt-backed executor; an empty one restores the run loop.
    static void setMainExecutor(Executor executor);

    struct State;

private:
    struct MainTag {};
    DispatchQueue(std::string label, MainTag);
    std::shared_ptr<State> state_;
};

// For tests and the command line: drains DispatchQueue::main() work on the calling thread.
class RunLoop {
public:
    // Runs the work queued now (work queued while running waits for the next call).
    static void runPending();
    // Runs main-queue work until done() is true or the timeout passes; returns done().
    static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
};

}  // namespace cobblemere
