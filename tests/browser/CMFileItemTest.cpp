/*
 * Checks how file items compare their paths and how an item follows its file while it is
 * presenting. Comparison depends on path rules that are set for the whole process, which the
 * fixture switches to the mobile ones and back. The presenting tests work on real files: they
 * start presenting, move the file, and then either report the move by hand or wait for the folder
 * watch to do so. An item in the documents folder simply takes the new place, while one outside it
 * relies on a bookmark and can lose access.
 */
#include <gtest/gtest.h>

#include <deque>

#include "TestFiles.h"
#include "Wait.h"
#include "TestEnvironment.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMFileItem.h"
#include "foundation/CobblemereConstants.h"
#include "platform/FolderWatcher.h"
#include "platform/PresenterRegistry.h"

#include <unistd.h>

namespace cobblemere {
namespace {

using testing::makeTempDir;
using testing::writeFile;
namespace fs = std::filesystem;

class MobilePathRules : public ::testing::Test {
protected:
    void SetUp() override { setBrowserPathRules(BrowserPathRules::mobileRules()); }
    // The rules are global, so leaving the mobile ones in place would change the result of the
    // Linux tests that follow in the same process.
    void TearDown() override { setBrowserPathRules(BrowserPathRules::linuxRules()); }
};

TEST_F(MobilePathRules, PrivatePrefixIsDroppedForEqualityAndHash) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"/private/var/mobile/x.db", "/var/mobile/x.db", true},
        {"/privateer/x.db", "er/x.db", true},  // a plain eight-character prefix
        {"/var/mobile/X.db", "/var/mobile/x.db", false},
        {"/var/mobile/Containers/Shared/AppGroup/a", "/var/mobile/Containers/Shared/AppGroup/b", false},
    };
    for (const auto& c : cases) {
        auto a = CMFileItem::make(c.a);
        auto b = CMFileItem::make(c.b);
        EXPECT_EQ(a->isEqual(*b), c.equal) << c.a << " vs " << c.b;
        // Equal items must have equal hashes, or the set would look in the wrong bucket. The
        // lookup uses b, a different object from a, so it succeeds only if the set compares by
        // path and not by pointer.
        if (c.equal) {
            EXPECT_EQ(a->hash(), b->hash());
            CMFileItemSet set{a};
            EXPECT_EQ(set.count(b), 1u);
        }
    }
    EXPECT_TRUE(isInTrashFolder("/var/mobile/.Trash/x.db"));
    EXPECT_TRUE(browserPathRules()->isInsideAppGroupContainer("/private/var/mobile/Containers/Shared/AppGroup/x"));
}

// A "." component and a trailing slash make no difference under these rules, but "/private" is an
// ordinary folder here and is kept.
TEST(CMFileItem, LinuxRulesCompareLexicallyNormalPaths) {
    auto a = CMFileItem::make("/home/u/Docs/./x.db");
    auto b = CMFileItem::make("/home/u/Docs/x.db");
    auto folder = CMFileItem::make("/home/u/Docs/");
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_TRUE(folder->isEqual(*CMFileItem::make("/home/u/Docs")));
    EXPECT_FALSE(CMFileItem::make("/private/home/x")->isEqual(*CMFileItem::make("/home/x")));
    auto description = b->description();
    // The expected tail, with its leading space, is 18 characters long. What the description puts
    // before the path is left open.
    EXPECT_EQ(description.substr(description.size() - 18), " /home/u/Docs/x.db");
}

TEST(CMFileItem, LinuxTrashIsTheXdgTrashAndVolumeTrashes) {
    EXPECT_TRUE(isInTrashFolder(xdgTrashDirectory() / "files" / "x.db"));
    // Trash folders on other volumes carry the user's number in their name, so the path is built
    // from the current one.
    EXPECT_TRUE(isInTrashFolder("/media/usb/.Trash-" + std::to_string(::getuid()) + "/files/x.db"));
    // "TrashCan" lies beside the real trash and begins with the same letters. A plain text prefix
    // would accept it, so the match has to end at a path component.
    EXPECT_FALSE(isInTrashFolder(xdgTrashDirectory().parent_path() / "TrashCan" / "x.db"));
    EXPECT_FALSE(isInTrashFolder("/home/u/Documents/x.db"));
}

TEST(CMFileItem, StartPresentingInsideAndOutsideTheDocumentsFolder) {
    auto inside = CobblemereConstants::documentsDirectoryURL() / "in.db";
    auto outside = makeTempDir() / "out.db";
    writeFile(inside);
    writeFile(outside);

    auto local = CMFileItem::make(inside);
    local->startPresenting(true);
    EXPECT_TRUE(local->isRespondsForExternalFileAccessingControl());
    // A file in the documents folder needs no bookmark, even though the item was made responsible
    // for access.
    EXPECT_FALSE(local->bookmarkData());
    EXPECT_FALSE(local->isAccessingExternalResource());
    EXPECT_TRUE(local->isPresenting());

    // The bookmark is made in both cases; only the responsible item also holds access to the file.
    // Stopping gives up presenting and access together.
    for (bool responsible : {true, false}) {
        auto external = CMFileItem::make(outside);
        external->startPresenting(responsible);
        ASSERT_TRUE(external->bookmarkData());
        EXPECT_EQ(FileBookmark::resolve(*external->bookmarkData()), outside);
        EXPECT_EQ(external->isAccessingExternalResource(), responsible);
        EXPECT_TRUE(external->isPresenting());
        external->stopPresenting();
        EXPECT_FALSE(external->isPresenting());
        EXPECT_FALSE(external->isAccessingExternalResource());
    }
    local->stopPresenting();
}

