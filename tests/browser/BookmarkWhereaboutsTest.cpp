// Whether a bookmarked folder is gone or only out of reach is told by its file system, and a
// file system that hangs never holds a save up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "Wait.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsList.h"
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
        60000))
        << "stored: " << storedPaths().size();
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
        ASSERT_TRUE(testing::waitFor([&] { return FileBookmark::lookUp({*bookmark}).at(0).whereabouts == W::found; },
                                     int(testing::personWaitBound.count())));
    }
}

// Looks at `held` (and below it) hang until `release` is told; the rest answer as usual.
FileBookmark::StatusCall holdingLooksAt(const fs::path& held, std::shared_future<void> release) {
    return [held, release](const std::string& path, bool followLinks, struct stat& info) {
        if (isAtOrUnder(path, held)) release.wait();
        return systemStatus(path, followLinks, info);
    };
}

// Runs a check of the recents on their queue and waits for it.
void recheck(CMRecentsManager& recents) {
    std::promise<void> checked;
    recents.removeRecentDocuments({}, [&] { checked.set_value(); });
    checked.get_future().wait();
}

// An item added while its file system does not answer is recorded by its path alone, and the
// entry is never rewritten after (a removal by another window still matches it). Answering
// again, the item is listed; deleted, it leaves at the next save, as any other. A folder added
// so, handed over as a document to open, is never kept as a recent document.
TEST_F(BookmarkWhereabouts, AnItemAddedUnansweredIsListedAndLeavesOnceDeleted) {
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / "path-alone";
    const fs::path document = documents / "held.db", folder = place / "Held";
    fs::create_directories(documents);
    fs::create_directories(folder);
    testing::writeFile(document);
    auto storedEntry = [&](UserDefaults& store, const char* key, const fs::path& path) {
        std::optional<FileBookmark::Data> found;
        if (auto array = UserDefaults(store.path()).arrayValue(key))
            for (const auto& entry : *array)
                if (auto bytes = entry.bytesValue())
                    if (FileBookmark::recordedPath(*bytes) == path) found = *bytes;
        return found;
    };
    struct Case {
        const char* what;
        fs::path item;
        UserDefaults* store;
        const char* key;
        std::function<void()> add, check;
        std::function<bool()> listed;
    };
    const std::vector<Case> cases = {
        {"recent document", document, standard.get(), CMRecentsManager::storageKey,
         [&] { recents->addRecentDocument(document); }, [&] { recheck(*recents); },
         [&] { return recents->recentDocumentURLs() == std::vector<fs::path>{document}; }},
        {"external folder", folder, appGroup.get(), CMExternalFilesManager::storageKey,
         [&] { manager->addExternalURL(folder, true); }, [&] { manager->removeFileItems({}); },
         [&] { return shown() == std::vector<fs::path>{folder}; }},
    };
    for (const auto& c : cases) {
        std::promise<void> release;
        FileBookmark::setStatusCallForTesting(holdingLooksAt(c.item, release.get_future().share()));
        c.add();
        ASSERT_TRUE(testing::drain(recents->execQueue())) << c.what;
        const auto pathAlone = storedEntry(*c.store, c.key, c.item);
        ASSERT_TRUE(pathAlone) << c.what;
        EXPECT_TRUE(FileBookmark::recordsPathAlone(*pathAlone)) << c.what;

        release.set_value();
        FileBookmark::setStatusCallForTesting({});
        ASSERT_TRUE(testing::waitFor([] { return FileBookmark::looksRunningForTesting() == 0; },
                                     int(testing::personWaitBound.count())));
        c.check();
        ASSERT_TRUE(testing::drain(recents->execQueue())) << c.what;
        EXPECT_TRUE(c.listed()) << c.what;
        EXPECT_EQ(storedEntry(*c.store, c.key, c.item), pathAlone) << c.what << ": the stored entry was rewritten";
        EXPECT_FALSE(storedEntry(*standard, CMRecentsManager::storageKey, folder)) << c.what << ": a folder is recent";

        // Deleted, it leaves at the next save; no entry stays behind unlisted.
        fs::remove_all(c.item);
        c.check();
        ASSERT_TRUE(testing::drain(recents->execQueue())) << c.what;
        EXPECT_FALSE(storedEntry(*c.store, c.key, c.item)) << c.what << ": kept after it was deleted";
    }
    fs::remove_all(documents);
}

