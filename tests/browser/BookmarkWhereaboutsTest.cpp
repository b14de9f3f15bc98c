// Whether a bookmarked folder is gone or only out of reach is told by its file system, and a
// file system that hangs never holds a save up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "Wait.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsManager.h"
#include "foundation/CobblemereConstants.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

int systemStatus(const std::string& path, bool followLinks, struct stat& info) {
    const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    return result == 0 ? 0 : errno;
}

bool isAtOrUnder(const std::string& path, const fs::path& root) {
    return path == root.string() || path.rfind(root.string() + "/", 0) == 0;
}

class BookmarkWhereabouts : public ::testing::Test {
protected:
    void SetUp() override {
        const auto dir = testing::makeTempDir("where");
        standard = std::make_unique<UserDefaults>(dir / "standard.json");
        groupFile = dir / "group.json";
        appGroup = std::make_unique<UserDefaults>(groupFile);
        place = dir / "provider";
        fs::create_directories(place);
        recents =
            CMRecentsManager::make(*standard, [this] { return manager ? manager->fileItems() : CMFileItemSet{}; });
        manager = CMExternalFilesManager::make(*standard, appGroup.get(), [this] { return recents.get(); });
    }
    void TearDown() override {
        FileBookmark::setStatusCallForTesting({});
        EXPECT_TRUE(testing::drain());
        EXPECT_TRUE(testing::drain(recents->execQueue()));
        manager.reset();
        recents.reset();
    }
    // A drive mounted at `root`: everything there reports the drive's own device.
    static void mountDriveAt(const fs::path& root) {
        FileBookmark::setStatusCallForTesting([root](const std::string& path, bool followLinks, struct stat& info) {
            const int error = systemStatus(path, followLinks, info);
            if (error == 0 && isAtOrUnder(path, root)) info.st_dev = 4242;
            return error;
        });
    }
    // The paths of the bookmarks in the store's file, as another process would read them.
    std::vector<fs::path> storedPaths() const {
        std::vector<fs::path> paths;
        UserDefaults onDisk(groupFile);
        if (auto array = onDisk.arrayValue(CMExternalFilesManager::storageKey))
            for (const auto& entry : *array)
                if (auto bytes = entry.bytesValue())
                    if (auto path = FileBookmark::recordedPath(*bytes)) paths.push_back(*path);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    std::vector<fs::path> shown() const {
        std::vector<fs::path> urls;
        for (const auto& item : manager->fileItems()) urls.push_back(item->fileURL());
        std::sort(urls.begin(), urls.end());
        return urls;
    }

    std::unique_ptr<UserDefaults> standard, appGroup;
    fs::path groupFile, place;
    std::shared_ptr<CMRecentsManager> recents;
    std::shared_ptr<CMExternalFilesManager> manager;
};

// A folder deleted from a file system that is mounted leaves the store at the next save; one on
// a drive that is unplugged stays, and is shown again once the drive is back.
TEST_F(BookmarkWhereabouts, AFolderGoneFromAMountedFileSystemIsDroppedOneOnADriveThatIsAwayStays) {
    const fs::path drive = place / "Drive";
    for (const fs::path& folder : {place / "Gone", place / "Kept", drive / "Photos", drive / "Deleted"}) {
        fs::create_directories(folder);
    }
    mountDriveAt(drive);
    for (const char* name : {"Gone", "Kept"}) manager->addExternalURL(place / name, false);
    for (const char* name : {"Photos", "Deleted"}) manager->addExternalURL(drive / name, false);
    ASSERT_EQ(storedPaths().size(), 4u);

    // Deleted while their file systems are mounted: both go.
    fs::remove(place / "Gone");
    fs::remove(drive / "Deleted");
    manager->removeFileItems({});
    EXPECT_EQ(storedPaths(), (std::vector<fs::path>{drive / "Photos", place / "Kept"}));
    EXPECT_EQ(shown(), (std::vector<fs::path>{drive / "Photos", place / "Kept"}));

    // Unplugged: the mount point is an empty folder of the file system above.
    FileBookmark::setStatusCallForTesting({});
    fs::remove(drive / "Photos");
    manager->removeFileItems({});
    manager->addExternalURL(place / "Kept", false);
    EXPECT_EQ(storedPaths(), (std::vector<fs::path>{drive / "Photos", place / "Kept"}));
    EXPECT_EQ(shown(), (std::vector<fs::path>{place / "Kept"}));

    // Plugged in again: shown after a restart.
    fs::create_directories(drive / "Photos");
    mountDriveAt(drive);
    manager = CMExternalFilesManager::make(*standard, appGroup.get(), [this] { return recents.get(); });
    EXPECT_EQ(shown(), (std::vector<fs::path>{drive / "Photos", place / "Kept"}));
}

// A share whose server went away answers no call: saves go on without it and keep its entry;
// the user's removal of it still sticks.
TEST_F(BookmarkWhereabouts, ASaveDoesNotWaitForAFileSystemThatHangs) {
    const fs::path share = place / "Share";
    for (const fs::path& folder : {share / "Docs", share / "Old", place / "Local"}) fs::create_directories(folder);
    manager->addExternalURL(share / "Docs", false);
    manager->addExternalURL(share / "Old", false);
    auto shareItem = [&](const char* name) {
        for (const auto& item : manager->fileItems())
            if (item->fileURL() == share / name) return item;
        return CMFileItemPtr{};
    };
    const CMFileItemPtr old = shareItem("Old");
    ASSERT_TRUE(old);

    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    // A call that gives up hanging before the share answers: only a save that waited sees one.
    auto gaveUp = std::make_shared<std::atomic<int>>(0);
    FileBookmark::setStatusCallForTesting(
        [share, answered, gaveUp](const std::string& path, bool followLinks, struct stat& info) {
            if (isAtOrUnder(path, share) && answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                ++*gaveUp;
                return EIO;
            }
            return systemStatus(path, followLinks, info);
        });

    manager->addExternalURL(place / "Local", false);
    manager->removeFileItems({old});
    EXPECT_EQ(*gaveUp, 0) << "a save waited for the share";
    EXPECT_EQ(storedPaths(), (std::vector<fs::path>{place / "Local", share / "Docs"}));
    EXPECT_EQ(shown(), (std::vector<fs::path>{place / "Local"}));

    // The share answers again: its folder is shown after a later save, once the lookups that
    // waited on it have come back (on a loaded machine that may take a while).
    answer.set_value();
    EXPECT_TRUE(testing::waitFor(
        [&] {
            manager->removeFileItems({});
            return shown() == std::vector<fs::path>{place / "Local", share / "Docs"};
        },
        60000)) << "stored: " << storedPaths().size();
}

// The recent documents' saves do not wait for a share that hangs either.
TEST_F(BookmarkWhereabouts, RecentDocumentsAreSavedWhileAShareHangs) {
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / "where";
    const fs::path share = documents / "Share";
    fs::create_directories(share);
    testing::writeFile(share / "a.db");
    testing::writeFile(documents / "b.db");
    auto recorded = [&](const fs::path& url) {
        // Long enough for a save that waits for the hung share to end, so that it shows.
        return testing::waitFor(
            [&] {
                auto urls = recents->recentDocumentURLs();
                return std::find(urls.begin(), urls.end(), url) != urls.end();
            },
            120000);
    };
    recents->addRecentDocument(share / "a.db");
    ASSERT_TRUE(recorded(share / "a.db"));

    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    auto gaveUp = std::make_shared<std::atomic<int>>(0);
    FileBookmark::setStatusCallForTesting(
        [share, answered, gaveUp](const std::string& path, bool followLinks, struct stat& info) {
            if (isAtOrUnder(path, share) && answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                ++*gaveUp;
                return EIO;
            }
            return systemStatus(path, followLinks, info);
        });
    recents->addRecentDocument(documents / "b.db");
    EXPECT_TRUE(recorded(documents / "b.db"));
    EXPECT_EQ(*gaveUp, 0) << "a save waited for the share";
    answer.set_value();
    fs::remove_all(documents);
}

}  // namespace
}  // namespace cobblemere
