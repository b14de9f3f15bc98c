// What a screen reader reads of the grid: a table with headers, cells with their shown text,
// the current cell and the selection, over the rows in view only.
#include <QAccessible>
#include <gtest/gtest.h>

#include "SpreadsheetViewTestSupport.h"

namespace cobblemere {
namespace {

// Counts the values the grid asks for.
struct CountingScreen : testing::FakeGridScreen {
    std::int64_t valuesAsked = 0;
    // Counts the request and leaves the answer to the fake screen, so the values stay the same.
    // Painting and the reader's queries both add to the count.
    SQLiteValue value(SpreadsheetView& view, std::int64_t column, std::int64_t row) override {
        ++valuesAsked;
        return FakeGridScreen::value(view, column, row);
    }
};

// Gives null when the view has no accessible interface, so callers check the result before using
// it.
QAccessibleTableInterface* tableOf(SpreadsheetView& view) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    return a ? a->tableInterface() : nullptr;
}

TEST(SpreadsheetViewAccessibility, ReadsHeadersCellsAndTheCurrentCell) {
    testing::GridFixture f;
    f.screen.columns = 2;
    f.screen.rows = 3;
    f.screen.values = {{SQLiteValue::text("apple"), SQLiteValue::integer("3")},
                       {SQLiteValue::null(), SQLiteValue::text("two\nlines")},
                       {SQLiteValue::text(""), SQLiteValue::float_("1.5")}};
    f.view.setAccessibleName("items");
    f.attach();

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&f.view);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->role(), QAccessible::Table);
    EXPECT_EQ(grid->text(QAccessible::Name), "items");
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    // Neither count includes the headers or the row handles, although the header cells are
    // children of the table.
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->columnDescription(1), "c1");
    ASSERT_EQ(grid->childCount(), 8);  // a header row and three rows of two

    struct Expected {
        int child;
        QAccessible::Role role;
        QString name;
    };
    // Children run row by row with the headers first, so a cell is child (row + 1) * 2 + column:
    // row 1, column 1 is child 5. Its line break is read as a space, NULL as its placeholder, and
    // an empty text as an empty name.
    const std::vector<Expected> children{
        {0, QAccessible::ColumnHeader, "c0"}, {1, QAccessible::ColumnHeader, "c1"}, {2, QAccessible::Cell, "apple"},
        {3, QAccessible::Cell, "3"},          {4, QAccessible::Cell, "(NULL)"},     {5, QAccessible::Cell, "two lines"},
        {6, QAccessible::Cell, ""},           {7, QAccessible::Cell, "1.5"},
    };
    for (const Expected& e : children) {
        QAccessibleInterface* child = grid->child(e.child);
        ASSERT_NE(child, nullptr) << e.child;
        EXPECT_EQ(child->role(), e.role) << e.child;
        EXPECT_EQ(child->text(QAccessible::Name), e.name) << e.child;
        EXPECT_EQ(child->parent(), grid);
        // The lookups by child and by point must lead back to the very same object, which is why
        // pointers are compared.
        EXPECT_EQ(grid->indexOfChild(child), e.child);
        EXPECT_EQ(grid->childAt(child->rect().center().x(), child->rect().center().y()), child) << e.child;
    }
    QAccessibleTableCellInterface* cell = table->cellAt(1, 1)->tableCellInterface();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rowIndex(), 1);
    EXPECT_EQ(cell->columnIndex(), 1);
    ASSERT_EQ(cell->columnHeaderCells().size(), 1);
    EXPECT_EQ(cell->columnHeaderCells()[0]->text(QAccessible::Name), "c1");

    // The keys move the current cell; the reader sees it focused and selected.
    f.click(f.cellCentre(0, 0));
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row, column;  // the focused cell afterwards
        int selectedCells;
    };
    // From cell 0,0 the keys go to 0,1 and then 1,1. Shift with Left stretches the selection to
    // 1,0 but leaves the focus on 1,1, so two cells are selected and the focused one does not
    // move.
    const std::vector<Step> steps{
        {Qt::Key_Right, {}, 0, 1, 1},
        {Qt::Key_Down, {}, 1, 1, 1},
        {Qt::Key_Left, Qt::ShiftModifier, 1, 1, 2},
    };
    for (const Step& step : steps) {
        f.key(step.key, step.modifiers);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 2; ++c) {
                // Looking at all six cells shows that the focus is on one of them and nowhere
                // else.
                EXPECT_EQ(table->cellAt(r, c)->state().focused, r == step.row && c == step.column)
                    << "key " << step.key << " cell " << r << "," << c;
            }
        }
        EXPECT_TRUE(table->cellAt(step.row, step.column)->state().selected);
        EXPECT_EQ(table->selectedCellCount(), step.selectedCells);
        EXPECT_EQ(table->selectedCells().size(), step.selectedCells);
    }
    EXPECT_TRUE(table->cellAt(1, 0)->state().selected);
    EXPECT_FALSE(table->cellAt(0, 0)->state().selected);

    // Selecting through the reader selects in the grid.
    ASSERT_TRUE(table->selectRow(2));
    EXPECT_TRUE(table->isRowSelected(2));
    EXPECT_EQ(table->selectedRows(), QList<int>{2});
    EXPECT_EQ(f.view.selection()->selectionType, SpreadsheetSelection::SelectionType::rows);
}

TEST(SpreadsheetViewAccessibility, AHundredMillionRowsAreReadOnlyWhereAsked) {
    CountingScreen screen;
    screen.columns = 3;
    screen.rows = 100'000'000;
    screen.virtualRows = true;
    SpreadsheetView view;
    view.resize(800, 600);
    view.setDataSource(&screen);
    view.setDelegate(&screen);
    view.show();
    // The view has to be laid out and shown first, since the children counted below depend on the
    // rows in view.
    QApplication::processEvents();

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&view);
    QAccessibleTableInterface* table = tableOf(view);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 100'000'000);
    const int children = grid->childCount();
    // With three columns the bounds mean more than 5 and fewer than 40 rows, the header row
    // included.
    EXPECT_GT(children, 3 * 5);
    EXPECT_LT(children, 3 * 40);  // the rows in view, not all of them
    // Starting again from 0 leaves out what the first display asked for.
    screen.valuesAsked = 0;
    // The expected text is the row number followed by the column in three digits: 99999999 and
    // 002. The cell is far outside the view and still gives its value when asked.
    EXPECT_EQ(table->cellAt(99'999'999, 2)->text(QAccessible::Name), "99999999002");
    EXPECT_TRUE(table->cellAt(99'999'999, 2)->state().offscreen);
    ASSERT_TRUE(table->selectColumn(1));  // a whole column of a hundred million rows
    EXPECT_TRUE(table->isColumnSelected(1));
    EXPECT_EQ(table->selectedColumns(), QList<int>{1});
    const QList<QAccessibleInterface*> selected = table->selectedCells();
    // Dividing by the three columns gives the rows among the children, and one of those is the
    // header. With 60 children that is 20 rows and 19 selected cells.
    EXPECT_EQ(selected.size(), children / 3 - 1);  // the selected ones in view
    for (QAccessibleInterface* c : selected) EXPECT_TRUE(c->state().selected);
    // Selecting and listing the column must not read it row by row, so the count has to stay tiny
    // beside the hundred million rows.
    EXPECT_LT(screen.valuesAsked, 1000);
    // The view lets go of the screen while both still exist.
    view.setDataSource(nullptr);
    view.setDelegate(nullptr);
}

}  // namespace
}  // namespace cobblemere
