// Choosing, in the database window's sidebar, the row whose screen is shown (a click, Return or
// Space) keeps that screen as the person set it up: the row limit, the sort, the filter and its
// file on disk, the scroll position and a cell typed but not saved; the Import CSV form keeps
// its picked file, table name and delimiter. The sqlite3 shell judges what reached the file.
#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "AppWindowTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "grid/ui/SpreadsheetView.h"
#include "grid/ui/SpreadsheetViewDataSource.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// What a person sees of a data screen.
struct ShownDataScreen {
    SpreadsheetView* grid = nullptr;
    bool countShown = false;  // "2700 record(s)": the filter's rows, without a limit
    QString limit;            // the limit button's title
    std::optional<SortDescriptor> sort;
    GridPoint offset;
    bool filterOn = false;  // the Filter button shows a filter applied
    bool typedCellShown = false;
};

class SidebarShownRowTest : public LaunchedWindowTest {
protected:
    void SetUp() override {
        LaunchedWindowTest::SetUp();
        if (stopped()) return;
        // 3000 rows; every tenth one's label says "skip", the filter keeps the others.
        ASSERT_EQ(sqlite3Output(db,
                                "CREATE TABLE big(label TEXT, n INTEGER); CREATE TABLE other(x);"
                                "WITH RECURSIVE i(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM i WHERE k < 3000) "
                                "INSERT INTO big SELECT CASE WHEN k % 10 = 0 THEN 'skip' ELSE 'keep' END || k, k "
                                "FROM i;"),
                  "");
        std::ofstream(docs / "fruit.csv") << "name;qty\napple;3\n";
        launch();
        if (stopped()) return;
        window->resize(1100, 700);
        activate();
        openDatabaseFromBrowser(window, db, "big");
    }

    QAbstractItemView* sidebarList() { return viewShowingRow("big", window); }

    // The three ways of choosing a sidebar row: a click, then Return and Space with the keyboard
    // in the list, on the row.
    void choose(const QString& row, const std::string& gesture) {
        if (gesture == "click") {
            ASSERT_TRUE(clickRow(row, window));
        } else {
            QAbstractItemView* list = sidebarList();
            ASSERT_NE(list, nullptr);
            activate();
            list->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(list->currentIndex().data().toString(), row) << "the keyboard's row";
            QTest::keyClick(list, gesture == "Return" ? Qt::Key_Return : Qt::Key_Space);
        }
        ASSERT_TRUE(waitUntilQuiet());
    }

    static std::size_t temporaryFilters() { return entryCount(CobblemereConstants::tempFilterDirectoryURL()); }

    ShownDataScreen shownDataScreen() {
        ShownDataScreen shown;
        shown.grid = shownGrid(window);
        if (!shown.grid) return shown;
        shown.countShown = isTextShown("2700 record(s)");
        if (QWidget* limit = findShown("NO LIMIT", window)) shown.limit = shownName(limit);
        if (QWidget* limit = findShown("LIMIT 1000", window)) shown.limit = shownName(limit);
        shown.sort = shown.grid->sortDescriptor();
        shown.offset = shown.grid->contentOffset();
        auto* filter = qobject_cast<QAbstractButton*>(findShown("Filter", window));
        shown.filterOn = filter && filter->isChecked();
        shown.typedCellShown = cellShowing(window, "label", "typed").has_value();
        return shown;
    }

    // A cell of the column wholly shown in the grid, below its first shown row.
    static std::optional<SpreadsheetIndexPath> shownCellOfColumn(SpreadsheetView* grid, std::int64_t column) {
        auto& source = *grid->dataSource();
        bool first = true;
        for (std::int64_t r = 0; r < source.numberOfRows(*grid); ++r) {
            const QRect rect = grid->cellRect({column, r});
            if (!grid->viewport()->rect().contains(rect)) continue;
            if (std::exchange(first, false)) continue;
            return SpreadsheetIndexPath{column, r};
        }
        return std::nullopt;
    }

