#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "database/CMDatabaseTablesKindProtocol.h"
#include "database/SQLiteResult.h"
#include "database/SchemaRows.h"

namespace cobblemere {

// A list loaded by one schema query through the document's execution path: the rows of the
// query's last result are split into one group per object (runs of equal "TableName"), each
// group makes one object, and the objects are sorted by name without regard to case (names
// that still tie keep the order tieBreak gives them).
class CMLocalDatabaseTablesKindProtocol : public CMDatabaseTablesKindProtocol {
public:
    explicit CMLocalDatabaseTablesKindProtocol(const CMDatabaseProtocol* database) : database_(database) {}

    const CMDatabaseProtocol* database() const override { return database_; }
    SharedList<CMDatabaseTableKindProtocol> tables() const override;
    void setTables(SharedList<CMDatabaseTableKindProtocol> tables) override;
    void loadTables(std::optional<SQLiteError>& error) override { loadTablesDefault(error); }

    // The schema query of the whole list.
    virtual std::string loadSQL() const = 0;
    // One object from the rows of one group.
    virtual std::shared_ptr<CMDatabaseTableKindProtocol> makeTable(const SchemaRows& group,
                                                                   std::optional<SQLiteError>& error) const = 0;
    // How objects whose names are equal without regard to case are ordered: by the names' bytes,
    // or (false) in the order of the result.
    virtual bool tiesInByteOrder() const { return false; }

    void loadTablesDefault(std::optional<SQLiteError>& error);
    // Makes the list from the schema query's last result (as loadSQL's gives it); a failed
    // object keeps the list as it was.
    void setTablesFromResult(const SQLiteResult& result, std::optional<SQLiteError>& error);

private:
    const CMDatabaseProtocol* database_;
    mutable std::mutex mutex_;
    SharedList<CMDatabaseTableKindProtocol> tables_;
};

// The tables of a database (CMLocalDatabaseTable objects).
class CMLocalDatabaseTables : public CMLocalDatabaseTablesKindProtocol {
public:
    using CMLocalDatabaseTablesKindProtocol::CMLocalDatabaseTablesKindProtocol;

    // The script that lists every table of the main schema with its columns (or only the named
    // table): one row per column from table_xinfo, the CREATE text on the row of column 0, and
    // one row without columns for each virtual table whose module the connection lacks. Its
    // last result has the columns TableName, cid, name, type, notnull, dflt_value, pk, hidden,
    // isVirtualTable, VirtualTableCanNotBeRead, sql. Needs getVirtualTableModule.
    static std::string schemaSQL(std::string_view tableName);
    // The same for exactly the named table, the empty name included.
    static std::string schemaSQLOfTableNamed(std::string_view tableName);

    std::string loadSQL() const override { return schemaSQL({}); }
    std::shared_ptr<CMDatabaseTableKindProtocol> makeTable(const SchemaRows& group,
                                                           std::optional<SQLiteError>& error) const override;
    bool tiesInByteOrder() const override { return true; }

private:
    static std::string schemaSQLFor(const std::string_view* name);  // null: every object
};

// The views of a database (CMDatabaseView objects).
class CMLocalDatabaseViews : public CMLocalDatabaseTablesKindProtocol {
public:
    using CMLocalDatabaseTablesKindProtocol::CMLocalDatabaseTablesKindProtocol;

    // Without a name: one row per view (TableName, sql). With a name: one row per column of
    // that view (TableName, name, type, sql on the first row).
    static std::string schemaSQL(std::string_view viewName);
    // The same for exactly the named view, the empty name included.
    static std::string schemaSQLOfViewNamed(std::string_view viewName);

    std::string loadSQL() const override { return schemaSQL({}); }
    std::shared_ptr<CMDatabaseTableKindProtocol> makeTable(const SchemaRows& group,
                                                           std::optional<SQLiteError>& error) const override;

private:
    static std::string schemaSQLFor(const std::string_view* name);  // null: every object
};

// The display text of the row's value in the named column; empty when there is no such column.
std::string resultText(const SQLiteResult& result, const SQLiteRowView& row, const std::string& column);
bool resultHasColumn(const SQLiteResult& result, const std::string& column);

}  // namespace cobblemere
