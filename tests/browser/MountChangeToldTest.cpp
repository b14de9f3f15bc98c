// The observers of looks' answers are told (with an empty path) when a mount is added or removed:
// a share or drive that was away may be back. Each change is told, and nothing is told meanwhile.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ShellCommand.h"
#include "TestEnvironment.h"
#include "browser/FileBookmark.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Set in the program started afresh to make the check: a process watches the table once, from
// its first observer on, so the check cannot share a process with other tests.
constexpr const char* checkHere = "COBBLEMERE_MOUNT_TOLD_CHECK";

std::atomic<int> told{0};

// How many changes were told by `deadline` once `atLeast` were, or the count when the deadline
// passed.
int toldBy(int atLeast, std::chrono::steady_clock::time_point deadline) {
    while (told.load() < atLeast && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return told.load();
}

// Closes every descriptor of the mount table, as a fault elsewhere in the process might, and lets
// a pipe whose reader is gone (which always reports an error) take each number.
void replaceMountTables() {
    const std::string table = "/proc/" + std::to_string(::getpid()) + "/mountinfo";
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == table) found.push_back(std::stoi(entry.path().filename()));
    }
    for (int fd : found) {
        int ends[2];
        if (::pipe(ends) != 0) continue;
        ::close(ends[0]);
        ::dup2(ends[1], fd);
        ::close(ends[1]);
    }
}

std::string mountTable() {
    std::ifstream in("/proc/self/mountinfo");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Run in a child of its own mount namespace, so that other programs' mounts are not told here.
// Its exit status names the first step that went wrong.
int checkInOwnNamespace(const fs::path& point) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 10;
    // The namespace's copies of other programs' mounts still go when their folders are removed
    // there (as tests running beside this one do): a real change, rightly told. A notice is one
    // without a change only when the table stayed as it was.
    const std::string before = mountTable();
    auto observer = FileBookmark::observeAnswers([](const std::string& path) {
        if (path.empty()) ++told;
    });
    // Nothing changed: nothing is told (a watch that told without a change would tell thousands).
    std::this_thread::sleep_for(300ms);
    const int quiet = told.load();
    if (quiet != 0 && mountTable() == before) return 11;
    const auto deadline = [] { return std::chrono::steady_clock::now() + 10s; };
    if (::mount("told-test", point.c_str(), "tmpfs", 0, nullptr) != 0) return 12;
    if (toldBy(quiet + 1, deadline()) <= quiet) return 13;  // the mount is told
    const std::string mounted = mountTable();
    std::this_thread::sleep_for(300ms);
    const int afterMount = told.load();
    if (afterMount > quiet + 2 && mountTable() == mounted) return 14;  // told again without a change
    if (::umount2(point.c_str(), 0) != 0) return 15;
    if (toldBy(afterMount + 1, deadline()) <= afterMount) return 16;  // the removal is told
    // The watch's number taken by another file: the watch ends at the next change, quietly.
    replaceMountTables();
    std::this_thread::sleep_for(50ms);
    const int beforeClosed = told.load();
    if (::mount("told-test", point.c_str(), "tmpfs", 0, nullptr) != 0) return 12;
    std::this_thread::sleep_for(300ms);
    ::umount2(point.c_str(), MNT_DETACH);
    if (told.load() > beforeClosed + 2) return 17;
    return 0;
}

TEST(MountChangeTold, EachMountAddedOrRemovedIsToldAndNothingElse) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    if (!std::getenv(checkHere)) {
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(test->test_suite_name()) + "." + test->name();
        // Unsharded, so that the copy runs this test whatever shard the caller was.
        const auto check =
            testing::runCommand("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + std::string(checkHere) + "=1 " +
                                testing::shellQuoted(self) + " --gtest_filter=" + name);
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("[       OK ] " + name), std::string::npos) << check.output;
        return;
    }
    const auto dir = testing::makeTempDir("mount-told");
    fs::create_directories(dir / "m");
    const pid_t child = ::fork();
    if (child == 0) ::_exit(checkInOwnNamespace(dir / "m"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no namespace of its own; 11: told with no change; 12: no mount; 13: the mount not told; "
           "14: told again with no change; 15: no unmount; 16: the removal not told; 17: told again and again once "
           "its number was taken";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace cobblemere
