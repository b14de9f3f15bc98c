// Settings files that more than one writer saves: two stores or two processes on one file, a
// hand edit caught half-way. Judged by the JSON on disk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "TestFiles.h"
#include "WithoutFilePrivileges.h"
#include "Wait.h"
#include "platform/FileSystemCalls.h"
#include "platform/PropertyListFile.h"
#include "platform/StoreNotices.h"
#include "platform/UbiquitousKeyValueStore.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

nlohmann::json onDisk(const fs::path& file) { return nlohmann::json::parse(testing::readFile(file)); }

// Another writer run from inside a save, at the step the save's hook chooses: it runs on its own
// thread, and the save goes on once that writer has finished or waits for the update lock.
class WriterDuringSave {
public:
    WriterDuringSave() {
        PropertyListFile::setLockBusyHook([this] { signal(); });
    }
    ~WriterDuringSave() {
        join();
        PropertyListFile::setLockBusyHook({});
    }
    void run(std::function<void()> write) {
        {
            std::lock_guard lock(mutex_);
            signalled_ = false;
        }
        thread_ = std::thread([this, write = std::move(write)] {
            write();
            signal();
        });
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return signalled_; });
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    void signal() {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        wake_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    bool signalled_ = false;
    std::thread thread_;
};

// Another program holding the settings folder's update lock until released.
class FolderLockHolder {
public:
    explicit FolderLockHolder(const fs::path& folder) {
        if (::pipe(release_) != 0 || ::pipe(ready_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            char byte;
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready_[1], "x", 1) != 1) ::_exit(1);
            ::_exit(::read(release_[0], &byte, 1) == 1 ? 0 : 2);
        }
        char byte;
        holding_ = pid_ > 0 && ::read(ready_[0], &byte, 1) == 1;
    }
    ~FolderLockHolder() {
        release();
        for (int fd : {release_[0], release_[1], ready_[0], ready_[1]})
            if (fd >= 0) ::close(fd);
    }
    bool holding() const { return holding_; }
    // Lets go and waits for the holder to end; false when it did not end well.
    bool release() {
        if (pid_ <= 0) return false;
        int status = 0;
        const bool ended = ::write(release_[1], "x", 1) == 1 && ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
    int release_[2] = {-1, -1}, ready_[2] = {-1, -1};
};

// A file made unreadable while the program runs (a comma forgotten in a hand edit, a writer
// caught half-way, an emptied file) is set aside at the next save, which writes every value the
// store holds plus its change.
TEST(SharedSettingsFile, AnUnreadableFileMetAtASaveCostsNoValueHeld) {
    const std::string whole = R"({"PreferencesTabWidthKey": 4, "PreferencesIndentWidth": 2, "Theme": "Dusk"})";
    const char* broken[] = {
        R"({"PreferencesTabWidthKey": 4, "PreferencesIndentWidth": 2 "Theme": "Dusk", "Mine": 1})",
        R"({"PreferencesTabWidthKey": 4, "Prefer)",
        "",
    };
    for (const char* text : broken) {
        const auto file = testing::makeTempDir("unreadableatsave") / "standard.json";
        testing::writeFile(file, whole);
        UserDefaults defaults(file);
        testing::writeFile(file, text);
        StoreNotices::takePending();
        EXPECT_TRUE(defaults.set("MainWindowFrame", "0 0 800 600")) << text;
        EXPECT_EQ(onDisk(file), nlohmann::json::parse(R"({"PreferencesTabWidthKey": 4, "PreferencesIndentWidth": 2,
                                                         "Theme": "Dusk", "MainWindowFrame": "0 0 800 600"})"))
            << text;
        EXPECT_EQ(defaults.integerValue("PreferencesTabWidthKey"), 4) << text;
        EXPECT_EQ(testing::readFile(file.string() + ".corrupt"), text);
        const auto notices = StoreNotices::takePending();
        ASSERT_EQ(notices.size(), 1u) << text;
        EXPECT_NE(notices[0].find(".corrupt"), std::string::npos) << notices[0];
    }
}

