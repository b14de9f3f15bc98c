// Whether a bookmarked folder is gone or only out of reach is told by its file system, and a
// file system that hangs never holds a save up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <thread>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "Wait.h"
#include "browser/BrowserPathRules.h"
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

// The recent documents' saves do not wait for a share that hangs either, and keep its entries in
// their place until it answers again; an entry on a drive that is away is written away as before.
TEST_F(BookmarkWhereabouts, RecentDocumentsAreSavedWhileAShareHangs) {
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / "where";
    const fs::path share = documents / "Share";
    const fs::path drive = documents / "Drive";
    fs::create_directories(share);
    fs::create_directories(drive);
    for (const fs::path& file : {share / "a.db", documents / "b.db", documents / "old.db", drive / "c.db"})
        testing::writeFile(file);
    auto recorded = [&](const fs::path& url) {
        // Long enough for a save that waits for the hung share to end, so that it shows.
        return testing::waitFor(
            [&] {
                auto urls = recents->recentDocumentURLs();
                return std::find(urls.begin(), urls.end(), url) != urls.end();
            },
            120000);
    };
    mountDriveAt(drive);
    for (const fs::path& file : {documents / "old.db", share / "a.db", drive / "c.db"}) {
        recents->addRecentDocument(file);
        ASSERT_TRUE(recorded(file));
    }

    // The share stops answering; the drive is unplugged (its mount point is an empty folder).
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
    fs::remove(drive / "c.db");
    recents->addRecentDocument(documents / "b.db");
    EXPECT_TRUE(recorded(documents / "b.db"));
    EXPECT_EQ(*gaveUp, 0) << "a save waited for the share";
    auto storedRecents = [&] {
        std::vector<fs::path> paths;
        if (auto array = UserDefaults(standard->path()).arrayValue(CMRecentsManager::storageKey))
            for (const auto& entry : *array)
                if (auto bytes = entry.bytesValue()) paths.push_back(FileBookmark::recordedPath(*bytes).value_or(""));
        return paths;
    };
    ASSERT_TRUE(testing::drain(recents->execQueue()));
    EXPECT_EQ(storedRecents(), (std::vector<fs::path>{documents / "b.db", share / "a.db", documents / "old.db"}));
    EXPECT_EQ(recents->recentDocumentURLs(), (std::vector<fs::path>{documents / "b.db", documents / "old.db"}));

    // Answering again, the share's document is listed in its place after a later check.
    answer.set_value();
    EXPECT_TRUE(testing::waitFor(
        [&] {
            std::promise<void> checked;
            recents->removeRecentDocuments({}, [&] { checked.set_value(); });
            checked.get_future().wait();
            return recents->recentDocumentURLs() ==
                   std::vector<fs::path>{documents / "b.db", share / "a.db", documents / "old.db"};
        },
        int(testing::personWaitBound.count())));
    fs::remove_all(documents);
}

