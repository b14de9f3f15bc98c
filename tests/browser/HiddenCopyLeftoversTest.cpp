#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AgedFiles.h"
#include "FolderView.h"
#include "ShellCommand.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "browser/CompanionFileOperations.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {
namespace {

using testing::makeTempDir;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

std::vector<std::string> namesInFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each file in a folder and below it with its bytes, by its path from the folder.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
    return files;
}

std::string idOfAnEndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::to_string(child);
}

// The hidden name a copy from `from` to `to` leaves when its process is killed just before the
// copy takes its name (a process of this machine and namespace that has ended).
std::string leftoverOfAKilledCopy(const fs::path& from, const fs::path& to) {
    const pid_t child = ::fork();
    if (child == 0) {
        auto calls = FileSystemCalls::system();
        calls.renameat2 = [rename = calls.renameat2, to](const char* a, const char* b, unsigned flags) {
            if (fs::path(b) == to) ::_exit(42);
            return rename(a, b, flags);
        };
        ScopedFileSystemCalls fileSystem(calls);
        (void)CompanionFileOperations::copyItem(from, to);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42);
    for (const auto& entry : fs::directory_iterator(to.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("." + to.filename().string() + ".cm-copy", 0) == 0) return name;
    }
    ADD_FAILURE() << "no hidden copy of " << to;
    return {};
}

// A hidden copy left by a killed copy, the only place its data is kept, moved back to its own
// name by any caller: it is the move's source, never taken for a leftover, whether its name says
// a process of this machine that ended or an older version's name, and whether it is a file, a
// folder or a folder holding the source. The move completes and the data is whole.
TEST(HiddenCopyLeftovers, ALeftoverMovedToItsOwnNameIsMovedNotRemoved) {
    const fs::path folder = makeTempDir();
    writeFile(folder / "saved" / "x.db", "main");
    writeFile(folder / "saved" / "Project" / "notes.txt", "notes");
    writeFile(folder / "saved" / "Project" / "sub" / "b.txt", "b");
    struct Case {
        std::string what;
        std::string source;  // from the folder
        std::string name;    // the name it is moved to, in the leftover's folder
        std::map<std::string, std::string> arrives;
    };
    const std::string killedFile = leftoverOfAKilledCopy(folder / "saved" / "x.db", folder / "x.db");
    const std::string killedFolder = leftoverOfAKilledCopy(folder / "saved" / "Project", folder / "Project");
    const std::string olderName = ".y.db.cm-copy.cm-tmp-" + idOfAnEndedProcess() + "-0";
    writeFile(folder / olderName, "only copy");
    const std::string heldIn = leftoverOfAKilledCopy(folder / "saved" / "Project", folder / "Notes");
    const Case cases[] = {
        {"a file of an ended process", killedFile, "x.db", {{"x.db", "main"}}},
        {"a folder of an ended process", killedFolder, "Project",
         {{"Project/notes.txt", "notes"}, {"Project/sub/b.txt", "b"}}},
        {"a file under an older version's name", olderName, "y.db", {{"y.db", "only copy"}}},
        {"a file inside a folder of an ended process", heldIn + "/notes.txt", "Notes", {{"Notes", "notes"}}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.source.find(".cm-copy"), std::string::npos) << c.what;
        const auto error = CompanionFileOperations::moveItem(folder / c.source, folder / c.name);
        ASSERT_FALSE(error) << c.what << ": " << error->message;
        for (const auto& [path, bytes] : c.arrives) EXPECT_EQ(readFile(folder / path), bytes) << c.what;
        EXPECT_FALSE(fs::exists(folder / c.source)) << c.what;
    }
    EXPECT_EQ(namesInFolder(folder), (std::vector<std::string>{heldIn, "Notes", "Project", "saved", "x.db", "y.db"}));
    EXPECT_EQ(filesBelow(folder / heldIn), (std::map<std::string, std::string>{{"sub/b.txt", "b"}}));
}

