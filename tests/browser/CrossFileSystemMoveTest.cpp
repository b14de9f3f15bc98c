#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "WithoutFilePrivileges.h"
#include "browser/CompanionFileOperations.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {
namespace {

using testing::makeTempDir;
using testing::readFile;
using testing::WithoutFilePrivileges;
using testing::writeFile;
namespace fs = std::filesystem;

struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

void setTimes(const fs::path& path, time_t accessed, time_t modified) {
    const timespec times[2] = {{accessed, 123456789}, {modified, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A folder whose removal stops part-way (a subfolder of another user, which this one may not
// empty) is moved from one file system to another: the whole copy stays at the destination, and
// the move says it failed, naming both places. No file exists nowhere afterwards.
TEST(CrossFileSystemMove, ASourceThatCannotBeRemovedWhollyKeepsTheCopy) {
    testing::SmallFileSystem disk(4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const fs::path source = disk.path() / "Project";
    const std::string database(200 << 10, 'd');
    writeFile(source / "notes.txt", "notes");
    writeFile(source / "data.db", database);
    writeFile(source / "build" / "out.o", "object");
    ASSERT_EQ(::chown((source / "build").c_str(), 65534, 65534), 0);
    const fs::path destination = makeTempDir() / "Project";

    std::optional<FileError> error;
    {
        WithoutFilePrivileges user;
        ASSERT_TRUE(user.active());
        error = CompanionFileOperations::moveItem(source, destination);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EACCES);
    EXPECT_NE(error->message.find(source.string()), std::string::npos) << error->message;
    EXPECT_NE(error->message.find(destination.string()), std::string::npos) << error->message;
    EXPECT_EQ(readFile(destination / "notes.txt"), "notes");
    EXPECT_TRUE(readFile(destination / "data.db") == database);
    EXPECT_EQ(readFile(destination / "build" / "out.o"), "object");
    EXPECT_EQ(readFile(source / "build" / "out.o"), "object");
}

// Copied or moved to another file system by their owner, read-only folders and files arrive
// whole with their own modes, and every file, folder and link keeps its access and modification
// times (as cp -a and mv keep them); a move leaves nothing behind.
TEST(CrossFileSystemMove, ReadOnlyFoldersArriveWithTheirModesAndTimes) {
    testing::SmallFileSystem disk(4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    struct Entry {
        const char* path;  // "" is the folder itself
        mode_t mode;
        time_t accessed;
        time_t modified;
    };
    const Entry entries[] = {
        // clang-format off
        {"sub/g.txt", 0400, 1000000000, 1000000100},
        {"sub/link", 0, 1000000200, 1000000300},
        {"sub", 0500, 1000000400, 1000000500},
        {"f.db", 0444, 1000000600, 1000000700},
        {"f.db-wal", 0640, 1000000800, 1000000900},
        {"", 0555, 1000001000, 1000001100},
        // clang-format on
    };
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        const fs::path source = makeTempDir() / "Reports";
        writeFile(source / "sub" / "g.txt", "g");
        writeFile(source / "f.db", "main");
        writeFile(source / "f.db-wal", "frames");
        fs::create_symlink("g.txt", source / "sub" / "link");
        // Innermost first: a folder's own times are set after its entries changed it.
        for (const Entry& e : entries) {
            if (e.mode) {
                ASSERT_EQ(::chmod((source / e.path).c_str(), e.mode), 0) << e.path;
            }
            setTimes(source / e.path, e.accessed, e.modified);
        }
        const fs::path destination = disk.path() / (move ? "Moved" : "Copied");
        std::optional<FileError> error;
        {
            WithoutFilePrivileges user;
            ASSERT_TRUE(user.active());
            error = move ? CompanionFileOperations::moveItem(source, destination)
                         : CompanionFileOperations::copyItem(source, destination);
        }
        ASSERT_FALSE(error) << error->message;
        for (const Entry& e : entries) {
            const struct stat arrived = statOf(destination / e.path);
            if (e.mode) {
                EXPECT_EQ(arrived.st_mode & 07777, e.mode) << e.path;
            }
            EXPECT_EQ(arrived.st_mtim.tv_sec, e.modified) << e.path;
            EXPECT_EQ(arrived.st_mtim.tv_nsec, 987654321) << e.path;
            EXPECT_EQ(arrived.st_atim.tv_sec, e.accessed) << e.path;
        }
        EXPECT_EQ(readFile(destination / "sub" / "g.txt"), "g");
        EXPECT_EQ(readFile(destination / "f.db-wal"), "frames");
        EXPECT_EQ(fs::read_symlink(destination / "sub" / "link"), "g.txt");
        EXPECT_EQ(fs::exists(source), !move);
    }
}

std::vector<std::string> visibleNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() != '.') names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The calls of this file system, ending the process (as a kill does) at the given call that
// changes something on the disk.
FileSystemCalls killedAtCall(int killAt) {
    auto calls = FileSystemCalls::system();
    auto count = std::make_shared<int>(0);
    auto step = [count, killAt] {
        if ((*count)++ == killAt) ::_exit(42);
    };
    auto open = calls.open;
    calls.open = [open, step](const char* path, int flags, mode_t mode) {
        if (flags & (O_WRONLY | O_RDWR | O_CREAT)) step();
        return open(path, flags, mode);
    };
    auto renameat2 = calls.renameat2;
    calls.renameat2 = [renameat2, step](const char* from, const char* to, unsigned flags) {
        step();
        return renameat2(from, to, flags);
    };
    auto link = calls.link;
    calls.link = [link, step](const char* existing, const char* added) {
        step();
        return link(existing, added);
    };
    auto unlink = calls.unlink;
    calls.unlink = [unlink, step](const char* path) {
        step();
        return unlink(path);
    };
    return calls;
}

// A move to another file system is killed at each call that makes or names a file, and once
// while the big file is half copied (the process may write no more than 1 MiB): the final name
// never shows a partial copy, the source stays whole, and the move tried again completes.
TEST(CrossFileSystemMove, AKilledMoveNeverShowsAPartialCopyAndARetryCompletes) {
    testing::SmallFileSystem disk(16 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    std::string database(3000000, '\0');
    for (std::size_t i = 0; i < database.size(); ++i) database[i] = static_cast<char>(i * 7 % 251);
    const int halfCopied = -1;
    for (int killAt = halfCopied;; ++killAt) {
        const std::string where = killAt == halfCopied ? "half copied" : "killed at call " + std::to_string(killAt);
        const fs::path source = makeTempDir() / "Project";
        writeFile(source / "data.db", database);
        writeFile(source / "notes.txt", "notes");
        const fs::path destination = disk.path() / "Project";
        const pid_t child = ::fork();
        if (child == 0) {
            if (killAt == halfCopied) {
                const rlimit limit{1 << 20, 1 << 20};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ScopedFileSystemCalls fileSystem(killedAtCall(killAt == halfCopied ? 1 << 30 : killAt));
            ::_exit(CompanionFileOperations::moveItem(source, destination) ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ASSERT_TRUE(completed || (WIFEXITED(status) && WEXITSTATUS(status) == 42) || WIFSIGNALED(status)) << where;
        if (!completed) {
            EXPECT_EQ(visibleNames(disk.path()), std::vector<std::string>{}) << where;
            EXPECT_TRUE(readFile(source / "data.db") == database) << where;
            EXPECT_EQ(readFile(source / "notes.txt"), "notes") << where;
            const auto error = CompanionFileOperations::moveItem(source, destination);
            ASSERT_FALSE(error) << where << ": " << error->message;
        }
        EXPECT_TRUE(readFile(destination / "data.db") == database) << where;
        EXPECT_EQ(readFile(destination / "notes.txt"), "notes") << where;
        EXPECT_FALSE(fs::exists(source)) << where;
        fs::remove_all(destination);
        for (const auto& entry : fs::directory_iterator(disk.path())) fs::remove_all(entry.path());
        if (completed) {
            EXPECT_GE(killAt, 3);
            break;
        }
    }
}

// Moved to another file system, a folder arrives as mv brings it: two names of one file stay
// one file, a sparse file keeps its holes (it would not fit otherwise), extended attributes
// stay, and FIFOs, sockets, devices and links arrive as what they were.
TEST(CrossFileSystemMove, LinksHolesAttributesAndSpecialFilesArriveAsTheyWere) {
    testing::SmallFileSystem disk(8 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const fs::path source = makeTempDir() / "Project";
    writeFile(source / "a.txt", "shared");
    ASSERT_EQ(::link((source / "a.txt").c_str(), (source / "b.txt").c_str()), 0);
    ASSERT_EQ(::setxattr((source / "a.txt").c_str(), "user.note", "kept", 4, 0), 0);
    writeFile(source / "sub" / "c.txt", "c");
    ASSERT_EQ(::link((source / "a.txt").c_str(), (source / "sub" / "a again.txt").c_str()), 0);
    const off_t sparseSize = off_t(32) << 20;
    {
        const int fd = ::open((source / "sparse.db").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "page", 4, off_t(1) << 20), 4);
        ASSERT_EQ(::ftruncate(fd, sparseSize), 0);
        ::close(fd);
    }
    ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((source / "pipe").c_str(), 0620), 0);
    ASSERT_EQ(::mknod((source / "socket").c_str(), S_IFSOCK | 0600, 0), 0);
    ASSERT_EQ(::mknod((source / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    fs::create_symlink("a.txt", source / "link");
    const fs::path destination = disk.path() / "Project";

    const auto error = CompanionFileOperations::moveItem(source, destination);
    ASSERT_FALSE(error) << error->message;

    const struct stat a = statOf(destination / "a.txt");
    EXPECT_EQ(a.st_nlink, 3u);
    EXPECT_EQ(statOf(destination / "b.txt").st_ino, a.st_ino);
    EXPECT_EQ(statOf(destination / "sub" / "a again.txt").st_ino, a.st_ino);
    EXPECT_EQ(readFile(destination / "b.txt"), "shared");
    char note[16] = {};
    EXPECT_EQ(::getxattr((destination / "a.txt").c_str(), "user.note", note, sizeof note), 4);
    EXPECT_STREQ(note, "kept");
    const struct stat sparse = statOf(destination / "sparse.db");
    EXPECT_EQ(sparse.st_size, sparseSize);
    EXPECT_LT(sparse.st_blocks * 512, 1 << 20);
    {
        const int fd = ::open((destination / "sparse.db").c_str(), O_RDONLY);
        char page[8] = {};
        EXPECT_EQ(::pread(fd, page, sizeof page, off_t(1) << 20), 8);
        EXPECT_EQ(std::string(page, sizeof page), std::string("page\0\0\0\0", 8));
        EXPECT_EQ(::lseek(fd, 0, SEEK_DATA), off_t(1) << 20);
        ::close(fd);
    }
    const struct stat pipe = statOf(destination / "pipe");
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
    EXPECT_EQ(pipe.st_mode & 07777, 0620u);
    EXPECT_TRUE(S_ISSOCK(statOf(destination / "socket").st_mode));
    const struct stat null = statOf(destination / "null");
    EXPECT_TRUE(S_ISCHR(null.st_mode));
    EXPECT_EQ(null.st_rdev, makedev(1, 3));
    EXPECT_EQ(fs::read_symlink(destination / "link"), "a.txt");
    EXPECT_FALSE(fs::exists(source));
}

}  // namespace
}  // namespace cobblemere
