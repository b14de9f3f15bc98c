#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "database/SQLiteError.h"
#include "workspace/DatabaseStatistics.h"
#include "workspace/StatisticsItem.h"

namespace cobblemere {

// The three sections of the database sidebar, in list order.
enum class CellSection : int { tool = 0, table = 1, view = 2 };
const std::vector<CellSection>& allCellSections();
std::optional<CellSection> cellSectionFromRaw(int raw);
// "Tools", "Tables", "Views" (localized).
std::string description(CellSection section);

// The sidebar's tools, in list order.
enum class Tool : int { queries = 0, importCSV = 1, databaseDiff = 2, statistics = 3, dump = 4 };
const std::vector<Tool>& allTools();
std::optional<Tool> toolFromRaw(int raw);

// One row of the sidebar. Rows are told apart by their uuid alone: a rebuilt row is a new row
// even when its texts are the same.
struct CellItem {
    std::string title;
    std::optional<std::string> subTitle;
    std::string image;  // the name of the row's image; empty = none
    CellSection cellSection = CellSection::tool;
    std::array<std::uint64_t, 2> uuid = newUUID();

    static std::array<std::uint64_t, 2> newUUID();
    friend bool operator==(const CellItem& a, const CellItem& b) { return a.uuid == b.uuid; }
};

using StatisticsByTable = std::map<std::string, StatisticsItem>;

// The statistics keyed by table name; a later item of the same name replaces an earlier one.
StatisticsByTable statisticsByTableName(const std::vector<StatisticsItem>& items);

// The count with the digit grouping of the locale (ICU name; none = the user's locale):
// "1,234" in English, "1.234" in German.
std::string formatRecordCount(std::int64_t count, const char* locale = nullptr);
// A table row's subtitle: "" with counts off; "%d record(s)" with the table's count; "-" when
// the table has no entry or its count failed.
std::string recordCountSubtitle(bool showCounts, const StatisticsByTable& statistics, const std::string& tableName);

std::vector<CellItem> makeToolCellItems();
std::vector<CellItem> makeSectionHeaderCellItems();
CellItem makeTableCellItem(const std::string& name, bool showCounts, const StatisticsByTable& statistics);
std::vector<CellItem> makeTableCellItems(const SharedList<CMDatabaseTableKindProtocol>& tables, bool showCounts,
                                         const StatisticsByTable& statistics);
std::vector<CellItem> makeViewCellItems(const SharedList<CMDatabaseTableKindProtocol>& views);

// True when the title contains the search text without regard to case (Unicode case folding,
// no locale, no diacritic folding). An empty search matches everything.
bool sidebarSearchMatches(const std::string& title, const std::string& searchText);
std::vector<CellItem> filterCellItems(const std::vector<CellItem>& items, const std::string& searchText);

// Everything one load produced, built apart from what the sidebar shows.
struct SidebarLoadResult {
    std::uint64_t generation = 0;
    bool showCounts = false;
    std::optional<SQLiteError> error;  // the tables or views could not be listed
    SharedList<CMDatabaseTableKindProtocol> tables;
    SharedList<CMDatabaseTableKindProtocol> views;
    StatisticsByTable statistics;
    std::vector<CellItem> toolCellItems, tableCellItems, viewCellItems, sectionHeaderCellItems;
};

// Collects the record counts of the listed tables; the default runs loadDatabaseStatistics.
using SidebarStatisticsLoader = std::function<std::vector<StatisticsItem>(
    const CMDatabaseProtocol&, const std::vector<StatisticsTableEntry>&, std::optional<SQLiteError>&)>;

// What the sidebar lists and the load that refreshes it. A load reads the schema into lists of
// its own (never into what is shown), may run on any thread, and is handed to apply() on the
// UI thread. Only the newest load started takes effect; older ones are dropped.
class DatabaseSidebarModel {
public:
    DatabaseSidebarModel();

    // Starts a load: the number apply() will check.
    std::uint64_t beginLoad() { return ++generation_; }
    std::uint64_t generation() const { return generation_; }

    // Blocks. Lists tables, then views (not when the tables failed), then, with showCounts,
    // the record counts; a failing count only shows as "-", it never hides the lists.
    static SidebarLoadResult load(const CMDatabaseProtocol& database, bool showCounts, std::uint64_t generation,
                                  const SidebarStatisticsLoader& statisticsLoader = {});

    enum class Applied { applied, failed, superseded };
    // Takes over the result of the newest load: its lists become the shown ones and the
    // database's own lists. A failed load keeps everything as it was; an older load changes
    // nothing.
    Applied apply(SidebarLoadResult&& result, const CMDatabaseProtocol& database);

    const std::vector<CellItem>& toolCellItems() const { return toolCellItems_; }
    const std::vector<CellItem>& tableCellItems() const { return tableCellItems_; }
    const std::vector<CellItem>& viewCellItems() const { return viewCellItems_; }
    const std::vector<CellItem>& sectionHeaderCellItems() const { return sectionHeaderCellItems_; }
    const StatisticsByTable& statistics() const { return statistics_; }
    bool showTableRecordCounts() const { return showCounts_; }
    const SharedList<CMDatabaseTableKindProtocol>& tables() const { return tables_; }
    const SharedList<CMDatabaseTableKindProtocol>& views() const { return views_; }

    // The table or view behind a row (first of that name); none for other rows or when gone.
    std::shared_ptr<CMDatabaseTableKindProtocol> objectForItem(const CellItem& item) const;
    // Removes the row (first equal item) and its object after a successful drop.
    void removeItem(const CellItem& item);
    // Position of the item among the tools, by identity.
    std::optional<std::size_t> toolIndex(const CellItem& item) const;

    // The number a section header shows: all tables or views, whatever the search.
    std::optional<std::size_t> headerCount(CellSection section) const;

private:
    std::uint64_t generation_ = 0;
    std::uint64_t appliedGeneration_ = 0;
    bool showCounts_ = true;
    SharedList<CMDatabaseTableKindProtocol> tables_;
    SharedList<CMDatabaseTableKindProtocol> views_;
    StatisticsByTable statistics_;
    std::vector<CellItem> toolCellItems_, tableCellItems_, viewCellItems_, sectionHeaderCellItems_;
};

}  // namespace cobblemere
