// What a list row shows is read within a look's patience beside a share whose server stopped:
// local items are read, the share's wait without holding the reader, no path is looked at twice
// at once, and what a late look brings reaches its rows, never over newer facts.
#include <gtest/gtest.h>

#include <map>

#include "StoppableShare.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "Wait.h"
#include "browser/CMFileItem.h"
#include "browser/FileBookmark.h"
#include "browser/FileDisplayFacts.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"

namespace cobblemere {
namespace {
namespace display_facts {

namespace fs = std::filesystem;

struct GatherCase {
    const char* name;
    int shareItems;   // items on the stopped share, listed before the local one
    bool askedAgain;  // asked about again (new items of the same paths) while their looks hang
    bool movedAway;   // the first share item is moved to a local file meanwhile (a rename followed)
};

// Threads of this process now.
long threadCount() {
    const auto tasks = fs::directory_iterator("/proc/self/task");
    return static_cast<long>(std::distance(fs::begin(tasks), fs::end(tasks)));
}

class GatherDisplayFactsTest : public ::testing::TestWithParam<GatherCase> {};

TEST_P(GatherDisplayFactsTest, LocalItemsAreReadAndTheSharesArriveOnceItAnswers) {
    const GatherCase& c = GetParam();
    const fs::path source = testing::makeTempDir("source"), at = testing::makeTempDir("mount") / "Share";
    fs::create_directories(at);
    for (int i = 0; i < c.shareItems; ++i) testing::writeFile(source / ("s" + std::to_string(i) + ".db"), "s");
    testing::StoppableShare share(source, at);
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    const fs::path local = testing::makeTempDir("local") / "here.sql", moved = local.parent_path() / "moved.db";
    testing::writeFile(local, "select 1;");
    testing::writeFile(moved, "m");

    std::vector<CMFileItemPtr> items;
    for (int i = 0; i < c.shareItems; ++i) items.push_back(CMFileItem::make(at / ("s" + std::to_string(i) + ".db")));
    items.push_back(CMFileItem::make(local));
    std::map<CMFileItem*, int> told;  // how often each item's row was told that facts arrived
    const auto listen = [&told](const CMFileItemPtr& item) {
        CMFileItem* key = item.get();
        item->setFileItemDidChangeForCellDisplaying([&told, key] { ++told[key]; });
    };
    for (const auto& item : items) listen(item);

    share.stop();
    testing::HangCatch hang([&share] { share.resume(); }, FileBookmark::lookUpPatience * 2 + testing::personWaitBound);
    const long threadsBefore = threadCount();
    const std::vector<bool> answered = gatherDisplayFacts(items);
    if (c.shareItems > 20) {
        EXPECT_LT(threadCount() - threadsBefore, c.shareItems) << "the share's looks took a thread each";
    }
    std::vector<CMFileItemPtr> again;
    if (c.askedAgain) {
        // The share's looks hang, each in its own thread; the local one has ended.
        const auto looking = static_cast<std::size_t>(c.shareItems);
        ASSERT_TRUE(testing::waitFor([&] { return displayFactLooksUnfinishedForTesting() == looking; }));
        for (int i = 0; i < c.shareItems; ++i) again.push_back(CMFileItem::make(items[i]->fileURL()));
        for (const auto& item : again) listen(item);
        EXPECT_EQ(gatherDisplayFacts(again), std::vector<bool>(again.size(), false));
        EXPECT_EQ(displayFactLooksUnfinishedForTesting(), looking) << "a path was looked at twice at once";
    }
    if (c.movedAway) {
        items.front()->presentedItemDidMove(moved);
        EXPECT_EQ(gatherDisplayFacts({items.front()}), std::vector<bool>{true});
    }
    EXPECT_FALSE(hang.end()) << "the reader waited for the share";

    const auto facts = items.back()->displayFacts();
    ASSERT_TRUE(answered.back() && facts) << "the local item was not read";
    EXPECT_EQ(facts->itemType, FileDisplayFacts::read(local).itemType);
    EXPECT_EQ(facts->size, fs::file_size(local));
    for (int i = 0; i < c.shareItems; ++i) {
        EXPECT_FALSE(answered[i]) << i;
        if (i > 0 || !c.movedAway) {
            EXPECT_FALSE(items[i]->displayFacts()) << i;
        }
    }

    share.resume();
    ASSERT_TRUE(testing::waitFor([] { return displayFactLooksUnfinishedForTesting() == 0; }));
    ASSERT_TRUE(testing::drain());  // the rows told meanwhile are told
    std::vector<CMFileItemPtr> waited(items.begin(), items.end() - 1);
    waited.insert(waited.end(), again.begin(), again.end());
    for (const auto& item : waited) {
        const auto arrived = item->displayFacts();
        ASSERT_TRUE(arrived) << item->fileURL();
        // The moved item keeps what was read at its new place.
        EXPECT_EQ(arrived->url, item->fileURL());
        EXPECT_TRUE(arrived->attributesRead) << item->fileURL();
        EXPECT_GT(told[item.get()], 0) << item->fileURL() << ": its row was not told";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GatherDisplayFactsTest,
                         ::testing::Values(GatherCase{"oneShareItem", 1, false, false},
                                           GatherCase{"moreShareItemsThanLooksSideBySide", 40, false, false},
                                           GatherCase{"askedAgainWhileItsLookHangs", 3, true, false},
                                           GatherCase{"movedAwayWhileItsLookHangs", 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A row's link mark says whether its item lies in the documents folder, links followed, whatever
// the order of the list's rows and however many folders they lie in: told of each row as the
// whole-path test tells it of that row alone; its date, size and kind are those of the row read alone.
TEST(DisplayFactsLinkIndicator, EveryRowIsMarkedAsTheWholePathTestTellsIt) {
    const fs::path documents = CobblemereConstants::documentsDirectoryURL();
    const fs::path inside = documents / "link-marks";
    fs::remove_all(inside);  // left by a run that failed
    const fs::path outside = testing::makeTempDir("link-marks");
    for (const char* folder : {"a", "b", "c"}) fs::create_directories(inside / folder);
    fs::create_directories(outside / "plain");
    for (const char* file : {"a/x.db", "b/y.db", "c/z.db"}) testing::writeFile(inside / file);
    testing::writeFile(outside / "plain" / "o.db");
    fs::create_symlink(outside / "plain" / "o.db", inside / "a" / "out.db");  // leads out
    fs::create_symlink(inside / "a" / "x.db", outside / "plain" / "in.db");   // leads in
    fs::create_directory_symlink(inside / "b", outside / "to-b");             // a folder leading in
    fs::create_directory_symlink(documents, outside / "docs-link");           // the documents folder
    // Named as the documents folder, elsewhere: a folder of its own, and a link to it.
    const std::string documentsName = canonicalPath(documents).filename().string();
    fs::create_directories(outside / "plain" / documentsName);
    fs::create_directories(outside / "named");
    fs::create_directory_symlink(documents, outside / "named" / documentsName);

    const std::vector<fs::path> urls = {inside / "a" / "x.db",
                                        inside / "b" / "y.db",
                                        outside / "plain" / "o.db",
                                        inside / "c" / "z.db",
                                        inside / "a" / "out.db",
                                        outside / "plain" / "in.db",
                                        outside / "to-b" / "y.db",
                                        inside / "b" / "gone.db",
                                        outside / "plain" / "gone.db",
                                        documents,
                                        outside / "docs-link",
                                        outside / "plain" / documentsName,
                                        outside / "named" / documentsName,
                                        inside / "a",
                                        inside / "c" / "z.db",
                                        outside / "to-b" / "y.db"};
    std::vector<CMFileItemPtr> items;
    for (const auto& url : urls) items.push_back(CMFileItem::make(url));
    gatherDisplayFacts(items);
    for (const auto& item : items) {
        const auto url = item->fileURL();
        const auto facts = item->displayFacts();
        ASSERT_TRUE(facts) << url;
        const std::string expected = urlIsInsideDocumentsDirectory(url) ? "" : "FileLinkIndicator";
        EXPECT_EQ(facts->linkIndicator, expected) << url;
        const FileDisplayFacts alone = FileDisplayFacts::read(url);
        EXPECT_EQ(alone.linkIndicator, expected) << url << " read alone";
        // What the row shows of the item itself is what its own status call tells, links followed,
        // however the list looked at it first.
        EXPECT_EQ(facts->attributesRead, alone.attributesRead) << url;
        EXPECT_EQ(facts->size, alone.size) << url;
        EXPECT_EQ(facts->modified, alone.modified) << url;
        EXPECT_EQ(facts->isDirectory, alone.isDirectory) << url;
        EXPECT_EQ(facts->itemType, alone.itemType) << url;
    }
    EXPECT_EQ(items[4]->displayFacts()->size, 1u) << "a link's row shows the file it leads to";
    EXPECT_TRUE(items[10]->displayFacts()->isDirectory) << "a link to a folder shows a folder";
    // The marks the cases were built for, so that the whole-path test is not taken on trust.
    EXPECT_EQ(items[0]->displayFacts()->linkIndicator, "");
    EXPECT_EQ(items[2]->displayFacts()->linkIndicator, "FileLinkIndicator");
    EXPECT_EQ(items[4]->displayFacts()->linkIndicator, "FileLinkIndicator");
    EXPECT_EQ(items[5]->displayFacts()->linkIndicator, "");
    EXPECT_EQ(items[9]->displayFacts()->linkIndicator, "");
    EXPECT_EQ(items[10]->displayFacts()->linkIndicator, "");
    EXPECT_EQ(items[11]->displayFacts()->linkIndicator, "FileLinkIndicator");
    EXPECT_EQ(items[12]->displayFacts()->linkIndicator, "");
    fs::remove_all(inside);
    fs::remove_all(outside);
}

}  // namespace display_facts
}  // namespace
}  // namespace cobblemere
