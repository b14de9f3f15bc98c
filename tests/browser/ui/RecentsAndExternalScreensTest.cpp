/*
 * Tests the two lists that are fed by a store and not by a folder: recent documents and bookmarked
 * external files. A test changes the store or answers a question on the screen, then compares the
 * screen's rows with what the store holds. Changes reach the store and the rows with a delay, so
 * the checks wait for the expected state, or let the queue and the screen settle before claiming
 * that nothing happened. Each fixture builds its managers over new store files in a temporary
 * folder, so no test sees the entries of another.
 */
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "StoppableShare.h"
#include "TestEnvironment.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsManager.h"
#include "browser/ui/BrowseAddGuideTableViewController.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/CMFileListEmptyFilePlaceholder.h"
#include "browser/ui/ExternalFilesTableViewController.h"
#include "browser/ui/RecentsTableViewController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using C = CobblemereConstants;
using testing::waitUntil;

// A Recents screen over three documents. They are added in the reverse of the order the tests rely
// on: a.db is row 0, b.db row 1 and c.db row 2.
class RecentsScreenTest : public testing::BrowserScreenTest {
protected:
    void SetUp() override {
        BrowserScreenTest::SetUp();
        // The second argument supplies the external files; here there are none, so the list
        // depends on its own store alone.
        manager = CMRecentsManager::make(testing::lastingStore(testing::makeTempDir() / "standard.json"),
                                         [] { return CMFileItemSet{}; });
        for (const char* name : {"c.db", "b.db", "a.db"}) {
            testing::writeFile(docs / name);
            manager->addRecentDocument(docs / name);
        }
        // Adding is not finished when the call returns. The screen is made only when the store has
        // all three, and then gets its own wait, since its rows are filled later still.
        ASSERT_TRUE(waitUntil([&] { return manager->recentDocumentURLs().size() == 3; }));
        screen = new RecentsTableViewController(manager);
        screen->fileListCommon().setAllowedUTIs(testing::everyType());
        show(screen);
        ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 3; }));
    }
    // Looks up the question on each call, so a test never holds on to one that was answered. Null
    // when nothing is presented, or something other than an alert.
    AlertController* alert() const { return dynamic_cast<AlertController*>(screen->presentedViewController()); }

    std::shared_ptr<CMRecentsManager> manager;
    RecentsTableViewController* screen = nullptr;
};

TEST_F(RecentsScreenTest, RemoveAsksWithTextsForOneAndForSeveralRows) {
    ASSERT_EQ(screen->rows()[0]->fileURL(), docs / "a.db");
    // An index pair is section and row, so {0, 0} is a.db.
    screen->deleteItems({{0, 0}});
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Are you sure you want to remove \"a.db\" from \"Recents\" list?");
    EXPECT_EQ(alert()->message(), "This item will be removed from \"Recents\" list.");
    // Answer 1 is Cancel. It closes this question and keeps all three rows for the next one.
    alert()->choose(1);

    screen->deleteItems({{0, 0}, {0, 1}, {0, 2}});
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Are you sure you want to remove \"3 item(s)\" from \"Recents\" list?");
    EXPECT_EQ(alert()->message(), "These items will be removed from \"Recents\" list.");
    alert()->choose(1);

    // With nothing selected there is nothing to ask, so no alert appears.
    screen->deleteItems({});
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(RecentsScreenTest, CancelKeepsEverythingAndRemoveIsFollowedThroughTheStore) {
    // Select mode is turned on here so that the last check of the test has something to see ended.
    screen->selectPressed();
    screen->deleteItems({{0, 1}});
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->actions()[1].title, "Cancel");
    alert()->choose(1);
    // A removal started by mistake would arrive late. Only when the queue is empty and the screen
    // is quiet do the unchanged counts prove that Cancel did nothing.
    ASSERT_TRUE(testing::drain(manager->execQueue()));
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_EQ(manager->recentDocumentURLs().size(), 3u);
    EXPECT_EQ(screen->rows().size(), 3u);

    screen->deleteItems({{0, 1}});
    EXPECT_EQ(alert()->actions()[0].title, "Remove");
    alert()->choose(0);
    ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 2; }));
    // Row 1 was b.db; the other two keep their order.
    EXPECT_EQ(manager->recentDocumentURLs(), (std::vector<fs::path>{docs / "a.db", docs / "c.db"}));
    EXPECT_FALSE(screen->isEditing());  // the list changed
}

