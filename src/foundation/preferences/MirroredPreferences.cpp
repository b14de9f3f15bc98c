/*
 * Keeps one process-wide table from preference key to a local-only flag and a value test, and
 * answers from it what may pass through the mirror. Holders fill it through declareHolder; both
 * questions go through declared(), which first makes the groups and then copies the entry out
 * under the mutex.
 */
#include "foundation/preferences/MirroredPreferences.h"

#include <map>
#include <mutex>

#include "foundation/preferences/ExportPreferences.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/ReviewPromptPreferences.h"

namespace cobblemere {

namespace {

struct Declared {
    bool isLocalOnly = false;
    // Null means that no value is accepted for the key.
    MirroredPreferences::ValueTest acceptsValue = nullptr;
};

struct Holders {
    std::mutex mutex;
    std::map<std::string, Declared> byKey;
};

Holders& holders() {
    // Made on first use and never deleted, so holders built during static initialization can
    // register whatever the order of the source files.
    static auto* instance = new Holders;
    return *instance;
}

// The groups make their holders when first used; a mirror change may arrive before that, so
// they are all made before the first question.
void makeEveryHolder() {
    static std::once_flag once;
    std::call_once(once, [] {
        Preferences::general();
        Preferences::dataEditor();
        Preferences::textEditing();
        Preferences::formatQuery();
        Preferences::fontAndColor();
        (void)ExportPreferences::csvIncludeHeader;
        (void)ReviewPromptPreferences::processCompletedCount;
    });
}

std::optional<Declared> declared(const std::string& key) {
    // Must come before the lock: the holders made here call declareHolder, which takes the same
    // non-recursive mutex.
    makeEveryHolder();
    std::lock_guard lock(holders().mutex);
    auto it = holders().byKey.find(key);
    if (it == holders().byKey.end()) return std::nullopt;
    return it->second;
}

}  // namespace

void MirroredPreferences::declareHolder(const std::string& key, bool isLocalOnly, ValueTest acceptsValue) {
    std::lock_guard lock(holders().mutex);
    auto [it, added] = holders().byKey.try_emplace(key, Declared{isLocalOnly, acceptsValue});
    // The first test stays, while local-only can only be switched on: false then true gives true,
    // and so does true then false.
    if (!added) it->second.isLocalOnly = it->second.isLocalOnly || isLocalOnly;
}

bool MirroredPreferences::isMirroredKey(const std::string& key) {
    auto holder = declared(key);
    return holder && !holder->isLocalOnly;
}

bool MirroredPreferences::acceptsValue(const std::string& key, const PropertyValue& value) {
    auto holder = declared(key);
    return holder && !holder->isLocalOnly && holder->acceptsValue && holder->acceptsValue(value);
}

}  // namespace cobblemere
