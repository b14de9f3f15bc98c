/*
 * Builds the rows of the database sidebar and keeps the lists it shows. A refresh starts with
 * beginLoad(), whose number goes through load() into the result; load() touches no member, and
 * apply() checks the number before it swaps in the new lists. Each table or view row is made from
 * an object's name and leads back to the object by that name, while rows themselves are compared
 * by uuid. The object lists and the row lists must therefore change together, as they do in
 * apply() and removeItem().
 */
#include "workspace/DatabaseSidebarModel.h"

#include <unicode/unistr.h>
#include <unicode/unum.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <random>

#include "database/CMLocalDatabaseTables.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

const std::vector<CellSection>& allCellSections() {
    // Allocated once and never deleted, so the reference stays valid even for code that runs
    // during static destruction.
    static const std::vector<CellSection>& value =
        *new std::vector<CellSection>{CellSection::tool, CellSection::table, CellSection::view};
    return value;
}

std::optional<CellSection> cellSectionFromRaw(int raw) {
    // The cast is unchecked, so this range has to follow the enum: 2 gives view, 3 gives nothing.
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<CellSection>(raw);
}

std::string description(CellSection section) {
    switch (section) {
    case CellSection::tool:
        return localizedString("Tools");
    case CellSection::table:
        return localizedString("Tables");
    case CellSection::view:
        return localizedString("Views");
    }
    return {};
}

const std::vector<Tool>& allTools() {
    static const std::vector<Tool>& value =
        *new std::vector<Tool>{Tool::queries, Tool::importCSV, Tool::databaseDiff, Tool::statistics, Tool::dump};
    return value;
}

std::optional<Tool> toolFromRaw(int raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<Tool>(raw);
}

std::array<std::uint64_t, 2> CellItem::newUUID() {
    // Each thread has its own engine, so rows can be made without a lock when load() runs off the
    // UI thread.
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }()};
    // Version 4 layout, so the value reads as a random UUID.
    std::array<std::uint64_t, 2> id{engine(), engine()};
    // The version digit is the fourth from the right in the first word: a word ending in ABCD ends
    // in 4BCD afterwards.
    id[0] = (id[0] & ~0xF000ull) | 0x4000ull;
    // The top two bits become binary 10, the variant mark, so a leading hex digit F turns into B.
    id[1] = (id[1] & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    return id;
}

StatisticsByTable statisticsByTableName(const std::vector<StatisticsItem>& items) {
    StatisticsByTable map;
    for (const StatisticsItem& item : items) map[item.tableName] = item;
    return map;
}

std::string formatRecordCount(std::int64_t count, const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, locale ? locale : uloc_getDefault(), nullptr, &status);
    if (U_FAILURE(status) || !format) {
        if (format) unum_close(format);
        return std::to_string(count);
    }
    unum_setAttribute(format, UNUM_GROUPING_USED, 1);
    // Room for 19 digits, a sign and separators; a longer text would set a failure status and fall
    // back to plain digits.
    UChar buffer[64];
    status = U_ZERO_ERROR;
    const int32_t length = unum_formatInt64(format, count, buffer, 64, nullptr, &status);
    unum_close(format);
    if (U_FAILURE(status)) return std::to_string(count);
    std::string out;
    icu::UnicodeString(buffer, length).toUTF8String(out);
    return out;
}

std::string recordCountSubtitle(bool showCounts, const StatisticsByTable& statistics, const std::string& tableName) {
    if (!showCounts) return {};
    auto it = statistics.find(tableName);
    if (it == statistics.end() || it->second.errorOccurred) return "-";
    return localizedFormat("%d record(s)", {formatRecordCount(it->second.records)});
}

