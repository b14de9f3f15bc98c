#include <QFileDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "StoppableShare.h"
#include "TestEnvironment.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsManager.h"
#include "browser/FileBookmark.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/ExternalFilesTableViewController.h"
#include "browser/ui/RecentsTableViewController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"

// The lists of the browser while a share holding one of their items does not answer (its server
// stopped): the window answers, a local row opens, a local folder is added and removed, and the
// share's row shows what it is once the share answers again.

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using C = CobblemereConstants;
using testing::waitUntil;

enum class Stopped { beforeTheScreenOpens, afterItsRowIsShown };

std::string describeStop(Stopped when) {
    return when == Stopped::beforeTheScreenOpens ? "stopped before the screen opens"
                                                 : "stopped after the share's row is shown";
}

// A row shows its date (and size) line: its file's attributes were read. A row whose file has not
// answered shows its name alone.
bool rowShowsWhatItIs(const QString& name) {
    const testing::ShownListRow row = testing::findListRow(name);
    return row && !row.item->text(0).section('\n', 1).trimmed().isEmpty();
}

class StoppedShareScreenTest : public testing::BrowserScreenTest {
public:
    void SetUp() override {
        BrowserScreenTest::SetUp();
        registerStubOpeners();
        const fs::path dir = testing::makeTempDir();
        groupStore = dir / "group.json";
        UserDefaults& standard = testing::lastingStore(dir / "standard.json");
        recents =
            CMRecentsManager::make(standard, [this] { return external ? external->fileItems() : CMFileItemSet{}; });
        external = CMExternalFilesManager::make(standard, &testing::lastingStore(groupStore),
                                                [this] { return recents.get(); });
        const fs::path source = testing::makeTempDir("source");
        testing::writeFile(source / "Docs" / "s.db");
        shared = testing::makeTempDir("mount") / "Share";
        fs::create_directories(shared);
        share = std::make_unique<testing::StoppableShare>(source, shared);
        outside = testing::makeTempDir("outside");
    }

    // Catches a window that waits for the share: it is resumed after a look's patience and what a
    // person waits for, so the test ends and reports it.
    std::unique_ptr<testing::HangCatch> catchHang() {
        return std::make_unique<testing::HangCatch>([this] { share->resume(); },
                                                    FileBookmark::lookUpPatience + testing::personWaitBound);
    }

    // Shows the screen, with the share's server stopped before, or once the share's row shows
    // what it is (none: not stopped); `hang` catches the window waiting from the stop on.
    void showStopped(CMFileListBrowserCommon* screen, std::optional<Stopped> when, const QString& shareRow,
                     std::unique_ptr<testing::HangCatch>& hang) {
        screen->fileListCommon().setAllowedUTIs(testing::everyType());
        if (when == Stopped::beforeTheScreenOpens) {
            share->stop();
            hang = catchHang();
        }
        show(screen);
        if (when != Stopped::beforeTheScreenOpens) {
            ASSERT_TRUE(waitUntil([&] { return rowShowsWhatItIs(shareRow); }));
        }
        if (when == Stopped::afterItsRowIsShown) {
            share->stop();
            hang = catchHang();
        }
        // A person waits for the list to be shown.
        ASSERT_TRUE(testing::waitFor([&] { return !ProgressHUD::of(screen->progressHUDHost()); }));
    }

    // The paths of the external items in the store's file on disk, as a new reader finds them.
    std::vector<fs::path> storedExternalItems() const {
        std::vector<fs::path> paths;
        for (const auto& entry :
             UserDefaults(groupStore).arrayValue(CMExternalFilesManager::storageKey).value_or(PropertyValue::Array{}))
            paths.push_back(FileBookmark::recordedPath(*entry.bytesValue()).value_or(""));
        return paths;
    }

    fs::path groupStore;
    std::shared_ptr<CMRecentsManager> recents;
    std::shared_ptr<CMExternalFilesManager> external;
    fs::path shared, outside;
    std::unique_ptr<testing::StoppableShare> share;
};

// A list with an item of the share beside a local one.
struct ListCase {
    const char* name;
    // Puts a local script and an item of the share in its place, and makes the screen.
    std::function<CMFileListBrowserCommon*(StoppedShareScreenTest&, const fs::path& script)> make;
    const char* shareRow;
};

class StoppedShareListTest : public StoppedShareScreenTest,
                             public ::testing::WithParamInterface<std::tuple<ListCase, Stopped>> {};

