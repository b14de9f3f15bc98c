/*
 * Carries preference changes from the cloud key-value store into the user defaults. The
 * constructor subscribes to the store's external-change notification, and the handler then filters
 * each notification by reason, by key and by kind of value before it copies anything. Entries it
 * refuses are gathered into a single notice at the end.
 */
#include "foundation/preferences/UbiquitousKeyValueStoreHandler.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/preferences/MirroredPreferences.h"
#include "platform/StoreNotices.h"

namespace cobblemere {

namespace {

// Tries several integer types because any_cast matches only the exact type held, with no
// conversion: an int 1 is not found by asking for int64_t.
std::optional<std::int64_t> numberIn(const std::any& value) {
    if (auto p = std::any_cast<std::int64_t>(&value)) return *p;
    if (auto p = std::any_cast<int>(&value)) return *p;
    if (auto p = std::any_cast<long long>(&value)) return *p;
    if (auto p = std::any_cast<unsigned>(&value)) return *p;
    return std::nullopt;
}

}  // namespace

UbiquitousKeyValueStoreHandler& UbiquitousKeyValueStoreHandler::shared() {
    // Held by a pointer that is never deleted, so the observer's captured this stays valid until
    // the process ends.
    static UbiquitousKeyValueStoreHandler* handler = [] {
        auto* created =
            new UbiquitousKeyValueStoreHandler(UbiquitousKeyValueStore::defaultStore(), UserDefaults::standard());
        // Watching starts only after the handler has subscribed, so a change noticed at once
        // already has its observer.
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
    // Comes after the subscription so that a change announced during this first synchronization is
    // not missed.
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
    // The pointer form of any_cast gives null for another type instead of throwing.
    auto keys = std::any_cast<std::vector<std::string>>(&keysEntry->second);
    if (!keys) return;
    // Only the mirrored preferences, with values of their holders' kinds: a mirror written by
    // another machine or by hand never replaces bookmarks, recents or a theme with something else.
    // The first few are named; a mirror of thousands of foreign keys must not make a notice of
    // megabytes.
    constexpr std::size_t named = 10;
    std::string ignored;
    std::size_t ignoredCount = 0;
    // Counts every refused entry but names only the first ten; with 13 refused, the text ends in
    // "and 3 more".
    auto ignore = [&](const std::string& entry) {
        if (ignoredCount++ < named) ignored += (ignored.empty() ? "" : ", ") + entry;
    };
    for (const auto& key : *keys) {
        auto value = store_.object(key);
        if (!MirroredPreferences::isMirroredKey(key)) {
            // An unknown key that no longer has a value is passed over silently.
            if (value) ignore(key);
            continue;
        }
        // An absent value skips this check and is copied as an empty optional, so a removal
        // travels too.
        if (value && !MirroredPreferences::acceptsValue(key, *value)) {
            ignore(key + " (a value of the wrong kind)");
            continue;
        }
        // Writes to the defaults directly; storePreferenceValue would send the value back to the
        // cloud store.
        defaults_.set(key, std::move(value));
    }
    if (ignoredCount > named) ignored += " and " + std::to_string(ignoredCount - named) + " more";
    if (!ignored.empty())
        StoreNotices::report(
            "the cloud mirror " + store_.path().string() +
            " holds entries that are not preferences of this application; they were ignored: " + ignored);
}

}  // namespace cobblemere
