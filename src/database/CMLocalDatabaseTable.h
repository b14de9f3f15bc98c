#pragma once

#include "database/CMDatabaseTableKindProtocol.h"
#include "database/SQLiteResult.h"

namespace cobblemere {

class CMLocalDatabase;

// The table object of a database document. Made by the tables list from the table's rows of
// the list script (no further query), or by name, which also reads each column's collation
// and AUTOINCREMENT flag. A load replaces the table's details only when it succeeded as a
// whole; after a failure the table is as it was.
class CMLocalDatabaseTable : public CMDatabaseTableProtocol {
public:
    CMLocalDatabaseTable(const CMDatabaseProtocol* database, std::string name)
        : database_(database), name_(std::move(name)) {}

    // From one table's rows of the tables script.
    static std::shared_ptr<CMLocalDatabaseTable> initWithResult(const CMDatabaseProtocol* database,
                                                                const SQLiteResult& result,
                                                                std::optional<SQLiteError>& error);
    // By name, loading everything but indexes, foreign keys and triggers.
    static std::shared_ptr<CMLocalDatabaseTable> makeForLocalDatabase(const CMLocalDatabase& database, std::string name,
                                                                      std::optional<SQLiteError>& error);

    const std::string& name() const override { return name_; }
    const std::string& sql() const override { return sql_; }
    void setSql(std::string sql) override { sql_ = std::move(sql); }
    const SharedList<CMDatabaseFieldInfo>& tableInfo() const override { return tableInfo_; }
    void setTableInfo(SharedList<CMDatabaseFieldInfo> info) override { tableInfo_ = std::move(info); }
    const CMDatabaseProtocol* database() const override { return database_; }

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

    // Runs the tables script for this name and reads the columns' metadata on a second
    // connection. A table that no longer exists ends with no columns and no error.
    void initTableInfo(std::optional<SQLiteError>& error) override;
    // Fills the table from its rows; listLoad: no metadata connection (empty collations).
    virtual void setTableInfoFromResult(const SQLiteResult& result, bool listLoad, std::optional<SQLiteError>& error);
    // Indexes from index_list / index_xinfo and the stored CREATE INDEX texts, in one run.
    void initIndexesInfo(std::optional<SQLiteError>& error) override;
    // Triggers of this table in the main schema, in schema order.
    void initTriggersInfo(std::optional<SQLiteError>& error) override;

    // The declared type of a generated column as table_xinfo reports it ("INTEGER GENERATED
    // ALWAYS"), cut before GENERATED and rejoined with single blanks.
    static std::string typeWithoutGeneratedClause(const std::string& type);

private:
    const CMDatabaseProtocol* database_;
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
    bool isStrictTable_ = false;
    bool isVirtualTable_ = false;
};

}  // namespace cobblemere
