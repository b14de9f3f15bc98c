/*
 * Collects record counts and sizes for the tables of a database. Sizes and the counts of ordinary
 * tables come from one script, whose results are read by position: 0 for creating the dbstat
 * table, 1 for the sizes, and one for each count after that. Virtual tables are counted in
 * statements of their own, so that a failing one spoils just its own entry. Sizes are matched to
 * counts by the table name that each count selects, and the list of tables to pass in can come
 * from statisticsTableEntries().
 */
#include "workspace/DatabaseStatistics.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "database/ToSQL.h"
#include "workspace/SQLiteDiffModuleName.h"

namespace cobblemere {

namespace {

// The inner join leaves out entries without pages of their own, such as views.
constexpr const char* kSizeScript =
    "CREATE VIRTUAL TABLE temp.stat USING dbstat(main) "
    "; "
    "SELECT "
    "   sqlite_master.tbl_name "
    " , sqlite_master.name "
    " , sqlite_master.type "
    " , sum(TempStat.payload) as sizeInBytes "
    " , count(*) as pageCount "
    "FROM sqlite_master "
    "INNER JOIN temp.stat AS TempStat ON sqlite_master.name = TempStat.name "
    "GROUP BY "
    "   sqlite_master.name "
    "; ";

// The count statement of one table. The table is named with its schema: the dbstat table
// "temp.stat" on the same connection would otherwise stand in for a table called stat.
std::string countStatement(const std::string& name) {
    return "SELECT\n" + sqlLiteral(name) + " AS TableName\n, count(1) AS Cnt\nFROM main." + sqlIdentifier(name) + "\n;";
}

// Decimal parse with an optional sign; 0 when the text is anything else or out of range.
template <typename Integer>
Integer parseInteger(std::string_view text) {
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    Integer value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A parse that stops early counts as failed: "12a" gives 0, not 12.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) return 0;
    return value;
}

// A missing column or a short row gives empty text, which parseInteger turns into 0.
std::string cellText(const SQLiteResult& result, const SQLiteResult::Row& row, const std::string& column) {
    const auto found = result.columnKeyMap.find(column);
    if (found == result.columnKeyMap.end() || found->second < 0 ||
        static_cast<std::size_t>(found->second) >= row.size()) {
        return {};
    }
    return row[static_cast<std::size_t>(found->second)].displayText();
}

// TableName and Cnt of the first row of a count result.
std::optional<std::pair<std::string, std::int64_t>> countOf(const SQLiteResult& result) {
    if (!result.typedData || result.typedData->empty()) return std::nullopt;
    const auto& row = result.typedData->front();
    return std::make_pair(cellText(result, row, "TableName"), parseInteger<std::int64_t>(cellText(result, row, "Cnt")));
}

}  // namespace

std::vector<StatisticsItem> loadDatabaseStatistics(const CMDatabaseProtocol& database,
                                                   const std::vector<StatisticsTableEntry>& tables,
                                                   std::optional<SQLiteError>& error) {
    std::string script = kSizeScript;
    std::map<std::string, std::string> virtualTables;
    std::size_t ordinaryCount = 0;
    for (const auto& table : tables) {
        if (table.isVirtualTable) {
            // Keyed by name, so a virtual table listed twice is counted once.
            virtualTables[table.name] = countStatement(table.name);
        } else {
            script += countStatement(table.name);
            ++ordinaryCount;
        }
    }

    std::vector<StatisticsItem> output;
    // A failure here leaves error set for the caller, but the virtual tables below are still
    // counted.
    const auto results = database.executeSQL(script, SQLite3LibSystem, error);
    if (!error && results && results->size() >= 2) {
        std::map<std::string, std::vector<TableStatisticsItem>> objects;
        const SQLiteResult& sizes = *(*results)[1];
        if (sizes.typedData) {
            for (const auto& row : *sizes.typedData) {
                TableStatisticsItem item{cellText(sizes, row, "tbl_name"), cellText(sizes, row, "name"),
                                         cellText(sizes, row, "type"),
                                         parseInteger<std::uint64_t>(cellText(sizes, row, "sizeInBytes")),
                                         parseInteger<std::uint64_t>(cellText(sizes, row, "pageCount"))};
                // An index carries its table's name in tbl_name, so it is grouped with that table:
                // 300 bytes of table and 100 of index give a size of 400 below.
                objects[item.tableName].push_back(std::move(item));
            }
        }
        for (std::size_t i = 2; i < results->size(); ++i) {
            const auto count = countOf(*(*results)[i]);
            StatisticsItem item;
            if (count) {
                item.tableName = count->first;
                item.records = count->second;
            }
            if (auto found = objects.find(item.tableName); found != objects.end()) {
                item.tableStatisticsItems = found->second;
            }
            for (const auto& object : item.tableStatisticsItems) item.size += object.size;
            output.push_back(std::move(item));
        }
        // Every count statement produced its result; anything else is not a statistic.
        if (results->size() != ordinaryCount + 2) {
            // Three ordinary tables must give 5 results, two from the size script and three
            // counts; with any other number the entries built so far are given up.
            output.clear();
            error = SQLiteError{-1, "The statistics script returned an unexpected number of results."};
        }
    }

    for (const auto& [name, statement] : virtualTables) {
        // A local error keeps the failure with this table, whose row in the sidebar then shows
        // "-".
        std::optional<SQLiteError> ownError;
        const auto counted = database.executeSQL(statement, SQLite3LibSystem, ownError);
        if (ownError || !counted || counted->empty()) {
            StatisticsItem item;
            item.tableName = name;
            item.errorOccurred = true;
            output.push_back(std::move(item));
            continue;
        }
        for (const auto& result : *counted) {
            StatisticsItem item;
            if (auto count = countOf(*result)) {
                item.tableName = count->first;
                item.records = count->second;
            }
            output.push_back(std::move(item));
        }
    }
    return output;
}

std::vector<StatisticsTableEntry> statisticsTableEntries(const CMDatabaseProtocol& database,
                                                         std::optional<SQLiteError>& error) {
    // Tables of SQLite's own, such as sqlite_sequence, have the type 'table' as well and are
    // listed when present.
    const auto results =
        database.executeSQL("SELECT name, sql FROM sqlite_master WHERE type = 'table'", SQLite3LibSystem, error);
    std::vector<StatisticsTableEntry> entries;
    if (error || !results || results->empty() || !results->front()->typedData) return entries;
    for (const auto& row : *results->front()->typedData) {
        if (row.size() < 2) continue;
        entries.push_back({row[0].displayText(), virtualTableModuleName(row[1].displayText()).has_value()});
    }
    // Names that differ only in the case of ASCII letters keep the order of the query, as the sort
    // is stable. The characters are unsigned because tolower is undefined for negative values
    // other than EOF.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(
            a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
            [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
    });
    return entries;
}

}  // namespace cobblemere
