/*
 * Builds a table's SELECT and DROP statements and fills its foreign key list from the parsed
 * definition, reaching the table's data through virtual accessors.
 */
#include "database/CMDatabaseTableKindProtocol.h"

#include "database/ToSQL.h"

namespace cobblemere {

void CMDatabaseTableProtocol::loadForeignKeysFromParsedTable() {
    SharedList<CMDatabaseForeignKeyInfo> keys;
    if (const auto& parsed = parsedTable()) {
        for (const auto& unit : parsed->foreignKeyConstraints())
            keys.push_back(std::make_shared<CMDatabaseForeignKeyInfo>(*unit));
    }
    // Runs even without a parse, so keys from an earlier load are replaced.
    setForeignKeysInfo(std::move(keys));
}

std::string CMDatabaseTableProtocol::selectAllSQL() const {
    std::string text = "SELECT * ";
    if (hasSingleAutoPrimaryKey() && !primaryKeysInfo().front()->fieldName.empty()) {
        // Repeating the alias after AS fixes the result column's name.
        const std::string alias = sqlIdentifier(primaryKeysInfo().front()->fieldName);
        text += ", " + alias + " AS " + alias + " ";
    }
    return text + "FROM " + sqlIdentifier(name());
}

std::string CMDatabaseTableProtocol::dropSQL() const { return "DROP TABLE " + sqlIdentifier(name()) + ";"; }

}  // namespace cobblemere
