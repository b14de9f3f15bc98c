// Several programs saving one settings store at once on a file system whose saves reach the disk
// (an ext4 image): writers back to back, a burst beside one change, a holder of the lock stopped
// at its rename, a plain holder of the lock. Judged by the store on disk: no change is lost, and
// a change that waited is written once the lock is free, without another change.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "LoopFileSystem.h"
#include "TestFiles.h"
#include "Wait.h"
#include "platform/PropertyValue.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// A process running `body`, its exit status body's result. It starts when go() is called (all
// of a round at once), and tells the parent when it reached a point (reached()).
class ChildProcess {
public:
    explicit ChildProcess(const std::function<int(ChildProcess&)>& body) {
        if (::pipe(start_) != 0 || ::pipe(signal_) != 0 || ::pipe(finish_) != 0) return;
        pid_ = ::fork();
        if (pid_ != 0) {
            ::close(start_[0]);
            ::close(signal_[1]);
            ::close(finish_[0]);
            return;
        }
        ::close(start_[1]);
        ::close(signal_[0]);
        ::close(finish_[1]);
        char go;
        if (::read(start_[0], &go, 1) < 0) ::_exit(3);
        ::_exit(body(*this));
    }
    ~ChildProcess() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {start_[1], signal_[0], finish_[1]})
            if (fd >= 0) ::close(fd);
    }
    pid_t pid() const { return pid_; }

    // In the parent. A byte, not a close: the children forked later hold the pipes' ends too.
    void go() { (void)!::write(start_[1], "x", 1); }
    bool waitReached() {
        char byte;
        return ::read(signal_[0], &byte, 1) == 1;
    }
    void letFinish() { (void)!::write(finish_[1], "x", 1); }
    int exitStatus() {
        int status = 0;
        ended_ = ::waitpid(pid_, &status, 0) == pid_;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // In the child.
    void reached() { (void)!::write(signal_[1], "x", 1); }
    void waitUntilLetFinish() {
        char byte;
        (void)!::read(finish_[0], &byte, 1);
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int start_[2] = {-1, -1}, signal_[2] = {-1, -1}, finish_[2] = {-1, -1};
};

nlohmann::json storedIn(const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
}

// Whether process `pid` waits for the flock of `folder` (a "->" line of /proc/locks).
bool waitsForLock(pid_t pid, const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, kind, advisory, mode, where;
        long holder = 0;
        fields >> number >> arrow >> kind >> advisory >> mode >> holder >> where;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (arrow != "->" || kind != "FLOCK" || holder != pid) continue;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 && major == ::major(info.st_dev) &&
            minor == ::minor(info.st_dev) && inode == info.st_ino)
            return true;
    }
    return false;
}

// Makes `count` changes of keys of its own ("<name>.<i>") and adds each to the list "Recents",
// merged by element, then waits until they are saved.
int makeChanges(const fs::path& file, const std::string& name, int count) {
    UserDefaults defaults(file);
    defaults.mergeListByElement("Recents");
    for (int i = 0; i < count; ++i) {
        const std::string key = name + "." + std::to_string(i);
        defaults.set(key, i);
        auto list = defaults.arrayValue("Recents").value_or(PropertyValue::Array{});
        list.emplace_back(key);
        defaults.set("Recents", PropertyValue(std::move(list)));
    }
    return defaults.waitUntilSaved(testing::slowMachineBound) ? 0 : 2;
}

// The keys "<name>.<i>" for i < count missing from the store (or holding another value), and
// those missing from its list "Recents".
std::vector<std::string> lostFrom(const nlohmann::json& stored, const std::string& name, int count) {
    std::set<std::string> listed;
    if (stored.contains("Recents") && stored["Recents"].is_array())
        for (const auto& element : stored["Recents"])
            if (element.is_string()) listed.insert(element.get<std::string>());
    std::vector<std::string> lost;
    for (int i = 0; i < count; ++i) {
        const std::string key = name + "." + std::to_string(i);
        if (!stored.is_object() || stored.value(key, -1) != i) lost.push_back(key);
        if (!listed.contains(key)) lost.push_back(key + " in Recents");
    }
    return lost;
}

class SettingsWriters : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk_.mounted()) GTEST_SKIP() << disk_.reason();
        folder_ = disk_.path() / "cobblemere";
        fs::create_directory(folder_);
        file_ = folder_ / "standard.json";
    }
    testing::LoopFileSystem disk_{"ext4", 64u << 20};
    fs::path folder_, file_;
};

