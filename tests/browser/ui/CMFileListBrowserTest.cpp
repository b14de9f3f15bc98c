/*
 * Covers the folder screen itself: its title, where dragging is allowed, how it reloads, what it
 * offers to add and how it behaves in a navigation stack. Tests needing only the screen's state
 * ask for its view and delete it themselves; those that follow a load show it in the window, which
 * then owns it. Loading runs beside the test, so results are awaited through the overlay and the
 * row count. Two tests push and pop screens in the middle of loads to check that no overlay is
 * left behind.
 */
#include <QTreeWidgetItem>
#include <random>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "TestEnvironment.h"
#include "browser/ui/BrowseAddGuideTableViewController.h"
#include "browser/ui/CMFileListBrowser.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using C = CobblemereConstants;
using testing::waitUntil;

class FolderScreenTest : public testing::BrowserScreenTest {
protected:
    CMFileListBrowser* makeBrowser(const fs::path& folder) {
        auto* browser = new CMFileListBrowser();
        browser->setDirectory(folder);
        browser->fileListCommon().setAllowedUTIs(testing::everyType());
        return browser;
    }
    static bool loaded(CMFileListBrowser* browser) { return !ProgressHUD::of(browser->progressHUDHost()); }
};

struct TitleCase {
    const char* name;
    const char* folder;  // "" = the documents folder
    bool exists;
    const char* title;
};

class FolderTitleTest : public FolderScreenTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(FolderTitleTest, TitleNamesTheFolder) {
    const TitleCase& c = GetParam();
    // The documents path is used as it is for "", because joining an empty name would add a
    // trailing separator and give a different path.
    const fs::path folder = *c.folder ? docs / c.folder : docs;
    if (c.exists) fs::create_directories(folder);
    CMFileListBrowser* browser = makeBrowser(folder);
    // Asking for the view stands in for showing the screen; no window is needed for the title.
    browser->view();
    EXPECT_EQ(browser->title(), c.title);
}

