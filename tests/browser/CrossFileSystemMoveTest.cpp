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
#include <sys/mount.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>

#include "ExfatVolume.h"
#include "FolderView.h"
#include "LoopFileSystem.h"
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

std::vector<std::string> allNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each file under a place with its bytes (a folder's files by their paths inside it).
std::map<std::string, std::string> filesUnder(const fs::path& place) {
    std::map<std::string, std::string> files;
    if (fs::is_regular_file(place)) files[""] = readFile(place);
    if (fs::is_directory(place))
        for (const auto& entry : fs::recursive_directory_iterator(place))
            if (entry.is_regular_file()) files[fs::relative(entry.path(), place).string()] = readFile(entry.path());
    return files;
}

// The files of the items in a folder, by their paths from the folder (names that are not hidden).
std::map<std::string, std::string> itemFilesIn(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const std::string& name : visibleNames(folder))
        for (const auto& [path, bytes] : filesUnder(folder / name))
            found[path.empty() ? name : name + "/" + path] = bytes;
    return found;
}

// Whether a file set holds a database's companion without the database: a later database of
// that name would take it for its own.
bool holdsACompanionAlone(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files)
        for (const std::string suffix : {"-wal", "-shm", "-journal"})
            if (name.size() > suffix.size() && name.ends_with(suffix) &&
                !files.count(name.substr(0, name.size() - suffix.size())))
                return true;
    return false;
}

// A move to another file system is killed at each call that makes, names or removes a file, and
// once while the big file is half copied (the process may write no more than 1 MiB), for a
// folder and for a database with its companion: a final name never shows a partial copy, and the
// whole item is in one place at least. Tried again, the move completes where no copy had taken
// its name yet, removing the hidden copy the killed one left; where one had, the retry says the
// name is taken, removes nothing and changes nothing but the hidden copies it clears. The sources
// go companions first: the database stays here until the end, and no companion is left alone.
TEST(CrossFileSystemMove, AKilledMoveNeverShowsAPartialCopyAndItsRetryRemovesNoSource) {
    testing::SmallFileSystem disk(16 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    std::string database(3000000, '\0');
    for (std::size_t i = 0; i < database.size(); ++i) database[i] = static_cast<char>(i * 7 % 251);
    struct Item {
        const char* name;
        std::map<std::string, std::string> files;  // by name beside the item's folder
    };
    const Item items[] = {
        {"Project", {{"Project/data.db", database}, {"Project/notes.txt", "notes"}}},
        {"data.db", {{"data.db", database}, {"data.db-wal", "committed frames"}}},
    };
    for (const Item& item : items) {
        const int halfCopied = -1;
        int refusedRetries = 0;
        for (int killAt = halfCopied;; ++killAt) {
            const std::string where =
                std::string(item.name) + ", " +
                (killAt == halfCopied ? "half copied" : "killed at call " + std::to_string(killAt));
            const fs::path sourceFolder = makeTempDir();
            for (const auto& [name, bytes] : item.files) writeFile(sourceFolder / name, bytes);
            const fs::path source = sourceFolder / item.name;
            const fs::path destination = disk.path() / item.name;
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
                // Whatever took a name at the destination is whole, and so is what is left here;
                // the whole item is in one place at least.
                const auto placed = itemFilesIn(disk.path());
                const auto left = itemFilesIn(sourceFolder);
                for (const auto& [file, bytes] : placed) {
                    ASSERT_TRUE(item.files.count(file)) << where << ": " << file;
                    EXPECT_TRUE(bytes == item.files.at(file)) << where << ": " << file << " is not whole";
                }
                for (const auto& [file, bytes] : left)
                    EXPECT_TRUE(bytes == item.files.at(file)) << where << ": " << file << " changed";
                EXPECT_TRUE(placed == item.files || left == item.files) << where << ": the item is whole nowhere";
                EXPECT_FALSE(holdsACompanionAlone(placed)) << where;
                EXPECT_FALSE(holdsACompanionAlone(left)) << where;
                const auto placedNames = visibleNames(disk.path());
                const auto error = CompanionFileOperations::moveItem(source, destination);
                if (!placed.empty()) {
                    // A copy had taken its name: it is never taken for this move's own. The item
                    // is still here.
                    ASSERT_TRUE(error) << where;
                    EXPECT_EQ(error->code, EEXIST) << where << ": " << error->message;
                    EXPECT_TRUE(itemFilesIn(disk.path()) == placed) << where;
                    EXPECT_TRUE(itemFilesIn(sourceFolder) == left) << where;
                    // Nothing shown at the destination changed.
                    EXPECT_EQ(visibleNames(disk.path()), placedNames) << where;
                    for (const auto& entry : fs::directory_iterator(disk.path())) fs::remove_all(entry.path());
                    ++refusedRetries;
                    continue;
                }
                ASSERT_FALSE(error) << where << ": " << error->message;
            }
            std::vector<std::string> names;
            for (const auto& [name, bytes] : item.files) {
                EXPECT_TRUE(readFile(disk.path() / name) == bytes) << where << ": " << name;
                names.push_back(fs::path(name).begin()->string());
            }
            names.erase(std::unique(names.begin(), names.end()), names.end());
            // Nothing hidden stays at the destination, nothing at the source.
            EXPECT_EQ(allNames(disk.path()), names) << where;
            EXPECT_EQ(allNames(sourceFolder), std::vector<std::string>{}) << where;
            for (const auto& entry : fs::directory_iterator(disk.path())) fs::remove_all(entry.path());
            if (completed) {
                EXPECT_GE(killAt, 3) << where;
                break;
            }
        }
        // The kills after a copy took its name (one per source removed, at least) were met.
        EXPECT_GE(refusedRetries, 2) << item.name;
    }
}

