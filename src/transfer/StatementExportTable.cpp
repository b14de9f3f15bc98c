/*
 * Copies a table's name and key column names at once, and leaves the CREATE text and the generated
 * columns to two functions that read them when called, through a reference to the table.
 */
#include "transfer/StatementExportTable.h"

#include "database/CMDatabaseTableKindProtocol.h"
#include "database/CMDatabaseProtocol.h"
#include "database/CMLocalDatabaseTables.h"
#include "database/SchemaSQLHelpers.h"
#include "database/ToSQL.h"

namespace cobblemere {

StatementExportTable statementExportTable(const CMDatabaseTableProtocol& table) {
    StatementExportTable out;
    out.name = table.name();
    for (const auto& key : table.primaryKeysInfo())
        if (key) out.primaryKeyFieldNames.push_back(key->fieldName);
    out.schemaSQL = [&table](std::optional<SQLiteError>& error) { return schemaSQLOfTable(error, table); };
    out.generatedColumnNames = [&table](std::optional<SQLiteError>& error) {
        std::vector<std::string> names;
        if (!table.database()) return names;
        // SQLite marks virtual generated columns with hidden 2 and stored ones with 3. Without a
        // usable result the list stays empty, which writableColumns takes as no column to leave
        // out.
        auto results = table.database()->executeSQLWithoutPrepare(
            "SELECT name FROM pragma_table_xinfo(" + sqlLiteral(table.name()) + ") WHERE hidden IN (2, 3);", error);
        if (error || !results || results->empty() || !results->front()->typedData) return names;
        const SQLiteResult& first = *results->front();
        for (const auto& row : *first.typedData) names.push_back(resultText(first, row, "name"));
        return names;
    };
    return out;
}

}  // namespace cobblemere