// Two stores (two windows) on one file: the second saves while the first is between its read and
// its rename. The second's save waits for the first, then merges what the first wrote; each keeps the
// other's keys, and a key one of them removed after both had seen it stays removed.
TEST(SharedSettingsFile, AWriterArrivingBetweenReadAndRenameWaitsAndLosesNothing) {
    const auto file = testing::makeTempDir("betweenreadandrename") / "standard.json";
    testing::writeFile(file, R"({"shared": 1, "gone": 1})");
    UserDefaults first(file), second(file);
    WriterDuringSave other;
    bool ran = false;
    first.setSaveHook([&] {
        if (std::exchange(ran, true)) return;
        // The second does not wait for the lock: a thread of its own saves once it is free.
        other.run([&] {
            second.remove("gone");
            second.set("second", 2);
        });
    });
    ASSERT_TRUE(first.set("first", 1));
    other.join();
    ASSERT_TRUE(second.waitUntilSaved(testing::slowMachineBound));
    EXPECT_EQ(onDisk(file), nlohmann::json::parse(R"({"shared": 1, "first": 1, "second": 2})"));

    // Each store's next save keeps the other's keys; the first takes in the removal it had not seen.
    ASSERT_TRUE(first.set("first", 3));
    EXPECT_EQ(onDisk(file), nlohmann::json::parse(R"({"shared": 1, "first": 3, "second": 2})"));
    EXPECT_FALSE(first.object("gone"));
    ASSERT_TRUE(second.set("second", 4));
    EXPECT_EQ(onDisk(file), nlohmann::json::parse(R"({"shared": 1, "first": 3, "second": 4})"));
    EXPECT_EQ(second.integerValue("first"), 3);
}

// Two processes each set keys of their own in one file at the same time: every key of both is
// on disk at the end.
TEST(SharedSettingsFile, TwoProcessesSavingOneFileLoseNoKey) {
    const auto file = testing::makeTempDir("twoprocesses") / "standard.json";
    constexpr int keysEach = 50;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            ::close(start[1]);
            char go;
            if (::read(start[0], &go, 1) < 0) ::_exit(3);  // both start when the pipe closes
            UserDefaults defaults(file);
            for (int i = 0; i < keysEach; ++i)
                defaults.set("process" + std::to_string(child) + "." + std::to_string(i), i);
            // A change made while the other held the lock is saved by the store's own thread.
            ::_exit(defaults.waitUntilSaved(testing::slowMachineBound) ? 0 : 2);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto stored = onDisk(file);
    EXPECT_EQ(stored.size(), 2u * keysEach);
    for (int child = 0; child < 2; ++child)
        for (int i = 0; i < keysEach; ++i)
            EXPECT_EQ(stored.value("process" + std::to_string(child) + "." + std::to_string(i), -1), i);
}

// Lists that several windows change (bookmarks, recent documents) are merged by element: what
// another store added stays, only what a store removed goes. Other keys are still taken whole.
TEST(SharedSettingsFile, ListsAreMergedByElement) {
    const auto file = testing::makeTempDir("listsbyelement") / "standard.json";
    testing::writeFile(file, R"({"List": ["one", "two"], "Whole": ["one", "two"]})");
    UserDefaults first(file), second(file);
    for (UserDefaults* store : {&first, &second}) store->mergeListByElement("List");
    using Array = PropertyValue::Array;

    ASSERT_TRUE(first.set("List", Array{"one", "two", "first"}));
    ASSERT_TRUE(first.set("Whole", Array{"one", "two", "first"}));
    // The second has not seen the first's addition: it removes "one" and adds its own.
    ASSERT_TRUE(second.set("List", Array{"two", "second"}));
    ASSERT_TRUE(second.set("Whole", Array{"two", "second"}));
    EXPECT_EQ(onDisk(file)["List"], nlohmann::json::parse(R"(["two", "second", "first"])"));
    EXPECT_EQ(onDisk(file)["Whole"], nlohmann::json::parse(R"(["two", "second"])"));

    // The first, which has not seen the second's save, removes "two": "one" stays removed.
    ASSERT_TRUE(first.set("List", Array{"one", "first"}));
    EXPECT_EQ(onDisk(file)["List"], nlohmann::json::parse(R"(["first", "second"])"));
    EXPECT_EQ(first.arrayValue("List"), (Array{"first", "second"}));

    // A list removed whole by a store goes whole.
    ASSERT_TRUE(second.remove("List"));
    EXPECT_FALSE(onDisk(file).contains("List"));
}

