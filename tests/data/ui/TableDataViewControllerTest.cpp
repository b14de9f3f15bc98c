/*
 * Drives the table data screen against a real SQLite database and compares three things: what the
 * grid returns, what the bar buttons and alerts say, and what the database holds. Each test gets
 * its own database, usually opens a table through showTable, then acts through the screen's own
 * methods or the small helpers that feed it edits and selection changes. An edit stays pending in
 * the result manager until it is committed or discarded, so many checks read both the grid and the
 * file. Work that ends in the background must be awaited before its result is checked.
 */
#include "DataScreenTestSupport.h"

#include <QTimer>
#include <sqlite3.h>

#include "grid/ui/DataInputTextField.h"
#include "grid/ui/SpreadsheetCell.h"

namespace cobblemere::testing {
namespace {

// The helpers work on `screen`, so showTable has to run before them. Two index orders meet here:
// type() takes row then column, while SpreadsheetIndexPath and value(grid, ...) take column then
// row. An edit typed with type(2, 0) is therefore read back with value(grid, 0, 2).
class TableDataScreenTest : public DataScreenTest {
protected:
    // The three tables differ in how a row can be identified: t has no declared key, w has a text
    // key and no rowid, guarded has an integer primary key. The trigger on guarded refuses to
    // delete id 1 and lets the other row go, which gives a delete that succeeds only in part.
    void SetUp() override {
        setUpDatabase(
            "CREATE TABLE t(name TEXT, n INT);"
            "INSERT INTO t VALUES ('a', 1), ('b', 2), ('c', 3), ('d', 4), ('e', 5);"
            "CREATE TABLE w(k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
            "CREATE TABLE guarded(id INTEGER PRIMARY KEY, v);"
            "INSERT INTO guarded VALUES (1, 'keep'), (2, 'x');"
            "CREATE TRIGGER no_delete BEFORE DELETE ON guarded WHEN old.id = 1 BEGIN SELECT RAISE(ABORT, 'kept'); "
            "END;");
    }
    TableDataViewController* showTable(const std::string& name) {
        screen = show<TableDataViewController>(table(name));
        return screen;
    }
    bool pending() { return screen->hasPendingChanges(); }
    // The value goes straight to the result manager without any text field, so the bar buttons are
    // brought up to date by hand. A failed ASSERT leaves only this helper; the calling test
    // carries on.
    void type(std::size_t row, std::size_t column, SQLiteValue value) {
        ASSERT_TRUE(screen->sqliteResultManager().setValue(row, column, std::move(value)));
        screen->updateBarButtonItems();
    }
    // Calls the screen's selection handler directly instead of selecting in the grid. Equal `from`
    // and `to` stand for touching the same cell again.
    void changeSelection(SpreadsheetIndexPath from, SpreadsheetIndexPath to,
                         SpreadsheetSelectionChangeCause cause = SpreadsheetSelectionChangeCause::touch) {
        screen->didChangeSelection(*screen->spreadsheetView, SpreadsheetSelection::cell(from),
                                   SpreadsheetSelection::cell(to), cause);
    }
    std::vector<std::string> rightTitles() {
        std::vector<std::string> titles;
        for (auto* item : screen->navigationItem().rightBarButtonItems()) titles.push_back(item->title());
        return titles;
    }