TEST_F(RecentsScreenTest, RemoveActsOnTheItemsNamedWhenTheQuestionOpened) {
    screen->deleteItems({{0, 0}});  // a.db
    ASSERT_NE(alert(), nullptr);
    // The list changes under the open question: a.db goes, b.db moves up to row 0.
    manager->removeRecentDocuments({docs / "a.db"});
    ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 2; }));
    ASSERT_NE(alert(), nullptr);
    // The answer still means a.db, which is already gone, so nothing more may leave the list. Had
    // the question kept the row number 0, it would now remove b.db.
    alert()->choose(0);
    ASSERT_TRUE(testing::drain(manager->execQueue()));
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_EQ(manager->recentDocumentURLs(), (std::vector<fs::path>{docs / "b.db", docs / "c.db"}));
    EXPECT_EQ(screen->rows().size(), 2u);
}

TEST_F(RecentsScreenTest, AnEmptyListShowsNoRecents) {
    // The entries are taken out of the store directly, so the screen has to notice by itself that
    // it has become empty.
    manager->removeRecentDocuments({docs / "a.db", docs / "b.db", docs / "c.db"});
    ASSERT_TRUE(waitUntil([&] { return screen->rows().empty(); }));
    EXPECT_TRUE(screen->isEmptyFilePlaceholderShown());
    EXPECT_EQ(screen->emptyFilePlaceholder()->titleLabel()->text().toStdString(), "No Recents");
    EXPECT_TRUE(screen->emptyFilePlaceholder()->detialLabel()->text().isEmpty());
}

// A list fed by a store: how to make its screen, add an entry to its store, and read the store.
struct StoreListCase {
    QString title;
    fs::path folder;  // where its entries may lie
    // Makes a new screen on each call; the test hands it to a window or a navigation stack.
    std::function<CMFileListBrowserCommon*()> make;
    std::function<void(const fs::path&)> add;
    std::function<std::vector<fs::path>()> stored;  // sorted
};

// An External Files screen with both managers behind it, connected to each other as each asks for
// the other's entries. Tests choose the allowed types and picker mode through showScreen().
class ExternalScreenTest : public testing::BrowserScreenTest {
protected:
    void SetUp() override {
        BrowserScreenTest::SetUp();
        const fs::path dir = testing::makeTempDir();
        UserDefaults& standard = testing::lastingStore(dir / "standard.json");
        UserDefaults& appGroup = testing::lastingStore(dir / "group.json");
        // The two managers need each other, so each gets a function that looks the other up when
        // called. `manager` does not exist yet at this point; until it does, the answer is an
        // empty set.
        recents = CMRecentsManager::make(standard, [this] { return manager ? manager->fileItems() : CMFileItemSet{}; });
        manager = CMExternalFilesManager::make(standard, &appGroup, [this] { return recents.get(); });
        // A folder apart from the documents folder. Files in it are reached through a bookmark,
        // while those in the documents folder need none.
        outside = testing::makeTempDir("outside");
    }
    ExternalFilesTableViewController* showScreen(std::vector<std::string> allowed = testing::everyType(),
                                                 bool picker = false) {
        screen = new ExternalFilesTableViewController(manager);
        // The types and the mode are set before the screen is shown, so its first load already
        // follows them.
        screen->fileListCommon().setAllowedUTIs(std::move(allowed));
        screen->isFilePickerMode = picker;
        navi = show(screen);
        // An ASSERT here would not compile, since it returns without a value and this function
        // returns the screen. A failed wait is therefore reported and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return !ProgressHUD::of(screen->progressHUDHost()); }));
        return screen;
    }

