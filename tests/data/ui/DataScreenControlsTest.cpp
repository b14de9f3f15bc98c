// The table screen used through what it shows: cells clicked and typed into, bar buttons and
// menu items clicked, keys pressed; the sqlite3 shell reads what reached the file.
#include <QImage>
#include <QPixmap>

#include "DataScreenTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "grid/ui/SpreadsheetView.h"

namespace cobblemere::testing {
namespace {

class DataScreenControlsTest : public DataScreenTest {
protected:
    void SetUp() override {
        if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "the sqlite3 shell is not installed";
        setUpDatabase(
            "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INTEGER CHECK (qty >= 0));"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
            "INSERT INTO items(name, qty) SELECT 'item ' || i, i FROM n;");
        screen = show<TableDataViewController>(table("items"));
        grid = window->findChild<SpreadsheetView*>();
        ASSERT_NE(grid, nullptr);
        QApplication::setActiveWindow(window.get());  // key shortcuts answer in the active window
    }
    std::string shell(const std::string& sql) { return sqlite3Output(fixture->db.url(), sql); }

    // The grid index path of a data cell (its item counts the leading column).
    static SpreadsheetIndexPath at(std::int64_t row, std::int64_t column) { return {column + 1, row}; }
    void click(SpreadsheetIndexPath cell) {
        ASSERT_TRUE(grid->cellRect(cell).isValid());
        clickWidget(grid->viewport(), 1, grid->cellRect(cell).center());
    }
    // Clicks the cell twice (select, then edit) and types over its text.
    void typeIntoCell(SpreadsheetIndexPath cell, const QString& text) {
        QApplication::setActiveWindow(window.get());  // back from an alert
        click(cell);
        click(cell);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr) << "the cell's field does not edit";
        typeInto(field, text);
    }
    // What the grid paints at the right end of the cell, away from its text and the selection's
    // handles: its background.
    QColor background(SpreadsheetIndexPath cell) {
        const QImage image = grid->viewport()->grab().toImage();
        const QRect rect = grid->cellRect(cell);
        return image.pixelColor(rect.right() - 6, rect.center().y());
    }
    std::optional<SpreadsheetIndexPath> selectedCell() {
        const auto selection = grid->selection();
        return selection ? selection->singleCellIndexPath() : std::nullopt;
    }
    bool clickAlertButton(const QString& title) { return clickShown(title); }

    TableDataViewController* screen = nullptr;
    SpreadsheetView* grid = nullptr;
};

TEST_F(DataScreenControlsTest, AFailedEditStaysPendingUntilCancelShowsTheStoredValue) {
    const QColor plain = background(at(1, 2));
    typeIntoCell(at(0, 2), "-1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return isTextShown("CHECK constraint failed: qty >= 0"); }));
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));

    // The file keeps the stored value; the grid shows the typed one marked as pending, and
    // both ways out are offered.
    EXPECT_EQ(shell("SELECT qty FROM items WHERE id = 1;"), "1\n");
    EXPECT_EQ(screen->sqliteResultManager().value(2, 0).displayText(), "-1");
    EXPECT_NE(background(at(0, 2)), plain) << "the failed value is not marked as pending";
    for (const QString& control : {QStringLiteral("Done"), QStringLiteral("Cancel")}) {
        QWidget* button = findShown(control, window.get());
        ASSERT_NE(button, nullptr) << control.toStdString();
        EXPECT_TRUE(button->isEnabled() && isShownInsideWindow(button)) << control.toStdString();
    }

    // Done tries again and fails again; Cancel brings the stored value back, unmarked.
    ASSERT_TRUE(clickShown("Done", window.get()));
    ASSERT_TRUE(waitFor([] { return isTextShown("CHECK constraint failed: qty >= 0"); }));
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    ASSERT_TRUE(clickShown("Cancel", window.get()));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && !screen->hasPendingChanges(); }));
    EXPECT_EQ(screen->sqliteResultManager().value(2, 0).displayText(), "1");
    EXPECT_EQ(background(at(0, 2)), plain);
    EXPECT_NE(waitForShown("Add", window.get()), nullptr);
    EXPECT_EQ(shell("SELECT qty FROM items WHERE id = 1;"), "1\n");
}