    // Null until a test shows a table.
    TableDataViewController* screen = nullptr;
};

TEST_F(TableDataScreenTest, AutoKeyAliasIsReadButHiddenAndExported) {
    showTable("t");
    auto& grid = *screen->spreadsheetView;
    // t has no integer primary key, so the query also reads the rowid. That makes three result
    // columns, of which the grid counts two.
    EXPECT_EQ(screen->querySQL(), "SELECT * , rowid AS rowid FROM t LIMIT 1000;");
    EXPECT_EQ(screen->sqliteResultManager().sqliteResult->columns.size(), 3u);
    EXPECT_EQ(screen->numberOfColumns(grid), 2);
    EXPECT_EQ(screen->columnTitle(grid, 1), "n");
    EXPECT_EQ(countText(screen), "5 record(s)");
    EXPECT_EQ(screen->limitBarButtonItem->title(), "LIMIT 1000");
    EXPECT_EQ(screen->title(), "t");
    EXPECT_TRUE(screen->canExportStatements());

    // The callback stores the result before it sets the flag. Once the wait sees `done`,
    // `exported` can be read even if the callback ran on another thread.
    std::atomic<bool> done{false};
    ExportTextResult exported;
    screen->exportText(
        ExportDataProtocolExportType::csv(ExportDataProtocolExportRangeType::displayingRows(), true, ","),
        [&](ExportTextResult result) {
            exported = std::move(result);
            done = true;
        });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    ASSERT_TRUE(std::holds_alternative<std::string>(exported));
    // The first 12 characters are exactly the header line's names; the hidden rowid column is
    // exported too.
    EXPECT_EQ(std::get<std::string>(exported).substr(0, 12), "name,n,rowid");
}

// The bad column name makes the reload fail, and a failed reload clears the earlier rows and
// columns rather than leaving stale ones on view.
TEST_F(TableDataScreenTest, InvalidConditionEmptiesTheGridWithOneAlert) {
    showTable("t");
    screen->whereCondition = "WHERE no_such_column = 1";
    reloadAndWait(screen);
    EXPECT_EQ(screen->numberOfColumns(*screen->spreadsheetView), 0);
    EXPECT_EQ(countText(screen), "0 record(s)");
    auto* alert = alertOf(screen);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_NE(alert->message().value_or("").find("no_such_column"), std::string::npos);
}

// Unlike a condition that fails in the query, this one is turned down before a load starts:
// isLoading() is false right after loadData(), and the five rows already shown stay.
TEST_F(TableDataScreenTest, ConditionCarryingASecondStatementRunsNothing) {
    showTable("t");
    screen->whereCondition = "WHERE 1; DELETE FROM t";
    screen->loadData();
    EXPECT_FALSE(screen->isLoading());
    auto* alert = alertOf(screen);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(countText(screen), "5 record(s)");
    EXPECT_EQ(fixture->rows("SELECT count(*) FROM t;"), std::vector<std::string>{"5"});
}

TEST_F(TableDataScreenTest, LimitSheetReloadsEvenForTheCurrentChoice) {
    showTable("t");
    // The row is removed outside the screen, which still counts five. The count dropping to four
    // is what proves that choosing the current limit reloads.
    fixture->run("DELETE FROM t WHERE n = 5;");
    screen->limitBarButtonItemPressed();
    auto* sheet = alertOf(screen);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Limit Rows");
    sheet->choose(0);  // "LIMIT 1000", the current choice
    ASSERT_TRUE(waitFor([&] { return countText(screen) == "4 record(s)"; }));
    EXPECT_EQ(screen->limitRowsStyle(), PreferencesLimitRowsStyle::limit1000);

    // Without a limit the LIMIT clause disappears from the SQL altogether.
    screen->setLimitRowsStyle(PreferencesLimitRowsStyle::noLimit);
    EXPECT_EQ(screen->querySQL(), "SELECT * , rowid AS rowid FROM t;");
    EXPECT_EQ(screen->limitBarButtonItem->title(), "NO LIMIT");
}

TEST_F(TableDataScreenTest, SortIsRefusedWhilePendingAndRefreshDropsSortAndEdits) {
    showTable("t");
    auto& grid = *screen->spreadsheetView;
    // Descending by n puts the row ('e', 5) first, so grid row 0 tells whether the sort took
    // effect.
    grid.setSortDescriptor(SortDescriptor{"n", false});
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->queryOrderBy(), "ORDER BY n DESC");
    EXPECT_EQ(screen->value(grid, 0, 0).textValue(), "e");

    type(0, 0, SQLiteValue::text("typed"));
    EXPECT_EQ(rightTitles().size(), 1u);  // Done only
    EXPECT_FALSE(screen->limitBarButtonItem->isEnabled());
    // With an edit pending the new sort must start no load, and the grid's descriptor has to
    // return to the old one. Otherwise the header would show an order the rows do not have.
    grid.setSortDescriptor(SortDescriptor{"name", true});
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(grid.sortDescriptor(), (SortDescriptor{"n", false}));
    EXPECT_EQ(screen->queryOrderBy(), "ORDER BY n DESC");
    EXPECT_TRUE(pending());

