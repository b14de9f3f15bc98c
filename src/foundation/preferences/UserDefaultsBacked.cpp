/*
 * Provides the single write path that the preference holders share.
 */
#include "foundation/preferences/UserDefaultsBacked.h"

#include "platform/UbiquitousKeyValueStore.h"

namespace cobblemere {

void storePreferenceValue(std::optional<PropertyValue> value, const std::string& key, bool isLocalOnly) {
    // Passes a copyable lvalue, since the next line may move from it.
    UserDefaults::standard().set(key, value);
    if (!isLocalOnly) UbiquitousKeyValueStore::defaultStore().set(key, std::move(value));
}

}  // namespace cobblemere
