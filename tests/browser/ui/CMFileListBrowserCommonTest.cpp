/*
 * Exercises the behaviour common to file list screens: placeholder, search, selection mode with
 * its buttons, and use as a picker. Tests write files into the documents folder, show a browser on
 * it, wait until its loading overlay is gone and then call the screen's actions directly, mostly
 * reading the result without another wait. Taps that open a file are observed through the stub
 * openers, while picks and cancels are observed through a recording delegate that also notes
 * whether the sheet was still up.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QPointer>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include <QLabel>

#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/CMFileListEmptyFilePlaceholder.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::BrowserScreenTest;
using testing::waitUntil;

class FileListBaseTest : public BrowserScreenTest {
protected:
    CMFileListBrowser* makeBrowser(const fs::path& folder, std::vector<std::string> allowed = testing::everyType()) {
        auto* browser = new CMFileListBrowser();
        browser->setDirectory(folder);
        // The allowed types are set before the screen is shown, so the first load already runs
        // with them.
        browser->fileListCommon().setAllowedUTIs(std::move(allowed));
        return browser;
    }
    // The overlay on the browser's host is the sign of a running load; once there is none, the
    // rows can be checked.
    static bool loaded(CMFileListBrowser* browser) { return !ProgressHUD::of(browser->progressHUDHost()); }
    CMFileListBrowser* showFolder(const fs::path& folder, std::vector<std::string> allowed = testing::everyType()) {
        CMFileListBrowser* browser = makeBrowser(folder, std::move(allowed));
        show(browser);
        // An expectation is used because ASSERT macros cannot return from a function with a
        // result. After a timeout the browser is still returned and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return loaded(browser); }));
        return browser;
    }
};

struct PlaceholderCase {
    const char* name;
    bool topLevel;
    bool withFile;
    const char* search;
    bool shown;
};

// Combines the browser helpers with a table of cases; a case's name becomes the suffix of its test
// name.
class PlaceholderTest : public FileListBaseTest, public ::testing::WithParamInterface<PlaceholderCase> {};

TEST_P(PlaceholderTest, ShownOnlyUnderAnEmptyTopLevelList) {
    const PlaceholderCase& c = GetParam();
    const fs::path folder = c.topLevel ? docs : docs / "sub";
    if (!c.topLevel) fs::create_directories(folder);
    if (c.withFile) testing::writeFile(folder / "a.db");
    CMFileListBrowser* browser = showFolder(folder);
    // The first character is tested, so "" leaves the search field untouched.
    if (*c.search) browser->navigationItem().searchField()->setText(c.search);
    EXPECT_EQ(browser->isEmptyFilePlaceholderShown(), c.shown);
    // The title is read only where a placeholder is expected; the other cases need none to exist.
    if (c.shown) {
        EXPECT_EQ(browser->emptyFilePlaceholder()->titleLabel()->text().toStdString(), "Empty File Library");
    }
}

// The three cases separate the conditions: an empty top level shows the placeholder, an empty
// subfolder does not, and neither does a top level whose one file is merely filtered out by the
// search.
INSTANTIATE_TEST_SUITE_P(Lists, PlaceholderTest,
                         ::testing::Values(PlaceholderCase{"emptyDocuments", true, false, "", true},
                                           PlaceholderCase{"emptySubfolder", false, false, "", false},
                                           PlaceholderCase{"searchHidesEveryRow", true, true, "nothing-matches",
                                                           false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileListBaseTest, SearchFiltersRowsByName) {
    for (const char* name : {"alpha.db", "beta.db", "alphabet.sql"}) testing::writeFile(docs / name);
    CMFileListBrowser* browser = showFolder(docs);
    ASSERT_EQ(browser->rows().size(), 3u);
    // Upper case text finds alpha.db and alphabet.sql but not beta.db, so the match ignores case.
    // Clearing the field must bring back all three rows.
    browser->navigationItem().searchField()->setText("ALPHA");
    ASSERT_EQ(browser->rows().size(), 2u);
    // The table has to agree with rows(), or a row index would point at different files in the
    // two.
    EXPECT_EQ(browser->tableView()->numberOfRows(0), 2);
    browser->navigationItem().searchField()->clear();
    EXPECT_EQ(browser->rows().size(), 3u);
}

TEST_F(FileListBaseTest, ATapWhileSelectingOnlySelects) {
    registerStubOpeners();
    testing::writeFile(docs / "a.db");
    CMFileListBrowser* browser = showFolder(docs);
    ASSERT_EQ(browser->rows().size(), 1u);

    browser->selectPressed();
    ASSERT_TRUE(browser->isEditing());
    // The row is selected in the table first and then reported as tapped, which are the two halves
    // of a real click.
    browser->tableView()->selectRow({0, 0});
    browser->tapRow({0, 0});
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(browser->shareBarButtonItem->isEnabled());

    // After Done the same tap on the same row opens the file. This shows that the empty record
    // above came from selection mode and not from a tap that does nothing.
    browser->donePressed();
    browser->tapRow({0, 0});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], CobblemereConstants::databaseTypeIdentifier() + "|" + (docs / "a.db").string());
}

// Share pressed from the keyboard opens its Copy / Save As menu under the button, wherever the
// mouse is.
TEST_F(FileListBaseTest, ShareFromTheKeyboardOpensItsMenuUnderTheButton) {
    testing::writeFile(docs / "a.db");
    CMFileListBrowser* browser = showFolder(docs);
    registerStubOpeners();
    browser->selectPressed();
    browser->tableView()->selectRow({0, 0});
    browser->tapRow({0, 0});
    ASSERT_TRUE(browser->shareBarButtonItem->isEnabled());
    QAbstractButton* button = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        // A bar item can be shown by several widgets, so the one that is visible is picked to
        // receive the key.
        for (QObject* object : browser->shareBarButtonItem->associatedObjects())
            if (auto* shown = qobject_cast<QAbstractButton*>(object); shown && shown->isVisible()) button = shown;
        return button != nullptr;
    })) << "no shown Share button";
    // Taken in screen coordinates, since a popup menu is a window of its own and its geometry is
    // global too.
    const QPoint buttonBottom = button->mapToGlobal(QPoint(0, button->height()));
    // Parks the mouse near the top right corner of the window, so that a menu placed at the cursor
    // can be told from one placed at the button.
    QCursor::setPos(button->window()->mapToGlobal(QPoint(button->window()->width() - 5, 5)));
    // The key press goes to the button as if it had been reached with Tab; Space is what activates
    // a focused button.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QMenu* menu = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    const QRect at = menu->geometry();
    // Below the button, or above it where the screen has no room below.
    EXPECT_TRUE(std::abs(at.top() - buttonBottom.y()) < 4 || std::abs(at.bottom() - button->mapToGlobal(QPoint()).y()) < 4)
        << at.top() << " " << buttonBottom.y();
    EXPECT_LT(std::abs(at.left() - buttonBottom.x()), 40);
    // An open menu would remain the application's active popup after the test.
    menu->close();
}

TEST_F(FileListBaseTest, SelectionButtonsFollowTheSelection) {
    for (const char* name : {"a.db", "b.db", "c.db"}) testing::writeFile(docs / name);
    CMFileListBrowser* browser = showFolder(docs);
    ASSERT_EQ(browser->rows().size(), 3u);
    auto leftTitle = [&] {
        BarButtonItem* left = browser->navigationItem().leftBarButtonItem();
        return left ? left->title() : std::string("<none>");
    };

    EXPECT_EQ(browser->selectBarButtonItem->title(), "Select");
    browser->selectPressed();
    EXPECT_EQ(browser->selectBarButtonItem->title(), "Done");
    EXPECT_FALSE(browser->navigationItem().searchField()->isEnabled());
    EXPECT_FALSE(browser->addBarButtonItem->isEnabled());
    EXPECT_EQ(leftTitle(), "Select All");
    EXPECT_FALSE(browser->shareBarButtonItem->isEnabled());
    EXPECT_FALSE(browser->deleteBarButtonItem->isEnabled());

    browser->selectAllPressed();
    EXPECT_EQ(leftTitle(), "Deselect All");
    EXPECT_TRUE(browser->shareBarButtonItem->isEnabled());
    EXPECT_TRUE(browser->deleteBarButtonItem->isEnabled());

    // Two of three rows remain selected, so the left button must offer Select All again. The
    // selection is changed in code and not by a tap, so the toolbar is refreshed by hand.
    browser->tableView()->deselectRow({0, 1});
    browser->updateToolbarItems();
    EXPECT_EQ(leftTitle(), "Select All");

    browser->deselectAllPressed();
    EXPECT_FALSE(browser->shareBarButtonItem->isEnabled());

    browser->donePressed();
    // Leaving the mode takes the left button away and enables again what selecting had disabled,
    // namely adding and searching.
    EXPECT_EQ(leftTitle(), "<none>");
    EXPECT_TRUE(browser->addBarButtonItem->isEnabled());
    EXPECT_TRUE(browser->navigationItem().searchField()->isEnabled());
}

// With no rows there is nothing to select, so the left button is absent rather than disabled,
// while Share and Delete stay but are disabled.
TEST_F(FileListBaseTest, EditingAnEmptyListOffersNoSelectAll) {
    CMFileListBrowser* browser = showFolder(docs);
    browser->selectPressed();
    EXPECT_EQ(browser->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_FALSE(browser->shareBarButtonItem->isEnabled());
    EXPECT_FALSE(browser->deleteBarButtonItem->isEnabled());
}

// Presents the browser the way a caller would and checks what its delegate receives. The delegate
// belongs to the fixture, so it outlives the sheet that reports to it.
class PickerTest : public FileListBaseTest {
protected:
    // The browser in a sheet presented by the window's root screen, as a picker.
    CMFileListBrowser* presentPicker(const fs::path& folder, BrowseGoal goal, std::vector<std::string> allowed) {
        host = new ViewController();
        window->setRootViewController(host);
        window->show();
        CMFileListBrowser* browser = makeBrowser(folder, std::move(allowed));
        // Mode, goal and delegate are set before the sheet is presented, so the screen is built as
        // a picker from the start.
        browser->isFilePickerMode = true;
        browser->goal = goal;
        browser->setFilePickerDelegate(&delegate);
        auto* navi = new NavigationController(browser);
        host->present(navi, false);
        EXPECT_TRUE(waitUntil([&] { return loaded(browser); }));
        // Runs inside the delivery itself and asks the host whether it still presents a sheet.
        // Reading this after the test's tap could not tell a browser that closed first from one
        // that closed afterwards.
        delegate.onEvent = [this] { presentedAtDelivery = host->presentedViewController() != nullptr; };
        return browser;
    }
    ViewController* host = nullptr;
    testing::RecordingPickerDelegate delegate;
    // Starts as true, so a test expecting false fails if no delivery takes place.
    bool presentedAtDelivery = true;
};

TEST_F(PickerTest, APickDeliversOneURLAfterTheBrowserCloses) {
    testing::writeFile(docs / "a.db");
    testing::writeFile(docs / "b.csv");
    CMFileListBrowser* browser =
        presentPicker(docs, BrowseGoal::pickDatabase, {CobblemereConstants::databaseTypeIdentifier()});
    // Only databases may be picked, yet b.csv is listed too: the allowed types do not remove its
    // row.
    ASSERT_EQ(browser->rows().size(), 2u);
    browser->tapRow({0, 0});
    ASSERT_EQ(delegate.picks.size(), 1u);
    EXPECT_EQ(delegate.picks[0], std::vector<fs::path>{docs / "a.db"});
    EXPECT_FALSE(presentedAtDelivery);
}

TEST_F(PickerTest, CancelReportsACancel) {
    CMFileListBrowser* browser =
        presentPicker(docs, BrowseGoal::pickCSV, {CobblemereConstants::commaSeparatedTextTypeIdentifier()});
    ASSERT_TRUE(browser->cancelBarButtonItem);
    // Text in the search field must not absorb the cancel: a single trigger still closes the sheet
    // and reports once.
    browser->navigationItem().searchField()->setText("x");
    browser->cancelBarButtonItem->trigger();
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_TRUE(delegate.picks.empty());
    EXPECT_FALSE(presentedAtDelivery);
}

// In this mode the result is the folder on screen, not a chosen row, which is why an empty folder
// is enough.
TEST_F(PickerTest, FolderDoneDeliversTheFolderShown) {
    fs::create_directories(docs / "place");
    CMFileListBrowser* browser =
        presentPicker(docs / "place", BrowseGoal::pickFolder, {CobblemereConstants::folderTypeIdentifier()});
    EXPECT_FALSE(browser->selectBarButtonItem);
    const auto& buttons = browser->navigationItem().rightBarButtonItems();
    BarButtonItem* done = nullptr;
    // Done has no member of its own to read here, so it is found among the right buttons by its
    // system item. The kind is checked first because other buttons may carry only a title.
    for (BarButtonItem* b : buttons) {
        if (b->isSystemItem() && b->systemItem() == BarButtonItem::SystemItem::done) done = b;
    }
    ASSERT_NE(done, nullptr);
    done->trigger();
    ASSERT_EQ(delegate.picks.size(), 1u);
    EXPECT_EQ(delegate.picks[0], std::vector<fs::path>{docs / "place"});
    EXPECT_EQ(delegate.cancels, 0);
}

}  // namespace
}  // namespace cobblemere
