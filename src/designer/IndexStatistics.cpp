#include "designer/IndexStatistics.h"

#include <algorithm>
#include <vector>

#include "database/ToSQL.h"
#include "designer/CMAlterTable.h"
#include "designer/CMAlterTableText.h"
#include "sql/AppendWithSpace.h"

namespace cobblemere {

namespace {

struct StatisticsTable {
    const char* name;
    std::vector<const char*> columns;  // after tbl and idx
};

const std::vector<StatisticsTable>& statisticsTables() {
    static const std::vector<StatisticsTable> tables = {{"sqlite_stat1", {"stat"}},
                                                        {"sqlite_stat4", {"neq", "nlt", "ndlt", "sample"}}};
    return tables;
}

std::string statisticsColumnList(const StatisticsTable& table, const std::string& prefix) {
    std::string list;
    for (const char* column : table.columns) list += (list.empty() ? "" : ", ") + prefix + column;
    return list;
}

// The key columns of the index named by `indexName` (an SQL expression) as one text: name,
// direction and collation of each, in order; `columnName` is an SQL expression over x.name that
// gives the name to write (an indexed expression has none).
std::string keyColumnsText(const std::string& indexName, const std::string& columnName) {
    return "(SELECT group_concat(c, char(31)) FROM (SELECT " + columnName +
           " || char(30) || x.\"desc\" || char(30) || x.coll AS c FROM pragma_index_xinfo(" + indexName +
           ", 'main') AS x WHERE x.key ORDER BY x.seqno))";
}

// x.name as the edited definition calls the column: renamed columns by their new names, removed
// columns by a text no column name matches.
std::string editedColumnName(const CMAlterTable& edited, const CMAlterTable& original) {
    std::string cases;
    for (const auto& before : original.fieldInfos) {
        auto after = std::find_if(edited.fieldInfos.begin(), edited.fieldInfos.end(), [&](const auto& field) {
            return !field->isNewField && field->originalName == before->name;
        });
        if (after == edited.fieldInfos.end())
            cases += " WHEN " + sqlLiteral(before->name) + " THEN char(28)";
        else if ((*after)->name != before->name)
            cases += " WHEN " + sqlLiteral(before->name) + " THEN " + sqlLiteral((*after)->name);
    }
    const std::string plain = "coalesce(x.name, char(29))";
    return cases.empty() ? plain : "CASE x.name" + cases + " ELSE " + plain + " END";
}

// The new name of each index made by CREATE INDEX that comes back with the condition it had.
std::string newIndexName(const CMAlterTable& edited, const CMAlterTable& original) {
    std::string cases;
    for (const auto& before : original.indexesInfo) {
        if (before->origin != CMDatabaseIndexInfo::Origin::createdByCreateIndexStatement) continue;
        auto after = std::find_if(edited.indexesInfo.begin(), edited.indexesInfo.end(), [&](const auto& index) {
            return !index->sequence.empty() && index->sequence == before->sequence;
        });
        if (after == edited.indexesInfo.end() || (*after)->partial != before->partial ||
            (*after)->partialSQL != before->partialSQL)
            continue;
        cases += " WHEN " + sqlLiteral(before->name) + " THEN " + sqlLiteral((*after)->name);
    }
    return cases.empty() ? "NULL" : "CASE s.idx" + cases + " END";
}

}  // namespace

IndexStatisticsCarry indexStatisticsCarry(const CMAlterTable& edited, const CMAlterTable& original) {
    IndexStatisticsCarry carry;
    const std::string table = sqlLiteral(original.table->name());
    const std::string editedName = editedColumnName(edited, original);
    const std::string indexName = newIndexName(edited, original);
    const std::string restoredIndexName =
        edited.isWithoutRowIDTable ? "CASE il.origin WHEN 'pk' THEN " + table + " ELSE il.name END" : "il.name";
    for (const auto& statistics : statisticsTables()) {
        const bool present = std::any_of(
            original.schemaObjects.begin(), original.schemaObjects.end(), [&](const CMSchemaObject& object) {
                return object.type == "table" && equalsIgnoringASCIICase(object.name, statistics.name);
            });
        if (!present) continue;
        const std::string asideName = std::string("_cobblemere_") + statistics.name;
        const std::string aside = "temp." + asideName;
        const std::string target = std::string("main.") + statistics.name;
        // Each row with the origin and the key columns of its index, named as after the edit. The
        // key of a WITHOUT ROWID table is the table itself, and its row carries the table's name.
        appendWithSpace(carry.save, "CREATE TEMP TABLE " + asideName + " AS SELECT s.idx AS idx, il.origin AS " +
                                        "origin, " + keyColumnsText("il.name", editedName) + " AS columns, " +
                                        statisticsColumnList(statistics, "s.") + " FROM " + target +
                                        " AS s LEFT JOIN pragma_index_list(" + table +
                                        ", 'main') AS il ON il.name = s.idx OR (s.idx = s.tbl AND il.origin = 'pk')"
                                        " WHERE s.tbl = " +
                                        table + ";");
        // Rows left under the table's name (moving the old table aside leaves them) are replaced.
        appendWithSpace(carry.restore, "DELETE FROM " + target + " WHERE tbl = " + table + ";");
        appendWithSpace(
            carry.restore,
            "INSERT INTO " + target + "(tbl, idx, " + statisticsColumnList(statistics, "") + ") SELECT " + table +
                ", " + restoredIndexName + ", " + statisticsColumnList(statistics, "s.") + " FROM " + aside +
                " AS s JOIN pragma_index_list(" + table + ", 'main') AS il ON il.origin = s.origin AND " +
                keyColumnsText("il.name", "coalesce(x.name, char(29))") +
                " = s.columns AND (s.origin <> 'c' OR il.name = " + indexName + ") UNION ALL SELECT " + table +
                ", NULL, " + statisticsColumnList(statistics, "") + " FROM " + aside + " WHERE idx IS NULL;");
        appendWithSpace(carry.restore, "DROP TABLE " + aside + ";");
    }
    return carry;
}

}  // namespace cobblemere
