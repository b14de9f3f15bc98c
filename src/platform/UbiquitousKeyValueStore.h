#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/PropertyListFile.h"
#include "platform/PropertyValue.h"
#include "platform/SettingsSaveWaiter.h"

namespace cobblemere {

// The cloud mirror of the preferences: a JSON file in the cloud folder that a file-syncing
// service may carry to the user's other machines. Every write saves the file; changes made by
// others are noticed by synchronize() (and by the watcher, which runs it on the main queue) and
// announced with didChangeExternallyNotification.
//
// A mirror file that cannot be read (a sync cut short, a conflict, a hand edit) counts as not
// seen yet: it is said once and left where it is, nothing is written over it, and this store's
// own changes wait until a read succeeds; they are then merged into what was read. A key is
// announced as removed only when the last file read (or written) here held it. A save holds the
// file's update lock while it reads the file again, merges its changes in and writes, so two
// machines saving one mirror take turns and neither writes over what it has not read. A change
// made while another program holds the lock is kept here and saved by a thread of the store's
// own as soon as the lock is free (SettingsSaveWaiter); the call does not wait.
class UbiquitousKeyValueStore {
public:
    static constexpr const char* didChangeExternallyNotification =
        "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";
    // userInfo entries of that notification: the reason (std::int64_t) and the changed keys
    // (std::vector<std::string>).
    static constexpr const char* changeReasonKey = "NSUbiquitousKeyValueStoreChangeReasonKey";
    static constexpr const char* changedKeysKey = "NSUbiquitousKeyValueStoreChangedKeysKey";

    enum ChangeReason : std::int64_t {
        serverChange = 0,
        initialSyncChange = 1,
        quotaViolationChange = 2,
        accountChange = 3,
    };

    // $XDG_DATA_HOME/cobblemere/Cloud/Preferences.json.
    static UbiquitousKeyValueStore& defaultStore();

    explicit UbiquitousKeyValueStore(std::filesystem::path file);
    ~UbiquitousKeyValueStore();
    UbiquitousKeyValueStore(const UbiquitousKeyValueStore&) = delete;
    UbiquitousKeyValueStore& operator=(const UbiquitousKeyValueStore&) = delete;

    const std::filesystem::path& path() const { return file_.path(); }

    std::optional<PropertyValue> object(const std::string& key) const;
    std::map<std::string, PropertyValue> dictionaryRepresentation() const;
    // Stores the value (nothing = remove) and saves the file; false when nothing was saved (the
    // value then waits for the next save: see above).
    bool set(const std::string& key, std::optional<PropertyValue> value);
    bool remove(const std::string& key) { return set(key, std::nullopt); }
    // Removes every key and saves the file.
    bool removeAll();

    // Reads the file when someone else changed it and posts didChangeExternallyNotification
    // (object: this store) for the keys that differ: reason initialSyncChange the first time an
    // existing file is seen, serverChange after that. False when the file could not be read.
    bool synchronize();

    // Polls the file's identity every interval on a private thread and runs synchronize() on
    // the main queue when it changed.
    void startWatching(std::chrono::milliseconds interval = std::chrono::seconds(1));
    void stopWatching();

    std::string lastError() const;

    // Waits until no change made here is waiting for the update lock; false when the timeout
    // passed first.
    bool waitUntilSaved(std::chrono::milliseconds timeout);

    // For tests: runs during every save once the file was read and merged, before the new file
    // takes its name (the update lock is held).
    void setSaveHook(std::function<void()> hook);

private:
    // Takes in the file when it changed since last seen; returns the keys that differ from what
    // was known of it, leaving out those changed here and not saved yet. Called with mutex_ held.
    std::vector<std::string> absorbOutsideChangesLocked(bool& firstSight, bool& ok);
    // Saves the changes made here over what the file was last known to hold, once a read has
    // succeeded; false when they still wait. Called with mutex_ held.
    bool savePendingLocked();
    // Whether another program holds the update lock; then the changes wait here for waiter_,
    // and lastError() says for whom. Called with mutex_ held.
    bool busyLocked(const PropertyListFile::UpdateLock& updateLock);
    // On waiter_'s thread, the update lock held: merges and saves the changes waiting here.
    void saveWhenUnlocked(PropertyListFile::UpdateLock updateLock);
    void postChange(std::int64_t reason, std::vector<std::string> keys);

    PropertyListFile file_;
    mutable std::mutex mutex_;
    PropertyListFile::Contents known_;                             // what the file held at the last read or save here
    std::map<std::string, std::optional<PropertyValue>> pending_;  // changes made here, not saved
    bool removeAllPending_ = false;  // removeAll made here, not saved: every key goes at the next save
    PropertyListFile::Signature seen_;
    bool everRead_ = false;      // a read succeeded (a missing file reads as empty)
    bool readExisting_ = false;  // ... and found a file
    bool unreadable_ = false;    // the file as last seen could not be read
    std::string lastError_;
    std::function<void()> saveHook_;

    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;
    std::thread watcher_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    // Last: destroyed first, after the save it waits for, which uses the members above.
    std::unique_ptr<SettingsSaveWaiter> waiter_;
};

}  // namespace cobblemere