// A source the user may not remove (another user's -wal in a shared folder) stops the move once
// its copy is whole at the destination. The sources go companions first, so the database stays
// here with whatever was not removed, never a -wal on its own that the next database of that
// name would take for its own: moving the database back is refused, its name still taken.
TEST(CrossFileSystemMove, ASourceThatWillNotGoNeverLeavesItsCompanionAlone) {
    testing::SmallFileSystem disk(4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const std::map<std::string, std::string> group = {{"data.db", "main"}, {"data.db-wal", "committed frames"}};
    struct Case {
        const char* refused;
        std::map<std::string, std::string> left;
    } cases[] = {
        {"data.db-wal", group},
        {"data.db", {{"data.db", "main"}}},
    };
    for (const Case& c : cases) {
        const fs::path folder = makeTempDir();
        for (const auto& [name, bytes] : group) writeFile(folder / name, bytes);
        auto calls = FileSystemCalls::system();
        calls.unlink = [unlink = calls.unlink, refused = (folder / c.refused).string()](const char* path) {
            if (path != refused) return unlink(path);
            errno = EACCES;
            return -1;
        };
        std::optional<FileError> error;
        {
            ScopedFileSystemCalls fileSystem(calls);
            error = CompanionFileOperations::moveItem(folder / "data.db", disk.path() / "data.db");
        }
        ASSERT_TRUE(error) << c.refused;
        EXPECT_EQ(error->code, EACCES) << c.refused << ": " << error->message;
        EXPECT_EQ(itemFilesIn(disk.path()), group) << c.refused;
        EXPECT_EQ(itemFilesIn(folder), c.left) << c.refused;
        const auto back = CompanionFileOperations::moveItem(disk.path() / "data.db", folder / "data.db");
        ASSERT_TRUE(back) << c.refused;
        EXPECT_EQ(back->code, EEXIST) << c.refused << ": " << back->message;
        EXPECT_EQ(itemFilesIn(disk.path()), group) << c.refused;
        EXPECT_EQ(itemFilesIn(folder), c.left) << c.refused;
        for (const auto& entry : fs::directory_iterator(disk.path())) fs::remove_all(entry.path());
    }
}

// On two fresh file systems a copy gets its source's inode number (ext4 gives the first new file
// number 12 on each), and keeps its type, size and times: it is still not the source seen
// through another mount, and the move completes.
TEST(CrossFileSystemMove, ACopyWithItsSourcesInodeNumberIsNotTakenForTheSource) {
    struct Item {
        const char* what;
        const char* name;
        std::map<std::string, std::string> files;
    } items[] = {
        {"a database", "x.db", {{"x.db", "main"}}},
        {"a database with its -wal", "x.db", {{"x.db", "main"}, {"x.db-wal", "committed frames"}}},
        {"a folder", "Project", {{"Project/notes.txt", "notes"}, {"Project/sub/b.txt", "b"}}},
    };
    for (const Item& item : items) {
        testing::LoopFileSystem from("ext4", 8 << 20);
        testing::LoopFileSystem to("ext4", 8 << 20);
        if (!from.mounted()) GTEST_SKIP() << from.reason();
        if (!to.mounted()) GTEST_SKIP() << to.reason();
        for (const auto& [name, bytes] : item.files) writeFile(from.path() / name, bytes);
        const ino_t number = statOf(from.path() / item.name).st_ino;

        const auto error = CompanionFileOperations::moveItem(from.path() / item.name, to.path() / item.name);
        ASSERT_FALSE(error) << item.what << ": " << error->message;
        EXPECT_EQ(statOf(to.path() / item.name).st_ino, number) << item.what << ": no inode number met";
        EXPECT_EQ(itemFilesIn(to.path()), item.files) << item.what;
        EXPECT_EQ(visibleNames(from.path()), std::vector<std::string>{"lost+found"}) << item.what;
        EXPECT_EQ(allNames(to.path()), visibleNames(to.path())) << item.what << ": a hidden copy is left";
    }
}

// Files written on one fresh exFAT stick (through exfat-fuse) are moved one by one, in the order
// they were written, to a second one, then copied back: such volumes number entries 2, 3, 4… per
// mount and report a file's change time as its modification time, so each new copy shows its
// source's inode number, type, size and times. A copy the move just made is still never taken for
// its source: every move completes, and each item is whole at its destination and nowhere else.
TEST(CrossFileSystemMove, BetweenTwoExfatVolumesEachMoveCompletes) {
    testing::ExfatVolume first(16 << 20);
    testing::ExfatVolume second(16 << 20);
    if (first.absent()) GTEST_SKIP() << first.reason();
    ASSERT_TRUE(first.mounted()) << first.reason();
    ASSERT_TRUE(second.mounted()) << second.reason();
    struct Item {
        std::string name;
        std::map<std::string, std::string> files;  // by path from the volume
    };
    std::vector<Item> items;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        items.push_back({name, {{name, "file " + std::to_string(i)}}});
    }
    items.push_back({"x.db", {{"x.db", "main"}, {"x.db-wal", "committed frames"}, {"x.db-shm", "index"}}});
    items.push_back({"Project", {{"Project/notes.txt", "notes"}, {"Project/sub/b.txt", "b"}}});
    for (const Item& item : items)
        for (const auto& [name, bytes] : item.files) writeFile(first.path() / name, bytes);
    std::map<std::string, std::string> all;
    for (const Item& item : items) all.insert(item.files.begin(), item.files.end());

    int sameNumber = 0;
    for (const Item& item : items) {
        const ino_t number = statOf(first.path() / item.name).st_ino;
        const auto error = CompanionFileOperations::moveItem(first.path() / item.name, second.path() / item.name);
        ASSERT_FALSE(error) << item.name << ": " << error->message;
        if (statOf(second.path() / item.name).st_ino == number) ++sameNumber;
    }
    EXPECT_GT(sameNumber, 0) << "no copy got its source's inode number here";
    EXPECT_EQ(itemFilesIn(second.path()), all);
    EXPECT_EQ(allNames(first.path()), std::vector<std::string>{});
    EXPECT_EQ(allNames(second.path()), visibleNames(second.path())) << "a hidden copy is left";

    for (const Item& item : items) {
        const auto error = CompanionFileOperations::copyItem(second.path() / item.name, first.path() / item.name);
        ASSERT_FALSE(error) << item.name << ": " << error->message;
    }
    EXPECT_EQ(itemFilesIn(first.path()), all);
    EXPECT_EQ(itemFilesIn(second.path()), all);
    EXPECT_EQ(allNames(first.path()), visibleNames(first.path())) << "a hidden copy is left";
}

