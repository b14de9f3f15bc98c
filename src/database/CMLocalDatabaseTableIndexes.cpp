// Loading a table's indexes and triggers.
#include "database/CMLocalDatabaseTable.h"

#include "database/CMDatabaseProtocol.h"
#include "database/CMLocalDatabaseTables.h"
#include "database/ToSQL.h"

namespace cobblemere {

namespace {

// Empty text, text that does not start with a number and values beyond 64 bits make stoll throw
// and give 0; "2" gives 2.
std::int64_t integerText(const std::string& text) {
    try {
        return std::stoll(text);
    } catch (...) {
        return 0;
    }
}

}  // namespace

// Reads one row per index and key column, then folds each run of rows with the same seq into one
// index object. The finished list replaces indexesInfo_ in one step at the end, so an error or a
// result without row data leaves the earlier list in place.
void CMLocalDatabaseTable::initIndexesInfo(std::optional<SQLiteError>& error) {
    // One statement on one connection: the index list, each index's key columns and the stored
    // CREATE INDEX text, instead of one connection per index.
    const std::string table = sqlLiteral(name_);
    // The condition key == 1 stands in the ON clause of a LEFT JOIN, so an index without a
    // matching column row still comes back once, with NULL column fields. In WHERE it would drop
    // that index. The ORDER BY keeps the rows of an index together and its columns in key order,
    // which the loop below relies on.
    const std::string sql =
        "SELECT IndexList.seq AS seq, IndexList.name AS name, IndexList.\"unique\" AS \"unique\", "
        "IndexList.origin AS origin, IndexList.partial AS partial, "
        "IndexColumn.seqno AS seqno, IndexColumn.name AS field, IndexColumn.\"desc\" AS \"desc\", "
        "IndexColumn.coll AS coll, "
        "(SELECT sqlite_master.sql FROM main.sqlite_master WHERE sqlite_master.type = 'index' "
        "AND sqlite_master.name = IndexList.name AND sqlite_master.tbl_name = " +
        table +
        " "
        "AND sqlite_master.sql IS NOT NULL AND sqlite_master.sql != '') AS sql "
        "FROM pragma_index_list(" +
        table +
        ", 'main') AS IndexList "
        "LEFT JOIN pragma_index_xinfo(IndexList.name, 'main') AS IndexColumn ON IndexColumn.key == 1 "
        "ORDER BY IndexList.seq, IndexColumn.seqno;";
    auto results = database_->executeSQLWithoutPrepare(sql, error);
    if (error || !results || results->empty() || !results->front()->typedData) return;
    const SQLiteResult& result = *results->front();
    const auto& rows = *result.typedData;

    SharedList<CMDatabaseIndexInfo> indexes;
    for (std::size_t start = 0; start < rows.size();) {
        const auto& first = rows[start];
        const std::string sequence = resultText(result, first, "seq");
        // Starts at the first row itself, which always matches its own seq, so each group has at
        // least one row and the outer loop moves on.
        std::size_t end = start;
        SharedList<CMDatabaseIndexFieldInfo> fields;
        for (; end < rows.size() && resultText(result, rows[end], "seq") == sequence; ++end) {
            const auto& row = rows[end];
            if (resultText(result, row, "seqno").empty()) continue;  // no key column came back
            // Any desc text but "0" counts as descending.
            fields.push_back(std::make_shared<CMDatabaseIndexFieldInfo>(
                resultText(result, row, "field"), resultText(result, row, "desc") != "0",
                resultText(result, row, "coll"), integerText(resultText(result, row, "seqno"))));
        }
        // An origin text that the enum does not know becomes unknown instead of failing the load.
        auto origin = CMDatabaseIndexInfo::originFromRawValue(resultText(result, first, "origin"))
                          .value_or(CMDatabaseIndexInfo::Origin::unknown);
        auto index =
            std::make_shared<CMDatabaseIndexInfo>(sequence, resultText(result, first, "name"), name_, std::move(fields),
                                                  resultText(result, first, "unique") != "0", origin,
                                                  resultText(result, first, "partial") != "0", std::string());
        // Partial indexes and indexes on expressions can only be recreated from their text.
        const std::string stored = resultText(result, first, "sql");
        // Asked only after the index holds its fields, since expression columns are found among
        // them. The schema table stores the text without a final semicolon, so one is added.
        // Indexes made by SQLite for UNIQUE or PRIMARY KEY have no stored text and keep partialSQL
        // empty.
        if ((index->partial || index->hasExpressionColumn()) && !stored.empty()) index->partialSQL = stored + ";";
        indexes.push_back(std::move(index));
        start = end;
    }
    indexesInfo_ = std::move(indexes);
}

// The table name goes in as a quoted literal and is compared with case. The new list is built
// aside and replaces the old one only after the query succeeded; a result with no rows empties it.
void CMLocalDatabaseTable::initTriggersInfo(std::optional<SQLiteError>& error) {
    const std::string sql =
        "SELECT\n   sqlite_master.name\n , sqlite_master.sql\nFROM sqlite_master\nWHERE sqlite_master.type = "
        "'trigger'\nAND sqlite_master.tbl_name = " +
        sqlLiteral(name_) + "\n;";
    auto results = database_->executeSQLWithoutPrepare(sql, error);
    if (error || !results || results->empty() || !results->front()->typedData) return;
    const SQLiteResult& result = *results->front();
    SharedList<CMDatabaseTriggerInfo> triggers;
    for (const auto& row : *result.typedData)
        triggers.push_back(
            std::make_shared<CMDatabaseTriggerInfo>(resultText(result, row, "name"), resultText(result, row, "sql")));
    triggersInfo_ = std::move(triggers);
}

}  // namespace cobblemere
