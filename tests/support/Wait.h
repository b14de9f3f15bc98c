#pragma once

// Waiting in tests: wait for the condition the test then asserts, never for a fixed time.
//   waitFor(condition) / waitUntil(condition)  until it holds (the event loop runs meanwhile)
//   drain()                  barrier through the shared background queue, then the main queue
//   drain(queue)             the same through a queue of the code under test, then the main queue
//   drainFolderEvents(dir)   barrier through the shared folder watcher (a marker file in dir)
//   drainFolderEvents()      the same for every watched folder (a marker in a scratch folder)
//   waitForChangesIn(dir, condition)  for what another process writes: looks again each time
//                            something in dir changes
// Use a barrier before asserting that something did NOT happen. settle(ms) only where nothing
// observable exists (a window manager's pace, a timer's own period), with a comment saying why.
// Screen tests: UiWait.h adds waitUntilQuiet() and deliverPosted().

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "TestEnvironment.h"
#include "platform/DispatchQueue.h"
#include "platform/FolderWatcher.h"

namespace cobblemere::testing {

// The bound for a wait on real work (a run, an import, a process's start, a long script's
// colouring) on a machine that runs eight builds besides: a wait ends as soon as what it waits
// for happens, so only a failure takes this long.
inline constexpr std::chrono::milliseconds slowMachineBound{300000};

// The bound for what a person waits for on screen (a sheet shown, a list filled, a question
// asked) on the same busy machine, and the default of every wait: a wait ends as soon as its
// condition holds, so only a failure takes this long. A test that checks that something did NOT
// happen uses a barrier (drain, waitUntilQuiet), not a wait that runs out.
inline constexpr std::chrono::milliseconds personWaitBound{60000};

// One turn of the event loop while a test waits. Core tests run the main queue's work
// (RunLoop); the screen tests' main installs Qt's event processing, which also delivers the
// main queue's work there.
inline std::function<void()>& eventPump() {
    static std::function<void()> pump = [] {
        RunLoop::runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    return pump;
}

// Runs the event loop until the condition holds; false when the time runs out first.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        eventPump()();
    }
    return true;
}
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = int(personWaitBound.count())) {
    return waitFor(condition, std::chrono::milliseconds(milliseconds));
}

// The same wait with a longer default, for work that goes through a background queue.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = int(slowMachineBound.count())) {
    return waitFor(condition, milliseconds);
}

// A barrier: returns once everything queued before it has run, on the shared background queue
// and then on the main queue (work the background queued for the main queue included). Use it
// before asserting that something did NOT happen: a fixed pause passes by accident on a slow
// machine, the barrier does not. False when the main queue does not get there in time.
inline bool drain(DispatchQueue& queue, std::chrono::milliseconds timeout = slowMachineBound) {
    queue.sync([] {});
    auto reached = std::make_shared<std::atomic<bool>>(false);
    DispatchQueue::main().async([reached] { *reached = true; });
    return waitFor([&] { return reached->load(); }, timeout);
}
inline bool drain(std::chrono::milliseconds timeout = slowMachineBound) {
    return drain(DispatchQueue::global(), timeout);
}

// The same barrier for file watching: writes a marker file into `folder` and waits until the
// shared folder watcher has handed on its event (and so every earlier event of the folder),
// then drains the queues. False when the marker's event never comes.
inline bool drainFolderEvents(const std::filesystem::path& folder,
                              std::chrono::milliseconds timeout = personWaitBound) {
    auto seen = std::make_shared<std::atomic<bool>>(false);
    const std::string marker = ".drain-marker";
    FolderWatch watch = FolderWatcher::shared().watch(folder, [seen, marker](const FolderEvent& event) {
        if (event.name == marker) *seen = true;
    });
    if (!watch.isActive()) return false;
    std::ofstream(folder / marker) << "x";
    const bool arrived = waitFor([&] { return seen->load(); }, timeout);
    watch.remove();
    std::error_code ignored;
    std::filesystem::remove(folder / marker, ignored);
    return arrived && drain(timeout);
}

// The folder barrier for every watched folder at once: the shared watcher reads one kernel queue
// in order, so a marker in a scratch folder arrives after every earlier event of any folder.
inline bool drainFolderEvents(std::chrono::milliseconds timeout = personWaitBound) {
    static const std::filesystem::path scratch = makeTempDir("drain");
    return drainFolderEvents(scratch, timeout);
}

// Waits until the condition holds, looking at it first and again whenever something in `folder`
// changes: for conditions read from files that another process writes (looking in a loop would
// compete with the writer). False when it does not hold in time or the folder cannot be watched.
inline bool waitForChangesIn(const std::filesystem::path& folder, const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout) {
    auto changed = std::make_shared<std::atomic<bool>>(true);
    FolderWatch watch = FolderWatcher::shared().watch(folder, [changed](const FolderEvent&) { *changed = true; });
    if (!watch.isActive()) return false;
    return waitFor([&] { return changed->exchange(false) && condition(); }, timeout);
}
inline bool waitForChangesIn(const std::filesystem::path& folder, const std::function<bool()>& condition,
                             int milliseconds = 20000) {
    return waitForChangesIn(folder, condition, std::chrono::milliseconds(milliseconds));
}

// Runs the event loop for a fixed time. Only for what has no signal to wait for (a window
// manager's or a timer's pace); prefer waitFor or drain.
inline void settle(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    waitFor([&] { return std::chrono::steady_clock::now() >= until; }, time + std::chrono::seconds(1));
}
inline void settle(int milliseconds = 100) { settle(std::chrono::milliseconds(milliseconds)); }

}  // namespace cobblemere::testing
