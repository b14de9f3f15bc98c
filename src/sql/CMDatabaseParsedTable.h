#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/ParsedTableConstraint.h"

namespace cobblemere {

class CMDatabaseProtocol;

// A CREATE TABLE or CREATE VIRTUAL TABLE statement, as SQLite keeps it in its schema table,
// parsed into column definitions, constraint groups and table options. Parsing never fails:
// what is not recognised is stepped over, and a statement without a column list gives an
// empty model with one empty table group.
class CMDatabaseParsedTable : public ConstraintUnitForTypeProtocol {
public:
    // `database` is not owned and not used by the model; it only travels with it.
    CMDatabaseParsedTable(const CMDatabaseProtocol* database, std::string sql);
    virtual ~CMDatabaseParsedTable() = default;

    std::string sql;
    std::string tableName;
    std::vector<std::shared_ptr<ParsedTableColumnDef>> columnDefs;
    // (tableConstraints, inherited: the table groups; always at least one.)
    bool withoutRowID = false;
    bool isStrict = false;
    bool isVirtualTable = false;
    std::string virtualTableModuleName;
    const CMDatabaseProtocol* database = nullptr;

    // The column texts, then the table groups' texts, joined by "\n , ".
    virtual std::string debugDescription() const;
    // The expressions of the table-level CHECK units, in order.
    virtual std::vector<std::string> checkConstraints() const;
    // Every foreign key: one per column REFERENCES clause (sharing the clause), then the table
    // FOREIGN KEY units themselves.
    virtual std::vector<std::shared_ptr<TableConstraintUnitForeignKey>> foreignKeyConstraints() const;
};

}  // namespace cobblemere
