#pragma once

#include "database/CMDatabaseTable.h"
#include "database/SQLiteResult.h"
#include "database/SchemaRows.h"

namespace cobblemere {

class CMLocalDatabase;

// The table object of a database document. Made by the tables list from the table's rows of
// the list script (no further query), or by name, which also reads each column's collation
// and AUTOINCREMENT flag. A load replaces the table's details only when it succeeded as a
// whole; after a failure the table is as it was.
class CMLocalDatabaseTable : public CMDatabaseTable {
public:
    CMLocalDatabaseTable(const CMDatabaseProtocol* database, std::string name)
        : CMDatabaseTable(std::move(name)), database_(database) {}

    // From one table's rows of the tables script.
    static std::shared_ptr<CMLocalDatabaseTable> initWithRows(const CMDatabaseProtocol* database,
                                                              const SchemaRows& rows,
                                                              std::optional<SQLiteError>& error);
    // By name, loading everything but indexes, foreign keys and triggers.
    static std::shared_ptr<CMLocalDatabaseTable> makeForLocalDatabase(const CMLocalDatabase& database, std::string name,
                                                                      std::optional<SQLiteError>& error);

    const CMDatabaseProtocol* database() const override { return database_; }

    // Runs the tables script for this name and reads the columns' metadata on a second
    // connection. A table that no longer exists ends with no columns and no error.
    void initTableInfo(std::optional<SQLiteError>& error) override;
    // Fills the table from its rows; listLoad: no metadata connection (empty collations).
    void setTableInfoFromResult(const SQLiteResult& result, bool listLoad, std::optional<SQLiteError>& error) {
        setTableInfoFromRows(SchemaRows(result), listLoad, error);
    }
    void setTableInfoFromRows(const SchemaRows& rows, bool listLoad, std::optional<SQLiteError>& error);
    // Indexes from index_list / index_xinfo and the stored CREATE INDEX texts, in one run.
    void initIndexesInfo(std::optional<SQLiteError>& error) override;
    // Triggers of this table in the main schema, in schema order.
    void initTriggersInfo(std::optional<SQLiteError>& error) override;

    // The declared type of a generated column as table_xinfo reports it ("INTEGER GENERATED
    // ALWAYS"), cut before GENERATED and rejoined with single blanks.
    static std::string typeWithoutGeneratedClause(const std::string& type);

private:
    const CMDatabaseProtocol* database_;
};

}  // namespace cobblemere
