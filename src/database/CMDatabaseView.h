#pragma once

#include "database/CMDatabaseTableKindProtocol.h"
#include "database/SQLiteResult.h"
#include "database/SchemaRows.h"

namespace cobblemere {

// A view: its name and CREATE text from the views list; its columns once initTableInfo ran.
class CMDatabaseView : public CMDatabaseTableKindProtocol {
public:
    CMDatabaseView(const CMDatabaseProtocol* database, std::string name)
        : name_(std::move(name)), database_(database) {}
    // From rows of the views query (at least one row, columns TableName and sql). The error is
    // neither read nor set.
    static std::shared_ptr<CMDatabaseView> initWithRows(const CMDatabaseProtocol* database, const SchemaRows& rows,
                                                        std::optional<SQLiteError>& error);

    const std::string& name() const override { return name_; }
    const std::string& sql() const override { return sql_; }
    void setSql(std::string sql) override { sql_ = std::move(sql); }
    const SharedList<CMDatabaseFieldInfo>& tableInfo() const override { return tableInfo_; }
    void setTableInfo(SharedList<CMDatabaseFieldInfo> info) override { tableInfo_ = std::move(info); }
    const CMDatabaseProtocol* database() const override { return database_; }

    std::string selectAllSQL() const override;
    std::string dropSQL() const override;

    // Replaces sql and, when the rows have the columns "name" and "type", the columns.
    void setTableInfoFromRows(const SchemaRows& rows);
    // Reloads sql and the columns; a view that no longer exists stays as it was, without error.
    void initTableInfo(std::optional<SQLiteError>& error) override;

private:
    std::string name_;
    std::string sql_;
    SharedList<CMDatabaseFieldInfo> tableInfo_;
    const CMDatabaseProtocol* database_;
};

}  // namespace cobblemere
