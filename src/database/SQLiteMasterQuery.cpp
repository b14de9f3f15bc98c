/*
 * Reads the names and CREATE texts of a table's schema objects from sqlite_master. One function
 * builds the statement, a second runs it on the table's own database and turns the first result
 * into rows, and the last two reshape those rows into a script or a lookup by name. A failed query
 * gives no rows, so callers must look at the error argument to tell it from a table without such
 * objects.
 */
#include "database/SQLiteMasterQuery.h"

#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "database/CMLocalDatabaseTables.h"
#include "database/ToSQL.h"

namespace cobblemere {

std::string sqliteMasterQuerySQL(const std::string& type, const std::vector<std::string>& names,
                                 const std::string& tableName) {
    std::string sql =
        "SELECT "
        "   sqlite_master.name "
        " , sqlite_master.sql "
        "FROM sqlite_master "
        "WHERE "
        "   sqlite_master.type = " +
        sqlLiteral(type) + " ";
    // Without names there is no filter and the type's objects are all listed. With two names the
    // clause is AND (first OR second): AND binds tighter than OR, so without the parentheses the
    // second name would match regardless of type.
    if (!names.empty()) {
        sql += "AND (";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) sql += "OR ";
            sql += "sqlite_master.name = " + sqlLiteral(names[i]) + " ";
        }
        sql += ") ";
    }
    sql += "AND sqlite_master.tbl_name = " + sqlLiteral(tableName) + " ";
    sql += "AND (sqlite_master.sql IS NOT NULL AND sqlite_master.sql !='') ";
    sql += "; ";
    return sql;
}

std::vector<std::map<std::string, std::string>> sqliteMasterQuery(const std::string& type,
                                                                  const std::vector<std::string>& names,
                                                                  std::optional<SQLiteError>& error,
                                                                  const CMDatabaseTableKindProtocol& table) {
    std::vector<std::map<std::string, std::string>> rows;
    auto results = table.database()->executeSQLWithoutPrepare(sqliteMasterQuerySQL(type, names, table.name()), error);
    // The tests run in this order because front() may be read only once the results are known to
    // exist and not to be empty.
    if (error || !results || results->empty() || !results->front()->typedData) return rows;
    const SQLiteResult& first = *results->front();
    for (const auto& row : *first.typedData)
        rows.push_back({{"name", resultText(first, row, "name")}, {"sql", resultText(first, row, "sql")}});
    return rows;
}

std::string schemaSQLOfType(const std::string& type, const std::string& name, std::optional<SQLiteError>& error,
                            const CMDatabaseTableKindProtocol& table) {
    std::vector<std::string> names;
    if (!name.empty()) names.push_back(name);
    std::string text;
    for (const auto& row : sqliteMasterQuery(type, names, error, table)) {
        if (!text.empty()) text += "\n";
        // sqlite_master stores the text without its closing semicolon, so one is added to let the
        // joined statements run as a script.
        text += row.at("sql") + ";";
    }
    return text;
}

std::map<std::string, std::string> indexPartialSQLByName(const std::string& type, const std::vector<std::string>& names,
                                                         std::optional<SQLiteError>& error,
                                                         const CMDatabaseTableKindProtocol& table) {
    std::map<std::string, std::string> map;
    for (const auto& row : sqliteMasterQuery(type, names, error, table)) map[row.at("name")] = row.at("sql") + ";";
    return map;
}

}  // namespace cobblemere
