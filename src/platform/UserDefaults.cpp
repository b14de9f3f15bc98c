#include "platform/UserDefaults.h"

#include <algorithm>
#include <memory>
#include <set>

#include "platform/Folders.h"
#include "platform/StoreNotices.h"

namespace cobblemere {

namespace {

bool isValidSuiteName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool contains(const PropertyValue::Array& list, const PropertyValue& element) {
    return std::find(list.begin(), list.end(), element) != list.end();
}

// A list changed here merged with the file's: base is the file's list as this store last saw
// it, mine this store's, theirs the file's now. Elements this store removed go, as do those the
// file dropped since; elements the file gained follow this store's, in the file's order. A key
// this store removed, or a value that is not a list, is this store's change as it is.
std::optional<PropertyValue> mergedList(const std::optional<PropertyValue>& base,
                                        const std::optional<PropertyValue>& mine,
                                        const std::optional<PropertyValue>& theirs) {
    if (!mine) return mine;
    const auto mineList = mine->arrayValue();
    if (!mineList) return mine;
    const auto baseList = base ? base->arrayValue().value_or(PropertyValue::Array{}) : PropertyValue::Array{};
    const auto theirList = theirs ? theirs->arrayValue().value_or(PropertyValue::Array{}) : PropertyValue::Array{};
    PropertyValue::Array merged;
    for (const auto& element : *mineList)
        if (!contains(baseList, element) || contains(theirList, element)) merged.push_back(element);
    for (const auto& element : theirList)
        if (!contains(baseList, element) && !contains(merged, element)) merged.push_back(element);
    return PropertyValue(std::move(merged));
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = new UserDefaults(Folders::config() / "standard.json");
    return *defaults;
}

UserDefaults* UserDefaults::suite(const std::string& name) {
    if (!isValidSuiteName(name)) return nullptr;
    static std::mutex mutex;
    static auto* suites = new std::map<std::string, std::unique_ptr<UserDefaults>>();
    std::lock_guard lock(mutex);
    auto& entry = (*suites)[name];
    if (!entry) entry = std::make_unique<UserDefaults>(Folders::config() / (name + ".json"));
    return entry.get();
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : file_(std::move(file)),
      waiter_(std::make_unique<SettingsSaveWaiter>(
          file_, [this](PropertyListFile::UpdateLock lock) { saveWhenUnlocked(std::move(lock)); })) {
    PropertyListFile::Signature read;
    // A process that only reads asks for a few keys: the file is checked whole, and only the
    // values asked for are built.
    auto result = file_.load(PropertyListFile::WhenUnreadable::setAside, &read, PropertyListFile::isReadOnly());
    // Nothing read: whatever is under the name at the first save is read then (a file put there
    // by another program's rename meanwhile is never taken for one read here).
    seen_ = result.status == PropertyListFile::LoadStatus::loaded ? read : PropertyListFile::Signature{};
    contents_ = std::move(result.contents);
    members_ = std::move(result.members);
    lastError_ = result.message;
    saveBlocked_ = result.status == PropertyListFile::LoadStatus::unreadable;
    if (!lastError_.empty()) StoreNotices::report(lastError_);
}

std::optional<PropertyValue> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (members_) {
        bool readable;
        return members_->value(key, readable);
    }
    takeInLocked(key);
    auto it = contents_.values.find(key);
    if (it == contents_.values.end()) return std::nullopt;
    return it->second;
}

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    auto value = object(key);
    return value ? value->boolValue() : std::nullopt;
}
std::optional<std::int64_t> UserDefaults::integerValue(const std::string& key) const {
    auto value = object(key);
    return value ? value->integerValue() : std::nullopt;
}
std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    auto value = object(key);
    return value ? value->doubleValue() : std::nullopt;
}
std::optional<std::string> UserDefaults::stringValue(const std::string& key) const {
    auto value = object(key);
    return value ? value->stringValue() : std::nullopt;
}
std::optional<PropertyValue::Bytes> UserDefaults::bytesValue(const std::string& key) const {
    auto value = object(key);
    return value ? value->bytesValue() : std::nullopt;
}
std::optional<PropertyValue::Array> UserDefaults::arrayValue(const std::string& key) const {
    auto value = object(key);
    return value ? value->arrayValue() : std::nullopt;
}
std::optional<PropertyValue::Dictionary> UserDefaults::dictionaryValue(const std::string& key) const {
    auto value = object(key);
    return value ? value->dictionaryValue() : std::nullopt;
}