// A move in another process, copying a database whose files were last changed days ago, is held
// just before its -wal's copy takes its name: that copy carries the source's old modification
// time, but it is at work. A rename onto the database's name meanwhile is refused as a name
// taken and leaves the copy alone; the first move then completes with the whole group.
TEST(CrossFileSystemMove, AnotherMovesCopyAtWorkIsNotTakenForALeftover) {
    testing::SmallFileSystem disk(4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const std::map<std::string, std::string> group = {{"x.db", "main"}, {"x.db-wal", "committed frames"}};
    const fs::path folder = makeTempDir();
    for (const auto& [name, bytes] : group) {
        writeFile(folder / name, bytes);
        setTimes(folder / name, std::time(nullptr) - 3 * 86400, std::time(nullptr) - 2 * 86400);
    }
    writeFile(disk.path() / "y.db", "another database");
    writeFile(disk.path() / "y.db-wal", "its frames");
    int held[2];
    int go[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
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
    const auto namesWhileHeld = allNames(disk.path());
    const auto error = CompanionFileOperations::moveItem(disk.path() / "y.db", disk.path() / "x.db");
    EXPECT_EQ(allNames(disk.path()), namesWhileHeld);
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {held[0], held[1], go[0], go[1]}) ::close(fd);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EEXIST) << error->message;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(itemFilesIn(disk.path()), (std::map<std::string, std::string>{{"x.db", "main"},
                                                                            {"x.db-wal", "committed frames"},
                                                                            {"y.db", "another database"},
                                                                            {"y.db-wal", "its frames"}}));
    EXPECT_EQ(allNames(disk.path()), visibleNames(disk.path()));
    EXPECT_EQ(allNames(folder), std::vector<std::string>{});
}