// Two windows over one store: one checks its list (the entry recorded by its path alone), then
// the other removes the document. The removal sticks.
TEST_F(BookmarkWhereabouts, ARemovalInOneWindowSticksAfterTheOtherChecks) {
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / "two-windows";
    const fs::path document = documents / "a.db";
    fs::create_directories(documents);
    testing::writeFile(document);
    {
        std::promise<void> release;
        FileBookmark::setStatusCallForTesting(holdingLooksAt(document, release.get_future().share()));
        recents->addRecentDocument(document);
        ASSERT_TRUE(testing::drain(recents->execQueue()));
        release.set_value();
        FileBookmark::setStatusCallForTesting({});
        ASSERT_TRUE(testing::waitFor([] { return FileBookmark::looksRunningForTesting() == 0; },
                                     int(testing::personWaitBound.count())));
    }
    ASSERT_TRUE(standard->waitUntilSaved(std::chrono::seconds(30)));
    UserDefaults secondStore(standard->path());
    auto second = CMRecentsManager::make(secondStore, [] { return CMFileItemSet{}; });
    EXPECT_EQ(second->recentDocumentURLs(), std::vector<fs::path>{document});

    recheck(*recents);
    ASSERT_TRUE(standard->waitUntilSaved(std::chrono::seconds(30)));
    std::promise<void> removed;
    second->removeRecentDocuments({document}, [&] { removed.set_value(); });
    removed.get_future().wait();
    ASSERT_TRUE(secondStore.waitUntilSaved(std::chrono::seconds(30)));
    UserDefaults onDisk(standard->path());
    auto left = onDisk.arrayValue(CMRecentsManager::storageKey).value_or(PropertyValue::Array{});
    EXPECT_TRUE(left.empty()) << "the removed document is back in the store";
    ASSERT_TRUE(testing::drain(second->execQueue()));
    fs::remove_all(documents);
}

// A file replaced by a save (written aside and renamed over it) since its entry was stored, then
// renamed: its presented item, in the external items after a restart and in the recents list
// after it was opened again, follows it and keeps its access.
TEST_F(BookmarkWhereabouts, AnItemReplacedByASaveIsFollowedWhenItMoves) {
    const fs::path box = place / "Box";
    testing::writeFile(box / "a.db");
    testing::writeFile(box / "r.db");
    manager->addExternalURL(box / "a.db", false);
    manager->addExternalURL(box, false);
    recents->addRecentDocument(box / "r.db");
    ASSERT_TRUE(testing::drain(recents->execQueue()));
    for (const char* name : {"a.db", "r.db"}) {
        testing::writeFile(box / (std::string(name) + ".new"), "saved");
        fs::rename(box / (std::string(name) + ".new"), box / name);
    }
    recents->addRecentDocument(box / "r.db");  // opened again
    ASSERT_TRUE(testing::drain(recents->execQueue()));
    manager.reset();
    manager = CMExternalFilesManager::make(*standard, appGroup.get(), [this] { return recents.get(); });
    auto list = CMRecentsList::make({"unrelated.type"}, recents);
    bool loaded = false;
    list->reload([&] { loaded = true; });
    ASSERT_TRUE(testing::waitFor([&] { return loaded; }, int(testing::personWaitBound.count())));

    struct Case {
        const char* what;
        CMFileItemPtr item;
        fs::path from, to;
    };
    std::vector<Case> cases;
    for (const auto& item : manager->fileItems())
        if (item->fileURL() == box / "a.db") cases.push_back({"external item", item, box / "a.db", box / "b.db"});
    for (const auto& item : list->fileItems())
        if (item->fileURL() == box / "r.db") cases.push_back({"recent document", item, box / "r.db", box / "s.db"});
    ASSERT_EQ(cases.size(), 2u);
    for (const auto& c : cases) {
        auto lost = std::make_shared<std::atomic<int>>(0);
        c.item->setFileItemDidLoseAccessPermisson([lost] { ++*lost; });
        ASSERT_TRUE(testing::drainFolderEvents(box));
        fs::rename(c.from, c.to);
        EXPECT_TRUE(testing::waitFor([&] { return c.item->fileURL() == c.to; }, int(testing::personWaitBound.count())))
            << c.what;
        ASSERT_TRUE(testing::drainFolderEvents(box));
        ASSERT_TRUE(testing::drain());
        EXPECT_EQ(*lost, 0) << c.what;
        EXPECT_TRUE(c.item->isPresenting()) << c.what;
    }
    list.reset();
}

