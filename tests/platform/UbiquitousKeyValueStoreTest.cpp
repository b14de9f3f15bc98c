#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UbiquitousKeyValueStore.h"

using namespace cobblemere;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Change {
    std::int64_t reason;
    std::vector<std::string> keys;
};

// Records the external-change notifications of one store.
class ChangeRecorder {
public:
    explicit ChangeRecorder(const UbiquitousKeyValueStore& store)
        : token_(NotificationCenter::defaultCenter().addObserver(
              UbiquitousKeyValueStore::didChangeExternallyNotification,
              [this](const Notification& n) {
                  changes.push_back(
                      {std::any_cast<std::int64_t>(n.userInfo.at(UbiquitousKeyValueStore::changeReasonKey)),
                       std::any_cast<std::vector<std::string>>(
                           n.userInfo.at(UbiquitousKeyValueStore::changedKeysKey))});
              },
              &store)) {}
    std::vector<Change> changes;

private:
    ObserverToken token_;
};

// Another machine's write: a whole new file, as a syncing service would put it.
void writeOutside(const fs::path& path, const std::string& text) {
    const fs::path temp = path.string() + ".incoming";
    std::ofstream(temp) << text;
    fs::rename(temp, path);
}

}  // namespace

TEST(UbiquitousKeyValueStore, ReportsOutsideChangesWithTheirReason) {
    const auto file = cobblemere::testing::makeTempDir() / "Preferences.json";
    writeOutside(file, R"({"a": 1, "b": "x"})");
    UbiquitousKeyValueStore store(file);
    ChangeRecorder recorder(store);

    EXPECT_TRUE(store.synchronize());  // first sight of an existing file
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].reason, UbiquitousKeyValueStore::initialSyncChange);
    EXPECT_EQ(recorder.changes[0].keys, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store.object("a")->integerValue(), 1);

    store.synchronize();  // nothing new
    EXPECT_EQ(recorder.changes.size(), 1u);

    writeOutside(file, R"({"a": 2, "c": true})");
    store.synchronize();
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.changes[1].reason, UbiquitousKeyValueStore::serverChange);
    EXPECT_EQ(recorder.changes[1].keys, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(store.object("b"));
}

TEST(UbiquitousKeyValueStore, OwnWritesAreNotNewsAndDoNotOverwriteOthers) {
    const auto file = cobblemere::testing::makeTempDir() / "Preferences.json";
    UbiquitousKeyValueStore store(file);
    ChangeRecorder recorder(store);
    store.synchronize();
    ASSERT_TRUE(store.set("mine", 1));
    store.synchronize();
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(UbiquitousKeyValueStore(file).synchronize(), true);

    // Someone else adds a key before our next write: the write keeps it and reports it.
    writeOutside(file, R"({"mine": 1, "theirs": "t"})");
    ASSERT_TRUE(store.set("mine", 2));
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].keys, (std::vector<std::string>{"theirs"}));
    UbiquitousKeyValueStore reread(file);
    reread.synchronize();
    EXPECT_EQ(reread.object("theirs")->stringValue(), "t");
    EXPECT_EQ(reread.object("mine")->integerValue(), 2);
}

TEST(UbiquitousKeyValueStore, WatcherDeliversChangesOnTheMainQueue) {
    const auto file = cobblemere::testing::makeTempDir() / "Preferences.json";
    UbiquitousKeyValueStore store(file);
    store.synchronize();
    std::vector<bool> onMain;
    auto token = NotificationCenter::defaultCenter().addObserver(
        UbiquitousKeyValueStore::didChangeExternallyNotification,
        [&](const Notification&) { onMain.push_back(DispatchQueue::main().isCurrent()); }, &store);
    store.startWatching(10ms);
    writeOutside(file, R"({"k": 1})");
    EXPECT_TRUE(RunLoop::runUntil([&] { return !onMain.empty(); }, 5s));
    store.stopWatching();
    ASSERT_EQ(onMain.size(), 1u);
    EXPECT_TRUE(onMain[0]);
    EXPECT_EQ(store.object("k")->integerValue(), 1);
}
