#include "platform/UbiquitousKeyValueStore.h"

#include <algorithm>
#include <any>
#include <set>
#include <stdexcept>

#include "platform/DispatchQueue.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/StoreNotices.h"

namespace cobblemere {

UbiquitousKeyValueStore& UbiquitousKeyValueStore::defaultStore() {
    static UbiquitousKeyValueStore* store = [] {
        // Without its folder (a link to an unmounted sync folder) the mirror is left out: settings
        // stay on this machine, and its saves fail without creating anything in its place.
        try {
            return new UbiquitousKeyValueStore(Folders::cloud() / "Preferences.json");
        } catch (const std::runtime_error& e) {
            StoreNotices::report(std::string("the cloud mirror is not used, settings stay on this machine: ") +
                                 e.what());
            return new UbiquitousKeyValueStore(Folders::cloudLocation() / "Preferences.json");
        }
    }();
    return *store;
}

UbiquitousKeyValueStore::UbiquitousKeyValueStore(std::filesystem::path file)
    : file_(std::move(file)),
      waiter_(std::make_unique<SettingsSaveWaiter>(
          file_, [this](PropertyListFile::UpdateLock lock) { saveWhenUnlocked(std::move(lock)); })) {}

UbiquitousKeyValueStore::~UbiquitousKeyValueStore() {
    stopWatching();
    waiter_.reset();  // a save waiting for the lock is made first
    *alive_ = false;
}

std::optional<PropertyValue> UbiquitousKeyValueStore::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto mine = pending_.find(key); mine != pending_.end()) return mine->second;
    if (removeAllPending_) return std::nullopt;
    auto it = known_.values.find(key);
    if (it == known_.values.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, PropertyValue> UbiquitousKeyValueStore::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    auto values = removeAllPending_ ? std::map<std::string, PropertyValue>{} : known_.values;
    for (const auto& [key, value] : pending_) {
        if (value)
            values.insert_or_assign(key, *value);
        else
            values.erase(key);
    }
    return values;
}

std::vector<std::string> UbiquitousKeyValueStore::absorbOutsideChangesLocked(bool& firstSight, bool& ok) {
    ok = true;
    firstSight = false;
    const auto now = file_.signature();
    if (now == seen_ && (everRead_ || unreadable_)) {
        ok = !unreadable_;
        return {};
    }
    if (!now.exists) {
        // Nothing on disk (yet, or any more): keep what we hold; our next write recreates it.
        seen_ = now;
        everRead_ = true;
        unreadable_ = false;
        return {};
    }
    // Never set aside: renaming a synced file spreads to every machine as its deletion.
    PropertyListFile::Signature read;
    auto result = file_.load(PropertyListFile::WhenUnreadable::leave, &read);
    if (result.status == PropertyListFile::LoadStatus::missing) {
        seen_ = file_.signature();
        everRead_ = true;
        unreadable_ = false;
        return {};
    }
    if (result.status != PropertyListFile::LoadStatus::loaded) {
        unreadable_ = true;
        lastError_ = result.message;
        StoreNotices::report("the cloud mirror " + result.message +
                             "; settings changed here are kept on this machine until it can be read again");
        seen_ = now;  // tried again when it changes
        ok = false;
        return {};
    }
    firstSight = !readExisting_ || !seen_.exists;
    std::set<std::string> changed;
    for (const auto& [key, value] : result.contents.values) {
        auto it = known_.values.find(key);
        if (it == known_.values.end() || !(it->second == value)) changed.insert(key);
    }
    for (const auto& [key, value] : known_.values)
        if (!result.contents.values.contains(key)) changed.insert(key);
    for (const auto& [key, value] : pending_) changed.erase(key);  // our own change wins
    if (removeAllPending_) changed.clear();                        // every key goes
    known_ = std::move(result.contents);
    seen_ = read;
    everRead_ = true;
    readExisting_ = true;
    unreadable_ = false;
    return {changed.begin(), changed.end()};
}

bool UbiquitousKeyValueStore::busyLocked(const PropertyListFile::UpdateLock& updateLock) {
    if (!updateLock.busy()) return false;
    const std::string holder = updateLock.holder().empty() ? "another program" : updateLock.holder();
    lastError_ =
        "waiting for the cloud mirror held by " + holder + "; the change is kept here and saved as soon as it is free";
    // Said only of a holder that will not let go by itself; a normal writer is just waited for.
    if (updateLock.holderStopped())
        StoreNotices::report("the cloud mirror is waiting: " + holder + " is stopped while holding " +
                             file_.path().parent_path().string() +
                             "; changes made here are kept and saved as soon as it goes on or ends");
    waiter_->request();
    return true;
}

void UbiquitousKeyValueStore::saveWhenUnlocked(PropertyListFile::UpdateLock updateLock) {
    std::vector<std::string> changed;
    bool firstSight = false;
    {
        std::lock_guard lock(mutex_);
        // Let go of before mutex_, so that a change made here meanwhile finds it free.
        const auto held = std::move(updateLock);
        if (pending_.empty() && !removeAllPending_) return;  // saved meanwhile
        bool ok;
        changed = absorbOutsideChangesLocked(firstSight, ok);
        // A mirror that cannot be read keeps the changes until it can (see synchronize); one
        // whose every key is removed is written over, as when the lock is free.
        if (ok || removeAllPending_) savePendingLocked();
    }
    if (!changed.empty()) postChange(firstSight ? initialSyncChange : serverChange, std::move(changed));
}

