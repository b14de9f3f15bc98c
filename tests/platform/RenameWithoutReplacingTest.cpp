#include "platform/RenameWithoutReplacing.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// The file systems a rename meets: one with the flag, NFS, 9p and sshfs (flag refused, links
// kept), and one with neither (a FUSE file system without links).
struct FileSystemKind {
    const char* name;
    int refusal;  // errno of renameat2 with the flag; 0 where it is offered
    bool hardLinks;
};

FileSystemCalls callsOf(const FileSystemKind& kind) {
    auto calls = FileSystemCalls::system();
    if (kind.refusal)
        calls.renameat2 = [kind](const char*, const char*, unsigned) {
            errno = kind.refusal;
            return -1;
        };
    if (!kind.hardLinks)
        calls.link = [](const char*, const char*) {
            errno = EPERM;
            return -1;
        };
    return calls;
}

const FileSystemKind kinds[] = {
    {"ext4", 0, true},
    {"NFS (EINVAL)", EINVAL, true},
    {"9p (EOPNOTSUPP)", EOPNOTSUPP, true},
    {"old kernel (ENOSYS)", ENOSYS, true},
    {"FUSE without links", EINVAL, false},
};

// A file and a folder take a free name, whole; a taken name is never replaced (EEXIST) and both
// files stay as they were, on every file system.
TEST(RenameWithoutReplacing, TakesOnlyAFreeNameOnEveryFileSystem) {
    for (const auto& kind : kinds) {
        const auto folder = testing::makeTempDir("rename");
        testing::writeFile(folder / "notes.sql", "notes");
        testing::writeFile(folder / "taken.sql", "taken");
        testing::writeFile(folder / "Project" / "a.db", "a");
        ScopedFileSystemCalls fileSystem(callsOf(kind));

        EXPECT_EQ(renameWithoutReplacing(folder / "notes.sql", folder / "taken.sql"), -1) << kind.name;
        EXPECT_EQ(errno, EEXIST) << kind.name;
        EXPECT_EQ(testing::readFile(folder / "notes.sql"), "notes") << kind.name;
        EXPECT_EQ(testing::readFile(folder / "taken.sql"), "taken") << kind.name;

        EXPECT_EQ(renameWithoutReplacing(folder / "notes.sql", folder / "moved.sql"), 0) << kind.name;
        EXPECT_FALSE(fs::exists(folder / "notes.sql")) << kind.name;
        EXPECT_EQ(testing::readFile(folder / "moved.sql"), "notes") << kind.name;
        struct stat info {};
        ASSERT_EQ(::stat((folder / "moved.sql").c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 1u) << kind.name;

        EXPECT_EQ(renameWithoutReplacing(folder / "Project", folder / "Renamed"), 0) << kind.name;
        EXPECT_EQ(testing::readFile(folder / "Renamed" / "a.db"), "a") << kind.name;
        EXPECT_FALSE(fs::exists(folder / "Project")) << kind.name;
    }
}

// Any other failure of the flagged rename is the answer: no fallback runs.
TEST(RenameWithoutReplacing, OtherFailuresAreReportedAsTheyCame) {
    const auto folder = testing::makeTempDir("rename");
    testing::writeFile(folder / "notes.sql", "notes");
    EXPECT_EQ(renameWithoutReplacing(folder / "missing.sql", folder / "other.sql"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(renameWithoutReplacing(folder / "notes.sql", folder / "no folder" / "notes.sql"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(testing::readFile(folder / "notes.sql"), "notes");
}

}  // namespace
}  // namespace cobblemere