    // While an edit is pending, the refresh action serves as Cancel: it drops the edit and the
    // sort, then reloads, so row 0 goes from "e" back to "a".
    screen->refreshPressed();  // Cancel
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    EXPECT_FALSE(grid.sortDescriptor());
    EXPECT_EQ(screen->queryOrderBy(), "");
    EXPECT_FALSE(pending());
    EXPECT_EQ(screen->value(grid, 0, 0).textValue(), "a");
    EXPECT_EQ(rightTitles().size(), 3u);  // Refresh, More, Add
    EXPECT_TRUE(screen->limitBarButtonItem->isEnabled());
}

TEST_F(TableDataScreenTest, LeavingARowWritesItsEdits) {
    showTable("t");
    auto& grid = *screen->spreadsheetView;
    type(2, 0, SQLiteValue::text("C"));
    changeSelection({0, 2}, {1, 2});  // another cell of the same row
    EXPECT_EQ(fixture->rows("SELECT name FROM t WHERE n = 3;"), std::vector<std::string>{"'c'"});
    EXPECT_TRUE(pending());

    // Moving from row 2 to row 4 commits row 2. The file is checked with no wait in between, so
    // this write must be finished when the handler returns.
    changeSelection({1, 2}, {0, 4});
    EXPECT_EQ(fixture->rows("SELECT name FROM t WHERE n = 3;"), std::vector<std::string>{"'C'"});
    EXPECT_FALSE(pending());
    EXPECT_FALSE(screen->isCellEdited(grid, 0, 2));
    EXPECT_EQ(screen->value(grid, 0, 2).textValue(), "C");

    // Return with nothing pending succeeds.
    EXPECT_TRUE(screen->cellShouldReturn(grid, grid.activeCell(), *grid.textField()));
}

TEST_F(TableDataScreenTest, AddStartsOneRowAndWithoutRowIDInsertIsReadBack) {
    showTable("w");
    auto& grid = *screen->spreadsheetView;
    screen->addPressed();
    // The second press must not start another row while the first is still being added.
    screen->addPressed();
    EXPECT_EQ(screen->numberOfRows(grid), 1);
    EXPECT_EQ(countText(screen), "1 record(s)");
    EXPECT_TRUE(pending());
    type(0, 0, SQLiteValue::text("key"));
    type(0, 1, SQLiteValue::integer("7"));
    EXPECT_TRUE(screen->commitEdits());
    // With no rowid to look the new row up by, the screen still has to end with one stored row
    // that shows its key.
    EXPECT_FALSE(pending());
    EXPECT_EQ(fixture->rows("SELECT k, v FROM w;"), std::vector<std::string>{"'key'|7"});
    EXPECT_EQ(screen->value(grid, 0, 0).textValue(), "key");
    EXPECT_EQ(screen->numberOfRows(grid), 1);

    type(0, 1, SQLiteValue::integer("8"));
    screen->addPressed();  // refused while a change is pending
    EXPECT_FALSE(screen->sqliteResultManager().isAddingRow);
}

TEST_F(TableDataScreenTest, RowChangedElsewhereKeepsItsPendingEntry) {
    showTable("t");
    type(0, 1, SQLiteValue::integer("10"));
    // The edited row vanishes before the save, so there is nothing left to update. The commit must
    // report failure and keep the edit, so that the typed value is not lost.
    fixture->run("DELETE FROM t WHERE name = 'a';");
    EXPECT_FALSE(screen->commitEdits());
    EXPECT_TRUE(pending());
    EXPECT_TRUE(screen->isCellEdited(*screen->spreadsheetView, 1, 0));
    auto* alert = alertOf(screen);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
}

TEST_F(TableDataScreenTest, DeleteConfirmationTexts) {
    struct Case {
        std::size_t count;
        std::string title, message;
    };
    // The title keeps "record(s)" for every count; only the message switches between singular and
    // plural.
    for (const auto& c :
         std::vector<Case>{{1, "Are you sure you want to delete 1 record(s)?",
                            "This record will be deleted immediately. You can't undo this action."},
                           {3, "Are you sure you want to delete 3 record(s)?",
                            "These records will be deleted immediately. You can't undo this action."}}) {
        EXPECT_EQ(TableDataViewController::deleteConfirmationTitle(c.count), c.title);
        EXPECT_EQ(TableDataViewController::deleteConfirmationMessage(c.count), c.message);
    }
}

TEST_F(TableDataScreenTest, DeleteAsksThenRemovesOnlyRowsThatWereDeleted) {
    showTable("guarded");
    auto& grid = *screen->spreadsheetView;
    // The row range includes both ends: 0 to 1 is two records.
    screen->deleteRows(grid, SpreadsheetRowRange{0, 1});
    auto* confirm = alertOf(screen);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title(), "Are you sure you want to delete 2 record(s)?");
    confirm->choose(0);  // Delete
    // Id 2 is deleted while the trigger keeps id 1, so one refused row does not undo the other's
    // deletion. The grid must drop only the deleted row, and the trigger's text "kept" reaches the
    // alert.
    ASSERT_TRUE(waitFor([&] { return countText(screen) == "1 record(s)"; }));
    EXPECT_EQ(screen->value(grid, 1, 0).textValue(), "keep");
    EXPECT_EQ(fixture->rows("SELECT id FROM guarded;"), std::vector<std::string>{"1"});
    auto* error = alertOf(screen);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), "Error");
    EXPECT_NE(error->message().value_or("").find("kept"), std::string::npos);
}

