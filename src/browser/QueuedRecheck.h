#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/DispatchQueue.h"

namespace cobblemere {

// One re-check of a manager queued at a time on its queue: asked for again while one waits,
// nothing more is queued. The waiting job does not keep the manager alive; it runs only while
// the manager's owner still holds it, and the manager's destructor waits for a running one
// (waitForRunning), so that what the owner destroys after letting the manager go (its store) is
// no longer in use.
class QueuedRecheck {
public:
    // Takes the manager weakly: asked for from a re-check while the owner lets the manager go, it
    // holds the manager not even for a moment, so its destructor never runs here.
    template <typename Manager>
    void schedule(std::weak_ptr<Manager> weak, DispatchQueue& queue, void (Manager::*recheck)()) {
        if (queued_.exchange(true)) return;
        queue.async([this, weak = std::move(weak), recheck] {
            auto self = weak.lock();
            if (!self) return;
            std::unique_lock running(running_);
            // Only this job holds it: its owner has let it go, and nothing is to be checked for it.
            if (self.use_count() == 1) return;
            auto* held = self.get();
            self.reset();
            queued_ = false;
            (held->*recheck)();
        });
    }

    void waitForRunning() { std::lock_guard running(running_); }

private:
    std::atomic<bool> queued_{false};
    std::mutex running_;
};

}  // namespace cobblemere