std::vector<ListCase> listCases() {
    return {
        {"ExternalFiles",
         [](StoppedShareScreenTest& t, const fs::path& script) {
             t.external->addExternalURL(t.shared / "Docs", false);
             t.external->addExternalURL(script, false);
             return new ExternalFilesTableViewController(t.external);
         },
         "Docs"},
        {"Recents",
         [](StoppedShareScreenTest& t, const fs::path& script) {
             // The share's document is kept as the external folder holding it is.
             t.external->addExternalURL(t.shared / "Docs", false);
             t.recents->addRecentDocument(t.shared / "Docs" / "s.db");
             t.recents->addRecentDocument(script);
             EXPECT_TRUE(waitUntil([&] { return t.recents->recentDocumentURLs().size() == 2; }));
             return new RecentsTableViewController(t.recents);
         },
         "s.db"},
        {"FolderList",
         [](StoppedShareScreenTest& t, const fs::path& script) {
             // A folder beside the script holds links onto the share's folder and file.
             fs::create_symlink(t.shared / "Docs", script.parent_path() / "Linked");
             fs::create_symlink(t.shared / "Docs" / "s.db", script.parent_path() / "s-link.db");
             auto* screen = new CMFileListBrowser();
             screen->setDirectory(script.parent_path());
             return static_cast<CMFileListBrowserCommon*>(screen);
         },
         "s-link.db"},
    };
}

TEST_P(StoppedShareListTest, TheWindowAnswersALocalRowOpensAndTheSharesRowFillsInOnceItAnswers) {
    if (!share->mounted()) GTEST_SKIP() << share->reason();
    const auto& [c, when] = GetParam();
    SCOPED_TRACE(describeStop(when));
    const fs::path script = (std::string(c.name) == "ExternalFiles" ? outside : docs) / "here.sql";
    testing::writeFile(script, "select 1;");
    CMFileListBrowserCommon* screen = c.make(*this, script);
    std::unique_ptr<testing::HangCatch> hang;
    ASSERT_NO_FATAL_FAILURE(showStopped(screen, when, c.shareRow, hang));

    // Read again while the share does not answer, as a person presses F5 in the list.
    testing::ShownListRow local;
    ASSERT_TRUE(testing::waitFor([&] { return bool(local = testing::findListRow("here.sql")); }));
    local.list->setFocus();
    QTest::keyClick(local.list, Qt::Key_F5);
    ASSERT_TRUE(testing::waitFor([&] { return !ProgressHUD::of(screen->progressHUDHost()); }));
    EXPECT_TRUE(rowShowsWhatItIs("here.sql")) << testing::findListRow("here.sql").item->text(0).toStdString();
    ASSERT_TRUE(testing::clickListRow("here.sql"));
    EXPECT_TRUE(testing::waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{C::sqlScriptTypeIdentifier() + "|" + script.string()});
    EXPECT_FALSE(hang->end()) << "the window waited for the share";

    share->resume();
    EXPECT_TRUE(waitUntil([&] { return rowShowsWhatItIs(c.shareRow); })) << "without anyone asking";
    ASSERT_TRUE(testing::waitUntilQuiet());
}

INSTANTIATE_TEST_SUITE_P(Lists, StoppedShareListTest,
                         ::testing::Combine(::testing::ValuesIn(listCases()),
                                            ::testing::Values(Stopped::beforeTheScreenOpens,
                                                              Stopped::afterItsRowIsShown)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Stopped::beforeTheScreenOpens ? "StoppedBefore"
                                                                                              : "StoppedAfter");
                         });

class StoppedShareExternalTest : public StoppedShareScreenTest, public ::testing::WithParamInterface<Stopped> {};