std::vector<CellItem> makeToolCellItems() {
    // Both arrays are indexed by the number of the Tool, so a new tool needs an entry at the same
    // position in each, as well as in allTools() and in the range of toolFromRaw().
    static const char* const titles[] = {"Queries", "Import CSV", "Database Diff", "Statistics", "Dump"};
    static const char* const images[] = {"Query_24x21", "DataImport_24x20", "DatabaseDiff_24x27", "chart.bar.xaxis",
                                         "DumpDatabase"};
    std::vector<CellItem> items;
    for (Tool tool : allTools()) {
        const auto i = static_cast<std::size_t>(tool);
        items.push_back(CellItem{localizedString(titles[i]), std::nullopt, images[i], CellSection::tool});
    }
    return items;
}

std::vector<CellItem> makeSectionHeaderCellItems() {
    std::vector<CellItem> items;
    for (CellSection section : allCellSections())
        items.push_back(CellItem{description(section), std::nullopt, {}, section});
    return items;
}

CellItem makeTableCellItem(const std::string& name, bool showCounts, const StatisticsByTable& statistics) {
    return CellItem{name, recordCountSubtitle(showCounts, statistics, name), "Table_24x24", CellSection::table};
}

std::vector<CellItem> makeTableCellItems(const SharedList<CMDatabaseTableKindProtocol>& tables, bool showCounts,
                                         const StatisticsByTable& statistics) {
    std::vector<CellItem> items;
    items.reserve(tables.size());
    for (const auto& table : tables) items.push_back(makeTableCellItem(table->name(), showCounts, statistics));
    return items;
}

std::vector<CellItem> makeViewCellItems(const SharedList<CMDatabaseTableKindProtocol>& views) {
    std::vector<CellItem> items;
    items.reserve(views.size());
    for (const auto& view : views)
        items.push_back(CellItem{view->name(), std::nullopt, "Table_24x24", CellSection::view});
    return items;
}

namespace {

// Full case folding can change the length: "Straße" and "STRASSE" both become "strasse". The
// result serves for comparing, not for display.
std::string folded(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(out);
    return out;
}

}  // namespace

bool sidebarSearchMatches(const std::string& title, const std::string& searchText) {
    if (searchText.empty()) return true;
    return folded(title).find(folded(searchText)) != std::string::npos;
}

// The needle is folded once for the whole list. The rows returned are copies that keep their uuid,
// so they still equal the unfiltered rows and work with objectForItem() and removeItem().
std::vector<CellItem> filterCellItems(const std::vector<CellItem>& items, const std::string& searchText) {
    if (searchText.empty()) return items;
    const std::string needle = folded(searchText);
    std::vector<CellItem> out;
    for (const CellItem& item : items) {
        if (folded(item.title).find(needle) != std::string::npos) out.push_back(item);
    }
    return out;
}

DatabaseSidebarModel::DatabaseSidebarModel()
    : toolCellItems_(makeToolCellItems()), sectionHeaderCellItems_(makeSectionHeaderCellItems()) {}

SidebarLoadResult DatabaseSidebarModel::load(const CMDatabaseProtocol& database, bool showCounts,
                                             std::uint64_t generation,
                                             const SidebarStatisticsLoader& statisticsLoader) {
    SidebarLoadResult result;
    result.generation = generation;
    result.showCounts = showCounts;
    // Lists of the load's own: what the sidebar and the database show is not touched here.
    CMLocalDatabaseTables tables(&database);
    tables.loadTables(result.error);
    // The row lists stay empty on this path; apply() stops at the error before it would take them.
    if (result.error) return result;
    CMLocalDatabaseViews views(&database);
    views.loadTables(result.error);
    if (result.error) return result;
    result.tables = tables.tables();
    result.views = views.tables();

    if (showCounts) {
        std::vector<StatisticsTableEntry> entries;
        entries.reserve(result.tables.size());
        for (const auto& table : result.tables) {
            // An object without this interface counts as an ordinary table.
            const auto* kind = dynamic_cast<const CMDatabaseTableProtocol*>(table.get());
            entries.push_back({table->name(), kind && kind->isVirtualTable()});
        }
        // Kept apart from result.error, which would make apply() reject the tables and views as
        // well.
        std::optional<SQLiteError> countError;
        const auto items = statisticsLoader ? statisticsLoader(database, entries, countError)
                                            : loadDatabaseStatistics(database, entries, countError);
        // Counts that cannot be collected show as "-"; the schema stays listed.
        if (!countError) result.statistics = statisticsByTableName(items);
    }
    result.toolCellItems = makeToolCellItems();
    // Needs the statistics from above, because the subtitle is written into the row here and not
    // looked up later.
    result.tableCellItems = makeTableCellItems(result.tables, showCounts, result.statistics);
    result.viewCellItems = makeViewCellItems(result.views);
    result.sectionHeaderCellItems = makeSectionHeaderCellItems();
    return result;
}