// While it lives, the documents folder lies at `moved`, reached through a link left at its own place.
struct DocumentsFolderThroughALink {
    explicit DocumentsFolderThroughALink(fs::path to) : moved(std::move(to)) {
        fs::rename(home, moved);
        fs::create_directory_symlink(moved, home);
    }
    ~DocumentsFolderThroughALink() {
        std::error_code ignored;
        fs::remove(home, ignored);
        fs::rename(moved, home, ignored);
    }
    const fs::path home = CobblemereConstants::documentsDirectoryURL();
    const fs::path moved;
};

// A document is listed whether it lies in the documents folder or in an external folder by its
// own path or through a link, whether the external folder was added through a link, and whether
// the documents folder itself is reached through one; where it lies is told with its links
// resolved.
TEST_F(BookmarkWhereabouts, ADocumentReachedThroughALinkIsListed) {
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / "linked";
    fs::create_directories(documents);
    const fs::path outside = place / "Outside", linked = place / "Linked";
    fs::create_directories(outside);
    fs::create_directories(linked);
    fs::create_directory_symlink(documents, place / "ToDocuments");
    fs::create_directory_symlink(outside, place / "ToOutside");
    fs::create_directory_symlink(linked, place / "ToLinked");
    manager->addExternalURL(outside, false);
    manager->addExternalURL(place / "ToLinked", false);  // the external folder is the link
    for (const fs::path& file : {documents / "a.db", documents / "d.db", outside / "b.db", linked / "c.db"})
        testing::writeFile(file);
    struct Opened {
        fs::path url;
        bool documentsThroughALink;
    };
    const std::vector<Opened> opened = {
        {place / "ToDocuments" / "a.db", false},  // into the documents folder through a link
        {place / "ToOutside" / "b.db", false},    // into an external folder through a link
        {linked / "c.db", false},                 // into an external folder added through a link
        {documents / "d.db", true},               // in the documents folder, itself a link
    };
    // A link in the documents folder to a file outside any of them does not put it there.
    testing::writeFile(place / "elsewhere.db");
    fs::create_symlink(place / "elsewhere.db", documents / "toElsewhere.db");
    recents->addRecentDocument(documents / "toElsewhere.db");
    for (const auto& [url, documentsThroughALink] : opened) {
        std::optional<DocumentsFolderThroughALink> moved;
        if (documentsThroughALink) moved.emplace(place / "Documents");
        recents->addRecentDocument(url);
        ASSERT_TRUE(testing::drain(recents->execQueue()));
        auto urls = recents->recentDocumentURLs();
        EXPECT_TRUE(std::count(urls.begin(), urls.end(), url)) << url << " once added";
        recheck(*recents);
        urls = recents->recentDocumentURLs();
        EXPECT_TRUE(std::count(urls.begin(), urls.end(), url)) << url << " once checked again";
        EXPECT_FALSE(std::count(urls.begin(), urls.end(), documents / "toElsewhere.db"));
    }
    fs::remove_all(documents);
}

// A local document whose look once took longer than the patience (a starved machine) is looked
// at as before by the next check, and listed there.
TEST_F(BookmarkWhereabouts, ALocalDocumentOnceSlowIsListedAtTheNextCheck) {
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / "once-slow";
    const fs::path document = documents / "a.db";
    fs::create_directories(documents);
    testing::writeFile(document);
    recents->addRecentDocument(document);
    ASSERT_TRUE(testing::drain(recents->execQueue()));
    ASSERT_EQ(recents->recentDocumentURLs(), std::vector<fs::path>{document});

    auto slowOnce = std::make_shared<std::atomic<bool>>(true);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const auto delay = FileBookmark::lookUpPatience + std::chrono::milliseconds(500);
    FileBookmark::setStatusCallForTesting(
        [document, slowOnce, answered, delay](const std::string& path, bool followLinks, struct stat& info) {
            if (path == document.string() && slowOnce->exchange(false)) {
                std::this_thread::sleep_for(delay);
                *answered = true;
            }
            return systemStatus(path, followLinks, info);
        });
    recheck(*recents);
    EXPECT_TRUE(recents->recentDocumentURLs().empty()) << "the slow look was waited for";
    // Its look has come back: the next check looks again rather than skipping it.
    ASSERT_TRUE(testing::waitFor([&] { return answered->load() && FileBookmark::looksRunningForTesting() == 0; },
                                 int(testing::personWaitBound.count())));
    recheck(*recents);
    EXPECT_EQ(recents->recentDocumentURLs(), std::vector<fs::path>{document});
    fs::remove_all(documents);
}