// Another program holds the settings folder's lock and is stopped there (Ctrl+Z, a debugger):
// a change returns at once, unsaved, keeps its value, and says who holds the settings; once the
// holder ends, each store writes its change by itself, without another change, and the next
// change is saved at once.
TEST(SharedSettingsFile, AChangeMadeWhileAStoppedProgramHoldsTheLockIsSavedOnceItEnds) {
    const auto folder = testing::makeTempDir("stoppedholder");
    const auto file = folder / "standard.json";
    testing::writeFile(file, R"({"LastLocation": "/home/a/Documents"})");
    UserDefaults defaults(file);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1) ::_exit(1);
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));
    // Ends the holder after a generous bound, so that a save waiting for ever fails instead of
    // hanging the run.
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) ::kill(holder, SIGKILL);
    });
    StoreNotices::takePending();
    const bool recentSaved = defaults.set("RecentDocuments", PropertyValue::Array{"/home/a/Documents/x.db"});
    const bool frameSaved = defaults.set("MainWindowFrame", "0 0 800 600");
    // The cloud mirror, in the same folder here, keeps its change too.
    UbiquitousKeyValueStore mirror(folder / "Preferences.json");
    const bool mirrorSaved = mirror.set("PreferencesIndentWidth", 2);
    const auto whileHeld = testing::readFile(file);
    const auto notices = StoreNotices::takePending();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    watchdog.join();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, &status, 0);

    EXPECT_FALSE(recentSaved);
    EXPECT_FALSE(frameSaved);
    EXPECT_FALSE(mirrorSaved);
    EXPECT_EQ(nlohmann::json::parse(whileHeld), nlohmann::json::parse(R"({"LastLocation": "/home/a/Documents"})"));
    ASSERT_EQ(notices.size(), 2u);
    for (const auto& notice : notices)
        EXPECT_NE(notice.find("process " + std::to_string(holder) + " (tests_platform) is stopped"), std::string::npos)
            << notice;
    EXPECT_NE(defaults.lastError().find("waiting for the settings held by process " + std::to_string(holder)),
              std::string::npos)
        << defaults.lastError();
    EXPECT_EQ(defaults.stringValue("MainWindowFrame"), "0 0 800 600");

    // The holder gone, both changes are written with no other change made.
    ASSERT_TRUE(defaults.waitUntilSaved(testing::slowMachineBound));
    ASSERT_TRUE(mirror.waitUntilSaved(testing::slowMachineBound));
    EXPECT_EQ(onDisk(file), nlohmann::json::parse(R"({"LastLocation": "/home/a/Documents",
                                                     "RecentDocuments": ["/home/a/Documents/x.db"],
                                                     "MainWindowFrame": "0 0 800 600"})"));
    EXPECT_EQ(onDisk(folder / "Preferences.json"), nlohmann::json::parse(R"({"PreferencesIndentWidth": 2})"));
    // The next change finds the lock free and is saved at once.
    EXPECT_TRUE(defaults.set("LastLocation", "/home/a/Documents/Reports"));
    EXPECT_EQ(onDisk(file)["LastLocation"], "/home/a/Documents/Reports");
}