// Through the screen's own Add and Remove, as a person does; judged by the store's file.
TEST_P(StoppedShareExternalTest, ALocalFolderIsAddedAndRemoved) {
    if (!share->mounted()) GTEST_SKIP() << share->reason();
    SCOPED_TRACE(describeStop(GetParam()));
    external->addExternalURL(shared / "Docs", false);
    const fs::path added = outside / "Added";
    fs::create_directories(added);
    std::unique_ptr<testing::HangCatch> hang;
    ASSERT_NO_FATAL_FAILURE(showStopped(new ExternalFilesTableViewController(external), GetParam(), "Docs", hang));

    ASSERT_TRUE(testing::clickShown("Add"));
    ASSERT_TRUE(testing::clickListRow("Open an External Folder"));
    QFileDialog* picker = nullptr;
    ASSERT_TRUE(testing::waitFor([&] {
        for (QWidget* window : testing::shownWindows())
            if ((picker = qobject_cast<QFileDialog*>(window))) return true;
        return false;
    }));
    picker->setDirectory(QString::fromStdString(outside.string()));
    auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(testing::usable(name));
    testing::typeInto(name, "Added");
    ASSERT_TRUE(testing::clickShown("Choose"));
    EXPECT_TRUE(waitUntil([&] {
        const auto stored = storedExternalItems();
        return std::find(stored.begin(), stored.end(), added) != stored.end();
    }));
    // The added folder opens; back on the list, its row is taken off again.
    ASSERT_TRUE(testing::waitFor([] {
        QWidget* back = testing::findShown("Back");
        return back && back->isEnabled();
    }));
    ASSERT_TRUE(testing::clickShown("Back"));
    ASSERT_TRUE(testing::waitFor([] { return bool(testing::findListRow("Added")); }));
    ASSERT_TRUE(testing::chooseRowMenuItem("Added", "Remove"));
    ASSERT_TRUE(testing::waitFor([] {
        return testing::isTextShown("Are you sure you want to remove \"Added\" from \"External Files\" list?");
    }));
    ASSERT_TRUE(testing::clickShown("Remove"));
    EXPECT_TRUE(waitUntil([&] {
        const auto stored = storedExternalItems();
        return std::find(stored.begin(), stored.end(), added) == stored.end();
    }));
    EXPECT_FALSE(hang->end()) << "the window waited for the share";
    share->resume();
    ASSERT_TRUE(testing::waitUntilQuiet());
}

INSTANTIATE_TEST_SUITE_P(Moments, StoppedShareExternalTest,
                         ::testing::Values(Stopped::beforeTheScreenOpens, Stopped::afterItsRowIsShown),
                         [](const auto& info) {
                             return std::string(info.param == Stopped::beforeTheScreenOpens ? "StoppedBefore"
                                                                                            : "StoppedAfter");
                         });

enum class FolderStopped { beforeItIsOpened, whileItIsShown };

class StoppedShareFolderTest : public StoppedShareScreenTest, public ::testing::WithParamInterface<FolderStopped> {};

// A folder of the share is opened after the share stopped, or is shown when it stops and is read
// again: reading it waits on its list's queue, never in the window, whose way back and other list
// answer.
TEST_P(StoppedShareFolderTest, ItsFolderIsReadWithoutHoldingTheWindow) {
    if (!share->mounted()) GTEST_SKIP() << share->reason();
    testing::writeFile(outside / "here.sql", "select 1;");
    external->addExternalURL(shared / "Docs", false);
    external->addExternalURL(outside / "here.sql", false);
    std::unique_ptr<testing::HangCatch> hang;
    ASSERT_NO_FATAL_FAILURE(showStopped(new ExternalFilesTableViewController(external), std::nullopt, "Docs", hang));
    if (GetParam() == FolderStopped::beforeItIsOpened) {
        share->stop();
        hang = catchHang();
    }
    ASSERT_TRUE(testing::clickListRow("Docs"));
    if (GetParam() == FolderStopped::whileItIsShown) {
        testing::ShownListRow row;
        ASSERT_TRUE(waitUntil([&] { return bool(row = testing::findListRow("s.db")); }));
        ASSERT_TRUE(testing::waitUntilQuiet());
        share->stop();
        hang = catchHang();
        row.list->setFocus();
        QTest::keyClick(row.list, Qt::Key_F5);
    }
    ASSERT_TRUE(testing::waitFor([] {
        QWidget* back = testing::findShown("Back");
        return back && testing::usable(back);
    }));
    ASSERT_TRUE(testing::clickShown("Back"));
    ASSERT_TRUE(testing::clickListRow("here.sql"));
    EXPECT_TRUE(testing::waitFor([&] { return !opened.empty(); }));
    EXPECT_FALSE(hang->end()) << "the window waited for the share";
    share->resume();
    ASSERT_TRUE(testing::waitUntilQuiet());
}

INSTANTIATE_TEST_SUITE_P(Moments, StoppedShareFolderTest,
                         ::testing::Values(FolderStopped::beforeItIsOpened, FolderStopped::whileItIsShown),
                         [](const auto& info) {
                             return std::string(info.param == FolderStopped::beforeItIsOpened
                                                    ? "StoppedBeforeItIsOpened"
                                                    : "StoppedWhileItIsShown");
                         });

}  // namespace
}  // namespace cobblemere