// Seen through a view of its folder (bindfs: another device, the same names), a leftover a day old
// moved to its own name in the real folder is copied across and is still not taken for a
// leftover of the copy it makes: its data arrives whole.
TEST(HiddenCopyLeftovers, AnOldLeftoverMovedOutOfAViewOfItsFolderIsNotRemovedFirst) {
    const fs::path folder = makeTempDir();
    const std::string name = ".x.db.cm-copy.cm-tmp-" + idOfAnEndedProcess() + "-0";
    writeFile(folder / name, "only copy");
    testing::FolderView view(testing::FolderView::Kind::bindfs, folder);
    if (!view.mounted()) GTEST_SKIP() << view.reason();
    std::optional<FileError> error;
    {
        testing::AgedFiles aged;
        ASSERT_TRUE(aged.age(folder / name, 48));
        error = CompanionFileOperations::moveItem(view.path() / name, folder / "x.db");
    }
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(filesBelow(folder), (std::map<std::string, std::string>{{"x.db", "only copy"}}));
}

// What the second program of the test below does in its own PID namespace: one move, its
// outcome on the output.
constexpr const char* secondProgramMove = "CM_TEST_SECOND_PROGRAM_MOVE";

// Program A moves a database with its -wal and -shm to another file system and has placed the
// database, its companions' copies still hidden; program B, in another PID namespace (a
// sandboxed window, where A's process id names no process), moves another database onto the
// same name. B is refused as the name is taken and leaves A's hidden copies alone; A completes
// with its whole group, and B's database stays whole where it was.
TEST(HiddenCopyLeftovers, AMoveInAnotherPidNamespaceLeavesALiveMovesCopiesAlone) {
    if (const char* move = std::getenv(secondProgramMove)) {
        const std::string places(move);
        const std::size_t newline = places.find('\n');
        const auto error = CompanionFileOperations::moveItem(places.substr(0, newline), places.substr(newline + 1));
        std::cout << "second program: " << (error ? error->code : 0) << std::endl;
        return;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "a PID namespace is made only as root";
    const auto probe = testing::runCommand("unshare --pid --fork true");
    if (probe.status != 0) GTEST_SKIP() << "no PID namespace can be made here: " << probe.output;
    testing::SmallFileSystem disk(4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const std::map<std::string, std::string> group = {
        {"x.db", "main"}, {"x.db-wal", "committed frames"}, {"x.db-shm", "index"}};
    const std::map<std::string, std::string> other = {{"y.db", "another database"}, {"y.db-wal", "its frames"}};
    const fs::path folder = makeTempDir();
    for (const auto& [name, bytes] : group) writeFile(folder / name, bytes);
    for (const auto& [name, bytes] : other) writeFile(disk.path() / name, bytes);
    int held[2];
    int go[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        auto calls = FileSystemCalls::system();
        calls.renameat2 = [rename = calls.renameat2, &held, &go](const char* from, const char* to, unsigned flags) {
            char byte = 0;
            if (fs::path(to).filename() == "x.db-wal" &&
                (::write(held[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1))
                ::_exit(3);
            return rename(from, to, flags);
        };
        ScopedFileSystemCalls fileSystem(calls);
        ::_exit(CompanionFileOperations::moveItem(folder / "x.db", disk.path() / "x.db") ? 1 : 0);
    }
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1);
    const auto namesWhileHeld = namesInFolder(disk.path());
    ASSERT_EQ(namesWhileHeld.size(), 5u);  // y.db, y.db-wal, x.db and two hidden copies

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ::setenv(secondProgramMove, ((disk.path() / "y.db").string() + "\n" + (disk.path() / "x.db").string()).c_str(),
             1);
    const auto second = testing::runCommand(
        "unshare --pid --fork " + testing::shellQuoted(self) +
        " --gtest_filter=HiddenCopyLeftovers.AMoveInAnotherPidNamespaceLeavesALiveMovesCopiesAlone");
    ::unsetenv(secondProgramMove);
    EXPECT_EQ(namesInFolder(disk.path()), namesWhileHeld);

    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(first, &status, 0);
    for (int fd : {held[0], held[1], go[0], go[1]}) ::close(fd);
    EXPECT_NE(second.output.find("second program: " + std::to_string(EEXIST)), std::string::npos) << second.output;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first move failed";
    auto both = group;
    both.insert(other.begin(), other.end());
    EXPECT_EQ(filesBelow(disk.path()), both);
    EXPECT_EQ(namesInFolder(folder), std::vector<std::string>{});
}

}  // namespace
}  // namespace cobblemere