DatabaseSidebarModel::Applied DatabaseSidebarModel::apply(SidebarLoadResult&& result,
                                                          const CMDatabaseProtocol& database) {
    // After beginLoad() gave 1 and then 2, result 1 is dropped because 1 differs from 2. Result 2
    // is taken once; handed in again, it fails the second test, 2 <= 2. A result with generation 0
    // is never taken.
    if (result.generation != generation_ || result.generation <= appliedGeneration_) return Applied::superseded;
    // Noted before the error check, so a failed load uses up its number too and another try needs
    // a new beginLoad().
    appliedGeneration_ = result.generation;
    if (result.error) return Applied::failed;
    showCounts_ = result.showCounts;
    tables_ = std::move(result.tables);
    views_ = std::move(result.views);
    statistics_ = std::move(result.statistics);
    toolCellItems_ = std::move(result.toolCellItems);
    tableCellItems_ = std::move(result.tableCellItems);
    viewCellItems_ = std::move(result.viewCellItems);
    sectionHeaderCellItems_ = std::move(result.sectionHeaderCellItems);
    // The members are passed, since the lists in result have been moved from by now.
    database.tables()->setTables(tables_);
    database.views()->setTables(views_);
    return Applied::applied;
}

std::shared_ptr<CMDatabaseTableKindProtocol> DatabaseSidebarModel::objectForItem(const CellItem& item) const {
    const SharedList<CMDatabaseTableKindProtocol>* list = nullptr;
    if (item.cellSection == CellSection::table) list = &tables_;
    if (item.cellSection == CellSection::view) list = &views_;
    if (!list) return nullptr;
    // A header row is not an object even when a table shares its title.
    if (!sectionHeaderCellItems_.empty() && std::find(sectionHeaderCellItems_.begin(), sectionHeaderCellItems_.end(),
                                                      item) != sectionHeaderCellItems_.end()) {
        return nullptr;
    }
    for (const auto& object : *list) {
        if (object->name() == item.title) return object;
    }
    return nullptr;
}

void DatabaseSidebarModel::removeItem(const CellItem& item) {
    // The row is looked up by uuid first, so a header or a row from before the last applied load
    // removes nothing, even when its title names a listed table.
    auto drop = [&](std::vector<CellItem>& items, SharedList<CMDatabaseTableKindProtocol>& objects) {
        auto it = std::find(items.begin(), items.end(), item);
        if (it == items.end()) return;
        items.erase(it);
        auto object =
            std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o->name() == item.title; });
        if (object != objects.end()) objects.erase(object);
    };
    if (item.cellSection == CellSection::table) drop(tableCellItems_, tables_);
    if (item.cellSection == CellSection::view) drop(viewCellItems_, views_);
}

// Each applied load brings new tool rows with new uuids, so an item kept from before it is no
// longer found. The position equals the number of the Tool, as the rows are made in allTools()
// order.
std::optional<std::size_t> DatabaseSidebarModel::toolIndex(const CellItem& item) const {
    auto it = std::find(toolCellItems_.begin(), toolCellItems_.end(), item);
    if (it == toolCellItems_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - toolCellItems_.begin());
}

std::optional<std::size_t> DatabaseSidebarModel::headerCount(CellSection section) const {
    switch (section) {
    case CellSection::table:
        return tables_.size();
    case CellSection::view:
        return views_.size();
    case CellSection::tool:
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace cobblemere
