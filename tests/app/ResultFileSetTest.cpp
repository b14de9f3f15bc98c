#include "app/ResultFileSet.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// What a folder holds: each name with its bytes ("<folder>" for a folder).
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] =
            entry.is_directory() ? "<folder>" : testing::readFile(entry.path());
    return contents;
}

bool addText(ResultFileSet& files, const std::string& name, const std::string& text) {
    return files.add(name, [&](const ResultFileSet::Sink& write) { return write(text); });
}

// The file systems the set meets: which rename flags and links they refuse.
struct FileSystemKind {
    const char* name;
    bool noReplace;
    bool exchange;
    bool hardLinks;
};

FileSystemCalls callsOf(const FileSystemKind& kind) {
    auto calls = FileSystemCalls::system();
    calls.renameat2 = [kind](const char* from, const char* to, unsigned flags) {
        if (((flags & RENAME_NOREPLACE) && !kind.noReplace) || ((flags & RENAME_EXCHANGE) && !kind.exchange)) {
            errno = EINVAL;
            return -1;
        }
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    };
    if (!kind.hardLinks)
        calls.link = [](const char*, const char*) {
            errno = EPERM;
            return -1;
        };
    return calls;
}

const FileSystemKind kinds[] = {
    {"ext4", true, true, true},
    {"NFS, 9p, FUSE (neither flag)", false, false, true},
    {"exFAT, NTFS, CIFS (no exchange)", true, false, true},
    {"no flags and no hard links", false, false, false},
};

TEST(ResultFileSet, ASetReplacesAndAddsFilesOnEveryFileSystem) {
    for (const auto& kind : kinds) {
        const auto folder = testing::makeTempDir("set");
        testing::writeFile(folder / "r_Message.csv", "old message");
        ::chmod((folder / "r_Message.csv").c_str(), 0640);
        ScopedFileSystemCalls fileSystem(callsOf(kind));
        ResultFileSet files(folder);
        ASSERT_TRUE(addText(files, "r_Message.csv", "new message")) << kind.name;
        ASSERT_TRUE(addText(files, "r_Result 1.csv", "a\n1\n")) << kind.name;
        EXPECT_TRUE(files.commit()) << kind.name << ": " << files.error();
        EXPECT_EQ(contentsOf(folder),
                  (std::map<std::string, std::string>{{"r_Message.csv", "new message"}, {"r_Result 1.csv", "a\n1\n"}}))
            << kind.name;
        struct stat info {};
        ASSERT_EQ(::stat((folder / "r_Message.csv").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << kind.name;
    }
}

TEST(ResultFileSet, AFailedSetLeavesTheEarlierFilesAsTheyWereOnEveryFileSystem) {
    for (const auto& kind : kinds) {
        const auto folder = testing::makeTempDir("rollback");
        testing::writeFile(folder / "r_Message.csv", "old message");
        testing::writeFile(folder / "r_Result 1.csv", "old rows");
        const auto before = contentsOf(folder);
        {
            ScopedFileSystemCalls fileSystem(callsOf(kind));
            ResultFileSet files(folder);
            ASSERT_TRUE(addText(files, "r_Message.csv", "new message")) << kind.name;
            ASSERT_TRUE(addText(files, "r_Result 1.csv", "new rows")) << kind.name;
            ASSERT_TRUE(addText(files, "r_Result 2.csv", "new name")) << kind.name;
            ASSERT_TRUE(addText(files, "r_Result 3.csv", "in the way")) << kind.name;
            // Made meanwhile, a folder keeps the last file from taking its name.
            fs::create_directory(folder / "r_Result 3.csv");
            EXPECT_FALSE(files.commit()) << kind.name;
            EXPECT_EQ(files.error(), std::strerror(EISDIR)) << kind.name;
        }
        fs::remove(folder / "r_Result 3.csv");
        EXPECT_EQ(contentsOf(folder), before) << kind.name;
    }
}

}  // namespace
}  // namespace cobblemere
