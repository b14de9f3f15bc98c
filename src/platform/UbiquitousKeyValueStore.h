#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/PropertyListFile.h"
#include "platform/PropertyValue.h"

namespace cobblemere {

// The cloud mirror of the preferences: a JSON file in the cloud folder that a file-syncing
// service may carry to the user's other machines. Every write saves the file; changes made by
// others are noticed by synchronize() (and by the watcher, which runs it on the main queue) and
// announced with didChangeExternallyNotification.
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
    // Stores the value (nothing = remove) and saves the file; false when nothing was saved.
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

private:
    // Takes in the file when it changed since last seen; returns the keys that differ. Called
    // with mutex_ held.
    std::vector<std::string> absorbOutsideChangesLocked(bool& firstSight, bool& ok);
    void postChange(std::int64_t reason, std::vector<std::string> keys);

    PropertyListFile file_;
    mutable std::mutex mutex_;
    PropertyListFile::Contents contents_;
    PropertyListFile::Signature seen_;
    bool everSeen_ = false;
    std::string lastError_;

    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;
    std::thread watcher_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace cobblemere
