/*
 * Opens a database with three tables and a view in the window, selects a table and saves the
 * painted window as a PNG in a screenshots directory. The sidebar's tools and counts are checked
 * before the table is opened. The picture is taken after the table has loaded and the progress
 * overlay has gone, since an earlier one could show a half-filled window.
 */
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <unicode/uloc.h>

#include "DatabaseWindowTestSupport.h"
#include "data/ui/TableDataViewController.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

// Renders the database window to a PNG file beside the test binary, for a person to look at.
class DatabaseWindowScreenshotTest : public testing::DatabaseWindowTest {};

TEST_F(DatabaseWindowScreenshotTest, SidebarWithCountsAndATableOpen) {
    const auto file = dir / "Sales.2024.db";
    testing::runScript(file,
                       "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
                       "INSERT INTO customers(name, city) VALUES ('Ada', 'London'), ('Linus', 'Helsinki'), "
                       "('Grace', 'New York'), ('Edsger', 'Rotterdam');"
                       "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER, total REAL);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                       "INSERT INTO orders(customer, total) SELECT i % 4 + 1, i * 1.5 FROM n;"
                       "CREATE TABLE products(sku TEXT PRIMARY KEY, title TEXT) WITHOUT ROWID;"
                       "CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 1000;");
    // ICU functions return at once when the status passed in already holds an error, so it has to
    // start at zero. The locale is set before the file is opened because the counts are formatted
    // during the load: 1500 rows read as 1,500.
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);  // counts shown with English digit grouping
    open(file);
    EXPECT_EQ(sidebar->shownItems(CellSection::tool).size(), 5u);
    EXPECT_EQ(item(CellSection::table, "orders").subTitle, "1,500 record(s)");
    sidebar->selectItem(item(CellSection::table, "customers"));
    auto* table = dynamic_cast<TableDataViewController*>(detail());
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(testing::waitFor([&] { return table->queryRunner() && !table->isLoading(); }));
    ASSERT_TRUE(testing::waitFor([&] { return !ProgressHUD::of(screen->databaseSplitViewController()->view()); }));
    ASSERT_TRUE(testing::waitUntilQuiet());  // everything it started is drawn

    QDir out(QCoreApplication::applicationDirPath());
    out.mkpath("screenshots");
    // Grabbing paints the widget itself, so other windows lying over it do not get into the
    // picture.
    const QPixmap shot = window->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(out.filePath("screenshots/database_window.png")));
}

}  // namespace
}  // namespace cobblemere