TEST_F(TableDataScreenTest, EditorSaves) {
    fixture->run("CREATE TABLE e(id INTEGER PRIMARY KEY, v); INSERT INTO e VALUES (1, 5), (2, 'x\ny'), (3, x'0102');");
    showTable("e");
    auto& grid = *screen->spreadsheetView;
    // selectCell counts columns one higher than value() does: {2, 1} here is the cell that value()
    // reads at column 1, row 1.
    grid.selectCell({2, 1}, SpreadsheetSelectionChangeCause::keyboard);  // the multi-line text
    screen->presentTextEditor(screen->value(grid, 1, 1));
    ASSERT_EQ(textRequests.size(), 1u);
    EXPECT_EQ(textRequests[0].presetText, "x\ny");
    EXPECT_FALSE(textRequests[0].readOnly);
    screen->presentHexEditor(screen->value(grid, 1, 1));  // a text opens no hex editor
    EXPECT_TRUE(hexRequests.empty());

    // Calling `save` on the captured request plays the part of the editor's save. The same text
    // records no edit, whereas nullopt records a NULL that reaches the file only with
    // commitEdits().
    textRequests[0].save(std::string("x\ny"));  // unchanged
    EXPECT_FALSE(pending());
    textRequests[0].save(std::nullopt);  // Set NULL: recorded, not written
    EXPECT_TRUE(pending());
    EXPECT_EQ(fixture->rows("SELECT v FROM e WHERE id = 2;"), std::vector<std::string>{"'x\ny'"});
    EXPECT_TRUE(screen->commitEdits());
    EXPECT_EQ(fixture->rows("SELECT v FROM e WHERE id = 2;"), std::vector<std::string>{"NULL"});

    // "5" over the integer 5 is written as text, in the background.
    screen->saveEditedText({1, 0}, screen->value(grid, 1, 0), std::string("5"));
    // The characters are the same but the type differs, so this counts as a change. Column v has
    // no declared type, so SQLite stores the text without converting it back to an integer.
    ASSERT_TRUE(waitFor([&] { return !pending(); }));
    EXPECT_EQ(fixture->rows("SELECT typeof(v) FROM e WHERE id = 1;"), std::vector<std::string>{"'text'"});
    EXPECT_EQ(screen->value(grid, 1, 0).textType(), SQLiteTextType::text);

    // A second touch on a blob opens the hex editor; keyboard navigation opens nothing.
    changeSelection({1, 2}, {1, 2}, SpreadsheetSelectionChangeCause::keyboard);
    EXPECT_TRUE(hexRequests.empty());
    // The blob is made the grid's selected cell first; the touch on the same cell then opens the
    // editor with the bytes of x'0102'.
    grid.selectCell({2, 2}, SpreadsheetSelectionChangeCause::keyboard);
    changeSelection({1, 2}, {1, 2});
    ASSERT_EQ(hexRequests.size(), 1u);
    EXPECT_EQ(hexRequests[0].presetData, (std::vector<std::uint8_t>{1, 2}));
}

TEST_F(TableDataScreenTest, ExportWhileAddingARowReadsOnlyStoredRowsAndTheNewRow) {
    showTable("t");
    screen->addPressed();
    // The stored rows take indexes 0 to 4, so the row being added is row 5.
    type(5, 0, SQLiteValue::text("new"));
    std::atomic<bool> done{false};
    ExportTextResult exported;
    screen->exportText(ExportDataProtocolExportType::json(ExportDataProtocolExportRangeType::displayingRows()),
                       [&](ExportTextResult result) {
                           exported = std::move(result);
                           done = true;
                       });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    // The text after << is evaluated only when the assertion fails. That matters because
    // std::get<SQLiteError> would throw on a result that holds a string.
    ASSERT_TRUE(std::holds_alternative<std::string>(exported)) << std::get<SQLiteError>(exported).description();
    const auto& text = std::get<std::string>(exported);
    EXPECT_NE(text.find("\"new\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"e\""), std::string::npos) << text;
}

