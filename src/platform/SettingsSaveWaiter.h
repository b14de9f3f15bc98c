#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/PropertyListFile.h"

namespace cobblemere {

// Saves a settings store once its folder's update lock is free, for a change made while another
// program held it. The wait runs on a thread of its own, so the thread that made the change (the
// window's) never waits for another program, however long that one keeps the lock (stopped,
// hung, saving a large store under load). The wait is a blocking flock, which the kernel hands to
// its waiters as the lock comes free, so writers saving back to back never starve it; the save
// runs as soon as the lock is taken, without waiting for another change.
class SettingsSaveWaiter {
public:
    // `save` runs on the waiter's thread and is handed the update lock of `file`'s folder, taken;
    // it lets go of it when done (before it lets its store's other savers in, so that they find
    // the lock free).
    SettingsSaveWaiter(PropertyListFile file, std::function<void(PropertyListFile::UpdateLock)> save);
    // A save asked for is made first: this waits for the lock as long as it takes.
    ~SettingsSaveWaiter();
    SettingsSaveWaiter(const SettingsSaveWaiter&) = delete;
    SettingsSaveWaiter& operator=(const SettingsSaveWaiter&) = delete;

    // Asks for a save once the lock is free (one save for any number of asks made meanwhile).
    void request();
    // Whether a save asked for has not run yet.
    bool pending() const;
    // Waits until no save asked for is left; false when the timeout passed first.
    bool waitUntilDone(std::chrono::milliseconds timeout) const;

    // Over every store of this process: who the saves asked for wait for, each holder once
    // ("process 1234 (cobblemere)", or "another program" when it cannot be told), joined by ", ";
    // empty when no save waits.
    static std::string waitingFor();
    // Waits until no store of this process has a save waiting; false when the timeout passed.
    static bool waitForAll(std::chrono::milliseconds timeout);

private:
    void run();

    PropertyListFile file_;
    std::function<void(PropertyListFile::UpdateLock)> save_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    bool requested_ = false;  // asked for and not started
    bool running_ = false;    // waiting for the lock or saving
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace cobblemere