    // A click on the header of the column and a choice from its menu.
    static void sortFromHeader(SpreadsheetView* grid, std::int64_t column, const QString& command) {
        const GridRect header = grid->layout().headerFrame({column, 0});
        const GridPoint offset = grid->contentOffset();
        const QPoint at(static_cast<int>(header.x - offset.x + header.width / 2),
                        static_cast<int>(header.y - offset.y + header.height / 2));
        QTimer::singleShot(0, grid, [command] { clickMenuItem(command); });
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(SidebarShownRowTest, ChoosingTheShownTableAgainKeepsItsScreenAsSetUp) {
    openTableFromSidebar(window, "big");
    // NO LIMIT, sorted by n descending, filtered to the rows that say "keep".
    ASSERT_TRUE(clickShown("LIMIT 1000", window));
    ASSERT_TRUE(clickShown("NO LIMIT"));
    ASSERT_TRUE(waitFor([] { return isTextShown("3000 record(s)"); }));
    sortFromHeader(shownGrid(window), 2, "Sort Desc");
    ASSERT_TRUE(waitFor(
        [&] { return shownGrid(window)->sortDescriptor() && !shownGrid(window)->sortDescriptor()->ascending; }));
    ASSERT_TRUE(waitUntilQuiet());
    ASSERT_TRUE(clickShown("Filter", window));
    QLineEdit* value = nullptr;
    ASSERT_TRUE(waitFor([&] { return (value = shownField("Value")) != nullptr; }));
    typeInto(value, "keep");
    ASSERT_TRUE(clickShown("Apply", window));
    ASSERT_TRUE(waitFor([] { return isTextShown("2700 record(s)"); }));
    ASSERT_TRUE(waitUntilQuiet());
    ASSERT_EQ(temporaryFilters(), 1u);
    // The rows paged down to the middle, and a cell shown there typed over, not yet saved.
    SpreadsheetView* grid = shownGrid(window);
    grid->setFocus();
    for (int i = 0; i < 40; ++i) QTest::keyClick(grid, Qt::Key_PageDown);
    ASSERT_TRUE(waitUntilQuiet());
    const std::optional<SpreadsheetIndexPath> cell = shownCellOfColumn(grid, 1);
    ASSERT_TRUE(cell);
    typeIntoGridCell(window, *cell, "typed");
    ASSERT_TRUE(waitUntilQuiet());
    const ShownDataScreen before = shownDataScreen();
    ASSERT_NE(before.grid, nullptr);
    ASSERT_TRUE(before.countShown);
    ASSERT_EQ(before.limit, "NO LIMIT");
    ASSERT_TRUE(before.filterOn);
    ASSERT_TRUE(before.typedCellShown);
    ASSERT_GT(before.offset.y, 0.0) << "the rows were paged down";
    ASSERT_EQ(sqlite3Output(db, "SELECT count(*) FROM big WHERE label = 'typed';"), "0\n") << "the typed cell is saved";

    for (const std::string gesture : {"click", "Return", "Space"}) {
        SCOPED_TRACE(gesture);
        choose("big", gesture);
        EXPECT_FALSE(isTextShown("Unsaved Changes")) << "asked about the typed cell";
        const ShownDataScreen after = shownDataScreen();
        EXPECT_EQ(after.grid, before.grid) << "the screen was made anew";
        EXPECT_TRUE(after.countShown);
        EXPECT_EQ(after.limit, before.limit);
        EXPECT_EQ(after.sort, before.sort);
        EXPECT_EQ(after.offset.y, before.offset.y);
        EXPECT_TRUE(after.filterOn);
        EXPECT_TRUE(after.typedCellShown);
        EXPECT_EQ(temporaryFilters(), 1u) << "the filter's file is still on disk";
        if (HasFailure()) return;
    }
    EXPECT_EQ(sqlite3Output(db, "SELECT count(*) FROM big WHERE label = 'typed';"), "0\n");
    // The typed cell is still the person's to save, asked about when they leave the table.
    ASSERT_TRUE(clickRow("other", window));
    ASSERT_TRUE(waitFor([] { return isTextShown("Unsaved Changes"); }));
    ASSERT_TRUE(clickShown("Save"));
    EXPECT_TRUE(waitFor([&] { return sqlite3Output(db, "SELECT count(*) FROM big WHERE label = 'typed';") == "1\n"; }));
}

TEST_F(SidebarShownRowTest, ChoosingImportCSVAgainKeepsItsFilledInForm) {
    ASSERT_TRUE(clickRow("Import CSV", window));
    ASSERT_TRUE(clickRow("CSV File"));
    ASSERT_TRUE(clickTab("Browse"));
    ASSERT_TRUE(clickListRow("fruit.csv"));
    QLineEdit* table = nullptr;
    ASSERT_TRUE(waitFor([&] { return (table = shownField("Import to Table", window)) != nullptr; }));
    typeInto(table, "fruit");
    ASSERT_TRUE(clickShown("Semicolon", window));
    ASSERT_TRUE(waitUntilQuiet());
    const auto semicolon = [&] {
        auto* button = qobject_cast<QAbstractButton*>(findShown("Semicolon", window));
        return button && button->isChecked();
    };
    ASSERT_TRUE(semicolon());

    for (const std::string gesture : {"click", "Return", "Space"}) {
        SCOPED_TRACE(gesture);
        activate();
        choose("Import CSV", gesture);
        QLineEdit* shown = shownField("Import to Table", window);
        ASSERT_NE(shown, nullptr) << "the form lost its picked file";
        EXPECT_EQ(shown, table) << "the form was made anew";
        EXPECT_EQ(shown->text(), "fruit");
        EXPECT_TRUE(semicolon());
        const ShownListRow file = findListRow("CSV File");
        ASSERT_TRUE(file);
        EXPECT_TRUE(file.item->text(1).startsWith("fruit.csv")) << file.item->text(1).toStdString();
        if (HasFailure()) return;
    }
}

// The Queries row opens something the person closed, its picker: chosen again, by a click or
// Return, it opens the picker again.
TEST_F(SidebarShownRowTest, ChoosingQueriesAgainOpensItsPickerAgain) {
    for (const std::string gesture : {"click", "click", "Return", "Space"}) {
        SCOPED_TRACE(gesture);
        activate();
        choose("Queries", gesture);
        ASSERT_TRUE(waitFor([] { return isTextShown("Please select or create a SQL file"); }));
        ASSERT_TRUE(clickShown("Cancel"));
        ASSERT_TRUE(waitFor([] { return !isTextShown("Please select or create a SQL file"); }));
        ASSERT_TRUE(waitUntilQuiet());
    }
}

}  // namespace
}  // namespace cobblemere
