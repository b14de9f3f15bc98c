/*
 * Checks that moving, copying and removing a database treats the file and its SQLite companions as
 * one group, and that a file name can never lead out of its folder. The operations return an
 * optional error, so an empty result means success and ASSERT_FALSE is the check for it. Failures
 * are brought about with occupied names, a small mounted disk and a replaced system call; the
 * tests that need a mount are skipped where it cannot be made.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "SmallFileSystem.h"
#include "TestFiles.h"
#include "Wait.h"
#include "TestEnvironment.h"
#include "browser/CompanionFileOperations.h"
#include "browser/FileNameRules.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {
namespace {

using testing::makeTempDir;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// A database with a WAL and a shared-memory file, as SQLite leaves them while open.
void makeDatabase(const fs::path& path) {
    // The companions' names add a suffix to the whole file name, so a.db gets a.db-wal. The three
    // contents are plain text, each different, so that a mix-up between the files shows.
    writeFile(path, "main");
    writeFile(fs::path(path.string() + "-wal"), "committed");
    writeFile(fs::path(path.string() + "-shm"), "index");
}

// One group passes through the steps in turn: a is moved to b, b copied to c, and c removed. Each
// step needs the one before it to have worked.
TEST(CompanionFileOperations, MoveAndCopyTakeTheCompanionsAlong) {
    auto folder = makeTempDir();
    makeDatabase(folder / "a.db");
    ASSERT_FALSE(CompanionFileOperations::moveItem(folder / "a.db", folder / "b.db"));
    EXPECT_FALSE(fs::exists(folder / "a.db-wal"));
    EXPECT_EQ(readFile(folder / "b.db-wal"), "committed");
    EXPECT_EQ(readFile(folder / "b.db-shm"), "index");
    // The source had no journal, so none may appear: a companion that is absent is skipped and not
    // made up.
    EXPECT_FALSE(fs::exists(folder / "b.db-journal"));

    ASSERT_FALSE(CompanionFileOperations::copyItem(folder / "b.db", folder / "c.db"));
    EXPECT_EQ(readFile(folder / "b.db-wal"), "committed");
    EXPECT_EQ(readFile(folder / "c.db-wal"), "committed");
    EXPECT_EQ(readFile(folder / "c.db"), "main");

    ASSERT_FALSE(CompanionFileOperations::removeItem(folder / "c.db"));
    for (auto name : {"c.db", "c.db-wal", "c.db-shm"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
    // Removing c's group must not reach b's, whose names differ only in the first letter.
    EXPECT_TRUE(fs::exists(folder / "b.db-wal"));
}

TEST(CompanionFileOperations, AnOccupiedCompanionDestinationChangesNothing) {
    auto folder = makeTempDir();
    makeDatabase(folder / "a.db");
    // Only the companion's name is taken and b.db itself is free, so a check of the main name
    // alone would let the operation start.
    writeFile(folder / "b.db-wal", "someone else's");
    // The move runs first and the copy then uses the same source, so a refused move has to leave
    // the whole group in place.
    for (bool copy : {false, true}) {
        auto error = copy ? CompanionFileOperations::copyItem(folder / "a.db", folder / "b.db")
                          : CompanionFileOperations::moveItem(folder / "a.db", folder / "b.db");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, EEXIST);
        EXPECT_FALSE(fs::exists(folder / "b.db"));
        EXPECT_EQ(readFile(folder / "b.db-wal"), "someone else's");
        EXPECT_EQ(readFile(folder / "a.db-wal"), "committed");
    }
    // The free name accounts for the companions as well.
    EXPECT_EQ(CompanionFileOperations::uniqueDestination(folder / "a.db", folder / "b.db"), folder / "b 2.db");
    // The item's own name counts as taken too. The number goes before the extension, which makes
    // a.db into "a 2.db".
    EXPECT_EQ(CompanionFileOperations::uniqueDestination(folder / "a.db", folder / "a.db"), folder / "a 2.db");
}

TEST(CompanionFileOperations, MoveNeverReplacesAndFoldersMoveWhole) {
    auto folder = makeTempDir();
    writeFile(folder / "x.sql", "mine");
    writeFile(folder / "y.sql", "theirs");
    // A plain rename would replace y.sql without a word; here an error is expected and both files
    // keep their bytes.
    EXPECT_TRUE(CompanionFileOperations::moveItem(folder / "x.sql", folder / "y.sql"));
    EXPECT_EQ(readFile(folder / "y.sql"), "theirs");
    EXPECT_EQ(readFile(folder / "x.sql"), "mine");

    writeFile(folder / "Dir" / "inner.db");
    writeFile(folder / "Full" / "keep.txt");
    // An existing folder is never removed to make room.
    EXPECT_TRUE(CompanionFileOperations::moveItem(folder / "Dir", folder / "Full"));
    EXPECT_TRUE(fs::exists(folder / "Full" / "keep.txt"));
    // The same folder moves as a whole once the name is free, which also shows that the refused
    // move left it complete.
    ASSERT_FALSE(CompanionFileOperations::moveItem(folder / "Dir", folder / "Moved"));
    EXPECT_TRUE(fs::exists(folder / "Moved" / "inner.db"));
    // Removing something that does not exist is reported as an error, not passed over as already
    // done.
    EXPECT_TRUE(CompanionFileOperations::removeItem(folder / "nothing-here.db"));
}

// A move or copy onto a disk too small for it fails with the system's reason and leaves
// nothing at the destination: no database without its companions, no partial companion, no
// half of a folder. The source stays as it was.
TEST(CompanionFileOperations, AFullDiskLeavesNothingAtTheDestination) {
    // The disk holds 1 MiB. The 64 KiB database fits and its 3 MiB -wal does not, so a copy made
    // file by file would fail only after the database had arrived. The folder f has the same trap,
    // with small.db and sub/big.bin.
    testing::SmallFileSystem disk(1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    auto folder = makeTempDir();
    const std::string main(64 << 10, 'd');
    std::string wal(3 << 20, '\0');
    // The pattern repeats every 251 bytes, which does not divide a power-of-two block size, so
    // neighbouring blocks differ and one copied to the wrong place shows in the comparison.
    for (std::size_t i = 0; i < wal.size(); ++i) wal[i] = static_cast<char>(i * 7919 % 251);
    writeFile(folder / "x.db", main);
    writeFile(folder / "x.db-wal", wal);
    writeFile(folder / "f" / "small.db", main);
    writeFile(folder / "f" / "sub" / "big.bin", wal);
    struct Case {
        const char* item;
        bool copy;
    };
    // The cases share one source and one disk. A failed case that lost a source file or left
    // something behind would spoil the next, so both sides are checked after each.
    for (const Case& c : {Case{"x.db", false}, Case{"x.db", true}, Case{"f", false}, Case{"f", true}}) {
        const std::string what = std::string(c.copy ? "copy " : "move ") + c.item;
        auto error = c.copy ? CompanionFileOperations::copyItem(folder / c.item, disk.path() / c.item)
                            : CompanionFileOperations::moveItem(folder / c.item, disk.path() / c.item);
        ASSERT_TRUE(error) << what;
        EXPECT_EQ(error->code, ENOSPC) << what;
        // The user should see the system's own wording, so the message has to contain the text for
        // ENOSPC besides carrying the code.
        EXPECT_NE(error->message.find(std::strerror(ENOSPC)), std::string::npos) << what << ": " << error->message;
        // is_empty counts hidden entries as well, so a leftover temporary copy fails the test too.
        EXPECT_TRUE(fs::is_empty(disk.path())) << what;
        EXPECT_EQ(readFile(folder / "x.db"), main) << what;
        EXPECT_EQ(readFile(folder / "x.db-wal"), wal) << what;
        EXPECT_EQ(readFile(folder / "f" / "small.db"), main) << what;
        EXPECT_EQ(readFile(folder / "f" / "sub" / "big.bin"), wal) << what;
    }
}

// Across file systems a move is a copy and a removal: the bytes, modes and links arrive whole.
TEST(CompanionFileOperations, MovesAcrossFileSystemsArriveWhole) {
    // 4 MiB leaves room for the two files of 1 MiB each and their small neighbours, so nothing
    // here fails for lack of space.
    testing::SmallFileSystem disk(4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    auto folder = makeTempDir();
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 256);
    writeFile(folder / "x.db", bytes);
    writeFile(folder / "x.db-wal", "committed");
    // Mode 0640 is not what a new file gets under the common umask of 022 (0644), so finding it at
    // the destination shows that it was carried over.
    fs::permissions(folder / "x.db", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFile(folder / "f" / "sub" / "y.db", bytes);
    // The target is relative and must arrive as the same text; a copy that followed the link or
    // resolved it would fail the read_symlink check below.
    fs::create_symlink("sub/y.db", folder / "f" / "link");

    ASSERT_FALSE(CompanionFileOperations::moveItem(folder / "x.db", disk.path() / "x.db"));
    ASSERT_FALSE(CompanionFileOperations::moveItem(folder / "f", disk.path() / "f"));
    EXPECT_EQ(readFile(disk.path() / "x.db"), bytes);
    EXPECT_EQ(readFile(disk.path() / "x.db-wal"), "committed");
    EXPECT_EQ(fs::status(disk.path() / "x.db").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(readFile(disk.path() / "f" / "sub" / "y.db"), bytes);
    EXPECT_EQ(fs::read_symlink(disk.path() / "f" / "link"), "sub/y.db");
    for (auto name : {"x.db", "x.db-wal", "f"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
}

// On NFS, 9p and sshfs, which refuse the flag that keeps a rename from replacing, a move in the
// same file system still moves the database with its companions and a folder, never replacing.
TEST(CompanionFileOperations, MoveWorksWhereTheFileSystemRefusesTheNoReplaceFlag) {
    // Starts from the real calls and replaces just one, so the rest of the move works on the
    // actual file system.
    auto calls = FileSystemCalls::system();
    calls.renameat2 = [](const char*, const char*, unsigned) {
        // The real call also reports failure through errno and -1. The flags are not looked at, so
        // every renameat2 fails and the move has to reach its goal by another call.
        errno = EINVAL;
        return -1;
    };
    ScopedFileSystemCalls nfs(calls);
    auto folder = makeTempDir();
    makeDatabase(folder / "a.db");
    writeFile(folder / "f" / "notes.sql", "notes");
    ASSERT_FALSE(CompanionFileOperations::moveItem(folder / "a.db", folder / "sub.db"));
    ASSERT_FALSE(CompanionFileOperations::moveItem(folder / "f", folder / "g"));
    EXPECT_EQ(readFile(folder / "sub.db"), "main");
    EXPECT_EQ(readFile(folder / "sub.db-wal"), "committed");
    EXPECT_EQ(readFile(folder / "sub.db-shm"), "index");
    EXPECT_EQ(readFile(folder / "g" / "notes.sql"), "notes");
    for (auto name : {"a.db", "a.db-wal", "a.db-shm", "f"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
}

TEST(FileNameRules, NamesNeverEscapeTheirFolder) {
    auto folder = makeTempDir();
    // Spaces around a name are accepted, but a name of nothing but blanks is not. "/etc" matters
    // because joining an absolute path to a folder drops the folder. The name with a NUL is built
    // with its length, 3; as a plain literal it would end at the NUL and be tested as "a".
    struct Case {
        std::string name;
        bool accepted;
    } cases[] = {
        {"report.db", true},
        {".hidden", true},
        {"a b", true},
        {" padded ", true},
        {"", false},
        {" \t ", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/etc", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        // problemWithName returns nothing for a good name, hence the negation. childURL must agree
        // with it on each case, so a caller may rely on either.
        EXPECT_EQ(!FileNameRules::problemWithName(c.name), c.accepted) << c.name;
        auto child = FileNameRules::childURL(folder, c.name);
        EXPECT_EQ(child.has_value(), c.accepted) << c.name;
        if (child) {
            // An accepted name must add exactly one component, so the parent of the result is the
            // folder itself.
            EXPECT_EQ(child->parent_path(), folder);
        }
    }
}

}  // namespace
}  // namespace cobblemere
