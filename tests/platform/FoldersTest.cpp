#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
