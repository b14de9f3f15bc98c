/*
 * Brings a CMFileListBrowser into a known state, grabs its widgets as pixmaps and saves them as
 * PNG files. No image is compared with a reference: the assertions check the state before a grab,
 * the headers of the add guide and that the files could be written. A grab comes after a wait for
 * the wanted rows or control, so that a half-loaded screen is not what gets saved.
 */
#include <QCoreApplication>
#include <QDir>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "TestEnvironment.h"
#include "browser/ui/BrowseAddGuideTableViewController.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/FileListItemOperation.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Renders the screens to PNG files beside the test binary, for a person to look at.
class BrowserScreenshotTest : public testing::BrowserScreenTest {
protected:
    static QString outputFile(const char* name) {
        QDir dir(QCoreApplication::applicationDirPath());
        // Saving a pixmap does not create folders, so the folder is made first; mkpath also
        // succeeds when it already exists.
        dir.mkpath("screenshots");
        return dir.filePath(QString("screenshots/") + name);
    }
};

TEST_F(BrowserScreenshotTest, DocumentsFolderAndAddGuide) {
    testing::writeFile(docs / "report.db", std::string(40960, 'd'));
    testing::writeFile(docs / "report.db-wal", std::string(8240, 'w'));
    testing::writeFile(docs / "monthly.sql", "select 1;");
    testing::writeFile(docs / "people.csv", "a,b\n1,2\n");
    testing::writeFile(docs / "recent.cmfilter", "{}");
    fs::create_directories(docs / "Archive");

    auto* browser = new CMFileListBrowser();
    browser->setDirectory(docs);
    browser->fileListCommon().setAllowedUTIs(testing::everyType());
    show(browser);
    // Five files and the Archive folder make six rows, the -wal file counting as a row of its own.
    // Both conditions are needed, as a missing overlay alone does not show that the list is
    // filled.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return !ProgressHUD::of(browser->progressHUDHost()) && browser->rows().size() == 6; }));
    ASSERT_TRUE(testing::waitUntilQuiet());
    const QPixmap folder = window->grab();
    ASSERT_FALSE(folder.isNull());
    EXPECT_TRUE(folder.save(outputFile("browser_documents_folder.png")));

    auto* guide = browser->makeAddGuide();
    auto* navi = new NavigationController(guide);
    navi->view()->resize(360, 420);
    // The guide is not placed in a window, so its stack is sized by hand and told that it has
    // appeared.
    navi->setAppeared(true);
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_EQ(guide->titleForHeader(*guide->tableView(), 0), "New");
    EXPECT_EQ(guide->titleForHeader(*guide->tableView(), 1), "Import");
    const QPixmap sheet = navi->view()->grab();
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet.save(outputFile("browser_add_guide.png")));
    // TearDown frees only what hangs on the window, and this stack was never given to it.
    delete navi;
}

TEST_F(BrowserScreenshotTest, NewDatabasePromptAndUnexpectedExtensionQuestion) {
    auto* browser = new CMFileListBrowser();
    browser->setDirectory(docs);
    browser->fileListCommon().setAllowedUTIs(testing::everyType());
    show(browser);
    ASSERT_TRUE(testing::waitUntil([&] { return !ProgressHUD::of(browser->progressHUDHost()); }));

    browser->promptNewDatabase(CMLocalDatabase::JournalMode::wal);
    QLineEdit* field = nullptr;
    // The assignment inside the condition keeps the field for the checks below; null means keep
    // waiting.
    ASSERT_TRUE(testing::waitUntil([&] { return (field = testing::shownField("File Name")); }));
    EXPECT_EQ(field->selectedText(), "Untitled");
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_TRUE(field->window()->grab().save(outputFile("browser_new_database_prompt.png")));
    ASSERT_TRUE(testing::clickShown("Cancel"));

    const fs::path outside = testing::makeTempDir("outside");
    testing::writeFile(outside / "Backup.DB", "db");
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString((outside / "Backup.DB").string()))});
    // The drop is handed straight to the browser, with no mouse drag. The file's ending is "DB",
    // and the question that follows is recognised by its "Backup.sqlite" choice.
    browser->performDrop(*browser->tableView(), *data, std::nullopt, TableViewDropProposal::copyProposal());
    QWidget* choice = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (choice = testing::findShown("Backup.sqlite")); }));
    // The drop's overlay stays while it asks: the queues are drained, the overlay is not awaited.
    ASSERT_TRUE(testing::drain());
    testing::deliverPosted();
    EXPECT_TRUE(choice->window()->grab().save(outputFile("browser_unexpected_extension.png")));
    ASSERT_TRUE(testing::clickShown("Cancel"));
    // Cancelling must also end the operation behind the question, or it would still sit in the
    // shared main queue when the next test starts.
    EXPECT_TRUE(testing::waitUntil([] { return FileListItemOperationQueue::main().operationCount() == 0; }));
}

}  // namespace
}  // namespace cobblemere
