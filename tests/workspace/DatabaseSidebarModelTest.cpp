/*
 * Tests the sidebar's model from its small helpers (display names, row identity, count subtitles,
 * search) up to whole loads of a real file. A load has three steps: beginLoad hands out a
 * generation, the static load reads the database into a result of its own, and apply puts that
 * result into the model and into the database's table lists. apply refuses a result whose
 * generation is no longer the newest, or one that carries an error, and then leaves the lists as
 * they were.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>

#include "TestEnvironment.h"
#include "WorkspaceTestSupport.h"
#include "database/CMDatabaseTablesKindProtocol.h"
#include "database/CMLocalDatabase.h"
#include "workspace/DatabaseDisplayName.h"
#include "workspace/DatabaseSidebarModel.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::runScript;

// Rows compare by identity, so a row written out in a test could never equal one from the model;
// the tests compare titles instead.
std::vector<std::string> titles(const std::vector<CellItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.title);
    return out;
}

TEST(DatabaseDisplayNameTest, DropsOneExtensionOfAFileButNotOfAFolder) {
    const fs::path dir = testing::makeTempDir("names");
    // The folder has to exist on disk, since the name alone does not tell it from a file:
    // missing.db, which does not exist, loses its extension, while this one keeps it.
    fs::create_directories(dir / "Archive.db");
    const struct {
        fs::path url;
        std::string expected;
    } cases[] = {
        {dir / "a.b.db", "a.b"},
        {dir / "inventory.sqlite3", "inventory"},
        {dir / "Sales.2024.sqlite", "Sales.2024"},
        {dir / "Archive.db", "Archive.db"},   // a folder keeps its extension
        {dir / "Archive.db/", "Archive.db"},  // also when written with a trailing slash
        {dir / "plain", "plain"},
        {dir / "missing.db", "missing"},  // unreadable: treated as a file
    };
    for (const auto& c : cases) EXPECT_EQ(databaseDisplayName(c.url), c.expected) << c.url;
}

TEST(DatabaseSidebarModelTest, ItemsAreToldApartByIdentityOnly) {
    const auto first = makeToolCellItems();
    const auto second = makeToolCellItems();
    EXPECT_EQ(titles(first),
              (std::vector<std::string>{"Queries", "Import CSV", "Database Diff", "Statistics", "Dump"}));
    EXPECT_EQ(titles(makeSectionHeaderCellItems()), (std::vector<std::string>{"Tools", "Tables", "Views"}));
    EXPECT_NE(first[0], second[0]) << "same texts, new row";
    // A copy takes the identity along, so it stays equal to its source even after its title
    // changes.
    CellItem copy = first[0];
    copy.title = "renamed";
    EXPECT_EQ(copy, first[0]);
    // The first raw values past the end: the titles above show three sections and five tools,
    // numbered from 0, so 2 is the third tool.
    EXPECT_FALSE(cellSectionFromRaw(3));
    EXPECT_FALSE(toolFromRaw(5));
    EXPECT_EQ(toolFromRaw(2), Tool::databaseDiff);
}

TEST(DatabaseSidebarModelTest, RecordCountSubtitles) {
    // The last field of an item is errorOccurred: ghost has a count of 0 that must not be shown as
    // a real zero.
    StatisticsByTable stats = statisticsByTableName({
        {"orders", 1234, {}, 0, false},
        {"ghost", 0, {}, 0, true},
        {"dup", 1, {}, 0, false},
        {"dup", 2, {}, 0, false},  // a later item of the same name wins
        {"big", 1234567, {}, 0, false},
    });
    EXPECT_EQ(formatRecordCount(1234, "en_US"), "1,234");
    EXPECT_EQ(formatRecordCount(1234567, "de_DE"), "1.234.567");
    EXPECT_EQ(formatRecordCount(0, "en_US"), "0");
    // recordCountSubtitle takes no locale, so the expected text is built with formatRecordCount's
    // default rather than spelled out with a fixed separator.
    const std::string expected1234 = formatRecordCount(1234) + " record(s)";
    EXPECT_EQ(recordCountSubtitle(true, stats, "orders"), expected1234);
    EXPECT_EQ(recordCountSubtitle(true, stats, "dup"), formatRecordCount(2) + " record(s)");
    // A dash means that counts are wanted but this table has none: its count failed, its name is
    // unknown, or there are no statistics. With counts off the subtitle is empty instead.
    EXPECT_EQ(recordCountSubtitle(true, stats, "ghost"), "-");
    EXPECT_EQ(recordCountSubtitle(true, stats, "unknown"), "-");
    EXPECT_EQ(recordCountSubtitle(true, {}, "orders"), "-");
    EXPECT_EQ(recordCountSubtitle(false, stats, "orders"), "");
}

TEST(DatabaseSidebarModelTest, SearchIsACaseInsensitiveSubstringTest) {
    const struct {
        const char* title;
        const char* search;
        bool matches;
    } cases[] = {
        {"Orders", "ord", true}, {"Records", "ORD", true},    {"Items", "ord", false}, {"Items", "", true},
        {"ÄRGER", "ärg", true},  {"Straße", "STRASSE", true}, {"café", "cafe", false},  // no diacritic folding
        {"a_b", "_", true},
    };
    // "Straße" matches "STRASSE" only under full case folding, where ß becomes ss; lowering letter
    // by letter would miss it. An empty search matches, so clearing the field brings the rows
    // back.
    for (const auto& c : cases)
        EXPECT_EQ(sidebarSearchMatches(c.title, c.search), c.matches) << c.title << " / " << c.search;
    std::vector<CellItem> items;
    for (const char* title : {"Orders", "Items", "Records"})
        items.push_back(CellItem{title, std::nullopt, {}, CellSection::table});
    EXPECT_EQ(titles(filterCellItems(items, "ord")), (std::vector<std::string>{"Orders", "Records"}));
    EXPECT_EQ(filterCellItems(items, "ord")[1], items[2]) << "filtering keeps the rows themselves";
}

class SidebarLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = testing::makeTempDir("sidebar") / "shop.db";
        // The recursive query gives Orders the totals 1 to 1234. The ghost row is written straight
        // into sqlite_master, which writable_schema allows, because CREATE VIRTUAL TABLE would
        // fail for a module that is not registered. The schema then lists a table that SQLite
        // cannot open, and so cannot count.
        runScript(file,
                  "CREATE TABLE Orders(id INTEGER PRIMARY KEY, total);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1234) "
                  "INSERT INTO Orders(total) SELECT i FROM n;"
                  "CREATE TABLE Items(x); INSERT INTO Items VALUES(1), (2);"
                  "CREATE TABLE \"Records\"(y);"
                  "CREATE VIEW big_orders AS SELECT * FROM Orders WHERE total > 1000;"
                  "PRAGMA writable_schema = ON;"
                  "INSERT INTO sqlite_master VALUES('table', 'ghost', 'ghost', 0, "
                  "'CREATE VIRTUAL TABLE ghost USING nosuchmodule(x)');");
        database = std::make_shared<CMLocalDatabase>(file);
    }
    fs::path file;
    std::shared_ptr<CMLocalDatabase> database;
};

TEST_F(SidebarLoadTest, ALoadListsTablesViewsAndCountsAndATableThatCannotBeCountedShowsADash) {
    DatabaseSidebarModel model;
    const auto generation = model.beginLoad();
    auto result = DatabaseSidebarModel::load(*database, true, generation);
    ASSERT_FALSE(result.error) << result.error->description();
    EXPECT_TRUE(database->tables()->tables().empty()) << "a load builds its lists apart";
    ASSERT_EQ(model.apply(std::move(result), *database), DatabaseSidebarModel::Applied::applied);

    // Sorted without regard to case: in byte order "ghost" would come last, after the capitals.
    EXPECT_EQ(titles(model.tableCellItems()), (std::vector<std::string>{"ghost", "Items", "Orders", "Records"}));
    EXPECT_EQ(titles(model.viewCellItems()), (std::vector<std::string>{"big_orders"}));
    std::vector<std::string> subtitles;
    for (const auto& item : model.tableCellItems()) subtitles.push_back(item.subTitle.value_or("<none>"));
    EXPECT_EQ(subtitles,
              (std::vector<std::string>{"-", formatRecordCount(2) + " record(s)",
                                        formatRecordCount(1234) + " record(s)", formatRecordCount(0) + " record(s)"}));
    // The header counts rows, so the ghost table is included although it has no record count.
    EXPECT_EQ(model.headerCount(CellSection::table), 4u);
    EXPECT_EQ(model.headerCount(CellSection::view), 1u);
    EXPECT_EQ(database->tables()->tables().size(), 4u) << "the applied lists become the database's";

    // Objects behind rows; header rows and unknown names have none.
    EXPECT_EQ(model.objectForItem(model.tableCellItems()[2])->name(), "Orders");
    EXPECT_EQ(model.objectForItem(model.viewCellItems()[0])->name(), "big_orders");
    EXPECT_EQ(model.objectForItem(model.sectionHeaderCellItems()[1]), nullptr);
    // The section is right but no table has this name, so the lookup gives null rather than some
    // other row's object.
    EXPECT_EQ(model.objectForItem(CellItem{"nope", {}, {}, CellSection::table}), nullptr);
    EXPECT_EQ(model.toolIndex(model.toolCellItems()[3]), 3u);
    EXPECT_FALSE(model.toolIndex(makeToolCellItems()[3])) << "a tool row is found by identity";

    // Taken as a copy, because removeItem changes the list that a reference would point into.
    const CellItem items = model.tableCellItems()[1];
    model.removeItem(items);
    EXPECT_EQ(titles(model.tableCellItems()), (std::vector<std::string>{"ghost", "Orders", "Records"}));
    EXPECT_EQ(model.headerCount(CellSection::table), 3u);
}

TEST_F(SidebarLoadTest, FailingCountsNeverHideTheSchemaAndCountsOffMeansNoCounting) {
    std::atomic<int> statisticsRuns{0};
    // Used in place of the real statistics: it counts its runs and fails as a whole, returning no
    // items, so no table has a figure to show.
    SidebarStatisticsLoader failing = [&](const CMDatabaseProtocol&, const std::vector<StatisticsTableEntry>&,
                                          std::optional<SQLiteError>& error) {
        ++statisticsRuns;
        error = SQLiteError{SQLITE_ERROR, "no such table: dbstat"};
        return std::vector<StatisticsItem>{};
    };
    DatabaseSidebarModel model;
    auto result = DatabaseSidebarModel::load(*database, true, model.beginLoad(), failing);
    // The statistics error stays out of the result's error. Otherwise apply would refuse the load,
    // and a failed count would hide the four tables.
    EXPECT_FALSE(result.error);
    ASSERT_EQ(model.apply(std::move(result), *database), DatabaseSidebarModel::Applied::applied);
    EXPECT_EQ(statisticsRuns, 1);
    ASSERT_EQ(model.tableCellItems().size(), 4u);
    for (const auto& item : model.tableCellItems()) EXPECT_EQ(item.subTitle, "-") << item.title;

    // The result was moved from above; assigning a whole new one makes it usable again.
    result = DatabaseSidebarModel::load(*database, false, model.beginLoad(), failing);
    ASSERT_EQ(model.apply(std::move(result), *database), DatabaseSidebarModel::Applied::applied);
    EXPECT_EQ(statisticsRuns, 1) << "no statistics with counts off";
    for (const auto& item : model.tableCellItems()) EXPECT_EQ(item.subTitle, "") << item.title;
}

TEST_F(SidebarLoadTest, TheNewestLoadWinsAndAFailedLoadKeepsThePreviousLists) {
    DatabaseSidebarModel model;
    const auto older = model.beginLoad();
    // Read before the table Added exists, so this result holds four tables and the newer one five.
    // Applying it late would make the new table vanish from the sidebar.
    auto olderResult = DatabaseSidebarModel::load(*database, false, older);
    runScript(file, "CREATE TABLE Added(z);");
    const auto newer = model.beginLoad();
    auto newerResult = DatabaseSidebarModel::load(*database, false, newer);

    // The newer load finishes first; the older one arrives late and is dropped.
    EXPECT_EQ(model.apply(std::move(newerResult), *database), DatabaseSidebarModel::Applied::applied);
    EXPECT_EQ(model.apply(std::move(olderResult), *database), DatabaseSidebarModel::Applied::superseded);
    EXPECT_EQ(model.tableCellItems().size(), 5u);
    EXPECT_EQ(database->tables()->tables().size(), 5u);

    // An older load that finishes while a newer one still runs is dropped as well.
    auto stale = DatabaseSidebarModel::load(*database, false, model.beginLoad());
    // Beginning a load is enough to outdate the earlier ones: nothing has been read for this
    // generation yet when the stale result is refused.
    const auto running = model.beginLoad();
    EXPECT_EQ(model.apply(std::move(stale), *database), DatabaseSidebarModel::Applied::superseded);

    // A failing load: the lists stay as they were.
    const auto shown = model.tableCellItems();
    fs::remove(file);
    fs::create_directories(file);  // a folder where the file was: cannot be opened
    // Uses the generation begun above, which is still the newest, so this result can be refused
    // only for its error and not as superseded.
    auto failed = DatabaseSidebarModel::load(*database, true, running);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(model.apply(std::move(failed), *database), DatabaseSidebarModel::Applied::failed);
    // Since rows compare by identity, this shows that the very same rows were kept, not that a
    // list with equal texts was built again.
    EXPECT_EQ(model.tableCellItems(), shown);
    EXPECT_EQ(database->tables()->tables().size(), 5u);
}

}  // namespace
}  // namespace cobblemere