    // The two store-fed lists, each over its own store of this fixture.
    std::vector<StoreListCase> storeListCases() {
        // Sorted, so that a comparison does not depend on the order in which a store gives its
        // entries.
        const auto sorted = [](std::vector<fs::path> urls) {
            std::sort(urls.begin(), urls.end());
            return urls;
        };
        return {{"Recents", docs, [this] { return new RecentsTableViewController(recents); },
                 [this](const fs::path& url) { recents->addRecentDocument(url); },
                 [this, sorted] { return sorted(recents->recentDocumentURLs()); }},
                {"External Files", outside, [this] { return new ExternalFilesTableViewController(manager); },
                 [this](const fs::path& url) { manager->addExternalURL(url, false); },
                 [this, sorted] {
                     std::vector<fs::path> urls;
                     for (const CMFileItemPtr& item : manager->fileItems()) urls.push_back(item->fileURL());
                     return sorted(std::move(urls));
                 }}};
    }

    std::shared_ptr<CMRecentsManager> recents;
    std::shared_ptr<CMExternalFilesManager> manager;
    fs::path outside;
    ExternalFilesTableViewController* screen = nullptr;
    NavigationController* navi = nullptr;
};

TEST_F(ExternalScreenTest, AFilePickedInsideTheDocumentsFolderOpensWithoutABookmark) {
    registerStubOpeners();
    testing::writeFile(docs / "in.db");
    showScreen();
    screen->documentPickerDidPickDocuments({docs / "in.db"});
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    // The stub openers record what they are given as the type, a bar and the path.
    EXPECT_EQ(opened[0], C::databaseTypeIdentifier() + "|" + (docs / "in.db").string());
    EXPECT_TRUE(manager->fileItems().empty());
    EXPECT_TRUE(screen->rows().empty());
}

TEST_F(ExternalScreenTest, ABookmarkedFolderPickedAgainGainsNoSecondRow) {
    fs::create_directories(outside / "Shared");
    showScreen();
    // The first round creates the bookmark and the second meets it. Both must push a browser for
    // the folder, so the stack has two screens each time.
    for (int round = 0; round < 2; ++round) {
        screen->documentPickerDidPickDocuments({outside / "Shared"});
        ASSERT_TRUE(waitUntil([&] { return navi->viewControllers().size() == 2; })) << round;
        auto* pushed = dynamic_cast<CMFileListBrowser*>(navi->topViewController());
        ASSERT_NE(pushed, nullptr);
        EXPECT_EQ(pushed->directory(), outside / "Shared");
        navi->popViewController(false);
        ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 1; }));
    }
    // A folder closed while it was still loading leaves no overlay over the stack.
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_EQ(ProgressHUD::of(screen->progressHUDHost()), nullptr);
    // In the second round the wait for one row is met at once by the row from the first. Only this
    // count, taken after everything is quiet, would show a second row that arrived late.
    EXPECT_EQ(screen->rows().size(), 1u);
    EXPECT_EQ(manager->fileItems().size(), 1u);
}

TEST_F(ExternalScreenTest, RemoveForgetsTheBookmarkAndLeavesTheFile) {
    testing::writeFile(outside / "x.db");
    manager->addExternalURL(outside / "x.db", false);
    showScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 1; }));
    screen->deleteItems({{0, 0}});
    auto* alert = dynamic_cast<AlertController*>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Are you sure you want to remove \"x.db\" from \"External Files\" list?");
    alert->choose(0);
    ASSERT_TRUE(waitUntil([&] { return screen->rows().empty(); }));
    // Unlike the delete command of a folder screen, Remove drops only the entry in the store.
    EXPECT_TRUE(fs::exists(outside / "x.db"));
}

