/*
 * Runs the statistics grid in a real window over a small SQLite file and checks its rows, sort
 * orders, size cells and the detail screen that a size cell opens. Each grid test writes its
 * tables with a script, calls show(), and then reads values from the screen or sends mouse clicks
 * to the grid. Loading is asynchronous, so anything that starts a load has to be followed by
 * waitForLoad() before values are read. The last test needs no window and checks only the
 * percentage text.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QTest>

#include "../WorkspaceTestSupport.h"
#include "../../platform/ui/UiTestSupport.h"
#include "ShownControls.h"
#include "TestEnvironment.h"
#include "database/CMLocalDatabase.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "workspace/ui/StatisticsSizeDetailSpreadSheetViewController.h"
#include "workspace/ui/StatisticsSpreadSheetViewController.h"
#include "foundation/ByteCountText.h"

namespace cobblemere {
namespace {

using testing::runScript;

class StatisticsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        file = testing::makeTempDir("statsscreen") / "fixture.db";
    }
    // The order matters: the window goes first, then the deletions it left pending are run, and
    // only then is the executor from SetUp removed.
    void TearDown() override {
        window.reset();
        testing::flushDeletes();
        removeQtMainExecutor();
    }
    // Call it after the script that fills the file, since the first load starts here and measures
    // what the file holds at that point.
    void show() {
        screen = new StatisticsSpreadSheetViewController(std::make_shared<CMLocalDatabase>(file));
        navigation = new NavigationController(screen);
        window = std::make_unique<Window>();
        window->setRootViewController(navigation);
        window->resize(800, 500);
        window->show();
        waitForLoad();
    }
    // Draining first keeps the wait from passing at once because a posted load has not begun; the
    // last drain runs what the finished load posted.
    void waitForLoad() {
        ASSERT_TRUE(testing::drain());  // a load a posted step starts has started
        ASSERT_TRUE(testing::waitFor([&] { return !screen->isLoading(); }));
        ASSERT_TRUE(testing::drain());
    }
    SpreadsheetView* grid() { return screen->spreadsheetView(); }
    // Reads the text the screen supplies for each row, top to bottom in the current order, whether
    // or not the row is scrolled into view.
    std::vector<std::string> column(std::int64_t c) {
        std::vector<std::string> out;
        for (std::int64_t r = 0; r < screen->numberOfRows(*grid()); ++r)
            out.push_back(screen->value(*grid(), c, r).textValue());
        return out;
    }
    // The grid's own column numbers are one higher than the screen's: sizes are column 2 for
    // value() and column 3 for cellRect(). A cell outside the viewport could not receive the
    // click, hence the check.
    void clickCell(std::int64_t c, std::int64_t row) {
        const QRect rect = grid()->cellRect({c + 1, row});
        ASSERT_TRUE(grid()->viewport()->rect().contains(rect.center()));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_TRUE(testing::drain());
    }
    void clickHeader(std::int64_t c) {
        const QRect rect = grid()->headerRect(c + 1);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_TRUE(testing::drain());
    }
    // Null while the top screen is of another type, which is how the tests tell that no detail was
    // opened.
    StatisticsSizeDetailSpreadSheetViewController* detail() {
        return dynamic_cast<StatisticsSizeDetailSpreadSheetViewController*>(navigation->topViewController());
    }

    std::filesystem::path file;
    std::unique_ptr<Window> window;
    NavigationController* navigation = nullptr;
    StatisticsSpreadSheetViewController* screen = nullptr;
};

// Table b is created before a, so listing by name differs from creation order. The equal counts of
// a and b (10 each, against 5 for c) show how a sort treats ties.
const char* kThreeTables =
    "CREATE TABLE b(x); CREATE TABLE a(x); CREATE TABLE c(x);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
    "INSERT INTO b SELECT i FROM n;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
    "INSERT INTO a SELECT i FROM n;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
    "INSERT INTO c SELECT i FROM n;";

TEST_F(StatisticsScreenTest, ListsTablesByNameAndCountsThem) {
    runScript(file, kThreeTables);
    show();
    EXPECT_EQ(screen->title(), "Statistics");
    EXPECT_EQ(column(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(column(1), (std::vector<std::string>{"10", "10", "5"}));
    EXPECT_EQ(screen->columnTitle(*grid(), 2), "Size");
    EXPECT_TRUE(screen->showsRightArrowIcon(*grid(), 2, 0));
    EXPECT_FALSE(screen->showsRightArrowIcon(*grid(), 1, 0));
    QWidget* label = testing::waitForShown("3 Table(s)");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(testing::isShownInsideWindow(label));
}

// Each size is drawn whole beside the arrow of its cell; a picture is left to look at.
TEST_F(StatisticsScreenTest, SizesAreShownWholeBesideTheirArrows) {
    runScript(file, kThreeTables);
    show();
    const QFontMetricsF metrics(grid()->font());
    for (std::int64_t r = 0; r < screen->numberOfRows(*grid()); ++r) {
        const QString text = QString::fromStdString(screen->value(*grid(), 2, r).textValue());
        // The text's room is the cell's width less the padding on both sides and the arrow.
        const double room = grid()->cellRect({3, r}).width() - 2 * (SpreadsheetLayout::columnMargin + 8) -
                            SpreadsheetLayout::cellArrowWidth;
        EXPECT_LE(metrics.horizontalAdvance(text), room) << text.toStdString();
    }
    QDir out(QCoreApplication::applicationDirPath());
    // Saving a picture does not create directories, so the folder has to exist first.
    out.mkpath("screenshots");
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/statistics.png")));
}

TEST_F(StatisticsScreenTest, HeaderSortsMeasureAgainAndPutFailedVirtualTablesAtTheEnd) {
    // SQLite refuses to create a virtual table whose module is unknown, so its row is written
    // straight into the schema table. The table is then listed but cannot be read.
    runScript(file, std::string(kThreeTables) +
                        "PRAGMA writable_schema = ON;"
                        "INSERT INTO sqlite_master VALUES('table', 'ghost', 'ghost', 0, "
                        "'CREATE VIRTUAL TABLE ghost USING nosuchmodule(x)');");
    show();
    EXPECT_EQ(column(0), (std::vector<std::string>{"a", "b", "c", "ghost"}));
    EXPECT_EQ(column(1)[3], "-");
    EXPECT_EQ(column(2)[3], "-");

    // Descending gives 10, 10, 5 and then the unreadable table, the same order as by name. The
    // ascending sort below is the one that visibly moves rows: ghost, 5, 10, 10. The tie between a
    // and b stays in name order both ways.
    grid()->setSortDescriptor(SortDescriptor{"records", false});
    waitForLoad();
    EXPECT_EQ(column(0), (std::vector<std::string>{"a", "b", "c", "ghost"}));
    grid()->setSortDescriptor(SortDescriptor{"records", true});
    waitForLoad();
    EXPECT_EQ(column(0), (std::vector<std::string>{"ghost", "c", "a", "b"}));

    // A table added meanwhile shows after the next sort change, since every change measures.
    runScript(file, "CREATE TABLE aa(x);");
    grid()->setSortDescriptor(std::nullopt);
    waitForLoad();
    // Without an order the engine's own order: ordinary tables by name, then virtual ones.
    EXPECT_EQ(column(0), (std::vector<std::string>{"a", "aa", "b", "c", "ghost"}));
    // The unreadable table is counted too: a, aa, b, c and ghost.
    EXPECT_NE(testing::waitForShown("5 Table(s)"), nullptr);
}

TEST_F(StatisticsScreenTest, OnlyASecondClickOnASelectedSizeCellOpensTheDetail) {
    // Fifty rows of 100 characters go into both the table and its index, so the detail has two
    // parts to list.
    runScript(file,
              "CREATE TABLE t(x TEXT); CREATE INDEX t_x ON t(x);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
              "INSERT INTO t SELECT printf('%0100d', i) FROM n;");
    show();
    // Records twice: nothing.
    clickCell(1, 0);
    clickCell(1, 0);
    EXPECT_EQ(detail(), nullptr);
    // The cell menu, the keyboard and a drag handle only select.
    grid()->selectCell({3, 0}, SpreadsheetSelectionChangeCause::contextMenu);
    // The cell is already selected by now, so only the cause of the selection sets these calls
    // apart from a second click.
    grid()->selectCell({3, 0}, SpreadsheetSelectionChangeCause::keyboard);
    grid()->selectCell({3, 0}, SpreadsheetSelectionChangeCause::dragHandle);
    EXPECT_EQ(detail(), nullptr);
    // The size cell was selected just above; after this reload the next click has to count as its
    // first again.
    grid()->reloadData(false);
    // First click selects, second opens.
    clickCell(2, 0);
    EXPECT_EQ(detail(), nullptr);
    clickCell(2, 0);
    ASSERT_NE(detail(), nullptr);
    auto* d = detail();
    // The detail sorts its rows after it opens, so they are read only once its view is loaded and
    // the sort has ended.
    ASSERT_TRUE(testing::waitFor([&] { return d->isViewLoaded() && !d->isSorting(); }));
    ASSERT_TRUE(testing::drain());
    EXPECT_EQ(d->title(), "t");
    SpreadsheetView& g = *d->spreadsheetView();
    ASSERT_EQ(d->numberOfRows(g), 2);
    EXPECT_EQ(d->value(g, 1, 0).textValue(), "Index");
    EXPECT_EQ(d->value(g, 1, 1).textValue(), "Table");
    const auto& item = d->statisticsItem();
    // The total must be exactly the table's part plus the index's part.
    EXPECT_EQ(item.size, item.tableStatisticsItems[0].size + item.tableStatisticsItems[1].size);
    // The expected text comes from the same byte formatter, so this checks which number is shown,
    // not how it is written.
    EXPECT_NE(
        testing::waitForShown(QString::fromStdString("Total: " + byteCountText(item.size, ByteCountStyle::memory))),
        nullptr);
}

TEST(StatisticsFiguresTest, PercentagesAndAZeroTotal) {
    struct Case {
        std::uint64_t size, total;
        std::string expected;
    };
    // One third is 33.33…, cut to one decimal as 33.3%. A total of zero gives a dash, as there is
    // nothing to divide by.
    for (const Case& c : std::vector<Case>{{300, 400, "75.0%"}, {100, 400, "25.0%"}, {0, 0, "-"}, {1, 3, "33.3%"}}) {
        EXPECT_EQ(statisticsPercentageText(c.size, c.total), c.expected) << c.size << "/" << c.total;
    }
}

}  // namespace
}  // namespace cobblemere
