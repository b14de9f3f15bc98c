/*
 * Checks how the last browsed location is saved, loaded and turned back into a list of folders to
 * reopen. Each fixture test works in its own temporary directory, with a settings store and a
 * documents folder inside it. Locations reach the store through save or as hand-written entries,
 * come back through load on the location queue, and are expanded by foldersToRestore against the
 * sources the test has set up. The last test needs no fixture and checks only the conversion from
 * raw numbers to enumeration values.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "Wait.h"
#include "TestEnvironment.h"
#include "browser/BrowseLastLocation.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {

using testing::writeFile;
namespace fs = std::filesystem;

class LastLocation : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing::makeTempDir();
        store = std::make_unique<UserDefaults>(dir / "standard.json");
        sources.documentsFolder = dir / "Docs";
        fs::create_directories(sources.documentsFolder);
    }
    void TearDown() override {
        // An empty synchronous block makes teardown wait its turn on the queue before the store,
        // which blocks there may use by raw pointer, is destroyed.
        BrowseLastLocation::queue().sync([] {});
    }
    BrowseLastLocation load(BrowseGoal goal) {
        BrowseLastLocation location;
        // Capturing locals by reference works because sync returns only after the block has run.
        BrowseLastLocation::queue().sync([&] { location = BrowseLastLocation::load(goal, store.get()); });
        return location;
    }
    BrowseLastLocation at(BrowseType type, const fs::path& url) {
        // The bookmark is dereferenced unchecked, so the path must exist before this is called.
        return BrowseLastLocation{BrowseGoal::browse, type, *FileBookmark::create(url)};
    }

    fs::path dir;
    std::unique_ptr<UserDefaults> store;
    BrowseLastLocation::Sources sources;
};

TEST_F(LastLocation, FirstLaunchAndMalformedEntriesReadAsThisDeviceWithNothingSaved) {
    auto first = load(BrowseGoal::pickCSV);
    EXPECT_EQ(first.browseType, BrowseType::localFile);
    EXPECT_TRUE(first.fileBookmark.empty());
    EXPECT_TRUE(first.foldersToRestore(sources, store.get()).empty());

    // Types 999 and 1003 sit just outside the range 1000 to 1002, and "1000" is text rather than a
    // number, so all three fall back to localFile. The bookmark is text in every case and must
    // read as empty even when the type is valid.
    struct Case {
        PropertyValue type;
        BrowseType expected;
    } cases[] = {{PropertyValue(999), BrowseType::localFile},
                 {PropertyValue(1003), BrowseType::localFile},
                 {PropertyValue("1000"), BrowseType::localFile},
                 {PropertyValue(1000), BrowseType::recents},
                 {PropertyValue(1002), BrowseType::externalFile}};
    for (const auto& c : cases) {
        PropertyValue::Dictionary entry{{"BrowseType", c.type}, {"FileBookmark", PropertyValue("not data")}};
        // Key "0" is the entry that load reads for the browse goal.
        store->set(BrowseLastLocation::storageKey,
                   PropertyValue(PropertyValue::Dictionary{{"0", PropertyValue(entry)}}));
        auto location = load(BrowseGoal::browse);
        EXPECT_EQ(location.browseType, c.expected);
        EXPECT_TRUE(location.fileBookmark.empty());
    }
}

TEST_F(LastLocation, GoalsKeepSeparateLocations) {
    fs::create_directories(sources.documentsFolder / "A");
    fs::create_directories(sources.documentsFolder / "B");
    BrowseLastLocation::save(
        {BrowseGoal::browse, BrowseType::localFile, *FileBookmark::create(sources.documentsFolder / "A")}, store.get());
    BrowseLastLocation::save(
        {BrowseGoal::pickCSV, BrowseType::localFile, *FileBookmark::create(sources.documentsFolder / "B")},
        store.get());
    EXPECT_EQ(FileBookmark::resolve(load(BrowseGoal::browse).fileBookmark), sources.documentsFolder / "A");
    EXPECT_EQ(FileBookmark::resolve(load(BrowseGoal::pickCSV).fileBookmark), sources.documentsFolder / "B");
}

TEST_F(LastLocation, RestoresEveryFolderBelowTheBase) {
    auto deep = sources.documentsFolder / "one" / "two" / "three";
    writeFile(deep / "x.db");
    // The order is outermost first and leaves out the base: one, then one/two, then one/two/three.
    EXPECT_EQ(at(BrowseType::localFile, deep).foldersToRestore(sources, store.get()),
              (std::vector<fs::path>{sources.documentsFolder / "one", sources.documentsFolder / "one" / "two", deep}));
    // A saved file restores its folder.
    EXPECT_EQ(at(BrowseType::localFile, deep / "x.db").foldersToRestore(sources, store.get()).back(), deep);
    EXPECT_TRUE(at(BrowseType::localFile, sources.documentsFolder).foldersToRestore(sources, store.get()).empty());
}

TEST_F(LastLocation, ExternalBaseIsOpenedItselfAndForgottenOnceRemoved) {
    auto external = dir / "Provider" / "Box";
    fs::create_directories(external / "inner");
    fs::create_directories(dir / "Provider" / "Bo");
    // "Provider/Bo" is a textual prefix of "Provider/Box/inner" but not a parent folder, so
    // matching has to go by whole path components.
    sources.externalItems.insert(CMFileItem::make(dir / "Provider" / "Bo"));  // a name prefix only
    sources.externalItems.insert(CMFileItem::make(external));
    auto location = at(BrowseType::externalFile, external / "inner");
    EXPECT_EQ(location.foldersToRestore(sources, store.get()), (std::vector<fs::path>{external, external / "inner"}));

    // A newly made item for the same path removes the earlier one, so the set compares items by
    // value, not by pointer.
    sources.externalItems.erase(CMFileItem::make(external));
    // Saving first gives the store a bookmark to lose: foldersToRestore then finds no base, and
    // the reload shows the type kept but the bookmark cleared.
    BrowseLastLocation::save(location, store.get());
    EXPECT_TRUE(location.foldersToRestore(sources, store.get()).empty());
    auto forgotten = load(BrowseGoal::browse);
    EXPECT_EQ(forgotten.browseType, BrowseType::externalFile);
    EXPECT_TRUE(forgotten.fileBookmark.empty());
}

TEST_F(LastLocation, AFolderOutsideTheDocumentsFolderIsNeverRestoredAsLocal) {
    fs::create_directories(dir / "Docs2" / "x");  // shares the documents folder's name as a prefix
    EXPECT_TRUE(at(BrowseType::localFile, dir / "Docs2" / "x").foldersToRestore(sources, store.get()).empty());
}

// Probes both edges: goal 5 is the last valid one, while 6 and -1 give an empty result instead of
// a default.
TEST(BrowseGoal, RawValuesOutsideTheEnumerationGiveNothing) {
    EXPECT_EQ(browseGoalFromRaw(5), BrowseGoal::pickFolder);
    EXPECT_FALSE(browseGoalFromRaw(6));
    EXPECT_FALSE(browseGoalFromRaw(-1));
    EXPECT_EQ(browseTypeFromRaw(1001), BrowseType::localFile);
    EXPECT_FALSE(browseTypeFromRaw(999));
    EXPECT_FALSE(browseTypeFromRaw(1003));
}

}  // namespace
}  // namespace cobblemere
