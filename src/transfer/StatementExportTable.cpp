#include "transfer/StatementExportTable.h"

#include "database/CMDatabaseTableKindProtocol.h"
#include "database/SchemaSQLHelpers.h"

namespace cobblemere {

StatementExportTable statementExportTable(const CMDatabaseTableProtocol& table) {
    StatementExportTable out;
    out.name = table.name();
    for (const auto& key : table.primaryKeysInfo())
        if (key) out.primaryKeyFieldNames.push_back(key->fieldName);
    out.schemaSQL = [&table](std::optional<SQLiteError>& error) { return schemaSQLOfTable(error, table); };
    return out;
}

}  // namespace cobblemere
