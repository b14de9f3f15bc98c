#include "platform/UserDefaults.h"

#include <memory>

#include "platform/Folders.h"
#include "platform/StoreNotices.h"

namespace cobblemere {

namespace {

bool isValidSuiteName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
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

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    auto result = file_.load();
    contents_ = std::move(result.contents);
    lastError_ = result.message;
    saveBlocked_ = result.status == PropertyListFile::LoadStatus::unreadable;
    if (!lastError_.empty()) StoreNotices::report(lastError_);
}

std::optional<PropertyValue> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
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
        auto it = contents_.values.find(key);
        const bool wasUnreadable = contents_.unreadable.contains(key);
        const bool unchanged = !wasUnreadable && (value ? (it != contents_.values.end() && it->second == *value)
                                                        : it == contents_.values.end());
        if (unchanged) return true;
        contents_.unreadable.erase(key);
        if (value)
            contents_.values.insert_or_assign(key, std::move(*value));
        else if (it != contents_.values.end())
            contents_.values.erase(it);
        version = ++version_;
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
        for (const auto& [key, value] : contents_.values) keys.push_back(key);
        contents_ = {};
        version = ++version_;
    }
    const bool saved = saveAtLeast(version);
    for (const auto& key : keys) notify(key);
    return saved;
}

bool UserDefaults::saveAtLeast(unsigned long long version) {
    std::lock_guard saveLock(saveMutex_);
    if (savedVersion_ >= version) return true;  // a later snapshot already went out
    PropertyListFile::Contents snapshot;
    unsigned long long snapshotVersion;
    {
        std::lock_guard lock(mutex_);
        if (saveBlocked_) {
            lastError_ = "not saved: " + file_.path().string() + " could not be read and is kept as it is";
            return false;
        }
        snapshot = contents_;
        snapshotVersion = version_;
    }
    std::string error;
    if (!file_.save(snapshot, error)) {
        std::lock_guard lock(mutex_);
        lastError_ = error;
        return false;
    }
    savedVersion_ = snapshotVersion;
    return true;
}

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

}  // namespace cobblemere
