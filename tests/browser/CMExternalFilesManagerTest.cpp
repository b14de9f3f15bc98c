#include <gtest/gtest.h>

#include <cerrno>

#include "TestFiles.h"
#include "Wait.h"
#include "TestEnvironment.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMExternalFileList.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {

using testing::waitFor;
using testing::writeFile;
namespace fs = std::filesystem;

class ExternalFiles : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = testing::makeTempDir();
        standard = std::make_unique<UserDefaults>(dir / "standard.json");
        appGroup = std::make_unique<UserDefaults>(dir / "group.json");
        place = dir / "provider";
        fs::create_directories(place);
        recents =
            CMRecentsManager::make(*standard, [this] { return manager ? manager->fileItems() : CMFileItemSet{}; });
        manager = makeManager();
        token = NotificationCenter::defaultCenter().addObserver(CMExternalFilesManager::didChangeNotificationName,
                                                                [this](const Notification& n) {
                                                                    if (n.object == manager.get()) ++notifications;
                                                                });
    }
    void TearDown() override {
        EXPECT_TRUE(testing::drain());
        EXPECT_TRUE(testing::drain(recents->execQueue()));
        manager.reset();
        recents.reset();
    }
    std::shared_ptr<CMExternalFilesManager> makeManager() {
        return CMExternalFilesManager::make(*standard, appGroup.get(), [this] { return recents.get(); });
    }
    std::vector<fs::path> urls() const {
        std::vector<fs::path> result;
        for (const auto& item : manager->fileItems()) result.push_back(item->fileURL());
        std::sort(result.begin(), result.end());
        return result;
    }
    std::size_t storedCount() const {
        auto array = appGroup->arrayValue(CMExternalFilesManager::storageKey);
        return array ? array->size() : 0;
    }

    std::unique_ptr<UserDefaults> standard, appGroup;
    fs::path place;
    std::shared_ptr<CMRecentsManager> recents;
    std::shared_ptr<CMExternalFilesManager> manager;
    int notifications = 0;
    ObserverToken token;
};

TEST_F(ExternalFiles, AddingTheSameFolderTwiceStoresOneBookmarkButSavesBothTimes) {
    fs::create_directories(place / "Docs");
    manager->addExternalURL(place / "Docs", true);
    manager->addExternalURL(place / "Docs/", true);
    EXPECT_EQ(storedCount(), 1u);
    EXPECT_TRUE(waitFor([&] { return notifications == 2; }));
    auto items = manager->fileItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE((*items.begin())->isPresenting());
    EXPECT_TRUE((*items.begin())->isAccessingExternalResource());
    ASSERT_TRUE(testing::drain());
    EXPECT_TRUE(recents->recentDocumentURLs().empty());  // a folder is never a recent document
}

