#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/PropertyListFile.h"
#include "platform/PropertyValue.h"
#include "platform/SettingsSaveWaiter.h"

namespace cobblemere {

// A store of typed preference values kept in one JSON file. Safe to use from any thread; every
// change is saved before the call returns (atomically: write, flush, rename) unless another
// program holds the file's update lock: then the change is kept here, the call returns at once
// (a window never waits for another program), and a thread of the store's own saves it as soon
// as the lock is free (waitUntilSaved; SettingsSaveWaiter): it writes what others wrote
// meanwhile beside it, and this store takes that in at its next save. A save holds the update
// lock (PropertyListFile::lockForUpdate) while it reads, merges and writes, so two programs saving
// one file take turns. When another program changed the file since this store
// last read or wrote it, the file is read again first and merged key by key against the file as
// this store last saw it: this store's changes win for the keys it changed, the file's values
// (and removals) for every other key (observers hear of those that changed); a file gone since
// is no removal of every key: the save writes every value held here. A list registered with
// mergeListByElement is merged element by element instead. A file read and found broken at a
// save is set aside and said, and the save writes every value this store holds; a file that
// could not be opened or read is left as it is, and nothing is written over it until a read
// succeeds (tried again at every save). A save that fails is said through StoreNotices. In a process that only reads
// its settings (PropertyListFile::useReadOnly) changes stay in memory and nothing is written.
class UserDefaults {
public:
    // The suite shared by the application and its extensions.
    static constexpr const char* appGroupSuiteName = "group.com.lumenfold.Cobblemere-iOS";
    // Posted on the default notification centre, with the store as object, after a change.
    static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";

    // The application's own store: $XDG_CONFIG_HOME/cobblemere/standard.json.
    static UserDefaults& standard();
    // A named suite: $XDG_CONFIG_HOME/cobblemere/<name>.json, one instance per name. Nothing for
    // a name that cannot be a file name (empty, ".", "..", containing "/" or NUL).
    static UserDefaults* suite(const std::string& name);

    // A store over the given file; a corrupt file is set aside and the store starts empty.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& path() const { return file_.path(); }

