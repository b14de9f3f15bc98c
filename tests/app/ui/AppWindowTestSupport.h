#pragma once

// The application's window walked as a person walks it: the database opened from the browser,
// a table from the sidebar, cells of the grid found by what they show, clicked and typed into.

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "../../browser/ui/BrowserScreenTestSupport.h"
#include "ShownControls.h"
#include "UiWait.h"
#include "grid/ui/SpreadsheetView.h"
#include "grid/ui/SpreadsheetViewDataSource.h"

namespace cobblemere::testing {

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