// The window's Remove of a share's row returns within a look's patience when the share's server
// stopped answering as the question was answered, and the row goes.
TEST_F(ExternalScreenTest, RemoveReturnsWhileAShareDoesNotAnswer) {
    const fs::path source = testing::makeTempDir("source"), at = outside / "Share";
    fs::create_directories(source / "Docs");
    fs::create_directories(at);
    testing::StoppableShare share(source, at);
    // Mounting a share depends on the machine; where it is not possible the test is skipped with
    // the reason.
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    fs::create_directories(outside / "Local");
    manager->addExternalURL(at / "Docs", false);
    manager->addExternalURL(outside / "Local", false);
    showScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 2; }));
    screen->deleteItems({{0, 0}});  // rows by name: the share's "Docs", then "Local"
    auto* alert = dynamic_cast<AlertController*>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    // The share stops only after the rows and the question are on the screen, so the time measured
    // is that of the removal alone.
    share.stop();
    // If the answer takes longer than the limit, the share is resumed, so a removal that waits for
    // it makes the test fail rather than hang. The limit is the time allowed for looking up a
    // bookmark plus the margin the tests give a person's wait.
    testing::HangCatch hang([&share] { share.resume(); }, FileBookmark::lookUpPatience + testing::personWaitBound);
    alert->choose(0);
    EXPECT_FALSE(hang.end()) << "Remove waited for the share";
    // Drawing a row of the share asks it too: it answers again before the list is drawn anew.
    share.resume();
    EXPECT_TRUE(waitUntil([&] { return screen->rows().size() == 1; }));
    EXPECT_EQ(manager->fileItems().size(), 1u);
}

// The list reloads while a row's menu is open (an entry appears above it): Remove still asks
// about, and takes off the store, the entry the menu was opened on; the files stay.
TEST_F(ExternalScreenTest, RemoveFromARowsMenuActsOnThatRowThoughTheListChangedMeanwhile) {
    // Each list has its own folder and store, so the three file names can be used again in the
    // second round.
    for (const StoreListCase& c : storeListCases()) {
        SCOPED_TRACE(c.title.toStdString());
        const fs::path& dir = c.folder;
        for (const char* name : {"c.db", "b.db"}) {
            testing::writeFile(dir / name, name);
            c.add(dir / name);
        }
        CMFileListBrowserCommon* list = c.make();
        list->fileListCommon().setAllowedUTIs(testing::everyType());
        show(list);
        const auto shownNames = [&] {
            std::vector<std::string> names;
            for (const CMFileItemPtr& item : list->rows()) names.push_back(item->fileURL().filename().string());
            return names;
        };
        ASSERT_TRUE(waitUntil([&] {
            return shownNames() == std::vector<std::string>{"b.db", "c.db"};
        })) << ::testing::PrintToString(shownNames());
        ASSERT_TRUE(waitUntil([&] { return !ProgressHUD::of(list->progressHUDHost()); }));  // loaded
        // The row's place is taken while b.db is still row 0. After the refresh a.db is there, and
        // a menu that remembered only the position would act on the wrong file.
        const testing::ShownListRow row = testing::findListRow("b.db");
        ASSERT_TRUE(row);
        ASSERT_TRUE(testing::usable(row.list));
        bool chosen = false;
        testing::rightClick(row.list->viewport(), row.center(), [&] {
            testing::writeFile(dir / "a.db", "a");
            c.add(dir / "a.db");
            // Remove is clicked only once the new row is really shown. Clicked earlier, it would
            // act on the unchanged list and prove nothing.
            if (waitUntil([&] { return shownNames() == std::vector<std::string>{"a.db", "b.db", "c.db"}; }))
                chosen = testing::clickMenuItem("Remove");
            // If the list never changed or the item was not found, the menu is still open and has
            // to be closed before the test can go on.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
        });
        ASSERT_TRUE(chosen);
        ASSERT_TRUE(waitUntil([&] {
            return testing::isTextShown(
                QString("Are you sure you want to remove \"b.db\" from \"%1\" list?").arg(c.title));
        }));
        ASSERT_TRUE(testing::clickShown("Remove"));
        // The wait is for the exact entries that remain: a wrong removal would leave b.db in the
        // store and never match.
        EXPECT_TRUE(waitUntil([&] { return c.stored() == std::vector<fs::path>{dir / "a.db", dir / "c.db"}; }));
        for (const char* name : {"a.db", "b.db", "c.db"}) EXPECT_TRUE(fs::exists(dir / name)) << name;
        ASSERT_TRUE(testing::waitUntilQuiet());
    }
}

