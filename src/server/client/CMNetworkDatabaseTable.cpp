/*
 * Keeps a local picture of one table that lives on another device's server. It starts either from
 * a table-list entry, which brings the CREATE text, columns and keys without a further request, or
 * from a bare name that initTableInfo then fills in. The CREATE text is read by SQL run on the
 * server, while columns, keys, indexes and triggers come from remote actions that carry the
 * table's name. The strict and virtual flags come from a local parse of the CREATE text, so sql_
 * must be set before that parse.
 */
#include "server/client/CMNetworkDatabaseTable.h"

#include "database/ToSQL.h"
#include "server/client/CMNetworkDatabase.h"

namespace cobblemere {

const CMDatabaseProtocol* CMNetworkDatabaseTable::database() const { return database_; }

std::shared_ptr<CMNetworkDatabaseTable> CMNetworkDatabaseTable::initWithListItem(const CMNetworkDatabase* database,
                                                                                 const CMNetworkTableListItem& item) {
    auto table = std::make_shared<CMNetworkDatabaseTable>(database, item.name);
    table->sql_ = item.sql;
    table->tableInfo_ = item.tableInfo;
    table->primaryKeysInfo_ = item.primaryKeysInfo;
    table->availableRowIDAlias_ = item.availableRowIDAlias;
    table->isWithoutRowIDTable_ = item.isWithoutRowIDTable;
    // The parse reads sql_ and the strict flag below reads the parse, so these steps must keep
    // their order.
    table->applyParse();
    table->isStrictTable_ = table->parsedTable_->isStrict;
    return table;
}

std::shared_ptr<CMNetworkDatabaseTable> CMNetworkDatabaseTable::initWithResult(const CMNetworkDatabase* database,
                                                                               const SQLiteResult& result) {
    auto column = result.columnKeyMap.find("TableName");
    // A missing column, no rows, or a first row too short for the column's index gives nullptr, so
    // callers must test the result.
    if (column == result.columnKeyMap.end() || !result.typedData || result.typedData->empty()) return nullptr;
    const auto& row = result.typedData->front();
    const auto index = static_cast<std::size_t>(column->second);
    if (index >= row.size()) return nullptr;
    return std::make_shared<CMNetworkDatabaseTable>(database, row[index].displayText());
}

// isVirtualTable_ follows sql_ only when this runs, so call it after each change of sql_. The
// strict flag is left to the callers.
void CMNetworkDatabaseTable::applyParse() {
    parsedTable_ = std::make_shared<CMDatabaseParsedTable>(database_, sql_);
    isVirtualTable_ = parsedTable_->isVirtualTable;
}

std::string CMNetworkDatabaseTable::createStatementSQL(const std::string& tableName) {
    std::string quoted;
    for (char c : tableName) {
        quoted += c;
        // SQL writes a quote inside a literal as two: the name it's becomes 'it''s'. A single one
        // would end the literal early.
        if (c == '\'') quoted += '\'';
    }
    return "SELECT\n   sql\nFROM sqlite_master\nWHERE sqlite_master.type = 'table'\nAND sqlite_master.name = '" +
           quoted + "'\n;";
}

void CMNetworkDatabaseTable::loadCreateStatement(std::optional<SQLiteError>& error) {
    std::optional<SQLiteError> runError;
    auto results = database_->executeRemoteSQL(createStatementSQL(name_), runError);
    if (runError) {
        error = runError;
        return;
    }
    if (!results || results->empty() || !results->front()->typedData) {
        error = SQLiteError{-1, "The server returned no result for the table's CREATE statement."};
        return;
    }
    const auto& first = *results->front();
    // No row means sqlite_master has no table of that name. That is not an error here: sql_
    // becomes empty, whereas the malformed replies handled around it keep the old text.
    if (first.typedData->empty()) {
        sql_.clear();
        return;
    }
    auto column = first.columnKeyMap.find("sql");
    const auto& row = first.typedData->front();
    if (column == first.columnKeyMap.end() || static_cast<std::size_t>(column->second) >= row.size()) {
        error = SQLiteError{-1, "The server returned no CREATE statement column."};
        return;
    }
    sql_ = row[static_cast<std::size_t>(column->second)].displayText();
}

void CMNetworkDatabaseTable::initTableInfo(std::optional<SQLiteError>& error) {
    // Kept apart from the caller's error, which may already hold a value on entry and would then
    // look like a failure of this load.
    std::optional<SQLiteError> loadError;
    loadCreateStatement(loadError);
    if (loadError) {
        error = loadError;
        return;
    }
    applyParse();
    CMConnectorArguments arguments;
    setConnectorArgument(arguments, connector_keys::tableName, name_);
    auto outcome = database_->sendAction<TableInfoCodable>(CMConnectorActionName::initTableInfo, std::move(arguments));
    if (outcome.error) {
        error = outcome.error;
        return;
    }
    // A request can succeed and still carry a failure from the server, hence the second check.
    // Either failure keeps the old columns and keys, although sql_ and its parse are already
    // replaced.
    if (outcome.reply->error) {
        error = outcome.reply->error;
        return;
    }
    tableInfo_ = outcome.reply->tableInfo;
    availableRowIDAlias_ = outcome.reply->availableRowIDAlias;
    isWithoutRowIDTable_ = outcome.reply->isWithoutRowIDTable;
    isStrictTable_ = parsedTable_->isStrict;
    primaryKeysInfo_ = outcome.reply->primaryKeysInfo;
}

void CMNetworkDatabaseTable::initIndexesInfo(std::optional<SQLiteError>& error) {
    CMConnectorArguments arguments;
    setConnectorArgument(arguments, connector_keys::tableName, name_);
    auto outcome = database_->sendAction<CMNetworkResult<SharedList<CMDatabaseIndexInfo>>>(
        CMConnectorActionName::initIndexesInfo, std::move(arguments));
    if (outcome.error) {
        error = outcome.error;
        return;
    }
    // Reached only after a successful request, so a failed one keeps the previous list.
    indexesInfo_ = outcome.reply->payload;
}

void CMNetworkDatabaseTable::initTriggersInfo(std::optional<SQLiteError>& error) {
    CMConnectorArguments arguments;
    setConnectorArgument(arguments, connector_keys::tableName, name_);
    auto outcome = database_->sendAction<CMNetworkResult<SharedList<CMDatabaseTriggerInfo>>>(
        CMConnectorActionName::initTriggersInfo, std::move(arguments));
    if (outcome.error) {
        error = outcome.error;
        return;
    }
    triggersInfo_ = outcome.reply->payload;
}

}  // namespace cobblemere