// A file system that answers, only slower than a lookup's patience (a network share, a starved
// machine): what the user adds is kept, shown and recorded as recent all the same, once, also
// when the store holds it spelled otherwise.
TEST_F(BookmarkWhereabouts, AnItemAddedOnAFileSystemSlowerThanTheLookupsPatienceIsKept) {
    const fs::path slow = place / "Slow";
    fs::create_directories(slow);
    for (const char* name : {"a.db", "b.db"}) testing::writeFile(slow / name);
    const auto delay = FileBookmark::lookUpPatience + std::chrono::milliseconds(500);
    FileBookmark::setStatusCallForTesting([slow, delay](const std::string& path, bool followLinks, struct stat& info) {
        // The files are slow; their folder answers at once.
        if (path.rfind(slow.string() + "/", 0) == 0) std::this_thread::sleep_for(delay);
        return systemStatus(path, followLinks, info);
    });
    auto recorded = [&](const fs::path& url) {
        return testing::waitFor(
            [&] {
                auto urls = recents->recentDocumentURLs();
                return std::find(urls.begin(), urls.end(), url) != urls.end();
            },
            int(testing::personWaitBound.count()));
    };
    auto isShown = [&](const fs::path& url) {
        const auto items = shown();
        return std::any_of(items.begin(), items.end(),
                           [&](const fs::path& item) { return normalisedItemPath(item) == normalisedItemPath(url); });
    };

    manager->addExternalURL(slow / "a.db", true);
    EXPECT_EQ(storedPaths(), (std::vector<fs::path>{slow / "a.db"}));
    EXPECT_TRUE(isShown(slow / "a.db"));
    EXPECT_TRUE(recorded(slow / "a.db"));
    manager->addExternalURL(slow / "a.db", true);
    EXPECT_EQ(storedPaths(), (std::vector<fs::path>{slow / "a.db"}));
    EXPECT_TRUE(isShown(slow / "a.db"));

    // b.db is stored already, spelled otherwise (by another program or an older build).
    auto bookmark = FileBookmark::create(slow / "b.db");
    ASSERT_TRUE(bookmark);
    std::string text(bookmark->begin(), bookmark->end());
    const std::string plain = (slow / "b.db").string(), spelled = (slow / "." / "b.db").string();
    text.replace(text.find(plain), plain.size(), spelled);
    auto entries = appGroup->arrayValue(CMExternalFilesManager::storageKey).value_or(PropertyValue::Array{});
    entries.emplace_back(FileBookmark::Data(text.begin(), text.end()));
    ASSERT_TRUE(appGroup->set(CMExternalFilesManager::storageKey, PropertyValue(std::move(entries))));
    manager->addExternalURL(slow / "b.db", true);
    EXPECT_EQ(storedPaths(), (std::vector<fs::path>{slow / "." / "b.db", slow / "a.db"}));
    EXPECT_TRUE(isShown(slow / "b.db"));
    EXPECT_TRUE(recorded(slow / "b.db"));
}

// What a lookup gives for a bookmark, by how its file system answers and what the caller has just
// seen: only the path just seen is taken without a look.
TEST_F(BookmarkWhereabouts, OnlyThePathJustSeenIsFoundWithoutALook) {
    using W = FileBookmark::Whereabouts;
    const fs::path file = place / "f.db";
    testing::writeFile(file);
    const auto bookmark = FileBookmark::create(file);
    ASSERT_TRUE(bookmark);
    enum class Answer { never, found, missing, error };  // `never`: hangs until the case ends
    struct Case {
        Answer answer;
        fs::path seen;
        W expected;
        bool answered;
        bool looked;
    };
    const std::vector<Case> cases = {
        {Answer::never, file, W::found, true, false},
        {Answer::never, place / "." / "f.db", W::found, true, false},
        {Answer::never, place / "other.db", W::unreachable, false, true},
        {Answer::never, {}, W::unreachable, false, true},
        {Answer::found, place / "other.db", W::found, true, true},
        {Answer::missing, {}, W::gone, true, true},
        {Answer::error, {}, W::unreachable, true, true},
    };
    for (const auto& c : cases) {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        auto looks = std::make_shared<std::atomic<int>>(0);
        FileBookmark::setStatusCallForTesting(
            [file, answer = c.answer, released, looks](const std::string& path, bool followLinks, struct stat& info) {
                if (path == file.string()) {
                    ++*looks;
                    if (answer == Answer::never) released.wait();
                    if (answer == Answer::missing) return ENOENT;
                    if (answer == Answer::error) return EIO;
                }
                return systemStatus(path, followLinks, info);
            });
        const auto lookup = FileBookmark::lookUp({*bookmark}, c.seen).at(0);
        const std::string what = std::to_string(int(c.answer)) + " seen " + c.seen.string();
        EXPECT_EQ(lookup.whereabouts, c.expected) << what;
        EXPECT_EQ(lookup.answered, c.answered) << what;
        EXPECT_EQ(*looks > 0, c.looked) << what;
        if (c.expected == W::found) {
            EXPECT_EQ(lookup.url, file) << what;
        }
        // The hung look comes back before the next case, or that case would skip it as hung.
        release.set_value();
        FileBookmark::setStatusCallForTesting({});
        ASSERT_TRUE(testing::waitFor(
            [&] { return FileBookmark::lookUp({*bookmark}).at(0).whereabouts == W::found; },
            int(testing::personWaitBound.count())));
    }
}

}  // namespace
}  // namespace cobblemere
