#pragma once

#include "database/CMDatabaseTableKindProtocol.h"
#include "database/SQLiteResult.h"
#include "server/CMNetworkListItems.h"

namespace cobblemere {

class CMNetworkDatabase;

// A table of a remote database. A list load gives its name, CREATE text, columns, keys,
// row-id alias and flags; indexes and triggers load on request.
class CMNetworkDatabaseTable : public CMDatabaseTableProtocol {
public:
    using TableInfoCodable = CMNetworkTableInfoCodable;

    CMNetworkDatabaseTable(const CMNetworkDatabase* database, std::string name) : database_(database), name_(std::move(name)) {}
    static std::shared_ptr<CMNetworkDatabaseTable> initWithListItem(const CMNetworkDatabase* database,
                                                                    const CMNetworkTableListItem& item);
    // The name from the "TableName" cell of the first row; nullptr without one.
    static std::shared_ptr<CMNetworkDatabaseTable> initWithResult(const CMNetworkDatabase* database,
                                                                  const SQLiteResult& result);

    const std::string& name() const override { return name_; }
    const std::string& sql() const override { return sql_; }
    void setSql(std::string sql) override { sql_ = std::move(sql); }
    const SharedList<CMDatabaseFieldInfo>& tableInfo() const override { return tableInfo_; }
    void setTableInfo(SharedList<CMDatabaseFieldInfo> info) override { tableInfo_ = std::move(info); }
    const CMDatabaseProtocol* database() const override;
    const std::shared_ptr<CMDatabaseParsedTable>& parsedTable() const override { return parsedTable_; }
    void setParsedTable(std::shared_ptr<CMDatabaseParsedTable> table) override { parsedTable_ = std::move(table); }
    const SharedList<CMDatabaseIndexInfo>& indexesInfo() const override { return indexesInfo_; }
    void setIndexesInfo(SharedList<CMDatabaseIndexInfo> list) override { indexesInfo_ = std::move(list); }
    const SharedList<CMDatabaseForeignKeyInfo>& foreignKeysInfo() const override { return foreignKeysInfo_; }
    void setForeignKeysInfo(SharedList<CMDatabaseForeignKeyInfo> list) override { foreignKeysInfo_ = std::move(list); }
    const SharedList<CMDatabaseTriggerInfo>& triggersInfo() const override { return triggersInfo_; }
    void setTriggersInfo(SharedList<CMDatabaseTriggerInfo> list) override { triggersInfo_ = std::move(list); }
    const SharedList<CMDatabasePrimaryKeyInfo>& primaryKeysInfo() const override { return primaryKeysInfo_; }
    void setPrimaryKeysInfo(SharedList<CMDatabasePrimaryKeyInfo> list) override { primaryKeysInfo_ = std::move(list); }
    const std::string& availableRowIDAlias() const override { return availableRowIDAlias_; }
    bool isWithoutRowIDTable() const override { return isWithoutRowIDTable_; }
    bool isStrictTable() const override { return isStrictTable_; }
    bool isVirtualTable() const override { return isVirtualTable_; }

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
    std::string name_;
    std::string sql_;
    std::shared_ptr<CMDatabaseParsedTable> parsedTable_;
    SharedList<CMDatabaseFieldInfo> tableInfo_;
    SharedList<CMDatabaseIndexInfo> indexesInfo_;
    SharedList<CMDatabaseForeignKeyInfo> foreignKeysInfo_;
    SharedList<CMDatabaseTriggerInfo> triggersInfo_;
    SharedList<CMDatabasePrimaryKeyInfo> primaryKeysInfo_;
    std::string availableRowIDAlias_;
    bool isWithoutRowIDTable_ = false;
    bool isVirtualTable_ = false;
    bool isStrictTable_ = false;
};

}  // namespace cobblemere
