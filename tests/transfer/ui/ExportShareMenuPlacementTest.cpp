#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "ShownControls.h"
#include "TestEnvironment.h"
#include "UiWait.h"
#include "transfer/ui/DataExportButtonCell.h"
#include "transfer/ui/ExportFileShare.h"

namespace cobblemere {
namespace {

// The Copy / Save As menu of an export hangs under the link that was clicked, whose title is
// centred across a row as wide as the sheet, not at the sheet's left edge.
TEST(ExportShareMenuPlacement, TheMenuOpensUnderTheClickedLink) {
    const std::filesystem::path file = testing::makeTempDir("share-menu") / "items.csv";
    std::ofstream(file) << "a,b\n1,2\n";
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    auto* link = new DataExportButtonCell("Export to File");
    layout->addWidget(link);
    sheet.resize(600, 120);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    bool done = false;
    QObject::connect(link, &DataExportButtonCell::pressed, link,
                     [&] { shareExportFile(link, file, "text/csv", [&](ExportShareOutcome) { done = true; }); });
    ASSERT_TRUE(testing::clickShown("Export to File", &sheet));
    QMenu* menu = testing::shownMenu();
    ASSERT_NE(menu, nullptr);
    const QRect title(link->mapToGlobal(link->titleRect().topLeft()), link->titleRect().size());
    EXPECT_GT(title.left(), sheet.mapToGlobal(QPoint(0, 0)).x() + 200) << "the title sits in the middle";
    EXPECT_EQ(menu->geometry().left(), title.left());
    EXPECT_EQ(menu->geometry().top(), title.bottom() + 1);
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(testing::waitFor([&] { return done; }));
    EXPECT_FALSE(std::filesystem::exists(file)) << "the shared file goes when the menu closes";
}

}  // namespace
}  // namespace cobblemere