// Two windows on one settings folder bookmark a folder each: both bookmarks are on disk, and a
// removal by one takes out only the folder it removed.
TEST_F(ExternalFiles, TwoWindowsKeepEachOthersBookmarks) {
    fs::create_directories(place / "First");
    fs::create_directories(place / "Second");
    UserDefaults secondStandard(standard->path()), secondGroup(appGroup->path());
    auto second = CMExternalFilesManager::make(secondStandard, &secondGroup, {});
    manager->addExternalURL(place / "First", false);
    second->addExternalURL(place / "Second", false);
    auto bookmarked = [&] {
        std::vector<fs::path> paths;
        for (const auto& entry : UserDefaults(appGroup->path())
                                     .arrayValue(CMExternalFilesManager::storageKey)
                                     .value_or(PropertyValue::Array{}))
            paths.push_back(FileBookmark::recordedPath(*entry.bytesValue()).value_or(""));
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(bookmarked(), (std::vector<fs::path>{place / "First", place / "Second"}));
    manager->removeFileItems({CMFileItem::make(place / "First")});
    EXPECT_EQ(bookmarked(), (std::vector<fs::path>{place / "Second"}));
    ASSERT_TRUE(testing::drain());
}

TEST_F(ExternalFiles, AddingAFileCanRecordItAsRecent) {
    writeFile(place / "a.db");
    manager->addExternalURL(place / "a.db", true);
    EXPECT_TRUE(waitFor([&] { return recents->recentDocumentURLs() == std::vector<fs::path>{place / "a.db"}; }));
}

TEST_F(ExternalFiles, RemovingTakesOutExactlyTheChosenItems) {
    for (auto name : {"a.db", "b.db", "c.db"}) {
        writeFile(place / name);
        manager->addExternalURL(place / name, false);
    }
    // As many items as are bookmarked, but not all of them distinct: only a and b go.
    auto a = CMFileItem::make(place / "a.db");
    manager->removeFileItems({a, a, CMFileItem::make(place / "b.db")});
    EXPECT_EQ(urls(), std::vector<fs::path>{place / "c.db"});
    EXPECT_EQ(storedCount(), 1u);
}

TEST_F(ExternalFiles, EmptyRemovalDropsOnlyUnreachableItems) {
    writeFile(place / "kept.db");
    writeFile(place / "gone.db");
    writeFile(place / "trashed.db");
    for (auto name : {"kept.db", "gone.db", "trashed.db"}) manager->addExternalURL(place / name, false);
    fs::remove(place / "gone.db");
    auto trash = xdgTrashDirectory() / "files";
    fs::create_directories(trash);
    fs::rename(place / "trashed.db", trash / "trashed.db");
    int before = notifications;
    manager->removeFileItems({});
    EXPECT_EQ(urls(), std::vector<fs::path>{place / "kept.db"});
    EXPECT_TRUE(waitFor([&] { return notifications > before; }));
}

TEST_F(ExternalFiles, SurviveARestartAndMigrateALegacyList) {
    fs::create_directories(place / "One");
    fs::create_directories(place / "Two");
    manager->addExternalURL(place / "One", false);
    auto restarted = makeManager();
    ASSERT_EQ(restarted->fileItems().size(), 1u);

    // An older installation kept the list in the standard store: it joins the group's copy.
    PropertyValue::Array legacy{PropertyValue(*FileBookmark::create(place / "Two"))};
    standard->set(CMExternalFilesManager::storageKey, PropertyValue(legacy));
    auto migrated = makeManager();
    ASSERT_EQ(migrated->fileItems().size(), 2u);
    EXPECT_EQ(storedCount(), 2u);
    EXPECT_FALSE(standard->object(CMExternalFilesManager::storageKey));

    // Without a group store the legacy list stays where it is.
    standard->set(CMExternalFilesManager::storageKey, PropertyValue(legacy));
    auto withoutGroup = CMExternalFilesManager::make(*standard, nullptr, {});
    EXPECT_TRUE(withoutGroup->fileItems().empty());
    EXPECT_TRUE(standard->arrayValue(CMExternalFilesManager::storageKey));
}

// Entries the build cannot read or reach now (on an unplugged drive) stay in the store through
// every addition and removal; only the removed item's entry goes.
TEST_F(ExternalFiles, UnreadableAndUnreachableEntriesAreNeverWrittenAway) {
    fs::create_directories(place / "A");
    fs::create_directories(place / "C");
    fs::create_directories(place / "Unplugged");
    const PropertyValue a(*FileBookmark::create(place / "A"));
    const PropertyValue c(*FileBookmark::create(place / "C"));
    // Made while a drive was mounted there, which is now unplugged: the folder is on no file
    // system that is mounted.
    FileBookmark::setStatusCallForTesting([](const std::string& path, bool, struct stat& info) {
        if (::lstat(path.c_str(), &info) != 0) return errno;
        info.st_dev = 4242;
        return 0;
    });
    const PropertyValue unplugged(*FileBookmark::create(place / "Unplugged"));
    FileBookmark::setStatusCallForTesting({});
    fs::remove(place / "Unplugged");
    const PropertyValue text("not a bookmark");
    const PropertyValue garbage(PropertyValue::Bytes{1, 2, 3});
    using Array = PropertyValue::Array;
    struct Case {
        PropertyValue stored;
        Array afterAdding;    // C added
        Array afterRemoving;  // then A removed
    } cases[] = {
        {Array{a, text}, {a, c, text}, {c, text}},
        {Array{unplugged, a}, {unplugged, a, c}, {unplugged, c}},  // in its place
        {Array{a, garbage}, {a, c, garbage}, {c, garbage}},
        {text, {c, text}, {c, text}},  // not a list at all: kept as an entry
    };
    for (const auto& k : cases) {
        // The last case's manager goes first: a mount elsewhere has it look at its unreachable
        // entry again and save, which would land on top of this case's list.
        manager.reset();
        appGroup->set(CMExternalFilesManager::storageKey, k.stored);
        manager = makeManager();
        manager->addExternalURL(place / "C", false);
        EXPECT_EQ(appGroup->object(CMExternalFilesManager::storageKey), PropertyValue(k.afterAdding));
        manager->removeFileItems({CMFileItem::make(place / "A")});
        EXPECT_EQ(appGroup->object(CMExternalFilesManager::storageKey), PropertyValue(k.afterRemoving));
        ASSERT_TRUE(testing::drain());
    }
}

// A list the store cannot even hold (a null among the entries) is left byte for byte as it is.
TEST_F(ExternalFiles, AListTheStoreCannotHoldIsNeverReplaced) {
    const auto file = appGroup->path();
    const std::string stored = R"({"ExternalFiles": [{"$data": "e30="}, null], "Other": 1})";
    writeFile(file, stored);
    manager.reset();
    appGroup = std::make_unique<UserDefaults>(file);
    manager = makeManager();
    fs::create_directories(place / "C");
    manager->addExternalURL(place / "C", false);
    EXPECT_EQ(testing::readFile(file), stored);
}

TEST_F(ExternalFiles, ListSortsByNameAndFiltersTheRawName) {
    for (auto name : {"gamma", "Beta", "alpha", ".Delta.db.icloud"}) {
        writeFile(place / name);
        manager->addExternalURL(place / name, false);
    }
    auto list = CMExternalFileList::make({}, manager);
    bool loaded = false;
    list->reload([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    std::vector<std::string> names;
    for (const auto& item : list->fileItems()) names.push_back(item->fileURL().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", ".Delta.db.icloud", "gamma"}));
    list->setFilterText("icloud");
    ASSERT_EQ(list->filteredFileItems().size(), 1u);

    bool changed = false;
    list->setExternalFileListDidChange([&] { changed = true; });
    manager->removeFileItems({CMFileItem::make(place / "alpha")});
    EXPECT_TRUE(waitFor([&] { return changed && list->fileItems().size() == 3; }));
}

}  // namespace
}  // namespace cobblemere