bool UbiquitousKeyValueStore::waitUntilSaved(std::chrono::milliseconds timeout) {
    return waiter_->waitUntilDone(timeout);
}

bool UbiquitousKeyValueStore::savePendingLocked() {
    if (pending_.empty() && !removeAllPending_) return true;
    // Written over nothing that could not be read: another machine may be writing it.
    if (!removeAllPending_ && (!everRead_ || unreadable_)) {
        lastError_ = "not saved: the cloud mirror " + file_.path().string() +
                     " cannot be read; the change is kept here until it can be";
        return false;
    }
    PropertyListFile::Contents merged = removeAllPending_ ? PropertyListFile::Contents{} : known_;
    for (const auto& [key, value] : pending_) {
        merged.unreadable.erase(key);
        if (value)
            merged.values.insert_or_assign(key, *value);
        else
            merged.values.erase(key);
    }
    if (saveHook_) saveHook_();
    std::string error;
    PropertyListFile::Signature written;
    if (!file_.save(merged, error, &written)) {
        lastError_ = error;
        // Said once per distinct failure; the changes wait here for the next save. Without its
        // folder (an unmounted sync folder) the mirror is not in use, and that was said at start.
        std::error_code ec;
        if (std::filesystem::is_directory(file_.path().parent_path(), ec))
            StoreNotices::report("the cloud mirror could not be saved: " + error);
        return false;
    }
    known_ = std::move(merged);
    pending_.clear();
    seen_ = written;
    if (removeAllPending_) {
        removeAllPending_ = false;
        everRead_ = true;
        readExisting_ = true;
        unreadable_ = false;
    }
    return true;
}

bool UbiquitousKeyValueStore::set(const std::string& key, std::optional<PropertyValue> value) {
    if (value && !value->isStorable()) return false;
    std::vector<std::string> outside;
    bool firstSight = false;
    bool saved;
    {
        std::lock_guard lock(mutex_);
        // Take in what others wrote first, so this save does not overwrite it; no other store
        // writes the file in between.
        const auto updateLock = file_.tryLockForUpdate();
        bool ok;
        outside = absorbOutsideChangesLocked(firstSight, ok);
        std::erase(outside, key);
        pending_.insert_or_assign(key, std::move(value));
        saved = !busyLocked(updateLock) && savePendingLocked();
    }
    if (!outside.empty()) postChange(firstSight ? initialSyncChange : serverChange, std::move(outside));
    return saved;
}

bool UbiquitousKeyValueStore::removeAll() {
    std::lock_guard lock(mutex_);
    const auto updateLock = file_.tryLockForUpdate();
    if (updateLock.busy()) {
        // Every key goes once the lock is free, as when it is free now; a change made here
        // after this one is written after it.
        pending_.clear();
        removeAllPending_ = true;
        busyLocked(updateLock);
        return false;
    }
    known_ = {};
    pending_.clear();
    removeAllPending_ = false;
    std::string error;
    PropertyListFile::Signature written;
    if (!file_.save(known_, error, &written)) {
        lastError_ = error;
        return false;
    }
    seen_ = written;
    everRead_ = true;
    readExisting_ = true;
    unreadable_ = false;
    return true;
}

bool UbiquitousKeyValueStore::synchronize() {
    std::vector<std::string> changed;
    bool firstSight = false;
    bool ok;
    {
        std::lock_guard lock(mutex_);
        // Changes waiting here are merged and written under the update lock.
        std::optional<PropertyListFile::UpdateLock> updateLock;
        const bool waiting = !pending_.empty() || removeAllPending_;
        if (waiting) updateLock.emplace(file_.tryLockForUpdate());
        changed = absorbOutsideChangesLocked(firstSight, ok);
        // Changes that waited for a readable file go out now.
        if ((ok || removeAllPending_) && waiting && !(updateLock && busyLocked(*updateLock))) savePendingLocked();
    }
    if (!changed.empty()) postChange(firstSight ? initialSyncChange : serverChange, std::move(changed));
    return ok;
}

void UbiquitousKeyValueStore::postChange(std::int64_t reason, std::vector<std::string> keys) {
    NotificationCenter::defaultCenter().post(didChangeExternallyNotification, this,
                                             {{changeReasonKey, reason}, {changedKeysKey, std::move(keys)}});
}

void UbiquitousKeyValueStore::startWatching(std::chrono::milliseconds interval) {
    std::lock_guard lock(watchMutex_);
    if (watcher_.joinable()) return;
    watchStop_ = false;
    PropertyListFile::Signature seen;
    {
        std::lock_guard stateLock(mutex_);
        seen = seen_;  // anything different from what synchronize() last took in is news
    }
    watcher_ = std::thread([this, interval, alive = alive_, last = seen]() mutable {
        std::unique_lock lock(watchMutex_);
        while (!watchWake_.wait_for(lock, interval, [&] { return watchStop_; })) {
            const auto now = file_.signature();
            if (now == last) continue;
            last = now;
            DispatchQueue::main().async([this, alive] {
                if (*alive) synchronize();
            });
        }
    });
}

void UbiquitousKeyValueStore::stopWatching() {
    std::thread watcher;
    {
        std::lock_guard lock(watchMutex_);
        watchStop_ = true;
        watcher = std::move(watcher_);
    }
    watchWake_.notify_all();
    if (watcher.joinable()) watcher.join();
}

std::string UbiquitousKeyValueStore::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void UbiquitousKeyValueStore::setSaveHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    saveHook_ = std::move(hook);
}

}  // namespace cobblemere
