/*
 * Runs a store's save on a background thread, so that waiting for another program's update lock
 * never blocks the caller of request(). Requests set a flag that the thread, started by the first
 * one, turns into saves. A process-wide registry lets waitForAll and waitingFor look at every
 * waiter at once. Its mutex is taken before a waiter's own mutex_, never while holding it.
 */
#include "platform/SettingsSaveWaiter.h"

#include <set>
#include <utility>

namespace cobblemere {

namespace {

// Every waiter of the process, for the window's quit.
struct Waiters {
    std::mutex mutex;
    std::condition_variable changed;  // a waiter finished a save
    std::set<const SettingsSaveWaiter*> all;
};
Waiters& waiters() {
    static auto* all = new Waiters;  // never destroyed: stores may save at exit
    return *all;
}

// Notifying under the registry mutex keeps the wakeup from falling between waitForAll's check and
// its sleep, as pending() changes under another mutex.
void announceDone() {
    std::lock_guard lock(waiters().mutex);
    waiters().changed.notify_all();
}

}  // namespace

SettingsSaveWaiter::SettingsSaveWaiter(PropertyListFile file, std::function<void(PropertyListFile::UpdateLock)> save)
    : file_(std::move(file)), save_(std::move(save)) {
    std::lock_guard lock(waiters().mutex);
    waiters().all.insert(this);
}

SettingsSaveWaiter::~SettingsSaveWaiter() {
    {
        std::lock_guard lock(waiters().mutex);
        waiters().all.erase(this);
    }
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // The join lasts until a save already requested has got its lock and finished.
    if (thread_.joinable()) thread_.join();
}

void SettingsSaveWaiter::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

bool SettingsSaveWaiter::pending() const {
    std::lock_guard lock(mutex_);
    return requested_ || running_;
}

bool SettingsSaveWaiter::waitUntilDone(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [&] { return !requested_ && !running_; });
}

void SettingsSaveWaiter::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return requested_ || stop_; });
        // A request still open when stop_ is set is saved first; the loop ends only with nothing
        // requested.
        if (!requested_) break;
        // Cleared before the save, so a request made while it runs causes another round, while
        // several made earlier share one.
        requested_ = false;
        running_ = true;
        lock.unlock();
        save_(file_.lockForUpdate());
        lock.lock();
        running_ = false;
        wake_.notify_all();
        // announceDone takes the registry mutex, and waitForAll takes mutex_ while holding that
        // one: keeping mutex_ here could deadlock.
        lock.unlock();
        announceDone();
        lock.lock();
    }
}

std::string SettingsSaveWaiter::waitingFor() {
    // A set, so a holder that blocks several stores is named once.
    std::set<std::string> holders;
    {
        std::lock_guard lock(waiters().mutex);
        for (const auto* waiter : waiters().all) {
            if (!waiter->pending()) continue;
            std::string holder = waiter->file_.updateLockHolder();
            holders.insert(holder.empty() ? "another program" : holder);
        }
    }
    std::string said;
    for (const auto& holder : holders) said += (said.empty() ? "" : ", ") + holder;
    return said;
}

bool SettingsSaveWaiter::waitForAll(std::chrono::milliseconds timeout) {
    std::unique_lock lock(waiters().mutex);
    return waiters().changed.wait_for(lock, timeout, [] {
        for (const auto* waiter : waiters().all)
            if (waiter->pending()) return false;
        return true;
    });
}

}  // namespace cobblemere
