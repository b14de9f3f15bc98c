// The hex editor as the data screens open it through the application's route: a blob's second
// touch in a table opens it editable and Save writes the bytes back (the sqlite3 shell judges);
// the view screen and the grid's preview open it read-only.
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "ShownControls.h"
#include "TestFiles.h"
#include "ProcessTestSupport.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "data/ui/TableDataViewController.h"
#include "data/ui/ViewDataViewController.h"
#include "database/CMDatabaseView.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "editor/ui/CMTextView.h"
#include "editor/ui/SpreadsheetTextEditor.h"
#include "foundation/CobblemereConstants.h"
#include "grid/ui/SpreadsheetView.h"
#include "hexeditor/ui/CMHexEditorView.h"
#include "hexeditor/ui/CMHexEditorViewController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

using testing::sqliteShell;

// Each test drives a data screen inside a window and navigation controller of its own, while a
// launched application supplies the route that opens the hex editor. The fixture builds a small
// database with the sqlite3 shell, and the write tests read the file back the same way, so what
// they compare is what reached the disk. A test creates a screen, passes it to show(), and then
// reaches the editor by mouse or keyboard. The editor appears on top of the same navigation stack,
// which is how the tests find it and see it go.
class HexEditorOpenersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns before mainWindow is set, yet TearDown still runs; the null pointer
        // tells it that there is nothing to undo.
        if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 shell";
        installQtMainExecutor();
        // The tests type FF over the first byte of 01 02 and expect FF 02, still two bytes, so the
        // mode is set here and not left as an earlier test had it.
        setHexKeyboardInsertMode(false);
        mainWindow = new MainWindow();
        delegate.setWindow(mainWindow);
        ASSERT_TRUE(delegate.didFinishLaunching());  // installs the routes
        folder = CobblemereConstants::documentsDirectoryURL() / "hex-openers";
        emptyFolder(folder);
        db = folder / "blobs.db";
        // Row 1 holds the only blob and row 2 a NULL, so the search in touchBlobTwice has one
        // possible hit. The view shows the same rows for the read-only test.
        ASSERT_TRUE(sqliteShell(db,
                                "CREATE TABLE b(id INTEGER PRIMARY KEY, data BLOB);"
                                "INSERT INTO b VALUES(1, x'0102'), (2, NULL);"
                                "CREATE VIEW v AS SELECT id, data FROM b;"));
        document = std::make_shared<CMLocalDatabase>(db);
    }
    void TearDown() override {
        if (!mainWindow) return;
        // The test's window goes first, while the delegate, the main window and the main executor
        // are still there.
        window.reset();
        delegate.willTerminate();
        delete mainWindow;
        // Objects given to deleteLater() are freed only when their event is delivered. No event
        // loop runs here, so the events are sent by hand, before the executor is removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        removeQtMainExecutor();
    }

    template <typename Screen>
    void show(Screen* screen) {
        // On a second call within one test, the assignment destroys the previous window, and
        // navigation then points to the new controller.
        window = std::make_unique<Window>();
        navigation = new NavigationController(screen);
        window->setRootViewController(navigation);
        window->resize(900, 600);
        window->show();
        // A failed assertion here leaves only show(), not the calling test. The query runner is
        // asked for too, because "not loading" alone does not tell that loading has begun.
        ASSERT_TRUE(waitFor([&] { return screen->queryRunner() && !screen->isLoading(); }));
    }
    // Touches the grid cell holding the first blob twice, as a person does, and waits for the
    // editor the route pushes.
    template <typename Screen>
    CMHexEditorViewController* touchBlobTwice(Screen* screen) {
        SpreadsheetView& grid = *screen->spreadsheetView;
        std::optional<SpreadsheetIndexPath> blob;
        // The search stops at the first blob. value() counts data columns from 0, while the grid's
        // path counts the row-number column first: with id 1 in the top row, the blob is data
        // column 1, row 0, which gives the path {2, 0}.
        for (std::int64_t row = 0; row < 3 && !blob; ++row)
            for (std::int64_t column = 0; column < 4 && !blob; ++column)
                if (screen->value(grid, column, row).isBlob())
                    blob = SpreadsheetIndexPath{column + 1, row};  // after the row numbers
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded and null is returned for the caller to assert on.
        EXPECT_TRUE(blob);
        if (!blob) return nullptr;
        const QPoint at = grid.cellRect(*blob).center();
        clickWidget(grid.viewport(), 1, at);
        // A second touch, not a double click: QTest dates its clicks a double-click interval
        // apart whatever the clock says.
        EXPECT_TRUE(waitUntilQuiet());
        clickWidget(grid.viewport(), 1, at);
        CMHexEditorViewController* editor = nullptr;
        // The cast gives null until a hex editor is on top, so after a timeout editor is null and
        // the callers' ASSERT_TRUE reports it.
        waitFor([&] { return (editor = dynamic_cast<CMHexEditorViewController*>(navigation->topViewController())); });
        if (editor) waitFor([&] { return editor->isViewLoaded() && !editor->isLoading(); });
        return editor;
    }

    AppDelegate delegate;
    MainWindow* mainWindow = nullptr;
    fs::path folder, db;
    std::shared_ptr<CMLocalDatabase> document;
    std::unique_ptr<Window> window;
    NavigationController* navigation = nullptr;
};

