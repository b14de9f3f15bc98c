/*
 * Exercises the file helpers and the path and name constants they rest on, mostly against real
 * files. Tests that need a disk layout build it in a directory from makeTempDir, call one helper,
 * then check both its answer and what is left on disk. The remaining cases compare plain path text
 * or constants. Helpers that can fail report twice, through a bool and through an error_code
 * passed in by the caller, and the tests read both where the reason matters.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the file is complete before the next
// line looks at it. Binary mode keeps the byte count equal to the length of content. An existing
// file is truncated.
void touch(const fs::path& path, const std::string& content = "") { std::ofstream(path, std::ios::binary) << content; }

TEST(CobblemereConstantsTest, CompanionListsFollowDatabaseExtensions) {
    using C = CobblemereConstants;
    EXPECT_EQ(C::sidecarFileSuffixes(), (std::vector<std::string>{"-journal", "-wal", "-shm"}));
    EXPECT_EQ(C::walFileExtensions(), (std::vector<std::string>{"db-wal", "db3-wal", "sqlite-wal", "sqlite3-wal"}));
    EXPECT_EQ(C::journalTypeIdentifier(), "com.lumenfold.cobblemere.db-journal");
    ASSERT_EQ(C::databaseAndFolderTypeIdentifiers().size(), 5u);
    EXPECT_EQ(C::databaseAndFolderTypeIdentifiers().back(), C::folderTypeIdentifier());
    EXPECT_EQ(C::tempDropDirectoryURL().parent_path(), C::temporaryDirectoryURL());
    EXPECT_EQ(C::webServerName(), "Cobblemere Web Server");
    // The temporary folder is private to the user.
    auto perms = fs::status(C::temporaryDirectoryURL()).permissions();
    // Masking leaves just the group and other bits, so whatever the owner may do has no effect on
    // the result.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST(FileUtilitiesTest, ICloudPlaceholderNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/d/.report.db.icloud", "/d/report.db"},
        {"/d/report.db.icloud", "/d/report.db.icloud"},  // no leading dot
        {"/d/.report.db", "/d/.report.db"},              // no ending
        {"/d/.icloud", "/d/.icloud"},
    };
    for (auto& c : cases) EXPECT_EQ(urlRemovingICloudPlaceholderName(c.in), fs::path(c.out)) << c.in;
}

TEST(FileUtilitiesTest, ExistenceCountsPlaceholderAndUniqueNameSkipsIt) {
    auto dir = testing::makeTempDir();
    touch(dir / ".report.db.icloud");
    // Only .report.db.icloud is on disk, yet report.db counts as existing, and for that reason the
    // unique name below may not be report.db.
    EXPECT_TRUE(fileExistsIncludingICloudPlaceholder(dir / "report.db"));
    EXPECT_FALSE(fileExistsIncludingICloudPlaceholder(dir / "other.db"));
    // Numbering starts at 2 and goes before the extension. Once "report 2.db" exists too, the next
    // free name is "report 3.db".
    EXPECT_EQ(urlUniqueFileURL(dir / "report.db"), dir / "report 2.db");
    touch(dir / "report 2.db");
    EXPECT_EQ(urlUniqueFileURL(dir / "report.db"), dir / "report 3.db");
    EXPECT_EQ(urlUniqueFileURL(dir / "free.db"), dir / "free.db");
    fs::create_directory(dir / "Data.db");
    EXPECT_EQ(urlUniqueFileURL(dir / "Data.db"), dir / "Data.db 2");  // a folder keeps its whole name
}

TEST(FileUtilitiesTest, RemoveItemIfExists) {
    auto dir = testing::makeTempDir();
    std::error_code error;
    // A missing item counts as success and leaves the error clear, so callers need no existence
    // check first.
    EXPECT_TRUE(removeItemIfExists(dir / "missing", error));
    EXPECT_FALSE(error);
    touch(dir / "f");
    EXPECT_TRUE(removeItemIfExists(dir / "f", error));
    EXPECT_FALSE(fs::exists(dir / "f"));
    // A link is removed without touching what it points to.
    fs::create_directory(dir / "target");
    touch(dir / "target" / "keep");
    fs::create_directory_symlink(dir / "target", dir / "link");
    EXPECT_TRUE(removeItemIfExists(dir / "link", error));
    EXPECT_TRUE(fs::exists(dir / "target" / "keep"));
}

TEST(FileUtilitiesTest, ExclusiveCreationNeverReusesWhatExists) {
    auto dir = testing::makeTempDir();
    std::error_code error;
    EXPECT_TRUE(createFileExclusively(dir / "new.sql", error));
    EXPECT_FALSE(error);
    EXPECT_EQ(fs::file_size(dir / "new.sql"), 0u);

    touch(dir / "kept.sql", "select 1;");
    fs::create_directory(dir / "folder.sql");
    // The link's target does not exist, so a check that follows links would take this name for
    // free. Creation must still refuse it, and must not create elsewhere.sql through it.
    fs::create_symlink(dir / "elsewhere.sql", dir / "dangling.sql");
    for (const char* name : {"kept.sql", "folder.sql", "dangling.sql"}) {
        EXPECT_FALSE(createFileExclusively(dir / name, error)) << name;
        EXPECT_EQ(error, std::errc::file_exists) << name;
    }
    // "select 1;" is 9 bytes, so the refused call did not truncate the file.
    EXPECT_EQ(fs::file_size(dir / "kept.sql"), 9u);
    EXPECT_FALSE(fs::exists(dir / "elsewhere.sql")) << "a link is not followed";

    EXPECT_FALSE(createFileExclusively(dir / "missing" / "x.sql", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(FileUtilitiesTest, ContainmentComparesWholeComponents) {
    auto dir = testing::makeTempDir();
    fs::create_directories(dir / "Docs" / "sub");
    fs::create_directories(dir / "Docs2");
    fs::create_directory_symlink(dir / "Docs", dir / "alias");
    struct Case {
        fs::path path;
        bool inside;
    } cases[] = {
        {dir / "Docs" / "sub" / "x.db", true},
        {dir / "Docs", true},
        {dir / "Docs2" / "x.db", false},                  // shares only a text prefix
        {dir / "Docs" / ".." / "Docs2" / "x.db", false},  // ".." leaves the folder
        {dir / "alias" / "x.db", true},                   // a link into the folder
    };
    for (auto& c : cases) EXPECT_EQ(pathIsInside(c.path, dir / "Docs"), c.inside) << c.path;

    EXPECT_TRUE(urlIsInsideDocumentsDirectory(CobblemereConstants::documentsDirectoryURL() / "a.db"));
    // String concatenation adds no separator, so this names a sibling whose name merely begins
    // with the documents folder's name. Joining with / would have put it inside.
    EXPECT_FALSE(urlIsInsideDocumentsDirectory(CobblemereConstants::documentsDirectoryURL().string() + "Other/a.db"));
    EXPECT_TRUE(urlIsInsideTemporaryDirectory(CobblemereConstants::tempDropDirectoryURL() / "x"));
    EXPECT_FALSE(urlIsInsideTemporaryDirectory(dir / "x"));
    EXPECT_TRUE(urlIsInsideAppGroupContainer("/private/var/mobile/Containers/Shared/AppGroup/X/a.db"));
    EXPECT_FALSE(urlIsInsideAppGroupContainer("/var/mobile/Containers/Shared/AppGroupX/a.db"));
}

}  // namespace
}  // namespace cobblemere