// A list merged by element that a window reads, then writes back with an element added, while
// the store's own thread takes in another program's addition and saves a change that waited for
// the lock: the other program's element is not read as removed by the window.
TEST(SharedSettingsFile, AListTakenInWhileItsWindowChangesItKeepsEveryAddition) {
    const auto folder = testing::makeTempDir("listtakenin");
    const auto file = folder / "standard.json";
    testing::writeFile(file, R"({"Recents": ["a0"]})");
    UserDefaults defaults(file);
    defaults.mergeListByElement("Recents");
    FolderLockHolder holder(folder);
    ASSERT_TRUE(holder.holding());
    EXPECT_FALSE(defaults.set("MainWindowFrame", "0 0 800 600"));  // waits for the holder
    auto list = defaults.arrayValue("Recents").value_or(PropertyValue::Array{});
    // Another program's save adds an element meanwhile; the holder ends and the change is saved.
    testing::writeFileElsewhere(file, R"({"Recents": ["a0", "b1"]})");
    ASSERT_TRUE(holder.release());
    ASSERT_TRUE(defaults.waitUntilSaved(testing::slowMachineBound));
    list.emplace_back("a2");
    EXPECT_TRUE(defaults.set("Recents", PropertyValue(std::move(list))));
    EXPECT_EQ(onDisk(file),
              nlohmann::json::parse(R"({"Recents": ["a0", "a2", "b1"], "MainWindowFrame": "0 0 800 600"})"));
}

