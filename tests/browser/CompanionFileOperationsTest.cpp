#include <gtest/gtest.h>

#include "TestFiles.h"
#include "Wait.h"
#include "TestEnvironment.h"
#include "browser/CompanionFileOperations.h"
#include "browser/FileNameRules.h"

namespace cobblemere {
namespace {

using testing::makeTempDir;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// A database with a WAL and a shared-memory file, as SQLite leaves them while open.
void makeDatabase(const fs::path& path) {
    writeFile(path, "main");
    writeFile(fs::path(path.string() + "-wal"), "committed");
    writeFile(fs::path(path.string() + "-shm"), "index");
}

TEST(CompanionFileOperations, MoveAndCopyTakeTheCompanionsAlong) {
    auto folder = makeTempDir();
    makeDatabase(folder / "a.db");
    ASSERT_FALSE(CompanionFileOperations::moveItem(folder / "a.db", folder / "b.db"));
    EXPECT_FALSE(fs::exists(folder / "a.db-wal"));
    EXPECT_EQ(readFile(folder / "b.db-wal"), "committed");
    EXPECT_EQ(readFile(folder / "b.db-shm"), "index");
    EXPECT_FALSE(fs::exists(folder / "b.db-journal"));

    ASSERT_FALSE(CompanionFileOperations::copyItem(folder / "b.db", folder / "c.db"));
    EXPECT_EQ(readFile(folder / "b.db-wal"), "committed");
    EXPECT_EQ(readFile(folder / "c.db-wal"), "committed");
    EXPECT_EQ(readFile(folder / "c.db"), "main");

    ASSERT_FALSE(CompanionFileOperations::removeItem(folder / "c.db"));
    for (auto name : {"c.db", "c.db-wal", "c.db-shm"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::exists(folder / "b.db-wal"));
}

TEST(CompanionFileOperations, AnOccupiedCompanionDestinationChangesNothing) {
    auto folder = makeTempDir();
    makeDatabase(folder / "a.db");
    writeFile(folder / "b.db-wal", "someone else's");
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
    EXPECT_EQ(CompanionFileOperations::uniqueDestination(folder / "a.db", folder / "a.db"), folder / "a 2.db");
}

TEST(CompanionFileOperations, MoveNeverReplacesAndFoldersMoveWhole) {
    auto folder = makeTempDir();
    writeFile(folder / "x.sql", "mine");
    writeFile(folder / "y.sql", "theirs");
    EXPECT_TRUE(CompanionFileOperations::moveItem(folder / "x.sql", folder / "y.sql"));
    EXPECT_EQ(readFile(folder / "y.sql"), "theirs");
    EXPECT_EQ(readFile(folder / "x.sql"), "mine");

    writeFile(folder / "Dir" / "inner.db");
    writeFile(folder / "Full" / "keep.txt");
    // An existing folder is never removed to make room.
    EXPECT_TRUE(CompanionFileOperations::moveItem(folder / "Dir", folder / "Full"));
    EXPECT_TRUE(fs::exists(folder / "Full" / "keep.txt"));
    ASSERT_FALSE(CompanionFileOperations::moveItem(folder / "Dir", folder / "Moved"));
    EXPECT_TRUE(fs::exists(folder / "Moved" / "inner.db"));
    EXPECT_TRUE(CompanionFileOperations::removeItem(folder / "nothing-here.db"));
}

TEST(FileNameRules, NamesNeverEscapeTheirFolder) {
    auto folder = makeTempDir();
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
        EXPECT_EQ(!FileNameRules::problemWithName(c.name), c.accepted) << c.name;
        auto child = FileNameRules::childURL(folder, c.name);
        EXPECT_EQ(child.has_value(), c.accepted) << c.name;
        if (child) {
            EXPECT_EQ(child->parent_path(), folder);
        }
    }
}

}  // namespace
}  // namespace cobblemere