TEST_F(TableDataScreenTest, LeavingWithPendingEditsAsks) {
    showTable("t");
    int proceeded = 0;
    // With nothing pending the callback runs at once, before confirmLeaving returns, and no
    // question is asked.
    screen->confirmLeaving([&] { ++proceeded; });
    EXPECT_EQ(proceeded, 1);

    type(0, 0, SQLiteValue::text("z"));
    screen->confirmLeaving([&] { ++proceeded; });
    auto* ask = alertOf(screen);
    ASSERT_NE(ask, nullptr);
    // The counter still stands at 1: the callback must wait for the answer.
    EXPECT_EQ(proceeded, 1);
    ask->choose(0);  // Save
    ASSERT_TRUE(waitFor([&] { return proceeded == 2; }));
    EXPECT_EQ(fixture->rows("SELECT name FROM t WHERE n = 1;"), std::vector<std::string>{"'z'"});

    type(0, 0, SQLiteValue::text("q"));
    screen->confirmLeaving([&] { ++proceeded; });
    ask = alertOf(screen);
    ASSERT_NE(ask, nullptr);
    ask->choose(1);  // Discard
    // Discarding also proceeds, but the file keeps "z" from the earlier save and never receives
    // "q".
    ASSERT_TRUE(waitFor([&] { return proceeded == 3; }));
    EXPECT_FALSE(pending());
    EXPECT_EQ(fixture->rows("SELECT name FROM t WHERE n = 1;"), std::vector<std::string>{"'z'"});
}

TEST_F(TableDataScreenTest, KeyboardInsetOnlyWhileAKeyboardIsUp) {
    // The inset is the keyboard height less the toolbar height plus 6: 300 - 44 + 6 = 262.
    EXPECT_EQ(TableDataViewController::keyboardBottomInset(300, 44), 262);
    showTable("t");
    screen->keyboardDidChange(300);
    const double expected = 300 - screen->toolBar->height() + 6;
    EXPECT_EQ(screen->spreadsheetView->contentInset().bottom, expected);
    // nullopt means that no keyboard is up, and the inset has to return to 0 rather than to a
    // value worked out from a zero height.
    screen->keyboardDidChange(std::nullopt);
    EXPECT_EQ(screen->spreadsheetView->contentInset().bottom, 0);
}

TEST_F(TableDataScreenTest, VirtualTableOffersNoStatementExports) {
    fixture->run("CREATE VIRTUAL TABLE vt USING fts5(a);");
    showTable("vt");
    EXPECT_FALSE(screen->canExportStatements());
}

// A load that meets another connection's write lock tries again for a while: a lock let go
// meanwhile shows the rows without a word; a lock kept past the tries is said, with no rows.
TEST_F(TableDataScreenTest, ALoadMeetingALockShowsTheRowsOnceItGoesAndSaysALockThatStays) {
    // Looked up before the lock is taken, because reading the database would meet the lock as
    // well.
    const auto t = table("t");
    struct Case {
        const char* what;
        int letGoAfterMs;  // never when negative
        const char* count;
        const char* said;
    };
    for (const Case& c : {Case{"let go after a second", 1000, "5 record(s)", ""},
                          Case{"kept", -1, "0 record(s)", "database is locked"}}) {
        SCOPED_TRACE(c.what);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(fixture->db.url().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        // The timer needs the event loop, so the lock is still held when the load begins. A
        // negative time sets no timer and the lock outlasts the load's tries.
        if (c.letGoAfterMs >= 0)
            QTimer::singleShot(c.letGoAfterMs, [other] { sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr); });
        screen = new TableDataViewController;
        shown_ = screen;
        screen->setTable(t, document);
        // On the second pass this replaces the first pass's window; `screen` already points at the
        // new screen by then.
        window = std::make_unique<Window>();
        window->setRootViewController(new NavigationController(screen));
        window->resize(900, 600);
        window->show();
        // Both conditions are needed: a screen that has not begun to load is not loading either,
        // and must not be taken for a finished one.
        const bool loaded = waitFor([&] { return screen->queryRunner() && !screen->isLoading(); }, slowMachineBound);
        // Ends the lock that was kept. Where the timer has already committed, no transaction is
        // open and the ignored call merely fails. This and the close come before the assertion,
        // which would otherwise leave the test with the connection still open.
        sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(drain());
        // Having no alert is a valid outcome here and is compared as an empty message.
        auto* alert = dynamic_cast<AlertController*>(screen->presentedViewController());
        EXPECT_EQ(alert ? alert->message().value_or("") : "", c.said);
        EXPECT_EQ(countText(screen), c.count);
        if (alert) {
            alert->choose(0);
            ASSERT_TRUE(drain());
        }
    }
}

}  // namespace
}  // namespace cobblemere::testing