std::map<std::string, PropertyValue> UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    if (members_) return members_->contents().values;
    takeInAllLocked();
    return contents_.values;
}

bool UserDefaults::set(const std::string& key, std::optional<PropertyValue> value) {
    if (value && !value->isStorable()) {
        std::lock_guard lock(mutex_);
        lastError_ = "the value for \"" + key + "\" cannot be stored (not a finite number)";
        return false;
    }
    unsigned long long version;
    {
        std::lock_guard lock(mutex_);
        materializeLocked();
        // A list merged by element is changed from what this program held (its base): what the
        // file gained meanwhile is kept by the merge. Any other key is compared with the file's.
        const bool byElement = byElement_.contains(key);
        if (!byElement) takeInLocked(key);
        auto it = contents_.values.find(key);
        const bool wasUnreadable = contents_.unreadable.contains(key);
        const bool unchanged = !wasUnreadable && (value ? (it != contents_.values.end() && it->second == *value)
                                                        : it == contents_.values.end());
        if (unchanged) return true;
        if (byElement) staleKeys_.erase(key);
        contents_.unreadable.erase(key);
        version = ++version_;
        // The list as the file held it, for the merge by element at the save (also for a list
        // changed before a removeAll not saved yet: it starts from nothing).
        if (byElement && !listBase_.contains(key) && (!unsaved_.contains(key) || removedAllAt_ != 0)) {
            std::optional<PropertyValue> base;
            if (!wasUnreadable && it != contents_.values.end()) base = it->second;
            listBase_.insert_or_assign(key, std::move(base));
        }
        if (value)
            contents_.values.insert_or_assign(key, std::move(*value));
        else if (it != contents_.values.end())
            contents_.values.erase(it);
        unsaved_.insert_or_assign(key, version);
    }
    const bool saved = saveAtLeast(version);
    notify(key);
    return saved;
}

bool UserDefaults::removeAll() {
    std::vector<std::string> keys;
    unsigned long long version;
    {
        std::lock_guard lock(mutex_);
        materializeLocked();
        takeInAllLocked();
        for (const auto& [key, value] : contents_.values) keys.push_back(key);
        contents_ = {};
        listBase_.clear();
        version = ++version_;
        removedAllAt_ = version;
    }
    const bool saved = saveAtLeast(version);
    for (const auto& key : keys) notify(key);
    return saved;
}

PropertyListFile::Contents UserDefaults::withChangesMadeHere(
    PropertyListFile::Contents theirs, std::map<std::string, std::optional<PropertyValue>>* bases) const {
    // Keys changed here keep this store's value (or absence), merged by element for the lists
    // registered so; every other key takes the file's.
    for (const auto& [key, version] : unsaved_) {
        std::optional<PropertyValue> mine;
        if (auto it = contents_.values.find(key); it != contents_.values.end()) mine = it->second;
        if (auto base = listBase_.find(key); base != listBase_.end()) {
            std::optional<PropertyValue> file;
            if (auto it = theirs.values.find(key); it != theirs.values.end()) file = it->second;
            mine = mergedList(base->second, mine, file);
            if (bases) bases->insert_or_assign(key, std::move(file));  // what the next merge starts from
        }
        theirs.values.erase(key);
        theirs.unreadable.erase(key);
        if (mine) theirs.values.insert_or_assign(key, std::move(*mine));
        if (auto it = contents_.unreadable.find(key); it != contents_.unreadable.end()) theirs.unreadable[key] = *it;
    }
    return theirs;
}

