// INSERT and UPDATE exports of a UTF-16 database write text holding NUL and CR so that running
// them on a database of that encoding stores the same characters (hex() by the sqlite3 shell).
#include "transfer/SQLiteResultExport.h"

#include "TestEnvironment.h"
#include "TransferTestSupport.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

TEST(StatementExportEncoding, TextWithNULAndCRComesBackWholeInUTF16Databases) {
    ASSERT_TRUE(UserDefaults::standard().removeAll());
    const char* const rows =
        "INSERT INTO t VALUES(1, 'a' || char(0) || 'b'), (2, char(0, 13, 10) || 'x'), (3, 'plain');";
    const char* const check = "SELECT id, hex(v) FROM t ORDER BY id;";
    for (const char* encoding : {"UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        const auto dir = testing::makeTempDir();
        const std::string create =
            "PRAGMA encoding = '" + std::string(encoding) + "'; CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);";
        const auto source = dir / "source.db";
        testing::runShellScript(source, create + rows);
        const std::string expected = testing::sqlite3Output(source, check);

        const auto result = testing::queryResult(source, "SELECT * FROM t ORDER BY id");
        const StatementExportTable table{"t", {"id"}, {}, {}};

        const auto inserted = dir / "inserted.db";
        testing::runShellScript(inserted, create + insertStatementsText(*result, table, {0, 1, 2}, false, true, {}));
        EXPECT_EQ(testing::sqlite3Output(inserted, check), expected);

        const auto updated = dir / "updated.db";
        testing::runShellScript(updated, create + "INSERT INTO t VALUES(1, 'old'), (2, 'old'), (3, 'old');" +
                                             updateStatementsText(*result, table, {0, 1, 2}, true, {}));
        EXPECT_EQ(testing::sqlite3Output(updated, check), expected);
    }
    UserDefaults::standard().removeAll();
}

}  // namespace
}  // namespace cobblemere
