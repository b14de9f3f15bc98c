/*
 * Checks what one call of removeLeftoverSaveTemporaries deletes, keeps and puts back in four
 * folders. endedProcess supplies the process id built into the leftover names, and namesIn reads a
 * folder as a set, so a comparison covers every remaining name whatever the listing order. The
 * same two leftovers lie in each folder, so the different outcomes for them come from the kind of
 * folder.
 */
#include "app/TemporaryFolders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "AgedFiles.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

std::string endedProcess() {
    const pid_t child = ::fork();
    // _exit ends the child without running the exit handlers or flushing the streams it inherited
    // from the test. The wait below then reaps it, so not even a zombie keeps the id.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return std::to_string(child);
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// At a start, the private folders lose what ended processes left; the synced cloud folder and
// the folder a linked settings file leads to lose only what is older than a day, as other
// machines may be saving there.
TEST(TemporaryFolders, AStartClearsPrivateFoldersByProcessAndSharedOnesByAge) {
    const auto root = testing::makeTempDir("start");
    const fs::path settings = root / "config";
    const fs::path temporary = root / "tmp";
    const fs::path synced = root / "Synced";
    const fs::path linkedPlace = root / "dotfiles";
    for (const auto& folder : {settings, temporary, synced, linkedPlace}) fs::create_directory(folder);
    const fs::path cloud = root / "Cloud";
    fs::create_directory_symlink(synced, cloud);
    testing::writeFile(linkedPlace / "standard.json", "{}");
    fs::create_symlink(linkedPlace / "standard.json", settings / "standard.json");

    const std::string ended = endedProcess();
    const std::string fresh = ".standard.json.cm-tmp-" + ended + "-0";
    const std::string old = ".standard.json.cm-tmp-" + ended + "-1";
    const std::string aside = ".Preferences.json.cm-old-" + ended + "-2";
    testing::AgedFiles aged;
    for (const auto& folder : {settings, temporary, synced, linkedPlace}) {
        testing::writeFile(folder / fresh, "half");
        testing::writeFile(folder / old, "half");
        ASSERT_TRUE(aged.age(folder / old, 48));
    }
    // There is no Preferences.json beside this copy, so the clean-up gives it back that name
    // instead of deleting it.
    testing::writeFile(synced / aside, "earlier preferences");

    removeLeftoverSaveTemporaries(settings, temporary, cloud);

    EXPECT_EQ(namesIn(settings), (std::set<std::string>{"standard.json"}));
    EXPECT_EQ(namesIn(temporary), (std::set<std::string>{}));
    EXPECT_EQ(namesIn(synced), (std::set<std::string>{fresh, "Preferences.json"}));
    EXPECT_EQ(testing::readFile(synced / "Preferences.json"), "earlier preferences");
    EXPECT_EQ(namesIn(linkedPlace), (std::set<std::string>{fresh, "standard.json"}));
}

}  // namespace
}  // namespace cobblemere
