#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "browser/CompanionFileOperations.h"

namespace cobblemere {
namespace {

using testing::makeTempDir;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// While it lives, this thread meets file modes and owners as an ordinary user does: root's
// capabilities that pass over them leave its effective set (they stay permitted, and come back).
class WithoutFilePrivileges {
public:
    WithoutFilePrivileges() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutFilePrivileges() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFilePrivileges(const WithoutFilePrivileges&) = delete;
    WithoutFilePrivileges& operator=(const WithoutFilePrivileges&) = delete;
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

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

}  // namespace
}  // namespace cobblemere
