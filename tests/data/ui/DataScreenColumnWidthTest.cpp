// Column widths on reloads that keep the columns: a number that needs more room after the row
// limit is lifted or the rows are sorted is shown whole, and a column never narrows.
#include <QFontMetricsF>
#include <QTimer>

#include "DataScreenTestSupport.h"
#include "ShownControls.h"
#include "foundation/ui/EditMenu.h"
#include "grid/ui/SpreadsheetView.h"

namespace cobblemere::testing {
namespace {

// Rows 1 to 1000 hold short numbers; the 200 after them twelve-digit ones.
constexpr const char* kNumbers =
    "CREATE TABLE t(n INTEGER);"
    "WITH RECURSIVE i(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM i WHERE k < 1200) "
    "INSERT INTO t SELECT CASE WHEN k <= 1000 THEN k ELSE 100000000000 + k END FROM i;";
constexpr const char* kWidest = "100000001200";

class DataScreenColumnWidthTest : public DataScreenTest {
protected:
    void SetUp() override {
        registerAppMenuItems();  // the shared edit commands, the sorts among them, as at launch
        setUpDatabase(kNumbers);
    }
    void open() {
        screen = show<TableDataViewController>(table("t"));
        grid = window->findChild<SpreadsheetView*>();
        ASSERT_NE(grid, nullptr);
        QApplication::setActiveWindow(window.get());
        waitForRows("1000 record(s)");
    }
    double width() const { return grid->layout().columnsWidth().at(1); }
    // Whether the text fits the room the grid leaves for a cell's text in the column of n.
    bool showsWhole(const QString& text) const {
        const double inset = SpreadsheetLayout::columnMargin + 8;
        return QFontMetricsF(grid->font()).horizontalAdvance(text) <= width() - 2 * inset;
    }
    void waitForRows(const std::string& count) {
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading() && countText(screen) == count; })) << countText(screen);
    }
    void chooseLimit(const QString& current, const QString& choice, const std::string& count) {
        ASSERT_TRUE(clickShown(current));
        ASSERT_TRUE(clickShown(choice));
        waitForRows(count);
    }
    // A click on the header of n and a choice from its menu.
    void sortByN(const QString& command, bool ascending) {
        const GridRect header = grid->layout().headerFrame({1, 0});
        const GridPoint offset = grid->contentOffset();
        const QPoint at(static_cast<int>(header.x - offset.x + header.width / 2),
                        static_cast<int>(header.y - offset.y + header.height / 2));
        QTimer::singleShot(0, grid, [command] { clickMenuItem(command); });
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(waitFor([&] { return grid->sortDescriptor() && grid->sortDescriptor()->ascending == ascending; }));
        waitForRows("1000 record(s)");
    }

    TableDataViewController* screen = nullptr;
    SpreadsheetView* grid = nullptr;
};

TEST_F(DataScreenColumnWidthTest, ANumberNeedingMoreRoomAfterNoLimitOrASortIsShownWhole) {
    for (const bool lifting : {true, false}) {
        SCOPED_TRACE(lifting ? "NO LIMIT" : "Sort Desc");
        open();
        ASSERT_FALSE(showsWhole(kWidest)) << "the first thousand rows need less room";
        const double before = width();
        if (lifting)
            chooseLimit("LIMIT 1000", "NO LIMIT", "1200 record(s)");
        else
            sortByN("Sort Desc", false);
        EXPECT_TRUE(showsWhole(kWidest)) << width();
        EXPECT_GT(width(), before);
        // Back to the short numbers: the column keeps its width, the layout stays steady.
        const double grown = width();
        if (lifting)
            chooseLimit("NO LIMIT", "LIMIT 1000", "1000 record(s)");
        else
            sortByN("Sort Asc", true);
        EXPECT_EQ(width(), grown);
    }
}

}  // namespace
}  // namespace cobblemere::testing
