#include <gtest/gtest.h>

#include "../DataTestSupport.h"
#include "ShellCommand.h"
#include "Wait.h"
#include "browser/CMFileItem.h"
#include "data/EditedResult.h"

namespace cobblemere {
namespace {

using FK = CMDatabaseConstants::ForeignKeyConstraintsState;

// The browser's view of a database file's folder: the folder item re-reads its entries on a
// change inside it, the file's item refreshes its cell (size, date) on a change of the file.
struct BrowserItems {
    CMFileItemPtr folder;
    CMFileItemPtr file;
    int folderReloads = 0;
    int fileChanges = 0;

    explicit BrowserItems(const std::filesystem::path& db)
        : folder(CMFileItem::make(db.parent_path())), file(CMFileItem::make(db)) {
        folder->startPresenting(false);
        folder->setSubitemDidChange([this] { ++folderReloads; });
        file->startPresenting(true);
        file->setFileItemDidChange([this] { ++fileChanges; });
    }
    ~BrowserItems() {
        folder->stopPresenting();
        file->stopPresenting();
    }
    // Waits for every event made so far, without writing into the database's folder.
    void settle() { ASSERT_TRUE(testing::drainFolderEvents()); }
    void reset() {
        settle();
        folderReloads = fileChanges = 0;
    }
};

TEST(SavedRowsWatchTest, SavingAndDeletingRowsRefreshTheFileOnceAndTheShellsWriteIsAnOutsideChange) {
    testing::EditFixture f(
        "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000) "
        "INSERT INTO t SELECT i, 'x' FROM c;");
    const auto db = f.db.url();
    auto table = f.table("t");
    auto result = f.load(*table);
    BrowserItems browser(db);
    browser.reset();

    // 1,000 edited rows saved: the folder's entries are left alone, the file's cell is
    // refreshed once, not once per event of the write.
    EditedResult edited(table);
    for (std::size_t row = 0; row < 1000; ++row) edited.setEditedValue(row, "v", SQLiteValue::text("saved"));
    std::optional<SQLiteError> error;
    EXPECT_EQ(edited.saveStatements(*result, FK::default_, error).changedRows.size(), 1000u);
    ASSERT_FALSE(error) << error->errorDescription;
    browser.settle();
    EXPECT_EQ(browser.folderReloads, 0);
    EXPECT_EQ(browser.fileChanges, 1);

    // 1,000 rows deleted: the same.
    browser.reset();
    EditedResult::IndexSet rows;
    for (std::size_t row = 1000; row < 2000; ++row) rows.insert(row);
    EXPECT_EQ(edited.deleteStatements(*result, rows, FK::default_, error).size(), 1000u);
    ASSERT_FALSE(error) << error->errorDescription;
    browser.settle();
    EXPECT_EQ(browser.folderReloads, 0);
    EXPECT_EQ(browser.fileChanges, 1);
    EXPECT_EQ(testing::sqlite3Output(db, "SELECT count(*), min(v), max(v) FROM t;"), "1000|saved|saved\n");

    // The sqlite3 shell writing the file is an outside change: both hear of it.
    browser.reset();
    ASSERT_EQ(testing::sqlite3Output(db, "UPDATE t SET v = 'shell' WHERE id = 1;"), "");
    EXPECT_TRUE(testing::waitFor([&] { return browser.folderReloads > 0 && browser.fileChanges > 0; }));
}

}  // namespace
}  // namespace cobblemere