// A list closed while it is still loading takes its overlay off the stack it covered.
TEST_F(ExternalScreenTest, AListClosedWhileLoadingLeavesNoOverlayOnTheStack) {
    showScreen();
    for (const StoreListCase& c : storeListCases()) {
        SCOPED_TRACE(c.title.toStdString());
        navi->pushViewController(c.make(), false);
        // Looked up at once, with no wait, because the test needs the list to be still loading
        // when it is popped. The overlay lies on the navigation controller's view, so it does not
        // disappear merely because the list's own view does.
        ASSERT_NE(ProgressHUD::of(navi->view()), nullptr) << "the list loads under an overlay";
        navi->popViewController(false);
        EXPECT_TRUE(waitUntil([&] { return !ProgressHUD::of(navi->view()); }));
        ASSERT_TRUE(testing::waitUntilQuiet());
        EXPECT_TRUE(testing::usable(screen->tableView())) << "the list left on the stack can be used";
    }
}

TEST_F(ExternalScreenTest, EditingDisablesPlus) {
    showScreen();
    ASSERT_TRUE(screen->addBarButtonItem);
    // Select mode turns the plus button off and Done must turn it on again; both happen within the
    // calls, so no waiting is needed.
    screen->selectPressed();
    EXPECT_FALSE(screen->addBarButtonItem->isEnabled());
    screen->donePressed();
    EXPECT_TRUE(screen->addBarButtonItem->isEnabled());
}

TEST_F(ExternalScreenTest, PickerModePlaceholderHasOnlyATitle) {
    showScreen(testing::everyType(), true);
    // No entry was added, so the placeholder is shown, and picker mode leaves out the detail text
    // below its title.
    EXPECT_TRUE(screen->isEmptyFilePlaceholderShown());
    EXPECT_EQ(screen->emptyFilePlaceholder()->titleLabel()->text().toStdString(), "Empty File Library");
    EXPECT_TRUE(screen->emptyFilePlaceholderDetail.empty());
}

// One set of allowed types with what should follow from it: the file types that can be opened, the
// rows of the guide and the extensions offered by the file dialog.
struct OpenTypesCase {
    const char* name;
    std::vector<std::string> allowed;
    std::vector<std::string> fileTypes;
    std::vector<std::string> openRows;
    std::vector<std::string> extensions;
};

class ExternalOpenTypesTest : public ExternalScreenTest, public ::testing::WithParamInterface<OpenTypesCase> {};

TEST_P(ExternalOpenTypesTest, OpenExternalOffersOnlyWhatTheListAllows) {
    const OpenTypesCase& c = GetParam();
    showScreen(c.allowed);
    EXPECT_EQ(screen->externalFileTypes(), c.fileTypes);
    // The guide belongs to the caller, and this one is never put on a screen, so its items are
    // made by an explicit call.
    std::unique_ptr<BrowseAddGuideTableViewController> guide(screen->makeAddGuide());
    guide->makeGuideItems();
    std::vector<std::string> rows;
    for (const auto& item : guide->openInPlaceItems) rows.push_back(item.name);
    EXPECT_EQ(rows, c.openRows);
    // This guide only opens what exists: its sections for creating and importing stay empty for
    // every set of types.
    EXPECT_TRUE(guide->createNewItems.empty());
    EXPECT_TRUE(guide->importItems.empty());
    // When only folders are allowed there is no file type to build a file dialog from, so the
    // extensions are not asked for.
    if (!c.fileTypes.empty()) {
        EXPECT_EQ(ExternalFilesTableViewController::documentPickerOptions(c.fileTypes).extensions, c.extensions);
    }
}

// The folder row is expected in every case, even where only filter files are allowed, while the
// second row names just the allowed file types. The last argument names each test after its case,
// so the names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lists, ExternalOpenTypesTest,
    ::testing::Values(OpenTypesCase{"filterOnly",
                                    {C::filterTypeIdentifier()},
                                    {C::filterTypeIdentifier()},
                                    {"Open an External Folder", "Open an External Filter File"},
                                    {"cmfilter"}},
                      OpenTypesCase{"foldersOnly", {C::folderTypeIdentifier()}, {}, {"Open an External Folder"}, {}},
                      OpenTypesCase{"everything",
                                    testing::everyType(),
                                    {C::sqlScriptTypeIdentifier(), C::commaSeparatedTextTypeIdentifier(),
                                     C::filterTypeIdentifier()},
                                    {"Open an External Folder", "Open an External CSV, SQL or Filter File"},
                                    {"cmfilter", "csv", "sql"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cobblemere
