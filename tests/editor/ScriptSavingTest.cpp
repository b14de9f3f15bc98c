/*
 * Saves through writeFileAtomically, once to a new name and once through a symbolic link, while a
 * replaced rename call records the temporary names used. It then checks those names, the link and
 * the contents.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "editor/CMTextDocument.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

TEST(ScriptSaving, TheTemporaryIsHiddenAndKnownAsTheProgramsAndALinkStays) {
    const auto folder = testing::makeTempDir("scripts");
    testing::writeFile(folder / "library" / "report.sql", "SELECT 1;");
    fs::create_symlink("library/report.sql", folder / "report.sql");
    // The names the temporaries had when they took the file's name.
    auto renamed = std::make_shared<std::vector<std::string>>();
    auto calls = FileSystemCalls::system();
    // Only rename is replaced, and it still performs the real rename, so the saves reach the disk.
    calls.rename = [renamed](const char* from, const char* to) {
        renamed->push_back(fs::path(from).filename().string());
        return ::rename(from, to);
    };
    ScopedFileSystemCalls recording(calls);

    for (const char* name : {"s.sql", "report.sql"}) {
        std::string error;
        ASSERT_TRUE(writeFileAtomically(folder / name, "SELECT 2;", error)) << name << ": " << error;
    }
    // Exactly one rename is expected for each of the two saves.
    ASSERT_EQ(renamed->size(), 2u);
    for (const auto& temporary : *renamed) {
        EXPECT_EQ(temporary.front(), '.') << temporary;
        const auto parsed = parseSaveTemporaryName(temporary);
        ASSERT_TRUE(parsed) << temporary;
        EXPECT_EQ(parsed->pid, static_cast<long>(::getpid()));
    }
    EXPECT_EQ(testing::readFile(folder / "s.sql"), "SELECT 2;");
    // Renaming onto the link itself would replace it with a plain file, so the save has to land on
    // the file it points to.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "report.sql")));
    EXPECT_EQ(testing::readFile(folder / "library" / "report.sql"), "SELECT 2;");
}

}  // namespace
}  // namespace cobblemere
