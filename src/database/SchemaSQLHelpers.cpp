/*
 * Builds a table's schema text and its rename statement, and runs its drop through the table's
 * database.
 */
#include "database/SchemaSQLHelpers.h"

#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "database/SQLiteMasterQuery.h"
#include "database/ToSQL.h"

namespace cobblemere {

std::string schemaSQLOfTable(std::optional<SQLiteError>& error, const CMDatabaseTableKindProtocol& table) {
    std::string text;
    for (const char* type : {"table", "index", "trigger"}) {
        // Cleared before each lookup, so that the test below sees this lookup's failure and not an
        // error the caller passed in.
        error.reset();
        const std::string group = schemaSQLOfType(type, "", error, table);
        if (error) return {};
        if (!group.empty()) text += "\n\n" + group;
    }
    // With a table group T and no indexes or triggers this gives "\n\nT\n".
    return text + "\n";
}

void dropTableOrView(std::optional<SQLiteError>& error, const CMDatabaseTableKindProtocol& table) {
    table.database()->executeSQLWithoutPrepare(table.dropSQL(), error);
    if (!error) table.database()->reloadTablesAndViews(error);
}

std::string renameTableStatement(const std::string& newName, const CMDatabaseTableKindProtocol& table) {
    return "ALTER TABLE " + sqlIdentifier(table.name()) + " RENAME TO " + sqlIdentifier(newName) + ";";
}

}  // namespace cobblemere
