#pragma once

#include "database/CMDatabaseTable.h"
#include "database/SQLiteResult.h"
#include "server/CMNetworkListItems.h"

namespace cobblemere {

class CMNetworkDatabase;

// A table of a remote database. A list load gives its name, CREATE text, columns, keys,
// row-id alias and flags; indexes and triggers load on request.
class CMNetworkDatabaseTable : public CMDatabaseTable {
public:
    using TableInfoCodable = CMNetworkTableInfoCodable;

    CMNetworkDatabaseTable(const CMNetworkDatabase* database, std::string name)
        : CMDatabaseTable(std::move(name)), database_(database) {}
    static std::shared_ptr<CMNetworkDatabaseTable> initWithListItem(const CMNetworkDatabase* database,
                                                                    const CMNetworkTableListItem& item);
    // The name from the "TableName" cell of the first row; nullptr without one.
    static std::shared_ptr<CMNetworkDatabaseTable> initWithResult(const CMNetworkDatabase* database,
                                                                  const SQLiteResult& result);

    const CMDatabaseProtocol* database() const override;

    // The query that reads the stored CREATE text of a table.
    static std::string createStatementSQL(const std::string& tableName);
    // Reads sql on the server; a reply without a result or without an "sql" column is an error.
    virtual void loadCreateStatement(std::optional<SQLiteError>& error);
    // CREATE text and parse, then "InitTableInfo"; an error member of the reply is reported.
    void initTableInfo(std::optional<SQLiteError>& error) override;
    void initIndexesInfo(std::optional<SQLiteError>& error) override;
    void initTriggersInfo(std::optional<SQLiteError>& error) override;

private:
    void applyParse();

    const CMNetworkDatabase* database_;
};

}  // namespace cobblemere
