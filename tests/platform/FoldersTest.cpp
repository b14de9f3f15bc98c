#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "TestEnvironment.h"
#include "platform/Folders.h"

using namespace cobblemere;
namespace fs = std::filesystem;

TEST(Folders, PlacesFollowTheXdgFoldersAndAreCreated) {
    const auto home = cobblemere::testing::privateHome();
    EXPECT_EQ(Folders::documents(), home / "Documents" / "Cobblemere");
    EXPECT_EQ(Folders::cloud(), home / ".local/share" / "cobblemere" / "Cloud");
    EXPECT_EQ(Folders::config(), home / ".config" / "cobblemere");
    for (const auto& folder : {Folders::documents(), Folders::cloud(), Folders::config()})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

TEST(Folders, TemporaryIsPrivateEvenWhenItExistedOpen) {
    const fs::path expected = cobblemere::testing::privateHome() / "run" / "cobblemere";
    fs::create_directories(expected);
    ::chmod(expected.c_str(), 0777);
    EXPECT_EQ(Folders::temporary(), expected);
    struct stat info {};
    ASSERT_EQ(::stat(expected.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Folders, TemporaryRefusesALinkPlantedInItsPlace) {
    const fs::path target = cobblemere::testing::makeTempDir("elsewhere");
    const fs::path place = cobblemere::testing::privateHome() / "run" / "cobblemere";
    fs::remove_all(place);
    fs::create_directory_symlink(target, place);
    EXPECT_THROW(Folders::temporary(), std::runtime_error);
    fs::remove(place);
    EXPECT_NO_THROW(Folders::temporary());
}

TEST(Folders, TemporaryFallsBackToTheCacheWithoutARuntimeFolder) {
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    const auto folder = Folders::temporary();
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_EQ(folder, cobblemere::testing::privateHome() / ".cache" / "cobblemere" / "tmp");
}

// A place of the application that is a dangling link (an unmounted sync folder) or a file is
// named with the reason; nothing is created in its place or behind the link.
TEST(Folders, UnusablePlacesAreNamedWithTheirReason) {
    const fs::path base = cobblemere::testing::makeTempDir("xdg");
    struct Case {
        const char* variable;
        fs::path place;  // the application's folder under the variable's folder
        bool link;       // a link to a missing folder, else a plain file
        const char* reason;
    } cases[] = {
        {"XDG_CONFIG_HOME", "cobblemere", true, "which does not exist"},
        {"XDG_CONFIG_HOME", "cobblemere", false, "is not a folder"},
        {"XDG_DOCUMENTS_DIR", "Cobblemere", true, "which does not exist"},
        {"XDG_DOCUMENTS_DIR", "Cobblemere", false, "is not a folder"},
    };
    for (const auto& c : cases) {
        const fs::path folder = base / c.variable;
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.link)
            fs::create_directory_symlink(base / "unmounted", folder / c.place);
        else
            std::ofstream(folder / c.place) << "x";
        const std::string saved = std::getenv(c.variable);
        setenv(c.variable, folder.c_str(), 1);
        const std::string problem = Folders::problemWithRequiredFolders();
        setenv(c.variable, saved.c_str(), 1);
        EXPECT_NE(problem.find((folder / c.place).string()), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        EXPECT_FALSE(fs::exists(base / "unmounted"));
    }
    EXPECT_EQ(Folders::problemWithRequiredFolders(), "");
}

// The settings folder and the cloud mirror's, with their missing parents, are made readable by
// their owner only (no other user may open them, nor hold their lock); the documents folder is
// made as any folder. A folder that exists keeps its mode.
TEST(Folders, SettingsFoldersAreMadePrivate) {
    const fs::path base = cobblemere::testing::makeTempDir("private");
    const mode_t umaskBefore = ::umask(022);
    struct Case {
        const char* variable;
        const char* made;  // the missing folders made under the variable's folder, outermost first
        fs::path (*place)();
        mode_t mode;
    } cases[] = {
        {"XDG_CONFIG_HOME", "config/cobblemere", Folders::config, 0700},
        {"XDG_DATA_HOME", "data/cobblemere/Cloud", Folders::cloud, 0700},
        {"XDG_DOCUMENTS_DIR", "Documents/Cobblemere", Folders::documents, 0755},
    };
    for (const auto& c : cases) {
        const fs::path variable = base / fs::path(c.made).begin()->string();
        const std::string saved = std::getenv(c.variable);
        setenv(c.variable, variable.c_str(), 1);
        const fs::path folder = c.place();
        setenv(c.variable, saved.c_str(), 1);
        EXPECT_EQ(folder, base / c.made);
        for (fs::path made = base / c.made; made != base; made = made.parent_path()) {
            struct stat info {};
            ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
            EXPECT_EQ(info.st_mode & 0777, c.mode) << made;
        }
    }
    // Already there, a folder keeps its mode.
    const fs::path open = base / "open";
    fs::create_directories(open / "cobblemere");
    ::chmod((open / "cobblemere").c_str(), 0750);
    const std::string saved = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", open.c_str(), 1);
    Folders::config();
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    ::umask(umaskBefore);
    struct stat info {};
    ASSERT_EQ(::stat((open / "cobblemere").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
}