// A file in a folder listing whose first look at the disk was slower than a lookup's patience is
// bookmarked all the same, so it is followed when renamed and keeps its access.
TEST_F(BookmarkWhereabouts, AListedFileWhoseFirstLookWasSlowIsFollowedWhenRenamed) {
    const fs::path box = place / "Box";
    testing::writeFile(box / "a.db");
    auto first = std::make_shared<std::atomic<bool>>(true);
    const auto delay = FileBookmark::lookUpPatience + std::chrono::milliseconds(500);
    const fs::path slow = box / "a.db";
    FileBookmark::setStatusCallForTesting(
        [slow, first, delay](const std::string& path, bool followLinks, struct stat& info) {
            if (path == slow.string() && first->exchange(false)) std::this_thread::sleep_for(delay);
            return systemStatus(path, followLinks, info);
        });
    auto item = CMFileItem::make(slow);
    item->startPresenting(true);
    FileBookmark::setStatusCallForTesting({});
    auto lost = std::make_shared<std::atomic<int>>(0);
    item->setFileItemDidLoseAccessPermisson([lost] { ++*lost; });
    ASSERT_TRUE(testing::drainFolderEvents(box));
    fs::rename(box / "a.db", box / "b.db");
    EXPECT_TRUE(
        testing::waitFor([&] { return item->fileURL() == box / "b.db"; }, int(testing::personWaitBound.count())));
    ASSERT_TRUE(testing::drainFolderEvents(box));
    ASSERT_TRUE(testing::drain());
    EXPECT_EQ(*lost, 0) << "access lost on a rename";
    EXPECT_TRUE(item->isPresenting());
    item->stopPresenting();
}

// A recent document replaced by a save after the recents' last check (no check runs), then
// renamed: a recents list made after the save follows it and keeps its access.
TEST_F(BookmarkWhereabouts, ARecentReplacedAfterTheLastCheckIsFollowedByAListMadeLater) {
    const fs::path box = place / "Box";
    testing::writeFile(box / "r.db");
    manager->addExternalURL(box, false);
    recents->addRecentDocument(box / "r.db");
    ASSERT_TRUE(testing::drain(recents->execQueue()));
    ASSERT_TRUE(testing::drain());
    ASSERT_EQ(recents->recentDocumentURLs(), std::vector<fs::path>{box / "r.db"});
    testing::writeFile(box / "r.db.new", "saved");
    fs::rename(box / "r.db.new", box / "r.db");
    auto list = CMRecentsList::make({"unrelated.type"}, recents);
    bool loaded = false;
    list->reload([&] { loaded = true; });
    ASSERT_TRUE(testing::waitFor([&] { return loaded; }, int(testing::personWaitBound.count())));
    CMFileItemPtr item;
    for (const auto& candidate : list->fileItems())
        if (candidate->fileURL() == box / "r.db") item = candidate;
    ASSERT_TRUE(item);
    auto lost = std::make_shared<std::atomic<int>>(0);
    item->setFileItemDidLoseAccessPermisson([lost] { ++*lost; });
    ASSERT_TRUE(testing::drainFolderEvents(box));
    fs::rename(box / "r.db", box / "s.db");
    EXPECT_TRUE(testing::waitFor([&] { return item->fileURL() == box / "s.db" || *lost > 0; },
                                 int(testing::personWaitBound.count())));
    ASSERT_TRUE(testing::drainFolderEvents(box));
    ASSERT_TRUE(testing::drain());
    EXPECT_EQ(item->fileURL(), box / "s.db");
    EXPECT_EQ(*lost, 0) << "the item lost its access when its file was renamed";
    EXPECT_TRUE(item->isPresenting());
    list.reset();
}

}  // namespace
}  // namespace cobblemere