TEST(CMFileItem, MoveInsideTheDocumentsFolderTakesTheNewUrlAndCallsBothHandlers) {
    auto folder = CobblemereConstants::documentsDirectoryURL() / "moves";
    writeFile(folder / "a.db");
    auto item = CMFileItem::make(folder / "a.db");
    item->startPresenting(true);
    std::vector<std::string> calls;
    item->setFileItemDidChange([&] { calls.push_back("change"); });
    item->setFileItemDidChangeForCellDisplaying([&] { calls.push_back("cell"); });
    // This handler is set so that the comparison below also proves it was not called. The same
    // comparison fixes the order: "change" comes before "cell".
    item->setFileItemDidLoseAccessPermisson([&] { calls.push_back("lost"); });

    fs::rename(folder / "a.db", folder / "b.db");
    item->presentedItemDidMove(folder / "b.db");
    EXPECT_EQ(item->fileURL(), folder / "b.db");
    EXPECT_EQ(calls, (std::vector<std::string>{"change", "cell"}));
    item->stopPresenting();
}

TEST(CMFileItem, ExternalItemFollowsItsBookmarkAndIsLostInTheTrash) {
    auto folder = makeTempDir();
    writeFile(folder / "a.db");
    auto item = CMFileItem::make(folder / "a.db");
    item->startPresenting(true);
    int lost = 0, changed = 0;
    item->setFileItemDidChange([&] { ++changed; });
    item->setFileItemDidLoseAccessPermisson([&] { ++lost; });

    // Renamed: the bookmark recognises the same file at its new place.
    fs::rename(folder / "a.db", folder / "b.db");
    item->presentedItemDidMove(folder / "b.db");
    EXPECT_EQ(item->fileURL(), folder / "b.db");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(item->isPresenting());

    // Moved into the trash: lost, unregistered, no change handlers.
    auto trashed = xdgTrashDirectory() / "files" / "b.db";
    // The trash may not exist yet, and the rename needs its target folder. A rename cannot cross
    // file systems either, so the temporary folder and the trash must be on the same one.
    fs::create_directories(trashed.parent_path());
    fs::rename(folder / "b.db", trashed);
    item->presentedItemDidMove(trashed);
    // The item still takes the new URL although it is lost, so its handler can tell where the file
    // went.
    EXPECT_EQ(item->fileURL(), trashed);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(item->isPresenting());
}

TEST(CMFileItem, ExternalItemWhoseBookmarkNoLongerResolvesLosesAccess) {
    auto folder = makeTempDir();
    writeFile(folder / "a.db");
    auto item = CMFileItem::make(folder / "a.db");
    item->startPresenting(true);
    int lost = 0;
    item->setFileItemDidLoseAccessPermisson([&] { ++lost; });
    // With the file gone the bookmark has nothing to resolve to. The item takes the reported URL
    // all the same, but then loses access and stops presenting.
    fs::remove(folder / "a.db");
    item->presentedItemDidMove(folder / "gone.db");
    EXPECT_EQ(item->fileURL(), folder / "gone.db");
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(item->isPresenting());
}

TEST(CMFileItem, OutsideRenameReachesThePresenterThroughTheRegistry) {
    auto folder = CobblemereConstants::documentsDirectoryURL() / "outside-rename";
    writeFile(folder / "a.sql");
    auto item = CMFileItem::make(folder / "a.sql");
    item->startPresenting(true);
    bool changed = false;
    item->setFileItemDidChange([&] { changed = true; });
    ASSERT_TRUE(testing::drainFolderEvents(folder));  // the writing of a.sql is no change of the item
    // Writing the file may already have called the handler, so the flag is cleared after the
    // pending events are drained and before the rename that counts.
    changed = false;
    fs::rename(folder / "a.sql", folder / "b.sql");
    EXPECT_TRUE(testing::waitFor([&] { return item->fileURL() == folder / "b.sql"; }));
    EXPECT_TRUE(changed);
    item->stopPresenting();
}

TEST(CMFileItem, SubitemChangesOfAPresentedFolderUseOneFolderWatch) {
    auto folder = CobblemereConstants::documentsDirectoryURL() / "watched";
    fs::create_directories(folder);
    // Other tests may have left watches behind, so the limit below is measured from this count and
    // not from zero.
    auto before = FolderWatcher::shared().watchCount();
    auto item = CMFileItem::make(folder);
    item->startPresenting(false);
    int changes = 0;
    item->setSubitemDidChange([&] { ++changes; });
    for (int i = 0; i < 20; ++i) writeFile(folder / ("f" + std::to_string(i)));
    // Several writes may arrive as one change, so the test asks for at least one call and not for
    // twenty.
    EXPECT_TRUE(testing::waitFor([&] { return changes > 0; }));
    // The folder itself, and its parent for the presenter: never one per file.
    EXPECT_LE(FolderWatcher::shared().watchCount(), before + 2);
    item->stopPresenting();
}

}  // namespace
}  // namespace cobblemere
