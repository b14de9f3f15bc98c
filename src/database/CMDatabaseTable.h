#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "database/CMDatabaseTableKindProtocol.h"

namespace cobblemere {

// What every table object caches, whatever loads it (a local file or a remote server): its
// name, CREATE text, parse, columns, keys, indexes, foreign keys, triggers and flags. The
// subclasses load; this class only keeps and hands out what was loaded.
class CMDatabaseTable : public CMDatabaseTableProtocol {
public:
    explicit CMDatabaseTable(std::string name) : name_(std::move(name)) {}

    const std::string& name() const override { return name_; }
    const std::string& sql() const override { return sql_; }
    void setSql(std::string sql) override { sql_ = std::move(sql); }
    const SharedList<CMDatabaseFieldInfo>& tableInfo() const override { return tableInfo_; }
    void setTableInfo(SharedList<CMDatabaseFieldInfo> info) override { tableInfo_ = std::move(info); }

    // Parses the CREATE text on first use when the load deferred it (safe from several threads).
    const std::shared_ptr<CMDatabaseParsedTable>& parsedTable() const override {
        if (deferredParse_) std::call_once(*deferredParse_, [this] { parsedTable_ = parse(sql_); });
        return parsedTable_;
    }
    void setParsedTable(std::shared_ptr<CMDatabaseParsedTable> table) override {
        deferredParse_.reset();
        parsedTable_ = std::move(table);
    }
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

protected:
    std::shared_ptr<CMDatabaseParsedTable> parse(const std::string& sql) const {
        return std::make_shared<CMDatabaseParsedTable>(database(), sql);
    }
    // The parse of sql_ waits for the first call of parsedTable(): a list loads many tables
    // whose definitions few screens read.
    void deferParse() {
        parsedTable_.reset();
        deferredParse_ = std::make_unique<std::once_flag>();
    }

    std::string name_;
    std::string sql_;
    // Set only by the thread that loads the table, or once through deferredParse_.
    mutable std::shared_ptr<CMDatabaseParsedTable> parsedTable_;
    std::unique_ptr<std::once_flag> deferredParse_;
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