std::optional<PropertyListFile::Contents> UserDefaults::readForSaveLocked(std::unique_lock<std::mutex>& lock) {
    const auto now = file_.signature();
    lock.lock();
    // A file that could not be read is read again, changed or not (a mode given back).
    if (now == seen_ && !saveBlocked_) return std::nullopt;
    lock.unlock();
    PropertyListFile::Signature read;
    auto result = file_.load(PropertyListFile::WhenUnreadable::setAside, &read);
    if (!result.message.empty()) StoreNotices::report(result.message);
    lock.lock();
    materializeLocked();
    if (result.status == PropertyListFile::LoadStatus::unreadable) {
        // Still there and still unreadable: it is not written over.
        saveBlocked_ = true;
        lastError_ = result.message;
        return std::nullopt;
    }
    saveBlocked_ = false;
    if (result.status == PropertyListFile::LoadStatus::setAside) {
        // A broken file (a hand edit, a writer caught half-way) is no news from outside: it was
        // set aside and said, and the save writes every value held here.
        seen_ = file_.signature();
        return std::nullopt;
    }
    seen_ = result.status == PropertyListFile::LoadStatus::loaded ? read : PropertyListFile::Signature{};
    if (removedAllAt_ != 0) return std::nullopt;  // everything goes, what was added outside too
    // Gone since it was seen (a program's rename that is not atomic, a hand removal): no key was
    // removed, and the save writes every value held here.
    if (result.status == PropertyListFile::LoadStatus::missing) return std::nullopt;
    return std::move(result.contents);
}

std::vector<std::string> UserDefaults::mergeOutsideChanges(std::unique_lock<std::mutex>& lock) {
    {
        // What the waiting thread wrote is held from here on, also where the file is not read
        // again (set aside, gone).
        std::lock_guard guard(mutex_);
        takeInAllLocked();
    }
    auto theirs = readForSaveLocked(lock);
    if (!theirs) return {};
    std::map<std::string, std::optional<PropertyValue>> bases;
    auto merged = withChangesMadeHere(std::move(*theirs), &bases);
    for (auto& [key, base] : bases) listBase_.insert_or_assign(key, std::move(base));
    std::vector<std::string> changed;
    for (const auto& [key, value] : merged.values) {
        auto mine = contents_.values.find(key);
        if (mine == contents_.values.end() || !(mine->second == value)) changed.push_back(key);
    }
    for (const auto& [key, value] : contents_.values)
        if (!merged.values.contains(key)) changed.push_back(key);
    contents_ = std::move(merged);
    return changed;
}

bool UserDefaults::saveAtLeast(unsigned long long version) {
    std::vector<std::string> merged;
    bool saved = false;
    {
        std::lock_guard saveLock(saveMutex_);
        if (savedVersion_ >= version) return true;  // a later snapshot already went out
        if (PropertyListFile::isReadOnly()) {
            std::lock_guard lock(mutex_);
            lastError_ = "not saved: " + file_.path().string() + " is only read by this command";
            return false;
        }
        // Read, merge and write while no other store updates the file; when another holds it,
        // the waiter saves once it lets go, and this thread goes on.
        const auto updateLock = file_.tryLockForUpdate();
        if (updateLock.busy()) {
            const std::string holder = updateLock.holder().empty() ? "another program" : updateLock.holder();
            {
                std::lock_guard lock(mutex_);
                lastError_ = "waiting for the settings held by " + holder +
                             "; the change is kept here and saved as soon as they are free";
            }
            // Said only of a holder that will not let go by itself; a normal writer is just waited for.
            if (updateLock.holderStopped())
                StoreNotices::report("settings are waiting: " + holder + " is stopped while holding " +
                                     file_.path().parent_path().string() +
                                     "; changes made here are kept and saved as soon as it goes on or ends");
            waiter_->request();
            return false;
        }
        PropertyListFile::Contents snapshot;
        unsigned long long snapshotVersion;
        bool blocked;
        {
            std::unique_lock lock(mutex_, std::defer_lock);
            merged = mergeOutsideChanges(lock);
            blocked = saveBlocked_;
            if (blocked) lastError_ = "not saved: " + file_.path().string() + " could not be read and is kept as it is";
            snapshot = contents_;
            snapshotVersion = version_;
        }
        if (blocked) {
            if (saveHook_) saveHook_();
        } else {
            saved = writeLocked(snapshot, snapshotVersion, true, {});
        }
    }
    for (const auto& key : merged) notify(key);
    return saved;
}