    std::optional<PropertyValue> object(const std::string& key) const;
    // Typed reads: nothing when the key is absent or holds a value of another kind.
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<std::int64_t> integerValue(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<PropertyValue::Bytes> bytesValue(const std::string& key) const;
    std::optional<PropertyValue::Array> arrayValue(const std::string& key) const;
    std::optional<PropertyValue::Dictionary> dictionaryValue(const std::string& key) const;
    std::map<std::string, PropertyValue> dictionaryRepresentation() const;

    // Stores the value (nothing = remove). False when the value cannot be stored (a non-finite
    // number) or the file was not saved (yet: another program holds it, and the change is saved
    // as soon as it lets go); lastError() then says why.
    bool set(const std::string& key, std::optional<PropertyValue> value);
    bool remove(const std::string& key) { return set(key, std::nullopt); }
    // Removes every key.
    bool removeAll();

    // Calls the block, on the writing thread, after the key's value changed.
    [[nodiscard]] ObserverToken observe(const std::string& key, std::function<void(const std::string& key)> block);

    // What went wrong with the file at load or at the last failed save; empty when nothing did.
    std::string lastError() const;

    // Whether the file holds the key in a form no property value can hold: object() reads it as
    // absent, and saves write it back untouched.
    bool holdsUnreadable(const std::string& key) const;

    // The key holds a list that other programs add to and remove from: a save merges it by
    // element with what the file holds now (what another writer added stays; only what this
    // store removed goes) instead of writing this store's list over it.
    void mergeListByElement(const std::string& key);

    // Waits until no change made here is waiting for the update lock; false when the timeout
    // passed first (for a process that ends: its changes are written first).
    bool waitUntilSaved(std::chrono::milliseconds timeout);

    // For tests: runs during every save once the file was read and merged, before the new file
    // takes its name (the update lock is held).
    void setSaveHook(std::function<void()> hook);

private:
    using ListsHeld = std::map<std::string, std::optional<PropertyValue>>;
    // Saves a snapshot newer than the last saved one; writers racing here are coalesced. When
    // another program holds the update lock, hands the save to waiter_ and returns false.
    bool saveAtLeast(unsigned long long version);
    // On waiter_'s thread, the update lock held: saves what is not saved yet, merged with what
    // the file holds now, without changing what is held here.
    void saveWhenUnlocked(PropertyListFile::UpdateLock updateLock);
    // Its save, under saveMutex_; returns the keys whose values the file now holds changed.
    std::vector<std::string> saveWhenUnlockedLocked(PropertyListFile::UpdateLock updateLock);
    // Takes in what the waiting thread wrote for the key (for every key) when this program does
    // not hold it yet. Called with mutex_ held.
    void takeInLocked(const std::string& key) const;
    // Copies the key's entry as the waiting thread wrote it into `into`. Called with mutex_ held.
    void copyOutside(const std::string& key, PropertyListFile::Contents& into) const;
    void takeInAllLocked() const;
    // Records what the waiting thread is about to write as what the file holds: the keys not
    // changed here that differ from what is held are read from there on; returns those whose
    // values differ, and to `listsMerged` the lists changed here whose merge differs. Called with
    // mutex_ held.
    std::vector<std::string> markOutsideLocked(const PropertyListFile::Contents& written,
                                               std::vector<std::string>& listsMerged);
    // Reads the file for a save when another program changed it since it was last seen here;
    // nothing when there is nothing to take in (unchanged, set aside, gone, unreadable: see
    // saveBlocked_, or every key removed here). `lock` (of mutex_, not held at the call) is held
    // at the return. Called under saveMutex_.
    std::optional<PropertyListFile::Contents> readForSaveLocked(std::unique_lock<std::mutex>& lock);
    // The file's contents with the changes made here and not saved yet: this store's value for
    // those keys (lists merged by element, their new bases to `bases` when given), the file's
    // for every other. Called with mutex_ held.
    PropertyListFile::Contents withChangesMadeHere(PropertyListFile::Contents theirs, ListsHeld* bases) const;
    // Takes in what another program wrote since the file was last seen, keeping the keys changed
    // here and not saved yet; returns the keys whose values changed. `lock` as for
    // readForSaveLocked. Called under saveMutex_.
    std::vector<std::string> mergeOutsideChanges(std::unique_lock<std::mutex>& lock);
    // Writes the snapshot and marks the changes up to its version saved; a list changed again
    // since takes its value in `listsAtSnapshot` as its next base. `holdsWhatIsWritten`: the
    // snapshot is what is held here, so the file need not be read again at the next save.
    // Called under saveMutex_, the update lock held.
    bool writeLocked(const PropertyListFile::Contents& snapshot, unsigned long long snapshotVersion,
                     bool holdsWhatIsWritten, const ListsHeld& listsAtSnapshot);
    void notify(const std::string& key);
    // Makes values of the members read by a process that only reads (see members_). Called with
    // mutex_ held.
    void materializeLocked();

    PropertyListFile file_;
    mutable std::mutex mutex_;
    // Taken in from outside_ when read: see takeInLocked.
    mutable PropertyListFile::Contents contents_;
    // What the waiting thread last wrote, and the keys of it this program does not hold yet (its
    // save does not change what is held, so a list read before it and written back after it
    // keeps what others added). Each is taken in when read or changed here, all at a save here.
    PropertyListFile::Contents outside_;
    mutable std::set<std::string> staleKeys_;
    // In a process that only reads its settings: the file's members, made into values only when
    // asked for, in place of contents_ until something needs them all.
    std::shared_ptr<const PropertyListFile::Members> members_;
    unsigned long long version_ = 0;
    bool saveBlocked_ = false;  // the file could not be read nor set aside: never overwrite it
    std::string lastError_;
    PropertyListFile::Signature seen_;                   // the file as last read or written here
    std::map<std::string, unsigned long long> unsaved_;  // keys changed here → version of the change
    std::set<std::string> byElement_;                    // lists merged by element
    // For each list merged by element and changed here: its value in the file as last seen.
    std::map<std::string, std::optional<PropertyValue>> listBase_;
    unsigned long long removedAllAt_ = 0;  // removeAll's version while not saved: the file's keys go too

    std::mutex saveMutex_;
    unsigned long long savedVersion_ = 0;
    std::function<void()> saveHook_;  // guarded by saveMutex_

    NotificationCenter observers_;
    // Last: destroyed first, after the save it waits for, which uses the members above.
    std::unique_ptr<SettingsSaveWaiter> waiter_;
};

}  // namespace cobblemere
