/*
 * Checks the record counts, pages and sizes of a database's tables against two outside sources,
 * the sqlite3_analyzer tool and SQLite's dbstat table, and then covers virtual tables, failing
 * counts and a database without tables. statisticsTableEntries lists the tables and marks the
 * virtual ones; loadDatabaseStatistics takes that list and returns the items. An ordinary table's
 * item also holds one object for the table and one for each of its indexes, while a virtual
 * table's item has only a count or an error mark.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "TestEnvironment.h"
#include "WorkspaceTestSupport.h"
#include "database/CMLocalDatabase.h"
#include "workspace/DatabaseStatistics.h"

namespace cobblemere {
namespace {

using testing::runScript;

// Equality and the stream operator let whole maps be compared at once, with readable figures when
// they differ. The payload is the content alone, not the pages times their size.
struct Figures {
    std::uint64_t pages = 0, payload = 0;
    friend bool operator==(const Figures&, const Figures&) = default;
};
std::ostream& operator<<(std::ostream& os, const Figures& f) {
    return os << f.pages << " pages, " << f.payload << " bytes";
}

// Per object: pages and payload from sqlite3_analyzer's space_used rows.
std::map<std::string, Figures> analyzerFigures(const std::filesystem::path& file) {
    const std::string report = testing::commandOutput("sqlite3_analyzer " + testing::shellQuoted(file.string()));
    // INSERT INTO space_used VALUES('name','tbl',is_index,wr,nentry,leaf_entries,depth,payload,ovfl_payload,
    //   ovfl_cnt,mx_payload,int_pages,leaf_pages,ovfl_pages,...);
    const std::regex row(R"(INSERT INTO space_used VALUES\('((?:[^']|'')*)','(?:[^']|'')*',(.*)\);)");
    std::map<std::string, Figures> figures;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        // The report also holds lines that are no space_used rows; those are skipped.
        if (!std::regex_match(line, match, row)) continue;
        // The name stands in the report as an SQL literal with its quotes doubled: it''s becomes
        // it's, the name our own statistics use.
        std::string name = std::regex_replace(match[1].str(), std::regex("''"), "'");
        // The numbers start after the two names, so is_index is at 0, payload at 5 and the three
        // page counts at 9 to 11. at() throws if a row has fewer columns, instead of reading past
        // the end.
        std::vector<std::uint64_t> numbers;
        std::istringstream fields(match[2].str());
        std::string field;
        while (std::getline(fields, field, ',')) numbers.push_back(std::stoull(field));
        // is_index, wr, nentry, leaf_entries, depth, payload, ovfl_payload, ovfl_cnt, mx_payload, int, leaf, ovfl
        figures[name] = {numbers.at(9) + numbers.at(10) + numbers.at(11), numbers.at(5)};
    }
    return figures;
}

TEST(DatabaseStatisticsTest, SizesAndPagesAgreeWithDbstatAndSqlite3Analyzer) {
    const auto dir = testing::makeTempDir("stats");
    const auto file = dir / "stats.db";
    // Every 97th order, 20 of the 2000, gets a note of 6000 characters (3000 random bytes in hex),
    // more than SQLite's default page of 4096 bytes, so overflow pages have to be counted too. The
    // attached database lives in memory and is gone with the script's connection.
    runScript(
        file,
        "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer TEXT UNIQUE, note TEXT);"
        "CREATE INDEX orders_note ON orders(note);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO orders SELECT i, 'customer ' || i, CASE WHEN i % 97 = 0 THEN hex(randomblob(3000)) END FROM n;"
        "CREATE TABLE \"it's\"(a); INSERT INTO \"it's\" VALUES(1), (2), (3);"
        "CREATE TABLE empty(a, b);"
        // Named like the dbstat table of the statistics' own connection.
        "CREATE TABLE stat(x); INSERT INTO stat VALUES(1), (2), (3), (4), (5), (6), (7);"
        "CREATE TABLE w(k TEXT PRIMARY KEY, v) WITHOUT ROWID; INSERT INTO w VALUES('a', 1);"
        "CREATE VIEW v AS SELECT * FROM orders;"
        "CREATE TRIGGER tr AFTER INSERT ON empty BEGIN SELECT 1; END;"
        "ATTACH ':memory:' AS other; CREATE TABLE other.elsewhere(a);");
    CMLocalDatabase database(file);
    std::optional<SQLiteError> error;
    const auto tables = statisticsTableEntries(database, error);
    ASSERT_FALSE(error);
    const auto items = loadDatabaseStatistics(database, tables, error);
    ASSERT_FALSE(error) << error->errorDescription;

    std::map<std::string, std::int64_t> records;
    std::map<std::string, Figures> ours;
    for (const auto& item : items) {
        EXPECT_FALSE(item.errorOccurred);
        records[item.tableName] = item.records;
        std::uint64_t sum = 0;
        for (const auto& object : item.tableStatisticsItems) {
            EXPECT_EQ(object.tableName, item.tableName);
            ours[object.name] = {object.pageCount, object.size};
            sum += object.size;
        }
        // A table's size covers its indexes as well: it is the sum over all its objects.
        EXPECT_EQ(item.size, sum);
    }
    // The view and the attached database's table are missing here because neither is a table of
    // this file.
    EXPECT_EQ(records, (std::map<std::string, std::int64_t>{
                           {"empty", 0}, {"it's", 3}, {"orders", 2000}, {"stat", 7}, {"w", 1}}));

    auto reference = analyzerFigures(file);
    // The analyzer also reports the schema table, which our statistics leave out.
    reference.erase("sqlite_schema");
    EXPECT_EQ(ours, reference);
    // The index SQLite makes for the UNIQUE column has no CREATE INDEX statement, yet it takes up
    // pages and must be listed.
    EXPECT_EQ(ours.count("sqlite_autoindex_orders_1"), 1u);
    // An empty table still owns its root page, so it has one page and no payload.
    EXPECT_EQ(ours.at("empty"), (Figures{1, 0}));

    // dbstat on its own, outside our code.
    std::map<std::string, std::uint64_t> pages;
    for (const auto& [name, figures] : ours) pages[name] = figures.pages;
    // dbstat gives one row per page, so counting the rows per name gives the pages. The virtual
    // table is made in temp and leaves the file unchanged.
    const auto results = database.executeSQLWithoutPrepare(
        "CREATE VIRTUAL TABLE temp.s USING dbstat(main);"
        "SELECT name, count(*) FROM temp.s WHERE name NOT LIKE 'sqlite_schema' GROUP BY name",
        error);
    ASSERT_FALSE(error);
    std::map<std::string, std::uint64_t> dbstatPages;
    // The last result is the SELECT's; the CREATE statement runs before it.
    for (const auto& row : *results->back()->typedData) {
        dbstatPages[row[0].displayText()] = std::stoull(row[1].displayText());
    }
    EXPECT_EQ(pages, dbstatPages);
}

TEST(DatabaseStatisticsTest, VirtualTablesAreCountedAloneAndAnUnknownModuleOnlyMarksItsOwnItem) {
    const auto file = testing::makeTempDir("stats") / "virtual.db";
    // The line break before USING checks that a virtual table is recognised whatever white space
    // its statement has. The ghost row names a module that does not exist, so counting it fails.
    runScript(file,
              "CREATE TABLE plain(a); INSERT INTO plain VALUES(1);"
              "CREATE VIRTUAL TABLE docs\nUSING fts5(body); INSERT INTO docs VALUES('a'), ('b');"
              "PRAGMA writable_schema = ON;"
              "INSERT INTO sqlite_master VALUES('table', 'ghost', 'ghost', 0, 'CREATE VIRTUAL TABLE ghost USING "
              "nosuchmodule(x)');");
    CMLocalDatabase database(file);
    std::optional<SQLiteError> error;
    const auto tables = statisticsTableEntries(database, error);
    ASSERT_FALSE(error);
    const auto items = loadDatabaseStatistics(database, tables, error);
    // The failing ghost table sets only its own item's mark; the error for the whole call stays
    // empty.
    EXPECT_FALSE(error);

    std::map<std::string, StatisticsItem> byName;
    for (const auto& item : items) byName[item.tableName] = item;
    // The fts5 shadow tables are ordinary tables with their own sizes.
    for (const char* shadow : {"docs_config", "docs_content", "docs_data", "docs_docsize", "docs_idx"}) {
        ASSERT_EQ(byName.count(shadow), 1u) << shadow;
        EXPECT_FALSE(byName[shadow].tableStatisticsItems.empty()) << shadow;
    }
    EXPECT_EQ(byName["plain"].records, 1);
    EXPECT_EQ(byName["docs"], (StatisticsItem{"docs", 2, {}, 0, false}));
    EXPECT_EQ(byName["ghost"], (StatisticsItem{"ghost", 0, {}, 0, true}));
    // Ordinary tables first, then the virtual ones.
    EXPECT_FALSE(items[items.size() - 1].tableStatisticsItems.size() ||
                 items[items.size() - 2].tableStatisticsItems.size());
}

TEST(DatabaseStatisticsTest, FailedOrdinaryCountListsNoOrdinaryTableAndSetsTheError) {
    const auto file = testing::makeTempDir("stats") / "failing.db";
    runScript(file, "CREATE TABLE a(x); CREATE VIRTUAL TABLE docs USING fts5(body);");
    CMLocalDatabase database(file);
    std::optional<SQLiteError> error;
    // The list is written by hand, true marking a virtual table. "missing" does not exist, so the
    // count of the ordinary tables fails and takes "a" down with it, although "a" alone could be
    // counted; "docs" is counted apart and still arrives.
    const auto items = loadDatabaseStatistics(database, {{"a", false}, {"missing", false}, {"docs", true}}, error);
    ASSERT_TRUE(error);
    EXPECT_NE(error->errorDescription.find("no such table"), std::string::npos) << error->errorDescription;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], (StatisticsItem{"docs", 0, {}, 0, false}));
}

TEST(DatabaseStatisticsTest, DatabaseWithoutTablesGivesNothing) {
    const auto file = testing::makeTempDir("stats") / "none.db";
    runScript(file, "CREATE VIEW v AS SELECT 1;");
    CMLocalDatabase database(file);
    std::optional<SQLiteError> error;
    // The inner call has finished before the outer one starts, so both can report through the same
    // variable.
    EXPECT_TRUE(loadDatabaseStatistics(database, statisticsTableEntries(database, error), error).empty());
    EXPECT_FALSE(error);
}

}  // namespace
}  // namespace cobblemere
