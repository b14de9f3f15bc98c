#pragma once

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/DispatchQueue.h"
#include "platform/FolderWatcher.h"

namespace cobblemere::testing {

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
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    return waitFor(condition, std::chrono::milliseconds(milliseconds));
}

// The same wait with a longer default, for work that goes through a background queue.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
    return waitFor(condition, milliseconds);
}

// A barrier: returns once everything queued before it has run, on the shared background queue
// and then on the main queue (work the background queued for the main queue included). Use it
// before asserting that something did NOT happen: a fixed pause passes by accident on a slow
// machine, the barrier does not. False when the main queue does not get there in time.
inline bool drain(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    DispatchQueue::global().sync([] {});
    bool reached = false;
    DispatchQueue::main().async([&reached] { reached = true; });
    return waitFor([&] { return reached; }, timeout);
}

// The same barrier for file watching: writes a marker file into `folder` and waits until the
// shared folder watcher has handed on its event (and so every earlier event of the folder),
// then drains the queues. False when the marker's event never comes.
inline bool drainFolderEvents(const std::filesystem::path& folder,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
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

// Runs the event loop for a fixed time. Only for what has no signal to wait for (a window
// manager's or a timer's pace); prefer waitFor or drain.
inline void settle(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    waitFor([&] { return std::chrono::steady_clock::now() >= until; }, time + std::chrono::seconds(1));
}
inline void settle(int milliseconds = 100) { settle(std::chrono::milliseconds(milliseconds)); }

}  // namespace cobblemere::testing