// "archive.d" appears twice: as an existing folder it keeps its whole name, but when nothing is on
// disk the part after the dot is dropped like a file extension and "archive" remains.
INSTANTIATE_TEST_SUITE_P(Folders, FolderTitleTest,
                         ::testing::Values(TitleCase{"documents", "", true, "Cobblemere"},
                                           TitleCase{"dottedFolder", "archive.d", true, "archive.d"},
                                           TitleCase{"vanishedFolder", "archive.d", false, "archive"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderScreenTest, OnlyTheTopScreenFollowsEventsAndACoveredOneReloadsWhenShown) {
    fs::create_directories(docs / "inner");
    CMFileListBrowser* lower = makeBrowser(docs);
    NavigationController* navi = show(lower);
    ASSERT_TRUE(waitUntil([&] { return loaded(lower) && lower->rows().size() == 1; }));
    CMFileListBrowser* upper = makeBrowser(docs / "inner");
    navi->pushViewController(upper, false);
    ASSERT_TRUE(waitUntil([&] { return loaded(upper); }));
    // A covered screen declines events and the one on top takes them, though both are alive in the
    // same stack.
    EXPECT_FALSE(lower->fileListShouldHandleEvents());
    EXPECT_TRUE(upper->fileListShouldHandleEvents());

    // The list asks its screen before it handles an event; the covered screen catches up when
    // it is shown again.
    testing::writeFile(docs / "added.db");
    // Both files exist before the events are posted, because the items in the events are made from
    // the paths on disk.
    testing::writeFile(docs / "inner" / "added.db");
    CMFileList::postEvent(CMFileList::Event::fileItemDidAdd(CMFileItem::make(docs / "added.db")));
    CMFileList::postEvent(CMFileList::Event::fileItemDidAdd(CMFileItem::make(docs / "inner" / "added.db")));
    EXPECT_TRUE(waitUntil([&] { return upper->rows().size() == 1; }));

    // Going back makes the lower screen visible, and it must now list two rows, inner and
    // added.db, although it was covered when the event was posted.
    navi->popViewController(false);
    EXPECT_TRUE(waitUntil([&] { return lower->rows().size() == 2; }));
}

TEST_F(FolderScreenTest, DragAndDropOnlyInsideTheDocumentsFolder) {
    const fs::path outside = testing::privateHome() / "outside";
    fs::create_directories(outside);
    fs::create_directories(docs / "inner");
    CMFileListBrowser* inside = makeBrowser(docs / "inner");
    CMFileListBrowser* external = makeBrowser(outside);
    inside->view();
    external->view();
    EXPECT_TRUE(inside->isDragAndDropEnabled());
    EXPECT_FALSE(external->isDragAndDropEnabled());
    // Neither screen was put in a window or a stack, so nothing else would free them.
    delete inside;
    delete external;
}

TEST_F(FolderScreenTest, AnUnchangedReloadHidesTheOverlayWithoutReloadingRows) {
    testing::writeFile(docs / "a.db");
    CMFileListBrowser* browser = makeBrowser(docs);
    show(browser);
    ASSERT_TRUE(waitUntil([&] { return loaded(browser) && browser->rows().size() == 1; }));
    // The item's address identifies the row: a reload that finds nothing new must keep this very
    // item, and with it whatever state the row has.
    QTreeWidgetItem* before = browser->tableView()->item({0, 0});

    browser->reloadFileList();
    // The overlay is up as soon as the call returns. Without this check the next wait could
    // succeed before the reload had begun.
    EXPECT_NE(ProgressHUD::of(browser->progressHUDHost()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return loaded(browser); }));
    EXPECT_EQ(browser->tableView()->item({0, 0}), before);

    // The counterpart: once the folder has changed, the same call has to bring in the new row.
    testing::writeFile(docs / "b.db");
    browser->reloadFileList();
    ASSERT_TRUE(waitUntil([&] { return loaded(browser) && browser->rows().size() == 2; }));
}

TEST_F(FolderScreenTest, AScreenLeftWhileItsListLoadsTakesItsOverlayAlong) {
    // A folder big enough that its listing is still running when the screen goes.
    fs::create_directories(docs / "big");
    for (int i = 0; i < 3000; ++i) testing::writeFile(docs / "big" / ("f" + std::to_string(i) + ".db"));
    CMFileListBrowser* lower = makeBrowser(docs);
    NavigationController* navi = show(lower);
    ASSERT_TRUE(waitUntil([&] { return loaded(lower); }));
    for (int round = 0; round < 3; ++round) {
        navi->pushViewController(makeBrowser(docs / "big"), false);
        // The overlay is looked up on the navigation view, which stays when the screen is popped,
        // so an overlay the screen failed to take along would still be found there.
        ASSERT_NE(ProgressHUD::of(navi->view()), nullptr) << "the list loads under an overlay";
        navi->popViewController(false);
        testing::deliverPosted();  // the popped screen goes now, as in the running application
        // The listing of 3000 files may still be winding down, hence a wait with a generous limit
        // instead of an immediate check.
        ASSERT_TRUE(testing::waitFor([&] { return !ProgressHUD::of(navi->view()); }, testing::slowMachineBound))
            << "round " << round << ": the overlay outlived its screen";
    }
}

// Generated sequences of what a person does to a stack of folder screens (open a folder, go back,
// refresh, let the window catch up) at any point of the loads they start: once all is done, no
// loading overlay is left, and the screen on top lists its folder.
TEST_F(FolderScreenTest, NoSequenceOfOpeningsBacksAndRefreshesLeavesAnOverlay) {
    // Each folder is paired with its number of files, used to create them and later as the
    // expected row count. The sizes 0, 3 and 1000 make loads of different length, so steps meet
    // them at different points.
    const std::vector<std::pair<fs::path, std::size_t>> folders = {
        {docs / "empty", 0}, {docs / "small", 3}, {docs / "big", 1000}};
    for (const auto& [folder, count] : folders) {
        fs::create_directories(folder);
        for (std::size_t i = 0; i < count; ++i) testing::writeFile(folder / ("f" + std::to_string(i) + ".db"));
    }
    // A fixed seed gives the same steps on every run, although their timing against the loads can
    // differ. The steps are also collected as text, so a failure names the sequence that led to
    // it.
    std::mt19937 random(20261214);
    for (int sequence = 0; sequence < 24; ++sequence) {
        // The starting folder rotates: sequence 0 begins in empty, 1 in small, 2 in big, 3 in
        // empty again, which makes eight starts for each.
        CMFileListBrowser* root = makeBrowser(folders[sequence % folders.size()].first);
        NavigationController* navi = show(root);
        std::string steps;
        for (int step = 0; step < 10; ++step) {
            // Fetched anew at each step, since an earlier open or back may have changed which
            // screen is on top.
            auto* top = dynamic_cast<CMFileListBrowser*>(navi->topViewController());
            switch (random() % 5) {
            case 0:
                steps += " open";
                navi->pushViewController(makeBrowser(folders[random() % folders.size()].first), false);
                break;
            case 1:
                steps += " back";
                navi->popViewController(false);
                break;
            case 2:
                steps += " refresh";
                top->reloadFileList(random() % 2 == 0);
                break;
            case 3:
                steps += " events";
                QCoreApplication::processEvents();
                break;
            case 4:
                steps += " deletes";
                // Delivers what is posted, including the deletion of popped screens, so a screen
                // may vanish at once or linger for several steps.
                testing::deliverPosted();
                break;
            }
        }
        testing::deliverPosted();
        ASSERT_TRUE(testing::waitFor([&] { return !ProgressHUD::of(navi->view()); }, testing::slowMachineBound))
            << "sequence " << sequence << ":" << steps;
        auto* top = dynamic_cast<CMFileListBrowser*>(navi->topViewController());
        // The steps may end on any of the three folders, so the expected count is looked up by the
        // directory of the screen that is now on top.
        const std::size_t expected = [&] {
            for (const auto& [folder, count] : folders)
                if (folder == top->directory()) return count;
            return std::size_t{0};
        }();
        ASSERT_TRUE(waitUntil([&] { return top->rows().size() == expected; })) << "sequence " << sequence << ":" << steps;
        // The pointer is replaced right after the deletion, because TearDown deletes whatever
        // window the fixture holds at the end.
        delete window;  // with its screens, before the next sequence's window
        testing::deliverPosted();
        window = new Window();
        window->resize(480, 640);
    }
}

TEST_F(FolderScreenTest, PlusOffersTheAddSheetForThisFolder) {
    fs::create_directories(docs / "inner");
    CMFileListBrowser* browser = makeBrowser(docs / "inner");
    browser->allowCreateFilterFile = true;
    browser->view();
    ASSERT_TRUE(browser->addBarButtonItem);
    // The guide is not shown, so the test owns it and fills its sections itself before counting
    // them.
    std::unique_ptr<BrowseAddGuideTableViewController> guide(browser->makeAddGuide());
    guide->makeGuideItems();
    EXPECT_EQ(guide->createNewItems.size(), 7u);
    EXPECT_EQ(guide->importItems.size(), 1u);
    EXPECT_TRUE(guide->openInPlaceItems.empty());

    CMFileListBrowser* noCreate = makeBrowser(docs);
    // The flag is set before the view is asked for; the screen then has neither a plus button nor
    // a detail text in its placeholder.
    noCreate->allowCreateNewFile = false;
    noCreate->view();
    EXPECT_FALSE(noCreate->addBarButtonItem);
    EXPECT_TRUE(noCreate->emptyFilePlaceholderDetail.empty());
    delete browser;
    delete noCreate;
}

}  // namespace
}  // namespace cobblemere
