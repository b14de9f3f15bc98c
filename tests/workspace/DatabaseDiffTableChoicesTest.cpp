/*
 * Checks the list of table names offered for comparing two databases: an empty entry first, then
 * the tables of both, each name once, in byte order. Every case builds two files from scripts,
 * reloads both databases and compares the whole list.
 */
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "WorkspaceTestSupport.h"
#include "database/CMLocalDatabase.h"
#include "workspace/DatabaseDiffTableChoices.h"

namespace cobblemere {
namespace {

TEST(DatabaseDiffTableChoicesTest, EmptyEntryThenTheTablesOfBothOnceInCaseSensitiveOrder) {
    struct Case {
        const char* first;
        const char* second;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", "", {""}},
        {"CREATE TABLE b(x); CREATE TABLE a(x);", "", {"", "a", "b"}},
        // Views are no choice; a name in both is listed once; capitals order before small letters.
        {"CREATE TABLE B(y); CREATE VIEW v AS SELECT 1;",
         "CREATE TABLE b(x); CREATE TABLE a(x); CREATE TABLE \"é\"(x); CREATE VIEW w AS SELECT 1;",
         {"", "B", "a", "b", "é"}},
    };
    const auto dir = testing::makeTempDir("diffchoices");
    int n = 0;
    for (const Case& c : cases) {
        const auto path1 = dir / ("first" + std::to_string(n) + ".db");
        // The number goes up only here, after path1 has used it, so both files of a case share one
        // number.
        const auto path2 = dir / ("second" + std::to_string(n++) + ".db");
        // Setting user_version writes the database header, so a case with an empty script still
        // gets a real database file instead of an empty one.
        testing::runScript(path1, std::string("PRAGMA user_version = 1;") + c.first);
        testing::runScript(path2, std::string("PRAGMA user_version = 1;") + c.second);
        CMLocalDatabase first(path1), second(path2);
        std::optional<SQLiteError> error;
        first.reloadTablesAndViews(error);
        second.reloadTablesAndViews(error);
        ASSERT_FALSE(error);
        EXPECT_EQ(databaseDiffTableChoices(first, second), c.expected) << c.first << " | " << c.second;
    }
}

}  // namespace
}  // namespace cobblemere
