/*
 * Reads the main schema of a table's database into plain records, one per row of sqlite_master.
 * Failures are reported through the error argument along with an empty list, so a caller must
 * check error to tell a failure from a schema without objects.
 */
#include "designer/CMSchemaObject.h"

#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "database/CMLocalDatabaseTables.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

std::vector<CMSchemaObject> loadSchemaObjects(const CMDatabaseTableKindProtocol& table,
                                              std::optional<SQLiteError>& error) {
    std::vector<CMSchemaObject> objects;
    const CMDatabaseProtocol* database = table.database();
    if (!database) {
        error = SQLiteError{-1, localizedString("The table has no database.")};
        return objects;
    }
    // The SQL filter leaves out the indexes SQLite creates itself for UNIQUE and PRIMARY KEY,
    // whose sql is NULL.
    auto results = database->executeSQLWithoutPrepare(
        "SELECT type, name, tbl_name, sql FROM main.sqlite_master WHERE sql IS NOT NULL AND sql != '' "
        "ORDER BY rowid;",
        error);
    if (error) return objects;
    // Missing row data counts as a failure, not as an empty schema.
    if (!results || results->empty() || !results->front()->typedData) {
        error = SQLiteError{-1, localizedString("The schema could not be read.")};
        return objects;
    }
    const SQLiteResult& result = *results->front();
    for (const auto& row : *result.typedData)
        objects.push_back({resultText(result, row, "type"), resultText(result, row, "name"),
                           resultText(result, row, "tbl_name"), resultText(result, row, "sql")});
    return objects;
}

}  // namespace cobblemere
