/*
 * Drives UbiquitousKeyValueStore against a JSON file in a temporary folder and checks when it
 * announces changes made by others, with which reason and which keys. A test plays the other
 * machine by replacing the file, then lets the store notice through synchronize, through its own
 * next set, or through its watcher. The announcements come through NotificationCenter, filtered to
 * the store under test, and are gathered in vectors the assertions read. The last test makes
 * saving itself fail and reads StoreNotices, which it has to empty first.
 */
#include <gtest/gtest.h>

#include <any>
#include <csignal>
#include <sys/resource.h>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/StoreNotices.h"
#include "platform/UbiquitousKeyValueStore.h"
#include "Wait.h"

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
    // The callback captures this, so a recorder must stay where it was built. A missing key or a
    // value of another type throws here rather than being recorded as a change.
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
    // Declared after changes, so it is built after the vector the callback writes to and destroyed
    // before it.
    ObserverToken token_;
};

// Another machine's write: a whole new file, as a syncing service would put it.
void writeOutside(const fs::path& path, const std::string& text) {
    // The temporary file sits beside the target, so the rename stays within one file system and
    // swaps the whole content in one step.
    const fs::path temp = path.string() + ".incoming";
    // The stream is a temporary object: it is flushed and closed at the end of this statement,
    // before the rename.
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
    // The list holds every kind of difference: a went from 1 to 2, b was removed and c was added.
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
    // Only theirs is news: the file's mine is still the 1 this store wrote itself.
    EXPECT_EQ(recorder.changes[0].keys, (std::vector<std::string>{"theirs"}));
    // A second store reads the file afresh, so these checks prove what reached the disk, not what
    // the first store holds in memory.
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
    // The main queue's work needs this thread to run its loop, so a plain sleep would not do here.
    EXPECT_TRUE(RunLoop::runUntil([&] { return !onMain.empty(); }, cobblemere::testing::personWaitBound));
    store.stopWatching();
    // One replacement gives one notice, although the watcher may look at the file many times at
    // its 10 ms interval.
    ASSERT_EQ(onMain.size(), 1u);
    EXPECT_TRUE(onMain[0]);
    EXPECT_EQ(store.object("k")->integerValue(), 1);
}

// A mirror save that fails is said (once), unless the mirror has no folder at all (a link to an
// unmounted sync folder), which the start already said; the change stays here either way.
TEST(UbiquitousKeyValueStore, AFailedSaveIsSaidUnlessTheMirrorHasNoFolder) {
    const auto root = cobblemere::testing::makeTempDir();
    // The link's target is never created, so a path through Cloud has no folder behind it.
    fs::create_directory_symlink(root / "unmounted" / "Cloud", root / "Cloud");
    struct Case {
        fs::path file;
        bool said;
    } cases[] = {
        {root / "synced" / "Preferences.json", true},
        {root / "Cloud" / "Preferences.json", false},
    };
    for (const auto& c : cases) {
        fs::create_directories(root / "synced");
        UbiquitousKeyValueStore store(c.file);
        store.synchronize();
        // Drops what the start may have said, so that the count below covers the two saves only.
        StoreNotices::takePending();
        // The file-size limit stops the write part-way, as a full disk would.
        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default this signal ends the process; ignored, it lets the write past the limit fail
        // with an error instead.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered, since an unprivileged process could not raise a lowered
        // hard limit again. The 64 KB value cannot fit into 1024 bytes.
        small.rlim_cur = 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool first = store.set("big", std::string(64 * 1024, 'x'));
        const bool second = store.set("big", std::string(64 * 1024, 'y'));
        // The limit goes back before the signal handler does, and the results are checked only
        // after both, so that the test's own output never meets the small limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(first || second) << c.file;
        // Two saves failed, yet one notice at most is expected.
        EXPECT_EQ(StoreNotices::takePending().size(), c.said ? 1u : 0u) << c.file;
        // Memory holds the second value, so a failed save does not undo the set.
        EXPECT_EQ(store.object("big")->stringValue()->front(), 'y') << c.file;
        EXPECT_FALSE(fs::exists(c.file)) << c.file;
    }
}
