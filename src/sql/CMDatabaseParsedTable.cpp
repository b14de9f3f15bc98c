/*
 * Builds the model of one table statement and answers questions about its constraints. The
 * constructor lets SQLCreateTableParser fill the members in place; the queries then walk the
 * column definitions and table groups, choosing units by exact class.
 */
#include "sql/CMDatabaseParsedTable.h"

#include "sql/SQLCreateTableParser.h"

namespace cobblemere {

CMDatabaseParsedTable::CMDatabaseParsedTable(const CMDatabaseProtocol* database, std::string sql)
    : sql(std::move(sql)), database(database) {
    // The parser gets only this object, so `sql` must already be set.
    SQLCreateTableParser::parse(*this);
}

std::string CMDatabaseParsedTable::debugDescription() const {
    static constexpr std::string_view separator = "\n , ";
    std::string text;
    for (std::size_t i = 0; i < columnDefs.size(); ++i) {
        if (i) text += separator;
        text += columnDefs[i]->sqlText();
    }
    text += " , ";
    for (std::size_t i = 0; i < tableConstraints.size(); ++i) {
        if (i) text += separator;
        text += tableConstraints[i]->sqlText();
    }
    return text;
}

std::vector<std::string> CMDatabaseParsedTable::checkConstraints() const {
    std::vector<std::string> checks;
    for (const auto& group : tableConstraints) {
        for (const auto& unit : group->constraints) {
            // Only table groups are walked, so a CHECK written on a column is not in the result.
            if (isUnitOfExactClass<TableConstraintUnitCheck>(unit.get()))
                checks.push_back(static_cast<const TableConstraintUnitCheck&>(*unit).expr);
        }
    }
    return checks;
}

std::vector<std::shared_ptr<TableConstraintUnitForeignKey>> CMDatabaseParsedTable::foreignKeyConstraints() const {
    std::vector<std::shared_ptr<TableConstraintUnitForeignKey>> keys;
    for (const auto& column : columnDefs) {
        for (const auto& group : column->tableConstraints) {
            for (const auto& unit : group->constraints) {
                if (!isUnitOfExactClass<ColumnConstraintUnitForeignKeyClause>(unit.get())) continue;
                auto key = std::make_shared<TableConstraintUnitForeignKey>();
                // A column clause names no child column, so the key takes it from its owner: `a`
                // with REFERENCES t(b) gives a key with columnNames {a}.
                key->columnNames = {column->columnName};
                key->constraintName = unit->constraintName;
                // The clause is shared, not copied, so a change to it shows in both places.
                key->foreignKeyClause = std::static_pointer_cast<ColumnConstraintUnitForeignKeyClause>(unit);
                keys.push_back(std::move(key));
            }
        }
    }
    for (const auto& group : tableConstraints) {
        for (const auto& unit : group->constraints) {
            // The exact class check is what makes the static cast valid.
            if (isUnitOfExactClass<TableConstraintUnitForeignKey>(unit.get()))
                keys.push_back(std::static_pointer_cast<TableConstraintUnitForeignKey>(unit));
        }
    }
    return keys;
}

}  // namespace cobblemere
