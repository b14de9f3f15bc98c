/*
 * Saves one key through PropertyListFile under different umasks, with and without a file already
 * there, then checks the text and mode left on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "platform/PropertyListFile.h"

namespace cobblemere {
namespace {

TEST(SettingsFileSaving, ASettingsFileGetsTheModeOfEverySavedFile) {
    struct Case {
        const char* name;
        mode_t umask;
        std::optional<mode_t> existing;
        mode_t expected;
    };
    // The last row tells most: a file created under umask 077 could not get 0644, so that mode
    // must come from the existing file.
    const Case cases[] = {
        {"new.json", 022, std::nullopt, 0600},  // a new store is its owner's only
        {"private.json", 077, std::nullopt, 0600},
        {"kept.json", 022, 0600, 0600},
        {"shared.json", 077, 0644, 0644},
    };
    const auto folder = testing::makeTempDir("settingsmode");
    for (const auto& c : cases) {
        const auto file = folder / c.name;
        if (c.existing) {
            testing::writeFile(file, "{}");
            ::chmod(file.c_str(), *c.existing);
        }
        PropertyListFile::Contents contents;
        contents.values.insert_or_assign("key", PropertyValue(std::string("value")));
        std::string error;
        // The umask is process-wide, so it is put back before the ASSERT, whose failure would
        // leave the test early.
        const mode_t previous = ::umask(c.umask);
        const bool saved = PropertyListFile(file).save(contents, error);
        ::umask(previous);
        ASSERT_TRUE(saved) << c.name << ": " << error;
        EXPECT_NE(testing::readFile(file).find("\"value\""), std::string::npos) << c.name;
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(info.st_mode & 07777, c.expected) << c.name;
    }
    // Four names give four entries; a leftover temporary file would make five.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), std::ssize(cases));
}

}  // namespace
}  // namespace cobblemere
