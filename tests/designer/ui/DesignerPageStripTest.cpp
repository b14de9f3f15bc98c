// The designer's strip of pages as the database window shows it: in the detail column beside
// the sidebar, in a window of the main window's first size. Every page's title shows in full at
// once, without scrolling, on a large screen and on a 1024x600 one.
#include "DesignerTestSupport.h"

#include <QFontMetricsF>
#include <cmath>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>

#include "ScreenShot.h"
#include "ShownControls.h"
#include "designer/ui/AlterTableDDLViewController.h"
#include "foundation/ui/CMSegmentedView.h"
#include "platform/ui/SplitViewController.h"

namespace cobblemere {
namespace {

using namespace testing;

class DesignerPageStrip : public testing::DesignerScreenTest {
protected:
    void SetUp() override {
        DesignerScreenTest::SetUp();
        makeFile("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, price REAL);");
    }

    // The database window's columns: a sidebar of its first width (280) and the designer in the
    // detail column's stack; the window as large as the main window first is (1100x720, less
    // where the screen is smaller).
    void openBesideSidebar(const std::string& tableName) {
        database = std::make_shared<CMLocalDatabase>(file);
        std::optional<SQLiteError> error;
        database->reloadTablesAndViews(error);
        auto table = CMLocalDatabaseTable::makeForLocalDatabase(*database, tableName, error);
        ASSERT_FALSE(error) << error->errorDescription;
        designer = static_cast<CMAlterTableViewController*>(makeAlterTableViewController(table, [] {}));
        navigation = new NavigationController(designer);
        auto* sidebar = new ViewController();
        sidebar->setTitle("shop");
        auto* split = new SplitViewController();
        split->setViewController(new NavigationController(sidebar), SplitViewController::Column::primary);
        split->setViewController(navigation, SplitViewController::Column::secondary);
        window = std::make_unique<Window>();
        window->setRootViewController(split);
        window->setDefaultFrameSize(QSize(1100, 720));
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QSplitter* columns = split->splitter();
        ASSERT_EQ(columns->count(), 2);
        columns->setSizes({280, columns->width() - 280});
        ASSERT_TRUE(waitFor([&] { return designer->contentViewController() != nullptr; }));
        waitForLoads();
    }

    // Every segment lies inside the strip's shown part, wide enough for its title in the bolder
    // font of a chosen page, and nothing offers to scroll.
    void expectEveryTitleShownInFull() {
        CMSegmentedView* strip = designer->segmentedView();
        ASSERT_TRUE(isShownInsideWindow(strip));
        const QRect shown = strip->viewport()->rect();
        EXPECT_EQ(strip->viewport()->width(), strip->contentsRect().width()) << "room is kept for arrows";
        EXPECT_EQ(findShown("Scroll Left", window.get()), nullptr);
        EXPECT_EQ(findShown("Scroll Right", window.get()), nullptr);
        EXPECT_EQ(strip->horizontalScrollBar()->maximum(), 0) << "the strip scrolls";
        const QFontMetricsF bold(CMSegmentedView::mediumFont());
        ASSERT_EQ(strip->numberOfItems(), 8);
        for (std::int64_t i = 0; i < strip->numberOfItems(); ++i) {
            const QString title = QString::fromStdString(designer->titleForItem(*strip, i));
            const QRect segment = strip->segmentRect(i);
            EXPECT_TRUE(shown.contains(segment))
                << title.toStdString() << " at " << segment.x() << "+" << segment.width() << " of " << shown.width();
            EXPECT_GE(segment.width(), bold.horizontalAdvance(title) + 8) << title.toStdString() << " is cut";
        }
    }

    // Clicks the page's segment where the strip shows it, as a person does.
    void clickPage(const std::string& title) {
        CMSegmentedView* strip = designer->segmentedView();
        for (std::int64_t i = 0; i < strip->numberOfItems(); ++i) {
            if (designer->titleForItem(*strip, i) != title) continue;
            clickWidget(strip->viewport(), 1, strip->segmentRect(i).center());
            waitForLoads();
            return;
        }
        ADD_FAILURE() << "no page " << title;
    }

    void checkTheStrip(const QString& screenShotName) {
        openBesideSidebar("items");
        ASSERT_TRUE(window->screen()->availableGeometry().contains(window->geometry()));
        expectEveryTitleShownInFull();
        clickPage("DDL");
        EXPECT_NE(dynamic_cast<AlterTableDDLViewController*>(designer->contentViewController()), nullptr);
        expectEveryTitleShownInFull();  // the chosen page's bolder title too
        EXPECT_TRUE(saveScreenShot(screenShotName));
        clickPage("Table Options");
        EXPECT_EQ(designer->segmentedView()->selectedIndex(), 6);
        expectEveryTitleShownInFull();
    }
};

TEST_F(DesignerPageStrip, EveryPageTitleShowsInFullAtTheMainWindowsFirstSize) {
    checkTheStrip("designer_page_strip.png");
}

TEST_F(DesignerPageStrip, EveryPageTitleShowsInFullAt1024x600) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 600))
        << "the test runs on a 1024x600 screen";
    checkTheStrip("designer_page_strip_1024x600.png");
}

// With room to spare the segments keep their whole padding; too narrow even for narrowed ones,
// the strip scrolls with its arrows and the last page can still be brought into view and chosen.
TEST_F(DesignerPageStrip, SegmentsNarrowOnlyWhenShortOfRoomAndScrollWhenTooNarrow) {
    openBesideSidebar("items");
    CMSegmentedView* strip = designer->segmentedView();
    QSplitter* columns = designer->splitViewController()->splitter();
    const auto resizeDetail = [&](int width) {
        window->resize(columns->sizes()[0] + columns->handleWidth() + width, window->height());
        EXPECT_TRUE(waitFor([&] { return strip->width() == width; })) << strip->width() << " for " << width;
    };

    resizeDetail(1200);
    const QFontMetricsF regular(CMSegmentedView::regularFont());
    for (std::int64_t i = 0; i < strip->numberOfItems(); ++i) {
        const QString title = QString::fromStdString(designer->titleForItem(*strip, i));
        EXPECT_EQ(strip->segmentLayout().itemFrame(i)->width,
                  std::ceil(regular.boundingRect(title).width()) + CMSegmentedViewLayout::titlePadding)
            << title.toStdString();
    }
    expectEveryTitleShownInFull();

    resizeDetail(500);
    QWidget* forward = waitForShown("Scroll Right", window.get());
    ASSERT_NE(forward, nullptr) << "too narrow: the strip scrolls";
    const std::int64_t last = strip->numberOfItems() - 1;
    for (int clicks = 0; clicks < 10 && !strip->viewport()->rect().contains(strip->segmentRect(last)); ++clicks)
        ASSERT_TRUE(clickShown("Scroll Right", window.get()));
    ASSERT_TRUE(strip->viewport()->rect().contains(strip->segmentRect(last)));
    clickPage("DDL");
    EXPECT_NE(dynamic_cast<AlterTableDDLViewController*>(designer->contentViewController()), nullptr);
}

}  // namespace
}  // namespace cobblemere