void UserDefaults::saveWhenUnlocked(PropertyListFile::UpdateLock updateLock) {
    for (const auto& key : saveWhenUnlockedLocked(std::move(updateLock))) notify(key);
}

std::vector<std::string> UserDefaults::saveWhenUnlockedLocked(PropertyListFile::UpdateLock updateLock) {
    std::lock_guard saveLock(saveMutex_);
    // Let go of before saveMutex_, so that a change made here meanwhile finds it free.
    const auto held = std::move(updateLock);
    // This thread runs beside the one that makes the changes, which may be between reading a
    // list and writing it back: what is held here is not changed. The file's keys are merged
    // with the changes made here into what is written; another program's values are read from
    // there (see takeInLocked) from the moment they were read, as a save on the store's own
    // thread would have taken them in.
    PropertyListFile::Contents snapshot;
    unsigned long long snapshotVersion;
    bool tookInNothing;
    ListsHeld listsAtSnapshot;
    std::vector<std::string> changed;
    std::vector<std::string> listsMerged;  // lists saved now whose merge differs from what is held
    {
        std::unique_lock lock(mutex_);
        if (savedVersion_ >= version_) return {};  // saved meanwhile by a change made here
        lock.unlock();
        auto theirs = readForSaveLocked(lock);
        if (saveBlocked_) {
            lastError_ = "not saved: " + file_.path().string() + " could not be read and is kept as it is";
            if (saveHook_) saveHook_();
            return {};
        }
        tookInNothing = !theirs && staleKeys_.empty();
        if (theirs) {
            seen_ = {};  // read here and not taken in: read again at the next save
            snapshot = withChangesMadeHere(std::move(*theirs), nullptr);
            changed = markOutsideLocked(snapshot, listsMerged);
        } else {
            // Every value held here, with what an earlier save of this thread wrote and this
            // program has not taken in yet.
            snapshot = contents_;
            for (const auto& key : staleKeys_) copyOutside(key, snapshot);
        }
        snapshotVersion = version_;
        // A list changed again after this snapshot starts its next merge from the list as held
        // here now: what is removed from there goes, what only the file holds stays.
        for (const auto& [key, base] : listBase_) {
            auto it = contents_.values.find(key);
            listsAtSnapshot.insert_or_assign(
                key, it == contents_.values.end() ? std::nullopt : std::optional<PropertyValue>(it->second));
        }
    }
    if (writeLocked(snapshot, snapshotVersion, tookInNothing, listsAtSnapshot) && !listsMerged.empty()) {
        // A list saved now reads as merged from here on, unless changed here since or every key
        // was removed since.
        std::lock_guard lock(mutex_);
        if (removedAllAt_ == 0)
            for (const auto& key : listsMerged)
                if (!unsaved_.contains(key) && staleKeys_.insert(key).second) changed.push_back(key);
    }
    return changed;
}

std::vector<std::string> UserDefaults::markOutsideLocked(const PropertyListFile::Contents& written,
                                                         std::vector<std::string>& listsMerged) {
    outside_ = written;
    staleKeys_.clear();
    std::set<std::string> keys;
    for (const auto& [key, value] : outside_.values) keys.insert(key);
    for (const auto& [key, value] : contents_.values) keys.insert(key);
    for (auto it = outside_.unreadable.begin(); it != outside_.unreadable.end(); ++it) keys.insert(it.key());
    for (auto it = contents_.unreadable.begin(); it != contents_.unreadable.end(); ++it) keys.insert(it.key());
    std::vector<std::string> changed;
    for (const auto& key : keys) {
        auto held = contents_.values.find(key);
        auto theirs = outside_.values.find(key);
        const bool sameValue = held == contents_.values.end()
                                   ? theirs == outside_.values.end()
                                   : theirs != outside_.values.end() && held->second == theirs->second;
        const bool sameUnreadable =
            contents_.unreadable.contains(key) == outside_.unreadable.contains(key) &&
            (!contents_.unreadable.contains(key) || contents_.unreadable[key] == outside_.unreadable[key]);
        if (sameValue && sameUnreadable) continue;
        if (unsaved_.contains(key)) {
            // Changed here: this value wins; a list merged with others' elements reads as merged
            // once saved.
            if (listBase_.contains(key)) listsMerged.push_back(key);
            continue;
        }
        staleKeys_.insert(key);
        if (!sameValue) changed.push_back(key);
    }
    return changed;
}

