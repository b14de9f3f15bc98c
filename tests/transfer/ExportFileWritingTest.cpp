/*
 * Checks what exports and database dumps leave on disk: the permissions of the written file, its
 * content and the absence of stray files. Both ways of writing are wrapped in the same Writer
 * shape, so one table of cases drives them under different umasks, with and without a file already
 * in place. A second test replaces the write call with one that fails and checks that the earlier
 * file survives.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "FixtureDatabase.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "database/CMLocalDatabase.h"
#include "platform/FileSystemCalls.h"
#include "transfer/ExportFile.h"
#include "transfer/SQLDump.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits. A
// failed stat is recorded without ending the test.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Writes the file as the export sheet or the dump tool does; the error, if any.
using Writer = std::function<std::optional<std::string>(const fs::path&)>;

Writer exportWriter() {
    return [](const fs::path& url) { return writeExportFile(url, "a,b\n1,2\n"); };
}

// The path is captured by value because the writer is called after this function has returned. The
// database is opened anew on each call, and an error reported through the out parameter becomes
// the returned text.
Writer dumpWriter(const fs::path& database) {
    return [database](const fs::path& url) -> std::optional<std::string> {
        CMLocalDatabase db(database);
        std::optional<SQLiteError> error;
        dumpDatabaseSQL(url, false, false, true, error, db);
        if (error) return error->errorDescription;
        return std::nullopt;
    };
}

TEST(ExportFileWriting, DumpsAndExportsGetTheModeOfEverySavedFile) {
    const auto folder = testing::makeTempDir("modes");
    ASSERT_TRUE(testing::runScript(folder / "shop.db", "CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
    struct Case {
        const char* name;
        Writer write;
        mode_t umask;
        // Mode given to a file placed there beforehand; nullopt means the target doesn't exist
        // yet.
        std::optional<mode_t> existing;
        // A new file gets 0666 without the umask bits: 022 gives 0644, 077 gives 0600 and 002
        // gives 0664. A replaced file keeps its earlier mode, so 0664 stays 0664 even under 022.
        mode_t expected;
    };
    const Case cases[] = {
        {"export.csv", exportWriter(), 022, std::nullopt, 0644},
        {"export-private.csv", exportWriter(), 077, std::nullopt, 0600},
        {"export-replaced.csv", exportWriter(), 022, 0640, 0640},
        {"dump.sql", dumpWriter(folder / "shop.db"), 022, std::nullopt, 0644},
        {"dump-group.sql", dumpWriter(folder / "shop.db"), 002, std::nullopt, 0664},
        {"dump-replaced.sql", dumpWriter(folder / "shop.db"), 022, 0664, 0664},
    };
    for (const auto& c : cases) {
        const auto file = folder / c.name;
        if (c.existing) {
            testing::writeFile(file, "old");
            ::chmod(file.c_str(), *c.existing);
        }
        // The umask belongs to the whole process, so it is changed only around the write and put
        // back before the checks, which may create or report things of their own.
        const mode_t previous = ::umask(c.umask);
        const auto error = c.write(file);
        ::umask(previous);
        EXPECT_EQ(error, std::nullopt) << c.name;
        EXPECT_NE(testing::readFile(file), "old") << c.name;
        EXPECT_EQ(modeOf(file), c.expected) << c.name;
    }
    // The extra entry is shop.db; a leftover temporary file would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), std::ssize(cases) + 1);  // no temporaries
}

TEST(ExportFileWriting, AFailedExportKeepsTheFileItWouldHaveReplaced) {
    const auto folder = testing::makeTempDir("full");
    const auto file = folder / "shop_250203_140509.csv";
    testing::writeFile(file, "the export of yesterday");
    auto calls = FileSystemCalls::system();
    // Only write is replaced, so opening, renaming and removing still reach the real system.
    // Returning -1 with ENOSPC looks like a full disk.
    calls.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    std::optional<std::string> error;
    {
        // The block ends the replacement before the checks and the last export below, which need
        // working writes.
        ScopedFileSystemCalls fullDisk(calls);
        error = writeExportFile(file, "a,b\n1,2\n");
    }
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(std::strerror(ENOSPC)), std::string::npos) << *error;
    EXPECT_EQ(testing::readFile(file), "the export of yesterday");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);

    // A folder in the way is removed, as before.
    fs::create_directories(folder / "in the way.csv" / "inside");
    // The folder isn't empty, so neither a plain rename over it nor rmdir would clear the way; its
    // contents have to go too.
    EXPECT_EQ(writeExportFile(folder / "in the way.csv", "x"), std::nullopt);
    EXPECT_EQ(testing::readFile(folder / "in the way.csv"), "x");
}

}  // namespace
}  // namespace cobblemere
