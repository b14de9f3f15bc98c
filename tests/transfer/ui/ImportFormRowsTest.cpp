#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QTreeWidget>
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
#include "transfer/ui/DataImportCSVTableViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// The import form's two first rows (Import From, CSV File) stand as tall as the form rows under
// them, each text on one line, before a file is chosen and after; pictures are left to look at.
class ImportFormRowsTest : public ::testing::Test {
protected:
    void SetUp() override { installQtMainExecutor(); }
    void TearDown() override {
        testing::dismissPresented(form);
        window.reset();
        removeQtMainExecutor();
    }
    QTreeWidget* list() const { return form->tableView()->treeWidget(); }
    // Height and whether every shown text of the row fits its column on one line.
    void expectRowReadable(int row, int formRowHeight) {
        QTreeWidgetItem* item = list()->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        const QRect rect = list()->visualItemRect(item);
        EXPECT_GE(rect.height(), formRowHeight) << item->text(0).toStdString();
        // What the row shows: the labels of its cell, else its own two texts.
        if (QWidget* cell = list()->itemWidget(item, 0)) {
            const auto labels = cell->findChildren<QLabel*>();
            ASSERT_FALSE(labels.isEmpty());
            for (QLabel* label : labels) {
                const QString text = label->text();
                EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->width()) << text.toStdString();
                EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing())
                    << "one line: " << text.toStdString();
                EXPECT_TRUE(rect.contains(QRect(label->mapTo(list()->viewport(), QPoint(0, 0)), label->size())))
                    << text.toStdString();
            }
            return;
        }
        const QFontMetrics metrics(list()->font());
        for (int column = 0; column < 2; ++column) {
            const QString text = item->text(column);
            EXPECT_LE(metrics.horizontalAdvance(text), list()->columnWidth(column)) << text.toStdString();
        }
    }
    void save(const char* name) {
        ASSERT_TRUE(testing::waitUntilQuiet());
        QDir out(QCoreApplication::applicationDirPath());
        out.mkpath("screenshots");
        EXPECT_TRUE(window->grab().save(out.filePath(QString("screenshots/") + name)));
    }

    std::unique_ptr<Window> window;
    QPointer<DataImportCSVTableViewController> form;
};

TEST_F(ImportFormRowsTest, TheSourceRowsAreAsTallAsTheFormRowsAndReadOnOneLine) {
    form = new DataImportCSVTableViewController;
    form->databaseURL = testing::makeTempDir("rows") / "shop.db";
    window = std::make_unique<Window>();
    window->setRootViewController(new NavigationController(form));
    window->resize(640, 420);
    window->show();
    ASSERT_TRUE(testing::waitUntilQuiet());
    // A form row: one text line with the margins the form's cells keep above and below it
    // (a plain list row is a bare 14-pixel line).
    constexpr int formRowHeight = 30;
    expectRowReadable(0, formRowHeight);
    expectRowReadable(1, formRowHeight);
    save("import_csv_form_empty.png");

    const fs::path csv = CobblemereConstants::documentsDirectoryURL() / "customers.csv";
    fs::create_directories(csv.parent_path());
    std::ofstream(csv) << "name,city\nAda,London\n";
    BrowseFileListTabBarController browser;
    form->didPickURLs(browser, {csv});
    ASSERT_TRUE(testing::waitUntilQuiet());
    expectRowReadable(0, formRowHeight);
    expectRowReadable(1, formRowHeight);
}

}  // namespace
}  // namespace cobblemere
