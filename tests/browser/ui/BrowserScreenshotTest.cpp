#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "browser/ui/BrowseAddGuideTableViewController.h"
#include "browser/ui/CMFileListBrowser.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Renders the screens to PNG files beside the test binary, for a person to look at.
class BrowserScreenshotTest : public testing::BrowserScreenTest {
protected:
    static QString outputFile(const char* name) {
        QDir dir(QCoreApplication::applicationDirPath());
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
    ASSERT_TRUE(testing::waitUntil(
        [&] { return !ProgressHUD::of(browser->progressHUDHost()) && browser->rows().size() == 6; }));
    testing::settle(50);
    const QPixmap folder = window->grab();
    ASSERT_FALSE(folder.isNull());
    EXPECT_TRUE(folder.save(outputFile("browser_documents_folder.png")));

    auto* guide = browser->makeAddGuide();
    auto* navi = new NavigationController(guide);
    navi->view()->resize(360, 420);
    navi->setAppeared(true);
    testing::settle(50);
    EXPECT_EQ(guide->titleForHeader(*guide->tableView(), 0), "New");
    EXPECT_EQ(guide->titleForHeader(*guide->tableView(), 1), "Import");
    const QPixmap sheet = navi->view()->grab();
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet.save(outputFile("browser_add_guide.png")));
    delete navi;
}

}  // namespace
}  // namespace cobblemere
