/*
 * Settles the choices for one CSV import when the settings are built. The constructor reads the
 * database's loaded table names once, and that one list serves both to make a default name unique
 * and to tell whether the target table exists. An empty name must be filled in before that lookup,
 * which compares the final name.
 */
#include "transfer/DataImportCSVSettings.h"

#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "database/CMDatabaseTablesKindProtocol.h"
#include "foundation/FileUtilities.h"
#include "foundation/UniqueName.h"
#include "transfer/ExportFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>

namespace cobblemere {

char csvDelimiterCharacter(CSVDelimiter delimiter) {
    // Indexed by the enum's raw value, so the order is fixed: 0 is tab, 1 comma, 2 semicolon. A
    // value outside that range would read past the array; csvDelimiterFromRawValue turns such
    // numbers away.
    static constexpr char characters[] = {'\t', ',', ';'};
    return characters[static_cast<std::size_t>(delimiter)];
}

std::optional<CSVDelimiter> csvDelimiterFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<CSVDelimiter>(raw);
}

namespace {

std::vector<std::string> tableNamesOf(const std::shared_ptr<CMDatabaseProtocol>& database) {
    std::vector<std::string> names;
    if (!database || !database->tables()) return names;
    for (const auto& table : database->tables()->tables()) {
        if (table) names.push_back(table->name());
    }
    return names;
}

std::string todayText() { return localDateTimeText("%Y%m%d"); }

}  // namespace

DataImportCSVSettings::DataImportCSVSettings(DataImportSource importSource, bool isTranspose, bool firstLineIsHeader,
                                             std::optional<std::int64_t> columnCount, CSVDelimiter delimiter,
                                             std::string tableName, std::shared_ptr<CMDatabaseProtocol> database,
                                             bool isTruncate)
    : importSource(std::move(importSource)),
      isTranspose(isTranspose),
      firstLineIsHeader(firstLineIsHeader),
      columnCount(columnCount && *columnCount >= 1 ? columnCount : std::nullopt),
      delimiter(delimiter),
      tableName(std::move(tableName)),
      database(std::move(database)),
      isTruncate(isTruncate) {
    // The parameters of the same names were moved from above, so the body must reach the members
    // through this->.
    const auto names = tableNamesOf(this->database);
    if (this->tableName.empty()) this->tableName = defaultTableName(names);
    // SQLite's names ignore ASCII case: "V" names the existing table "v", which is written into.
    const auto existing = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
        return sqlite3_stricmp(name.c_str(), this->tableName.c_str()) == 0;
    });
    // Decided once, here: changing tableName or database later leaves this flag as it was.
    isCreatingNewTable = existing == names.end();
    if (!isCreatingNewTable) this->tableName = *existing;
}

std::string DataImportCSVSettings::defaultTableName(const std::vector<std::string>& existingTableNames) const {
    std::string base = "csv";
    if (importSource.url) {
        const auto& url = *importSource.url;
        // A file loses only its last extension, so "a.b.csv" gives "a.b"; a directory keeps its
        // whole name.
        base = urlIsDirectory(url) ? url.filename().string() : url.stem().string();
        if (base.empty()) base = url.filename().string();
    }
    return uniqueName("_" + base + "_" + todayText(), existingTableNames);
}

}  // namespace cobblemere
