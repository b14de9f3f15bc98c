#pragma once

// The application's window walked as a person walks it: the database opened from the browser,
// a table from the sidebar, cells of the grid found by what they show, clicked and typed into.

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "../../browser/ui/BrowserScreenTestSupport.h"
#include "ShownControls.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "grid/ui/SpreadsheetView.h"
#include "grid/ui/SpreadsheetViewDataSource.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere::testing {

// The application launched as a person starts it, over an emptied documents folder whose shop.db
// a test makes with the sqlite3 shell (the judge of what reaches the file). A fixture's SetUp
// runs this one, returns when it skipped or failed, makes its files, then calls launch().
class LaunchedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "the sqlite3 shell is not installed";
        installQtMainExecutor();
        executorInstalled_ = true;
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        docs = CobblemereConstants::documentsDirectoryURL();
        emptyFolder(docs);
        db = docs / "shop.db";
    }
    bool stopped() const { return IsSkipped() || HasFatalFailure(); }

    void launch() {
        window = new MainWindow();
        delegate.setWindow(window);
        ASSERT_TRUE(delegate.didFinishLaunching());
        window->makeKeyAndVisible();
    }
    void activate() { QApplication::setActiveWindow(window); }

    void TearDown() override {
        if (window) {
            delegate.willTerminate();
            delete window;
            window = nullptr;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            CMFileOpener::registerOpener(CobblemereConstants::databaseTypeIdentifier(), {});
            CMFileOpener::registerOpener(CobblemereConstants::sqlScriptTypeIdentifier(), {});
        }
        // The tests of a suite share a process: what one installed must not outlive it.
        if (executorInstalled_) removeQtMainExecutor();
    }

    std::filesystem::path docs, db;
    MainWindow* window = nullptr;
    AppDelegate delegate;

private:
    bool executorInstalled_ = false;
};

// The grid the window shows now.
inline SpreadsheetView* shownGrid(QWidget* window) {
    for (auto* view : window->findChildren<SpreadsheetView*>())
        if (view->isVisible()) return view;
    return nullptr;
}

// The cell of the shown grid that shows the text, in the column titled so.
inline std::optional<SpreadsheetIndexPath> cellShowing(QWidget* window, const std::string& column,
                                                       const std::string& text) {
    SpreadsheetView* view = shownGrid(window);
    if (!view || !view->dataSource()) return std::nullopt;
    auto& source = *view->dataSource();
    for (std::int64_t c = 0; c < source.numberOfColumns(*view); ++c) {
        if (source.columnTitle(*view, c) != column) continue;
        for (std::int64_t r = 0; r < source.numberOfRows(*view); ++r)
            if (source.value(*view, c, r).displayText() == text) return SpreadsheetIndexPath{c + 1, r};
    }
    return std::nullopt;
}

inline void clickGridCell(QWidget* window, SpreadsheetIndexPath cell) {
    SpreadsheetView* view = shownGrid(window);
    ASSERT_NE(view, nullptr);
    const QRect rect = view->cellRect(cell);
    ASSERT_TRUE(view->viewport()->rect().contains(rect.center())) << "the cell is not shown";
    clickWidget(view->viewport(), 1, rect.center());
}

// Clicks the cell twice (select, then edit) and types over what it shows.
inline void typeIntoGridCell(QWidget* window, SpreadsheetIndexPath cell, const QString& text) {
    QApplication::setActiveWindow(window);
    clickGridCell(window, cell);
    clickGridCell(window, cell);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr) << "the cell does not edit";
    typeInto(field, text);
}

// Opens the database from the browser and waits for its sidebar to list `table`.
inline void openDatabaseFromBrowser(QWidget* window, const std::filesystem::path& db, const QString& table) {
    // A list that just came back shows the database as it is now once it has refreshed.
    ASSERT_TRUE(waitUntil([&] { return listShowsFileAsItIs(db); }));
    ASSERT_TRUE(waitUntilQuiet());
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(clickListRow(QString::fromStdString(db.filename().string())));
    ASSERT_TRUE(waitUntil([&] { return viewShowingRow(table, window) != nullptr; }));
    QApplication::setActiveWindow(window);
}

// Opens the table from the sidebar and waits for its rows.
inline void openTableFromSidebar(QWidget* window, const QString& name) {
    ASSERT_TRUE(clickRow(name, window));
    ASSERT_TRUE(waitUntil([&] { return shownGrid(window) && findShown("Add", window); }));
}

}  // namespace cobblemere::testing