TEST_F(DataScreenControlsTest, ARowBeingAddedIsPendingInEveryCellUntilItIsWritten) {
    const QColor plain = background(at(0, 1));
    ASSERT_TRUE(clickShown("Add", window.get()));
    ASSERT_TRUE(waitFor([&] { return screen->hasPendingChanges() && grid->editingIndexPath().has_value(); }));
    waitFor([&] { return background(at(60, 1)) != plain && background(at(60, 2)) != plain; });
    // The first cell is open for typing; the others show the new row as pending.
    for (std::int64_t column : {1, 2}) EXPECT_NE(background(at(60, column)), plain) << column;

    // A quantity without a name: the NOT NULL name refuses the row, which stays pending.
    typeIntoCell(at(60, 2), "5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return isTextShown("NOT NULL constraint failed: items.name"); }));
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_NE(background(at(60, 1)), plain);
    EXPECT_EQ(shell("SELECT count(*) FROM items;"), "60\n");

    typeIntoCell(at(60, 1), "pear");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !screen->hasPendingChanges(); }));
    EXPECT_EQ(shell("SELECT name, qty FROM items WHERE id = 61;"), "pear|5\n");
    waitFor([&] { return background(at(60, 2)) == plain; });
    EXPECT_EQ(background(at(60, 2)), plain);
}

TEST_F(DataScreenControlsTest, KeysAndTheCellMenuDoWhatTheySay) {
    // Ctrl+End and Ctrl+Home move to the last and the first row, in the selected column.
    click(at(3, 1));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(selectedCell(), (SpreadsheetIndexPath{1, 59}));
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->cellRect(at(59, 1))))
        << "the last row is not scrolled into view";
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(selectedCell(), (SpreadsheetIndexPath{1, 0}));
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->cellRect(at(0, 1))));

    // F5 reloads what changed in the file; while a value is pending it leaves it alone.
    ASSERT_EQ(shell("UPDATE items SET name = 'renamed' WHERE id = 1;"), "");
    QTest::keyClick(grid, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return screen->sqliteResultManager().value(1, 0) == SQLiteValue::text("renamed"); }));
    ASSERT_FALSE(screen->isLoading()) << "one Refresh, one load: no other load follows the one shown";
    typeIntoCell(at(1, 1), "typed");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(screen->hasPendingChanges());
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));  // the reload, if any, has ended
    ASSERT_TRUE(drain());
    EXPECT_TRUE(screen->hasPendingChanges());
    EXPECT_EQ(screen->sqliteResultManager().value(1, 1), SQLiteValue::text("typed"));
    ASSERT_TRUE(clickShown("Cancel", window.get()));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && !screen->hasPendingChanges(); }));

    // The cell menu's "Open in Text Editor" opens the editor on that cell's value.
    const QPoint point = grid->cellRect(at(2, 1)).center();
    rightClick(grid->viewport(), point);
    ASSERT_TRUE(clickMenuItem("Open in Text Editor"));
    ASSERT_TRUE(waitFor([&] { return textRequests.size() == 1; }));
    EXPECT_EQ(textRequests[0].presetText, "item 3");
    EXPECT_FALSE(textRequests[0].readOnly);
    ASSERT_TRUE(textRequests[0].save);
    textRequests[0].save(std::string("edited in the editor"));
    ASSERT_TRUE(waitFor([&] { return !screen->hasPendingChanges(); }));
    EXPECT_EQ(shell("SELECT name FROM items WHERE id = 3;"), "edited in the editor\n");
}

}  // namespace
}  // namespace cobblemere::testing
