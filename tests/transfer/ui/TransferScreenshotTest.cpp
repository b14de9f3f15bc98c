/*
 * Puts a transfer screen into a real window, brings it to the state worth seeing by clicking its
 * controls, and writes a picture of it as a PNG. Each test hands its screen to showInWindow,
 * drives it, and ends in save, which checks that a picture was taken and written but compares it
 * with no reference. The window and the host are fixture state: showInWindow sets both, and
 * TearDown uses both to take everything down again.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <filesystem>
#include <fstream>

#include "ShownControls.h"
#include "TestEnvironment.h"
#include "UiWait.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "transfer/ExportDataProtocol.h"
#include "transfer/ui/DataExportViewController.h"
#include "transfer/ui/DataImportCSVTableViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Pictures of the import form and the export sheet beside the test binary, for a person to look at.
class TransferScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override { installQtMainExecutor(); }
    // The order matters: whatever is still presented over the host is dismissed while the host and
    // its window exist, and the executor is removed only after the window is gone.
    void TearDown() override {
        testing::dismissPresented(host);
        window.reset();
        removeQtMainExecutor();
    }
    void showInWindow(ViewController* screen, QSize size) {
        host = screen;
        window = std::make_unique<Window>();
        window->setRootViewController(new NavigationController(screen));
        window->resize(size);
        window->show();
        QCoreApplication::processEvents();
    }
    // A failed ASSERT returns from this function only, so the calling test goes on after it.
    static void save(QWidget* widget, const char* name) {
        ASSERT_TRUE(testing::waitUntilQuiet());
        QDir out(QCoreApplication::applicationDirPath());
        // mkpath also succeeds when the folder is already there, so repeated runs write over the
        // earlier pictures.
        out.mkpath("screenshots");
        const QPixmap shot = widget->grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(out.filePath(QString("screenshots/") + name)));
    }

    std::unique_ptr<Window> window;
    // Becomes null by itself when the controller is destroyed with its window.
    QPointer<ViewController> host;
};

TEST_F(TransferScreenshotTest, ImportFormWithAFileChosen) {
    const fs::path csv = CobblemereConstants::documentsDirectoryURL() / "customers.csv";
    fs::create_directories(csv.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the form is given the file.
    std::ofstream(csv) << "name,city\nAda,London\n";
    auto* form = new DataImportCSVTableViewController;
    form->databaseURL = testing::makeTempDir("shot") / "shop.db";
    showInWindow(form, {640, 620});
    BrowseFileListTabBarController browser;
    form->didPickURLs(browser, {csv});
    auto* truncate = testing::findShownOf<QCheckBox>("Truncate Table Before Import");
    ASSERT_NE(truncate, nullptr);
    testing::clickWidget(truncate);
    save(window.get(), "import_csv_form.png");
}

TEST_F(TransferScreenshotTest, ExportSheetOnTheInsertPage) {
    struct Source : ExportDataProtocol {
        std::string exportName() const override { return "customers"; }
        bool appendsDateToFileName() const override { return false; }
        bool supportsSelectedFieldsRange() const override { return true; }
        bool supportsDisplayingRowsRange() const override { return true; }
        bool supportsWholeTableRange() const override { return true; }
        bool canExportStatements() const override { return true; }
        void exportText(const ExportDataProtocolExportType&, ExportTextCompletion completion) override {
            completion("");
        }
    } source;
    showInWindow(new ViewController, {900, 700});
    DataExportViewController::presentExport(*host, source);
    ASSERT_TRUE(testing::clickShown("INSERT"));
    ASSERT_NE(testing::findShownOf<QCheckBox>("Include Create Table"), nullptr);
    auto* navigation = qobject_cast<NavigationController*>(host->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    // Grabs the container of the presented sheet, not the window behind it.
    save(navigation->presentationContainer(), "export_sheet_insert.png");
}

}  // namespace
}  // namespace cobblemere
