#include "foundation/preferences/UbiquitousKeyValueStoreHandler.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

namespace {

std::optional<std::int64_t> numberIn(const std::any& value) {
    if (auto p = std::any_cast<std::int64_t>(&value)) return *p;
    if (auto p = std::any_cast<int>(&value)) return *p;
    if (auto p = std::any_cast<long long>(&value)) return *p;
    if (auto p = std::any_cast<unsigned>(&value)) return *p;
    return std::nullopt;
}

}  // namespace

UbiquitousKeyValueStoreHandler& UbiquitousKeyValueStoreHandler::shared() {
    static UbiquitousKeyValueStoreHandler* handler = [] {
        auto* created =
            new UbiquitousKeyValueStoreHandler(UbiquitousKeyValueStore::defaultStore(), UserDefaults::standard());
        UbiquitousKeyValueStore::defaultStore().startWatching();
        return created;
    }();
    return *handler;
}

UbiquitousKeyValueStoreHandler::UbiquitousKeyValueStoreHandler(UbiquitousKeyValueStore& store, UserDefaults& defaults)
    : store_(store), defaults_(defaults) {
    token_ = NotificationCenter::defaultCenter().addObserver(
        UbiquitousKeyValueStore::didChangeExternallyNotification,
        [this](const Notification& notification) { handleNSUbiquitousKeyValueStoreDidChangeExternally(notification); },
        &store_);
    store_.synchronize();
}

void UbiquitousKeyValueStoreHandler::handleNSUbiquitousKeyValueStoreDidChangeExternally(
    const Notification& notification) {
    auto reasonEntry = notification.userInfo.find(UbiquitousKeyValueStore::changeReasonKey);
    if (reasonEntry == notification.userInfo.end()) return;
    auto reason = numberIn(reasonEntry->second);
    if (!reason) return;
    if (*reason != UbiquitousKeyValueStore::serverChange && *reason != UbiquitousKeyValueStore::initialSyncChange)
        return;
    auto keysEntry = notification.userInfo.find(UbiquitousKeyValueStore::changedKeysKey);
    if (keysEntry == notification.userInfo.end()) return;
    auto keys = std::any_cast<std::vector<std::string>>(&keysEntry->second);
    if (!keys) return;
    for (const auto& key : *keys) defaults_.set(key, store_.object(key));
}

}  // namespace cobblemere