// Two and three programs making 100 changes each at once, and a burst of 300 saves beside one
// change: every key and every list element of each is on disk at the end. A store of some
// megabytes makes each save hold the lock long enough for a writer to starve a waiting one.
TEST_F(SettingsWriters, ProgramsSavingAtOnceLoseNoChange) {
    struct Round {
        std::vector<std::pair<std::string, int>> writers;  // name, changes
        bool large;
    } rounds[] = {
        {{{"first", 100}, {"second", 100}}, false},
        {{{"first", 100}, {"second", 100}, {"third", 100}}, true},
        {{{"burst", 300}, {"one", 1}}, false},
    };
    for (const auto& round : rounds) {
        fs::remove(file_);
        if (round.large) {
            nlohmann::json filler = nlohmann::json::object();
            for (int i = 0; i < 2000; ++i) filler["Filler." + std::to_string(i)] = std::string(1000, 'x');
            testing::writeFile(file_, filler.dump());
        }
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (const auto& [name, count] : round.writers)
            children.push_back(std::make_unique<ChildProcess>(
                [&, name = name, count = count](ChildProcess&) { return makeChanges(file_, name, count); }));
        for (auto& child : children) child->go();
        for (auto& child : children) EXPECT_EQ(child->exitStatus(), 0);
        const auto stored = storedIn(file_);
        for (const auto& [name, count] : round.writers)
            EXPECT_EQ(lostFrom(stored, name, count), std::vector<std::string>()) << name;
    }
}

// A change made while another program holds the lock, stopped at its save's rename for 5 seconds
// or holding it plainly, is written once the lock is free: the program that made it goes on
// living and makes no other change. The stopped program's own change is kept too.
TEST_F(SettingsWriters, AChangeThatWaitedIsWrittenOnceTheLockIsFree) {
    for (const bool stoppedAtRename : {true, false}) {
        fs::remove(file_);
        ChildProcess holder([&](ChildProcess& self) {
            if (stoppedAtRename) {
                UserDefaults defaults(file_);
                defaults.setSaveHook([] { ::raise(SIGSTOP); });
                defaults.set("held.0", 0);
                return defaults.waitUntilSaved(testing::slowMachineBound) ? 0 : 2;
            }
            const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
            self.reached();
            self.waitUntilLetFinish();
            return 0;
        });
        ChildProcess waiter([&](ChildProcess& self) {
            UserDefaults defaults(file_);
            defaults.set("waited.0", 0);
            self.reached();
            self.waitUntilLetFinish();  // no other change, no wait for the save
            return 0;
        });
        holder.go();
        if (stoppedAtRename) {
            int status = 0;
            ASSERT_EQ(::waitpid(holder.pid(), &status, WUNTRACED), holder.pid());
            ASSERT_TRUE(WIFSTOPPED(status));
        } else {
            ASSERT_TRUE(holder.waitReached());
        }
        const auto heldSince = std::chrono::steady_clock::now();
        waiter.go();
        ASSERT_TRUE(waiter.waitReached());
        // The waiting save starts a thread of its own to wait on the lock; starved beside a whole
        // suite, that once took longer than the slow-machine bound. The wait ends once it waits.
        ASSERT_TRUE(
            testing::waitFor([&] { return waitsForLock(waiter.pid(), folder_); }, 3 * testing::slowMachineBound));
        EXPECT_FALSE(fs::exists(file_));
        if (stoppedAtRename) {
            // Held longer than any bound a save might wait for it.
            std::this_thread::sleep_until(heldSince + std::chrono::seconds(5));
            ::kill(holder.pid(), SIGCONT);
        } else {
            holder.letFinish();
        }
        EXPECT_EQ(holder.exitStatus(), 0);
        const auto holds = [&](const char* key) {
            const auto stored = storedIn(file_);
            return stored.is_object() && stored.value(key, -1) == 0;
        };
        EXPECT_TRUE(testing::waitForChangesIn(
            folder_, [&] { return holds("waited.0"); }, testing::slowMachineBound))
            << testing::readFile(file_);
        if (stoppedAtRename) {
            EXPECT_TRUE(holds("held.0")) << testing::readFile(file_);
        }
        waiter.letFinish();
        EXPECT_EQ(waiter.exitStatus(), 0);
    }
}

}  // namespace
}  // namespace cobblemere
