#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/CMDatabaseFieldInfo.h"
#include "database/CMDatabaseForeignKeyInfo.h"
#include "database/CMDatabaseIndexInfo.h"
#include "database/CMDatabasePrimaryKeyInfo.h"
#include "database/CMDatabaseTriggerInfo.h"
#include "database/SQLiteError.h"
#include "sql/CMDatabaseParsedTable.h"

namespace cobblemere {

class CMDatabaseProtocol;

template <typename T>
using SharedList = std::vector<std::shared_ptr<T>>;

// A table or view: anything with rows and a schema entry. The owning database is not owned
// and must outlive the object. An object has no lock: one thread at a time changes it (loads
// build new objects apart and hand them over whole).
class CMDatabaseTableKindProtocol {
public:
    virtual ~CMDatabaseTableKindProtocol() = default;

    virtual const std::string& name() const = 0;
    virtual const std::string& sql() const = 0;
    virtual void setSql(std::string sql) = 0;
    virtual const SharedList<CMDatabaseFieldInfo>& tableInfo() const = 0;
    virtual void setTableInfo(SharedList<CMDatabaseFieldInfo> info) = 0;
    virtual const CMDatabaseProtocol* database() const = 0;

    // "SELECT * FROM <name>" (no semicolon).
    virtual std::string selectAllSQL() const = 0;
    // "DROP TABLE <name>;" or "DROP VIEW <name>;".
    virtual std::string dropSQL() const = 0;
    // Reloads the columns (and a table's other details) from the database.
    virtual void initTableInfo(std::optional<SQLiteError>& error) = 0;
};

// A table: the parsed definition, keys, indexes, triggers, row-id alias and flags.
class CMDatabaseTableProtocol : public CMDatabaseTableKindProtocol {
public:
    virtual const std::shared_ptr<CMDatabaseParsedTable>& parsedTable() const = 0;
    virtual void setParsedTable(std::shared_ptr<CMDatabaseParsedTable> table) = 0;
    virtual const SharedList<CMDatabaseIndexInfo>& indexesInfo() const = 0;
    virtual void setIndexesInfo(SharedList<CMDatabaseIndexInfo> list) = 0;
    virtual const SharedList<CMDatabaseForeignKeyInfo>& foreignKeysInfo() const = 0;
    virtual void setForeignKeysInfo(SharedList<CMDatabaseForeignKeyInfo> list) = 0;
    virtual const SharedList<CMDatabaseTriggerInfo>& triggersInfo() const = 0;
    virtual void setTriggersInfo(SharedList<CMDatabaseTriggerInfo> list) = 0;
    // Declared key columns in key order, or the single automatic row-id entry.
    virtual const SharedList<CMDatabasePrimaryKeyInfo>& primaryKeysInfo() const = 0;
    virtual void setPrimaryKeysInfo(SharedList<CMDatabasePrimaryKeyInfo> list) = 0;
    // "rowid", "oid" or "_rowid_": the first no column uses; empty when none or WITHOUT ROWID.
    virtual const std::string& availableRowIDAlias() const = 0;
    virtual bool isWithoutRowIDTable() const = 0;
    virtual bool isStrictTable() const = 0;
    virtual bool isVirtualTable() const = 0;
    virtual void initIndexesInfo(std::optional<SQLiteError>& error) = 0;
    virtual void initTriggersInfo(std::optional<SQLiteError>& error) = 0;

    bool hasPrimaryKey() const { return !primaryKeysInfo().empty(); }
    // Addressed through the row-id alias: no declared key.
    bool hasSingleAutoPrimaryKey() const {
        return primaryKeysInfo().size() == 1 && primaryKeysInfo().front()->isAutoPrimaryKey;
    }
    // foreignKeysInfo from the parsed definition (an empty list without one).
    void loadForeignKeysFromParsedTable();

    // With a single automatic key: "SELECT * , rowid AS rowid FROM t", so that the row id comes
    // back as an extra last column.
    std::string selectAllSQL() const override;
    std::string dropSQL() const override;
};

}  // namespace cobblemere
