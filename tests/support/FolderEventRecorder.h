#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Wait.h"
#include "platform/FolderWatcher.h"

namespace cobblemere::testing {

// Keeps every event a folder watch hands over, for tests to wait on and read.
struct FolderEventRecorder {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<FolderEvent> events;

    std::function<void(const FolderEvent&)> handler() {
        return [this](const FolderEvent& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
            arrived.notify_all();
        };
    }
    // Waits up to `seconds` (by default the bound of any wait for what surely comes) for an event
    // `match` accepts.
    bool waitFor(const std::function<bool(const FolderEvent&)>& match,
                 int seconds = int(std::chrono::duration_cast<std::chrono::seconds>(personWaitBound).count())) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(seconds),
                                [&] { return std::any_of(events.begin(), events.end(), match); });
    }
    bool waitFor(FolderEvent::Kind kind, const std::string& name) {
        return waitFor([&](const FolderEvent& e) { return e.kind == kind && e.name == name; });
    }
    // Waits for `count` events of this process's own writes.
    bool waitForOwn(std::size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, personWaitBound, [&] {
            return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                          [](const FolderEvent& e) { return e.ownWrite; })) >= count;
        });
    }
    std::vector<FolderEvent> copy() {
        std::lock_guard lock(mutex);
        return events;
    }
};

}  // namespace cobblemere::testing