TEST_F(HexEditorOpenersTest, TableBlobOpensEditableAndSaveWritesItBack) {
    std::optional<SQLiteError> error;
    auto* screen = new TableDataViewController;
    screen->setTable(CMLocalDatabaseTable::makeForLocalDatabase(*document, "b", error), document);
    ASSERT_FALSE(error);
    show(screen);
    auto* editor = touchBlobTwice(screen);
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->isReadonlyMode());
    ASSERT_TRUE(waitForShown("Hex (2 bytes)"));
    CMHexEditorView* grid = editor->hexEditorView();
    clickWidget(grid->viewport(), 1, grid->cellRect({CMHexEditorView::Column::hex, 0})->center());
    // Two hex digits make one byte: FF replaces 01, and 02 stays.
    QTest::keyClicks(grid, "FF");
    EXPECT_EQ(grid->model().editedData(), (std::vector<std::uint8_t>{0xFF, 0x02}));
    ASSERT_TRUE(clickShown("Save", editor->view()));
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == screen; }));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);  // one editor was opened, and it went
    // The screen may still hold the saved bytes as a pending change; Done then commits them. The
    // shell may read the file only once nothing is pending or loading.
    if (screen->hasPendingChanges()) screen->doneBarButtonItemPressed();
    ASSERT_TRUE(waitUntil([&] { return !screen->hasPendingChanges() && !screen->isLoading(); }));
    // hex(NULL) is an empty string, so row 2 prints as the empty second line.
    EXPECT_EQ(sqliteShell(db, "SELECT hex(data) FROM b ORDER BY id;"), "FF02\n\n");
}

// Return on a blob cell opens the editor with the keyboard in its bytes, not on the grid beneath.
TEST_F(HexEditorOpenersTest, ReturnOnABlobOpensTheEditorWithTheKeyboardInItsBytes) {
    std::optional<SQLiteError> error;
    auto* screen = new TableDataViewController;
    screen->setTable(CMLocalDatabaseTable::makeForLocalDatabase(*document, "b", error), document);
    ASSERT_FALSE(error);
    show(screen);
    // QApplication::focusWidget() is null unless a window of the application is active, and the
    // keys below are sent to that widget.
    QApplication::setActiveWindow(window.get());
    screen->spreadsheetView->setFocus();
    // The focus widget is asked for again before each key, so a key goes wherever the one before
    // it left the keyboard.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Return})
        QTest::keyClick(QApplication::focusWidget(), key);
    CMHexEditorViewController* editor = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (editor = dynamic_cast<CMHexEditorViewController*>(navigation->topViewController())); }));
    ASSERT_TRUE(waitFor([&] { return editor->isViewLoaded() && !editor->isLoading(); }));
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == editor->hexEditorView(); }))
        << "the keyboard is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

// Back with an edited byte asks first: Cancel stays in the editor, Save writes the byte, Discard
// leaves the value as it was.
TEST_F(HexEditorOpenersTest, BackWithEditedBytesAsksFirst) {
    struct Case {
        const char* answer;
        const char* stored;
    };
    // Discard has to come first: both rounds use the same file, and after Save it holds FF02, so a
    // later Discard round could not find 0102.
    for (const Case& c : {Case{"Discard", "0102\n\n"}, Case{"Save", "FF02\n\n"}}) {
        SCOPED_TRACE(c.answer);
        std::optional<SQLiteError> error;
        auto* screen = new TableDataViewController;
        screen->setTable(CMLocalDatabaseTable::makeForLocalDatabase(*document, "b", error), document);
        ASSERT_FALSE(error);
        show(screen);
        auto* editor = touchBlobTwice(screen);
        ASSERT_TRUE(editor);
        CMHexEditorView* grid = editor->hexEditorView();
        clickWidget(grid->viewport(), 1, grid->cellRect({CMHexEditorView::Column::hex, 0})->center());
        QTest::keyClicks(grid, "FF");
        // Cancel must keep both the editor and its edit: if the edit were lost, the second Back
        // would have nothing to ask about and the wait for the question would fail.
        for (const char* answer : {"Cancel", c.answer}) {
            ASSERT_TRUE(clickShown("Back", window.get()));
            ASSERT_TRUE(waitFor([] { return isTextShown("Unsaved Changes"); })) << answer;
            ASSERT_TRUE(clickShown(answer));
            ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        }
        ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == screen; }));
        if (screen->hasPendingChanges()) screen->doneBarButtonItemPressed();
        ASSERT_TRUE(waitUntil([&] { return !screen->hasPendingChanges() && !screen->isLoading(); }));
        EXPECT_EQ(sqliteShell(db, "SELECT hex(data) FROM b ORDER BY id;"), c.stored);
    }
}

TEST_F(HexEditorOpenersTest, ViewScreenAndGridPreviewOpenReadOnly) {
    auto* screen = new ViewDataViewController;
    screen->setTable(std::make_shared<CMDatabaseView>(document.get(), "v"), document);
    show(screen);
    auto* editor = touchBlobTwice(screen);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isReadonlyMode());
    EXPECT_FALSE(waitForShown("Save")->isEnabled());
    EXPECT_FALSE(waitForShown("Set NULL")->isEnabled());
    // With the first editor still on top, the wait below could be met by it instead of the one
    // opened next.
    navigation->popViewController(false);

    // This call passes just a value, with no table or cell to write to. The bytes differ from the
    // stored 01 02, so the last check also shows that the new editor is the one on top.
    ASSERT_TRUE(showHexEditor(navigation, SQLiteValue::blob({7, 8, 9})));
    ASSERT_TRUE(
        waitFor([&] { return (editor = dynamic_cast<CMHexEditorViewController*>(navigation->topViewController())); }));
    ASSERT_TRUE(waitFor([&] { return editor->isViewLoaded() && !editor->isLoading(); }));
    EXPECT_TRUE(editor->isReadonlyMode());
    EXPECT_EQ(editor->hexEditorView()->model().editedData(), (std::vector<std::uint8_t>{7, 8, 9}));
}

}  // namespace
}  // namespace cobblemere
