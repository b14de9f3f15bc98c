#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "foundation/preferences/CSVDelimiter.h"
#include "foundation/preferences/MirroredPreferences.h"
#include "foundation/preferences/UbiquitousKeyValueStoreHandler.h"
#include "foundation/preferences/UserDefaultsBacked.h"
#include "platform/PropertyListFile.h"
#include "platform/StoreNotices.h"
#include "platform/UbiquitousKeyValueStore.h"
#include "platform/UserDefaults.h"

using namespace cobblemere;
namespace fs = std::filesystem;

namespace {

// One machine: its own settings file and its own view of the mirror file that a syncing service
// shares between machines (here, the same file), joined by the handler as the window joins them.
struct Machine {
    Machine(const fs::path& home, const fs::path& mirror)
        : defaults(home / "standard.json"), cloud(mirror), handler(cloud, defaults) {}
    // A preference write as the holders make it: the local store, then the mirror.
    void write(const std::string& key, PropertyValue value) {
        defaults.set(key, value);
        cloud.set(key, value);
    }
    UserDefaults defaults;
    UbiquitousKeyValueStore cloud;
    UbiquitousKeyValueStoreHandler handler;
};

// The syncing service puts down a whole file, as it does when a download completes.
void arrive(const fs::path& mirror, const std::string& text) {
    const fs::path incoming = mirror.string() + ".incoming";
    cobblemere::testing::writeFile(incoming, text);
    fs::rename(incoming, mirror);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Machine A meets the mirror while a sync is cut short: it leaves the file alone, keeps its own
// change until it can read the mirror, then merges it in; machine B keeps every preference.
TEST(SharedMirror, AnUnreadableMirrorCostsNoMachineItsPreferences) {
    const fs::path root = cobblemere::testing::makeTempDir();
    const fs::path cloudFolder = root / "Cloud";
    fs::create_directories(cloudFolder);
    const fs::path mirror = cloudFolder / "Preferences.json";

    auto b = std::make_unique<Machine>(root / "b", mirror);
    b->write("PreferenceCSVDelimiter", 2);
    b->write("PreferencesIndentWidth", 8);
    b->write("PreferencesTabWidthKey", 3);
    const std::string whole = cobblemere::testing::readFile(mirror);

    const std::string cutShort = whole.substr(0, whole.size() / 2);
    arrive(mirror, cutShort);
    StoreNotices::takePending();
    Machine a(root / "a", mirror);
    a.write("PreferencesIndentWidth", 2);
    EXPECT_FALSE(a.cloud.synchronize());
    arrive(mirror, cutShort.substr(0, cutShort.size() - 1));  // still cut short, another time
    EXPECT_FALSE(a.cloud.synchronize());

    // Nothing in the synced folder was renamed or written over; the mirror was said once.
    EXPECT_EQ(namesIn(cloudFolder), (std::vector<std::string>{"Preferences.json"}));
    EXPECT_EQ(cobblemere::testing::readFile(mirror), cutShort.substr(0, cutShort.size() - 1));
    const auto notices = StoreNotices::takePending();
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(a.defaults.integerValue("PreferencesIndentWidth"), 2);

    // The sync completes: A takes B's preferences and its own change goes out with them.
    arrive(mirror, whole);
    EXPECT_TRUE(a.cloud.synchronize());
    EXPECT_TRUE(b->cloud.synchronize());
    for (UserDefaults* store : {&a.defaults, &b->defaults}) {
        EXPECT_EQ(store->integerValue("PreferenceCSVDelimiter"), 2) << store->path();
        EXPECT_EQ(store->integerValue("PreferencesIndentWidth"), 2) << store->path();
        EXPECT_EQ(store->integerValue("PreferencesTabWidthKey"), 3) << store->path();
    }
    b.reset();
    UbiquitousKeyValueStore reread(mirror);
    reread.synchronize();
    EXPECT_EQ(reread.dictionaryRepresentation().size(), 3u);
    EXPECT_EQ(reread.object("PreferencesIndentWidth"), PropertyValue(2));
}

// The mirror's keys are those of the holders that are not local-only, wherever they are declared.
TEST(SharedMirror, EveryHolderThatIsNotLocalOnlyIsMirrored) {
    const UserDefaultsBacked<bool> newFlag{"MirrorTestNewFlag", false, {}, false};
    const UserDefaultsBackedForEnum<CSVDelimiter> newDelimiter{"MirrorTestNewDelimiter", CSVDelimiter::comma, false};
    const UserDefaultsBacked<std::int64_t> localCount{"MirrorTestLocalCount", 0, {}, true};
    struct Case {
        const char* key;
        PropertyValue value;
        bool taken;
    } cases[] = {
        {"MirrorTestNewFlag", true, true},
        {"MirrorTestNewFlag", "yes", false},  // not the kind its holder stores
        {"MirrorTestNewDelimiter", 0, true},
        {"MirrorTestLocalCount", 5, false},
        {"ProcessCompletedCount", 5, false},
        {"PreferencesSemicolonInASeparateLine", true, true},
        {"PreferenceDumpDatabaseDataOnly", true, true},
        {"NoHolderHasThisKey", 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MirroredPreferences::acceptsValue(c.key, c.value), c.taken) << c.key;
        const fs::path root = cobblemere::testing::makeTempDir();
        arrive(root / "Preferences.json", "{}");
        Machine machine(root, root / "Preferences.json");
        UbiquitousKeyValueStore(root / "Preferences.json").set(c.key, c.value);
        machine.cloud.synchronize();
        EXPECT_EQ(machine.defaults.object(c.key).has_value(), c.taken) << c.key;
    }
}

// A mirror full of keys that are no preferences here is said in a few words, not key by key.
TEST(SharedMirror, ManyForeignKeysAreCountedNotListed) {
    const fs::path root = cobblemere::testing::makeTempDir();
    std::string text = R"({"PreferencesIndentWidth": 3)";
    for (int i = 0; i < 5000; ++i) text += ", \"Foreign" + std::to_string(i) + "\": 1";
    arrive(root / "Preferences.json", text + "}");
    StoreNotices::takePending();
    Machine machine(root, root / "Preferences.json");
    EXPECT_EQ(machine.defaults.integerValue("PreferencesIndentWidth"), 3);
    const auto notices = StoreNotices::takePending();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_LT(notices[0].size(), 1000u) << notices[0].substr(0, 1000);
    EXPECT_NE(notices[0].find("and 4990 more"), std::string::npos) << notices[0].substr(0, 1000);
}

// Two machines change a preference each while the other saves the mirror: the later save is
// made by the mirror's own thread once the earlier one is done, and merges it, so the mirror ends with both, each
// machine takes the other's preference and neither loses its own.
TEST(SharedMirror, TwoMachinesSavingAtOnceKeepEachOthersPreferences) {
    const fs::path root = cobblemere::testing::makeTempDir();
    const fs::path mirror = root / "Cloud/Preferences.json";
    fs::create_directories(mirror.parent_path());
    Machine a(root / "a", mirror), b(root / "b", mirror);
    std::thread other;
    bool otherWaits = false, otherDone = false;
    std::mutex mutex;
    std::condition_variable wake;
    auto signal = [&](bool& flag) {
        {
            std::lock_guard lock(mutex);
            flag = true;
        }
        wake.notify_all();
    };
    PropertyListFile::setLockBusyHook([&] { signal(otherWaits); });
    bool ran = false;
    // B saves while A is between reading the mirror and putting its new file in place.
    a.cloud.setSaveHook([&] {
        if (std::exchange(ran, true)) return;
        other = std::thread([&] {
            b.write("PreferenceDumpDatabaseDataOnly", true);
            signal(otherDone);
        });
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return otherWaits || otherDone; });
    });
    a.write("PreferencesSemicolonInASeparateLine", true);
    other.join();
    PropertyListFile::setLockBusyHook({});
    ASSERT_TRUE(b.cloud.waitUntilSaved(std::chrono::minutes(5)));

    const auto onDisk = nlohmann::json::parse(cobblemere::testing::readFile(mirror));
    EXPECT_EQ(onDisk, nlohmann::json::parse(
                          R"({"PreferencesSemicolonInASeparateLine": true, "PreferenceDumpDatabaseDataOnly": true})"));
    EXPECT_TRUE(a.cloud.synchronize());
    EXPECT_TRUE(b.cloud.synchronize());
    for (Machine* machine : {&a, &b}) {
        const auto stored = nlohmann::json::parse(cobblemere::testing::readFile(machine->defaults.path()));
        EXPECT_EQ(stored.value("PreferencesSemicolonInASeparateLine", false), true) << machine->defaults.path();
        EXPECT_EQ(stored.value("PreferenceDumpDatabaseDataOnly", false), true) << machine->defaults.path();
    }
}