// A list change saved by the store's own thread once another program let go of the lock is
// saved like any other: an element removed afterwards, here or by another program, stays removed,
// and an element only the other program added stays.
TEST(SharedSettingsFile, AnElementRemovedAfterAWaitingListChangeWasSavedStaysRemoved) {
    struct Case {
        const char* name;
        const char* writtenWhileHeld;  // another program's save while it holds the lock, or none
        bool otherSaveAfter;           // another store saves an unrelated key after the wait
        bool removedHere;              // "b" is removed here, else by another program
        const char* expected;
    };
    const Case cases[] = {
        {"another program added c meanwhile", R"({"L": ["a", "c"]})", false, true, R"(["a", "c"])"},
        {"another store saved after the wait", nullptr, true, true, R"(["a"])"},
        {"another program removed b", nullptr, false, false, R"(["a", "d"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = testing::makeTempDir("removedafterwait");
        const auto file = folder / "standard.json";
        testing::writeFile(file, R"({"L": ["a"]})");
        UserDefaults defaults(file);
        defaults.mergeListByElement("L");
        ASSERT_TRUE(defaults.arrayValue("L").has_value());
        FolderLockHolder holder(folder);
        ASSERT_TRUE(holder.holding());
        EXPECT_FALSE(defaults.set("L", PropertyValue::Array{"a", "b"}));  // waits for the holder
        if (c.writtenWhileHeld) testing::writeFileElsewhere(file, c.writtenWhileHeld);
        ASSERT_TRUE(holder.release());
        ASSERT_TRUE(defaults.waitUntilSaved(testing::slowMachineBound));
        if (c.otherSaveAfter) {
            UserDefaults other(file);
            ASSERT_TRUE(other.set("other", "1"));
        }
        if (c.removedHere) {
            auto list = defaults.arrayValue("L").value_or(PropertyValue::Array{});
            std::erase(list, PropertyValue("b"));
            EXPECT_TRUE(defaults.set("L", PropertyValue(std::move(list))));
        } else {
            auto stored = onDisk(file);
            stored["L"] = nlohmann::json::array({"a"});
            testing::writeFileElsewhere(file, stored.dump());
            auto list = defaults.arrayValue("L").value_or(PropertyValue::Array{});
            list.emplace_back("d");
            EXPECT_TRUE(defaults.set("L", PropertyValue(std::move(list))));
        }
        EXPECT_EQ(onDisk(file)["L"], nlohmann::json::parse(c.expected));
    }
}

// Another program changes keys while it holds the lock and a change made here waits; once the
// store's own thread saved it, this program reads the other program's values and changes them from
// there, and a file broken afterwards costs none of them.
TEST(SharedSettingsFile, KeysAnotherProgramChangedWhileAChangeWaitedAreReadAsItWroteThem) {
    struct Case {
        const char* name;
        const char* initial;
        const char* writtenWhileHeld;
        std::function<void(UserDefaults&)> changeHere;
        const char* expected;
    };
    const Case cases[] = {
        {"a key it added is removed here", R"({"a": 1})", R"({"a": 1, "k": "x"})",
         [](UserDefaults& d) { EXPECT_TRUE(d.remove("k")); }, R"({"a": 1, "j": 1})"},
        {"a key it changed is set back here", R"({"theme": "light"})", R"({"theme": "dark"})",
         [](UserDefaults& d) { EXPECT_TRUE(d.set("theme", "light")); }, R"({"theme": "light", "j": 1})"},
        {"a dictionary it added to is added to here", R"({"D": {"x": "1"}})", R"({"D": {"x": "1", "y": "2"}})",
         [](UserDefaults& d) {
             auto dictionary = d.dictionaryValue("D").value_or(PropertyValue::Dictionary{});
             dictionary.insert_or_assign("z", PropertyValue("3"));
             EXPECT_TRUE(d.set("D", PropertyValue(std::move(dictionary))));
         },
         R"({"D": {"x": "1", "y": "2", "z": "3"}, "j": 1})"},
        {"the file breaks, then a change here", R"({"a": 1})", R"({"a": 2})",
         [](UserDefaults& d) {
             testing::writeFileElsewhere(d.path(), "{broken");
             EXPECT_TRUE(d.set("m", 1));
         },
         R"({"a": 2, "j": 1, "m": 1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = testing::makeTempDir("readaswritten");
        const auto file = folder / "standard.json";
        testing::writeFile(file, c.initial);
        UserDefaults defaults(file);
        std::mutex heardMutex;
        std::vector<std::string> heard;
        auto observer = defaults.observe("a", [&](const std::string& key) {
            std::lock_guard lock(heardMutex);
            heard.push_back(key);
        });
        {
            FolderLockHolder holder(folder);
            ASSERT_TRUE(holder.holding());
            EXPECT_FALSE(defaults.set("j", 1));  // waits for the holder
            testing::writeFileElsewhere(file, c.writtenWhileHeld);
            ASSERT_TRUE(holder.release());
        }
        ASSERT_TRUE(defaults.waitUntilSaved(testing::slowMachineBound));
        // Observers hear of a key the other program changed, and read its value.
        const bool aChanged =
            nlohmann::json::parse(c.initial).value("a", 0) != nlohmann::json::parse(c.writtenWhileHeld).value("a", 0);
        {
            std::lock_guard lock(heardMutex);
            EXPECT_EQ(heard, aChanged ? std::vector<std::string>{"a"} : std::vector<std::string>{});
        }
        if (aChanged) EXPECT_EQ(defaults.integerValue("a"), 2);
        c.changeHere(defaults);
        EXPECT_EQ(onDisk(file), nlohmann::json::parse(c.expected));
    }
}

// Another thread of this program changes keys while the waiting thread writes what another
// program changed: its change is compared with the other program's values, as when its own thread
// saves, and is saved after.
TEST(SharedSettingsFile, AChangeMadeWhileTheWaitingThreadWritesIsSavedAfterIt) {
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> changeHere;
        const char* expected;
    };
    const Case cases[] = {
        {"a key set back", [](UserDefaults& d) { EXPECT_TRUE(d.set("k", "1")); },
         R"({"a": 1, "k": "1", "x": "1", "j": 1})"},
        {"a key it added removed", [](UserDefaults& d) { EXPECT_TRUE(d.remove("x")); },
         R"({"a": 1, "k": "2", "j": 1})"},
        {"every key removed", [](UserDefaults& d) { EXPECT_TRUE(d.removeAll()); }, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = testing::makeTempDir("changeduringwrite");
        const auto file = folder / "standard.json";
        testing::writeFile(file, R"({"a": 1, "k": "1"})");
        UserDefaults defaults(file);
        std::atomic<bool> writing{false};
        std::atomic<int> saves{0};
        // The waiting thread's write lingers, so that the change below comes while it is made.
        defaults.setSaveHook([&] {
            if (saves++ != 0) return;
            writing = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        std::thread change;
        {
            FolderLockHolder holder(folder);
            ASSERT_TRUE(holder.holding());
            EXPECT_FALSE(defaults.set("j", 1));  // waits for the holder
            testing::writeFileElsewhere(file, R"({"a": 1, "k": "2", "x": "1"})");
            ASSERT_TRUE(holder.release());
            ASSERT_TRUE(testing::waitUntil([&] { return writing.load(); }));
            change = std::thread([&] { c.changeHere(defaults); });
        }
        change.join();
        ASSERT_TRUE(defaults.waitUntilSaved(testing::slowMachineBound));
        EXPECT_EQ(onDisk(file), nlohmann::json::parse(c.expected));
    }
}

// A cloud mirror whose every key is removed while another program holds its lock is emptied
// once the lock is free: what the file held, what the other program wrote meanwhile too.
TEST(SharedSettingsFile, AMirrorEmptiedWhileItsLockIsHeldIsEmptiedOnceItIsFree) {
    const auto folder = testing::makeTempDir("mirrorremoveall");
    const auto file = folder / "Preferences.json";
    testing::writeFile(file, R"({"X": "x", "Y": "y"})");
    UbiquitousKeyValueStore mirror(file);
    ASSERT_TRUE(mirror.synchronize());
    {
        FolderLockHolder holder(folder);
        ASSERT_TRUE(holder.holding());
        EXPECT_FALSE(mirror.removeAll());  // waits for the holder
        EXPECT_FALSE(mirror.object("X").has_value());
        testing::writeFileElsewhere(file, R"({"X": "x", "Y": "y", "Z": "z"})");
        ASSERT_TRUE(holder.release());
    }
    ASSERT_TRUE(mirror.waitUntilSaved(testing::slowMachineBound));
    EXPECT_EQ(onDisk(file), nlohmann::json::object());
    EXPECT_TRUE(mirror.dictionaryRepresentation().empty());
}

// A store that cannot be opened or read is no broken store: its name missing at the open (another
// program's rename under way on a file system whose rename is not atomic), no permission (mode
// 000), an I/O error. At the start or at a save's merge it stays under its name as it is, nothing
// is set aside and nothing is written over it; once it reads again, the next change keeps its
// entries and writes the change that waited too.
TEST(SharedSettingsFile, AStoreThatCannotBeOpenedStaysAsItIsUntilItIsRead) {
    const std::string stored = R"({"LastLocation": "/home/a/Documents", "RecentDocuments": ["/home/a/x.db"]})";
    // Another program's save while this store runs: one key more.
    const std::string savedElsewhere =
        R"({"LastLocation": "/home/a/Documents", "RecentDocuments": ["/home/a/x.db"], "Theme": "Dusk"})";
    enum class Refusal { missing, ioError, noPermission };
    for (const auto refusal : {Refusal::missing, Refusal::ioError, Refusal::noPermission}) {
        for (const bool atStart : {true, false}) {
            const auto folder = testing::makeTempDir("unopenable");
            const auto file = folder / "standard.json";
            testing::writeFile(file, stored);
            std::optional<UserDefaults> defaults;
            if (!atStart) {
                defaults.emplace(file);
                testing::writeFileElsewhere(file, savedElsewhere);
            }
            const std::string before = testing::readFile(file);
            const std::string row =
                std::to_string(static_cast<int>(refusal)) + (atStart ? " at the start" : " at a save");
            {
                std::optional<ScopedFileSystemCalls> calls;
                std::optional<testing::WithoutFilePrivileges> unprivileged;
                if (refusal == Refusal::noPermission) {
                    ::chmod(file.c_str(), 0);
                    unprivileged.emplace();
                    if (!unprivileged->active()) GTEST_SKIP() << "root's file privileges cannot be left";
                } else {
                    auto refused = FileSystemCalls::system();
                    const int error = refusal == Refusal::missing ? ENOENT : EIO;
                    refused.open = [file, error, open = refused.open](const char* path, int flags, mode_t mode) {
                        if (file == path) {
                            errno = error;
                            return -1;
                        }
                        return open(path, flags, mode);
                    };
                    calls.emplace(std::move(refused));
                }
                if (atStart) defaults.emplace(file);
                EXPECT_FALSE(defaults->set("MainWindowFrame", "0 0 800 600")) << row;
                EXPECT_NE(defaults->lastError().find("could not be read and is kept as it is"), std::string::npos)
                    << row << ": " << defaults->lastError();
            }
            ::chmod(file.c_str(), 0600);
            EXPECT_EQ(testing::readFile(file), before) << row;
            EXPECT_EQ(testing::entryCount(folder), 1u) << row;  // nothing set aside, nothing left beside it

            // Readable again: its entries stay, and the change that waited goes out with the next.
            EXPECT_TRUE(defaults->set("PreferencesTabWidthKey", 4)) << row;
            auto expected = nlohmann::json::parse(before);
            expected["MainWindowFrame"] = "0 0 800 600";
            expected["PreferencesTabWidthKey"] = 4;
            EXPECT_EQ(onDisk(file), expected) << row;
        }
    }
}

// A store removed while a program runs (another program's rename that is not atomic, a hand
// removal) is no removal of every key: the next save writes every value held, and the change.
TEST(SharedSettingsFile, AStoreGoneSinceItWasReadLosesNoEntryAtTheNextSave) {
    const auto file = testing::makeTempDir("gonesince") / "standard.json";
    testing::writeFile(file, R"({"LastLocation": "/home/a/Documents", "RecentDocuments": ["/home/a/x.db"]})");
    UserDefaults defaults(file);
    fs::remove(file);
    EXPECT_TRUE(defaults.set("MainWindowFrame", "0 0 800 600"));
    EXPECT_EQ(onDisk(file), nlohmann::json::parse(R"({"LastLocation": "/home/a/Documents",
        "RecentDocuments": ["/home/a/x.db"], "MainWindowFrame": "0 0 800 600"})"));
}

// New store files are their owner's only, whatever the umask; an existing file keeps its mode.
TEST(SharedSettingsFile, NewStoreFilesAreTheOwnersOnly) {
    const auto folder = testing::makeTempDir("storemode");
    const mode_t previous = ::umask(022);
    {
        UserDefaults defaults(folder / "standard.json");
        EXPECT_TRUE(defaults.set("key", 1));
        UbiquitousKeyValueStore mirror(folder / "Preferences.json");
        EXPECT_TRUE(mirror.set("key", 1));
        testing::writeFile(folder / "kept.json", "{}");
        ::chmod((folder / "kept.json").c_str(), 0644);
        EXPECT_TRUE(UserDefaults(folder / "kept.json").set("key", 1));
        // A missing folder is made for the store, its owner's only too.
        EXPECT_TRUE(UserDefaults(folder / "new/sub/standard.json").set("key", 1));
    }
    ::umask(previous);
    const struct {
        const char* name;
        mode_t mode;
    } expected[] = {{"standard.json", 0600}, {"Preferences.json", 0600}, {"kept.json", 0644},
                    {"new", 0700},           {"new/sub", 0700},          {"new/sub/standard.json", 0600}};
    for (const auto& file : expected) {
        struct stat info {};
        ASSERT_EQ(::stat((folder / file.name).c_str(), &info), 0) << file.name;
        EXPECT_EQ(info.st_mode & 07777, file.mode) << file.name;
    }
}

}  // namespace
}  // namespace cobblemere