// A move or a copy onto a name already taken on another file system is refused as a name taken,
// whatever the destination holds, and nothing on either side is removed or changed: an equal
// copy of the folder, a folder of the user's holding the same files and more, the folder's copy
// while its source lies partly removed, an older backup of the database with the same bytes, its
// companion alone. Within one file system the same.
TEST(CrossFileSystemMove, ANameAlreadyTakenIsNeverTakenForTheCopyWhateverItHolds) {
    testing::LoopFileSystem disk("ext4", 8 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    using Arrange = std::function<void(const fs::path& source, const fs::path& destination)>;
    struct Case {
        const char* name;
        const char* item;
        Arrange arrange;
    } cases[] = {
        {"an equal copy of the folder", "Project", [](const fs::path&, const fs::path&) {}},
        {"a folder holding the same files and more", "Project",
         [](const fs::path&, const fs::path& destination) { writeFile(destination / "added.txt", "added"); }},
        {"the folder's copy, its source partly removed", "Project",
         [](const fs::path& source, const fs::path&) { fs::remove(source / "a.txt"); }},
        {"an older backup with the same bytes", "data.db",
         [](const fs::path&, const fs::path& destination) {
             setTimes(destination, 1000000000, 1000000000);
             setTimes(destination.string() + "-wal", 1000000000, 1000000000);
         }},
        {"its companion alone", "data.db",
         [](const fs::path&, const fs::path& destination) { fs::remove(destination); }},
    };
    for (const Case& c : cases) {
        for (bool move : {true, false}) {
            const std::string what = std::string(move ? "move onto " : "copy onto ") + c.name;
            const fs::path sourceFolder = makeTempDir();
            writeFile(sourceFolder / "Project" / "a.txt", "A");
            writeFile(sourceFolder / "Project" / "sub" / "b.txt", "B");
            fs::create_symlink("a.txt", sourceFolder / "Project" / "link");
            writeFile(sourceFolder / "data.db", "main");
            writeFile(sourceFolder / "data.db-wal", "committed frames");
            for (const std::string& name : visibleNames(sourceFolder))
                if (name.rfind(c.item, 0) == 0)
                    fs::copy(sourceFolder / name, disk.path() / name,
                             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            c.arrange(sourceFolder / c.item, disk.path() / c.item);
            const auto sourceBefore = itemFilesIn(sourceFolder);
            const auto destinationBefore = itemFilesIn(disk.path());
            const auto namesBefore = allNames(disk.path());
            std::map<std::string, timespec> timesBefore;
            for (const std::string& name : namesBefore) timesBefore[name] = statOf(disk.path() / name).st_mtim;

            const auto error = move ? CompanionFileOperations::moveItem(sourceFolder / c.item, disk.path() / c.item)
                                    : CompanionFileOperations::copyItem(sourceFolder / c.item, disk.path() / c.item);
            ASSERT_TRUE(error) << what;
            EXPECT_EQ(error->code, EEXIST) << what << ": " << error->message;
            EXPECT_EQ(itemFilesIn(sourceFolder), sourceBefore) << what;
            EXPECT_EQ(itemFilesIn(disk.path()), destinationBefore) << what;
            EXPECT_EQ(allNames(disk.path()), namesBefore) << what;
            for (const auto& [name, time] : timesBefore) {
                EXPECT_EQ(statOf(disk.path() / name).st_mtim.tv_sec, time.tv_sec) << what << ": " << name;
                EXPECT_EQ(statOf(disk.path() / name).st_mtim.tv_nsec, time.tv_nsec) << what << ": " << name;
            }
            for (const std::string& name : namesBefore)
                if (name != "lost+found") fs::remove_all(disk.path() / name);
        }
    }
    // Within one file system the destination's copy is the user's own: the move refuses.
    const fs::path folder = makeTempDir();
    writeFile(folder / "a" / "x.db", "same");
    writeFile(folder / "b" / "x.db", "same");
    const auto error = CompanionFileOperations::moveItem(folder / "a" / "x.db", folder / "b" / "x.db");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EEXIST);
    EXPECT_EQ(readFile(folder / "a" / "x.db"), "same");
}

class ThroughAnotherMount : public ::testing::TestWithParam<testing::FolderView::Kind> {};

// A database with its companion and a folder, moved or copied onto themselves as another mount
// shows them, are refused as names already taken, whichever side is the view; a folder moved or
// copied into its own subfolder through a bind mount (which keeps the folder's device and inode
// numbers) is refused up front. Nothing is removed or changed.
TEST_P(ThroughAnotherMount, AnItemMovedOntoOrIntoItselfIsRefusedAndKeepsItsData) {
    const fs::path folder = makeTempDir() / "Documents";
    writeFile(folder / "x.db", "main");
    writeFile(folder / "x.db-wal", "committed frames");
    writeFile(folder / "Project" / "notes.txt", "notes");
    writeFile(folder / "Project" / "sub" / "b.txt", "b");
    testing::FolderView view(GetParam(), folder);
    if (!view.mounted()) GTEST_SKIP() << view.reason();
    const fs::path seen = view.path();
    struct Case {
        fs::path from;
        fs::path to;
        int code;
    };
    std::vector<Case> cases = {
        {folder / "x.db", seen / "x.db", EEXIST},
        {seen / "x.db", folder / "x.db", EEXIST},
        {folder / "Project", seen / "Project", EEXIST},
        {seen / "Project", folder / "Project", EEXIST},
    };
    if (GetParam() == testing::FolderView::Kind::bind) {
        cases.push_back({folder / "Project", seen / "Project" / "sub" / "Project", EINVAL});
        cases.push_back({seen / "Project", folder / "Project" / "sub" / "Project", EINVAL});
    }
    const auto before = filesUnder(folder);
    const auto names = allNames(folder);
    const auto subNames = allNames(folder / "Project" / "sub");
    for (const Case& c : cases) {
        for (bool move : {true, false}) {
            const std::string what = (move ? "move " : "copy ") + c.from.string() + " to " + c.to.string();
            const auto error = move ? CompanionFileOperations::moveItem(c.from, c.to)
                                    : CompanionFileOperations::copyItem(c.from, c.to);
            ASSERT_TRUE(error) << what;
            EXPECT_EQ(error->code, c.code) << what << ": " << error->message;
            EXPECT_EQ(filesUnder(folder), before) << what;
            EXPECT_EQ(allNames(folder), names) << what;
            EXPECT_EQ(allNames(folder / "Project" / "sub"), subNames) << what;
        }
    }
}

// A move whose destination, once its copies have their names, shows the source itself (another
// mount put over the destination's folder meanwhile), or whose source's place shows the copy
// (a mount put over the source's folder), removes nothing and says so. (An overlay is put over
// the destination only: its work folder must lie on its upper folder's file system.)
TEST_P(ThroughAnotherMount, AMoveRemovesNoSourceThatIsItsDestinationSeenThroughAnotherMount) {
    for (bool overDestination : {true, false}) {
        if (!overDestination && GetParam() == testing::FolderView::Kind::overlay) continue;
        const std::string what = overDestination ? "over the destination" : "over the source";
        testing::SmallFileSystem disk(4 << 20);
        if (!disk.mounted()) GTEST_SKIP() << disk.reason();
        const fs::path folder = makeTempDir();
        writeFile(folder / "x.db", "main");
        writeFile(folder / "x.db-wal", "committed frames");
        std::optional<testing::FolderView> view;
        auto calls = FileSystemCalls::system();
        calls.renameat2 = [rename = calls.renameat2, kind = GetParam(), &view, &folder, &disk, overDestination](
                              const char* from, const char* to, unsigned flags) {
            const int result = rename(from, to, flags);
            if (result == 0 && fs::path(to).filename() == "x.db-wal") {
                if (overDestination) view.emplace(kind, folder, disk.path());
                if (!overDestination) view.emplace(kind, disk.path(), folder);
            }
            return result;
        };
        std::optional<FileError> error;
        {
            ScopedFileSystemCalls fileSystem(calls);
            error = CompanionFileOperations::moveItem(folder / "x.db", disk.path() / "x.db");
        }
        ASSERT_TRUE(view) << what;
        if (!view->mounted()) GTEST_SKIP() << view->reason();
        ASSERT_TRUE(error) << what;
        EXPECT_EQ(error->code, overDestination ? EEXIST : EBUSY) << what << ": " << error->message;
        EXPECT_NE(error->message.find(overDestination ? "may be the same file" : "changed while it was copied"),
                  std::string::npos)
            << what << ": " << error->message;
        view.reset();
        EXPECT_EQ(readFile(folder / "x.db"), "main") << what;
        EXPECT_EQ(readFile(folder / "x.db-wal"), "committed frames") << what;
        EXPECT_EQ(readFile(disk.path() / "x.db"), "main") << what;
        EXPECT_EQ(readFile(disk.path() / "x.db-wal"), "committed frames") << what;
    }
}

INSTANTIATE_TEST_SUITE_P(CrossFileSystemMove, ThroughAnotherMount,
                         ::testing::Values(testing::FolderView::Kind::bind, testing::FolderView::Kind::bindfs,
                                           testing::FolderView::Kind::overlay),
                         [](const ::testing::TestParamInfo<testing::FolderView::Kind>& info) {
                             return std::string(info.param == testing::FolderView::Kind::bind     ? "BindMount"
                                                : info.param == testing::FolderView::Kind::bindfs ? "Bindfs"
                                                                                                  : "Overlay");
                         });

// Moved to a file system that has no room for an extended attribute (ext4 keeps them in one
// block), a file arrives without it, as mv brings it; an attribute refused for another reason
// (an I/O error) stops the move with the source whole and nothing at the destination.
TEST(CrossFileSystemMove, AnAttributeTheDestinationCannotHoldIsLeftBehindAsMvLeavesIt) {
    testing::SmallFileSystem disk(4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const std::string big(10000, 'v');
    struct Case {
        const char* name;
        int refusal;  // 0: the file systems' own answer
        bool moves;
    } cases[] = {
        {"ext4 has no room", 0, true},
        {"no room (told)", ENOSPC, true},
        {"value too large (told)", E2BIG, true},
        {"I/O error", EIO, false},
    };
    for (const Case& c : cases) {
        const fs::path source = disk.path() / "note.db";
        writeFile(source, "database");
        if (::setxattr(source.c_str(), "user.big", big.data(), big.size(), 0) != 0)
            GTEST_SKIP() << "a tmpfs here holds no such attribute: " << std::strerror(errno);
        const fs::path destination = makeTempDir() / "note.db";
        if (c.refusal == 0) {
            // The destination's own file system must refuse it: the tests' folder is ext4 where
            // they run; elsewhere the told rows stand in.
            writeFile(destination.parent_path() / "probe", "");
            const bool holds =
                ::setxattr((destination.parent_path() / "probe").c_str(), "user.big", big.data(), big.size(), 0) == 0;
            fs::remove(destination.parent_path() / "probe");
            if (holds) continue;
        }
        auto calls = FileSystemCalls::system();
        if (c.refusal)
            calls.lsetxattr = [refusal = c.refusal](const char*, const char* name, const void*, size_t, int) {
                errno = std::string(name) == "user.big" ? refusal : 0;
                return errno ? -1 : 0;
            };
        std::optional<FileError> error;
        {
            ScopedFileSystemCalls fileSystem(calls);
            error = CompanionFileOperations::moveItem(source, destination);
        }
        if (c.moves) {
            ASSERT_FALSE(error) << c.name << ": " << error->message;
            EXPECT_EQ(readFile(destination), "database") << c.name;
            EXPECT_FALSE(fs::exists(source)) << c.name;
            EXPECT_EQ(::getxattr(destination.c_str(), "user.big", nullptr, 0), -1) << c.name;
        } else {
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->code, c.refusal) << c.name;
            EXPECT_EQ(readFile(source), "database") << c.name;
            EXPECT_EQ(allNames(destination.parent_path()), std::vector<std::string>{}) << c.name;
            fs::remove(source);
        }
    }
}

// A folder copied or moved into a folder inside it is refused at once with both names, as cp -r
// refuses it, also through a link to the folder and across file systems (a disk mounted inside
// it); nothing is made anywhere.
TEST(CrossFileSystemMove, AFolderIsNeverCopiedOrMovedIntoItself) {
    testing::SmallFileSystem disk(1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const fs::path top = makeTempDir();
    const fs::path folder = top / "Project";
    writeFile(folder / "sub" / "notes.txt", "notes");
    fs::create_directory_symlink("Project", top / "link");
    // The small disk, seen inside the folder as well.
    ASSERT_EQ(::mount(disk.path().c_str(), (folder / "sub").c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{folder / "sub"};
    writeFile(folder / "sub" / "notes.txt", "notes");
    struct Case {
        fs::path from;
        fs::path to;
    } cases[] = {
        {folder, folder / "Project copy"},
        {folder, folder / "sub" / "Project"},
        {top / "link", folder / "Project"},
        {folder, top / "link" / "sub" / "Project"},
    };
    const auto before = filesUnder(top);
    for (const Case& c : cases) {
        for (bool move : {false, true}) {
            const std::string what = (move ? "move " : "copy ") + c.from.string() + " to " + c.to.string();
            const auto error = move ? CompanionFileOperations::moveItem(c.from, c.to)
                                    : CompanionFileOperations::copyItem(c.from, c.to);
            if (c.from == top / "link") {
                // A link is moved or copied as a link: nothing holds itself.
                if (!error) fs::remove(c.to);
                if (move && !error) fs::create_directory_symlink("Project", top / "link");
                continue;
            }
            ASSERT_TRUE(error) << what;
            EXPECT_EQ(error->code, EINVAL) << what << ": " << error->message;
            EXPECT_NE(error->message.find("into itself"), std::string::npos) << what << ": " << error->message;
            EXPECT_NE(error->message.find(c.to.string()), std::string::npos) << what << ": " << error->message;
            EXPECT_EQ(filesUnder(top), before) << what;
            EXPECT_EQ(allNames(disk.path()), std::vector<std::string>{"notes.txt"}) << what;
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