void UserDefaults::copyOutside(const std::string& key, PropertyListFile::Contents& into) const {
    if (auto it = outside_.values.find(key); it != outside_.values.end())
        into.values.insert_or_assign(key, it->second);
    else
        into.values.erase(key);
    if (auto it = outside_.unreadable.find(key); it != outside_.unreadable.end())
        into.unreadable[key] = *it;
    else
        into.unreadable.erase(key);
}

void UserDefaults::takeInLocked(const std::string& key) const {
    auto it = staleKeys_.find(key);
    if (it == staleKeys_.end()) return;
    const std::string taken = *it;  // `key` may be the element erased here
    staleKeys_.erase(it);
    copyOutside(taken, contents_);
}

void UserDefaults::takeInAllLocked() const {
    while (!staleKeys_.empty()) takeInLocked(*staleKeys_.begin());
}

bool UserDefaults::writeLocked(const PropertyListFile::Contents& snapshot, unsigned long long snapshotVersion,
                               bool holdsWhatIsWritten, const ListsHeld& listsAtSnapshot) {
    if (saveHook_) saveHook_();
    std::string error;
    PropertyListFile::Signature written;
    if (!file_.save(snapshot, error, &written)) {
        {
            std::lock_guard lock(mutex_);
            lastError_ = error;
        }
        // Said once per distinct failure; the changes stay here and go out with the next save.
        StoreNotices::report("settings could not be saved: " + error);
        return false;
    }
    std::lock_guard lock(mutex_);
    // What was written holds what others wrote and is not held here yet: read again at the next save.
    seen_ = holdsWhatIsWritten ? written : PropertyListFile::Signature{};
    for (auto it = unsaved_.begin(); it != unsaved_.end();) {
        if (it->second > snapshotVersion) {
            // Changed again since: its next merge starts from what was written for it.
            if (auto at = listsAtSnapshot.find(it->first); at != listsAtSnapshot.end())
                listBase_.insert_or_assign(it->first, at->second);
            ++it;
            continue;
        }
        listBase_.erase(it->first);
        it = unsaved_.erase(it);
    }
    if (removedAllAt_ <= snapshotVersion) removedAllAt_ = 0;
    savedVersion_ = snapshotVersion;
    return true;
}

bool UserDefaults::waitUntilSaved(std::chrono::milliseconds timeout) { return waiter_->waitUntilDone(timeout); }

void UserDefaults::notify(const std::string& key) {
    observers_.post(key, this, {{"key", key}});
    NotificationCenter::defaultCenter().post(didChangeNotification, this);
}

ObserverToken UserDefaults::observe(const std::string& key, std::function<void(const std::string& key)> block) {
    return observers_.addObserver(key, [block = std::move(block), key](const Notification&) { block(key); });
}

std::string UserDefaults::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

bool UserDefaults::holdsUnreadable(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (members_) {
        bool readable;
        members_->value(key, readable);
        return !readable;
    }
    takeInLocked(key);
    return contents_.unreadable.contains(key);
}

void UserDefaults::materializeLocked() {
    if (!members_) return;
    contents_ = members_->contents();
    members_.reset();
}

void UserDefaults::mergeListByElement(const std::string& key) {
    std::lock_guard lock(mutex_);
    byElement_.insert(key);
}

void UserDefaults::setSaveHook(std::function<void()> hook) {
    std::lock_guard lock(saveMutex_);
    saveHook_ = std::move(hook);
}

}  // namespace cobblemere
