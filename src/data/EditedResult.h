#pragma once

#include "foundation/preferences/CMDatabaseConstants.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "database/SQLiteDatabase.h"
#include "database/SQLiteError.h"
#include "database/SQLiteResult.h"
#include "database/SQLiteValue.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cobblemere {

// The cell values typed into the grid of one table and not yet written, and the writers that
// turn them into UPDATE, INSERT and DELETE statements. Rows are addressed by the primary-key
// (or row-id alias) values the displayed result holds for them, never by pending values.
//
// A save (or a deletion) is one transaction on one connection, committed once. Inside it each
// UPDATE or DELETE runs inside a savepoint of its own and is kept only when it changed exactly
// one row (no row: changed or removed elsewhere; more than one: a key that does not identify
// the row), so no edit ever reaches rows it was not meant for. The written rows are read back
// on the same connection, so the grid shows what the database stored. Failures are values: each
// writer keeps the last one in its `error` and goes on with the next row; a failed row keeps
// its pending values for a later try. When the transaction does not commit (a deferred foreign
// key, a full disk), nothing of it is kept and every row stays pending.
class EditedResult {
public:
    using IndexSet = std::set<std::size_t>;
    using ColumnValues = std::map<std::string, SQLiteValue>;

    explicit EditedResult(std::shared_ptr<const CMDatabaseTableProtocol> table) : table_(std::move(table)) {}

    const std::shared_ptr<const CMDatabaseTableProtocol>& table() const { return table_; }
    // Row index (one at or past the result's row count is a row being added) → column → value.
    const std::map<std::size_t, ColumnValues>& editedResults() const { return editedResults_; }

    std::optional<SQLiteValue> editedValue(std::size_t row, const std::string& column) const;
    // Creates the row's entry when missing; with a column, stores the value under it.
    void setEditedValue(std::size_t row, const std::optional<std::string>& column, SQLiteValue value);

    // Puts one cell back as it was: `value` pending again, or no pending value; the row's entry
    // goes when it holds nothing and did not exist before (`rowHadEntry` false).
    void restoreEditedValue(std::size_t row, const std::string& column, std::optional<SQLiteValue> value,
                            bool rowHadEntry);

    // Code -1: the table has no primary key and no free row-id alias.
    SQLiteError missingPrimaryKeyError() const;

    // "WHERE id == 7", "WHERE a == 'x' AND b IS NULL", from the result's stored values; keywords
    // in the formatter's letter case. Throws SQLiteError (code -1) when a key column or the row
    // is not in the result.
    std::string whereClause(const SQLiteResult& result, std::size_t row) const;

    struct SaveOutcome {
        IndexSet changedRows;
        IndexSet changedColumns;
        bool inserted = false;
    };
    // Writes every pending row: all updates (when the table has a key) before any insert.
    // Written rows leave the pending map and show the values read back.
    SaveOutcome saveStatements(SQLiteResult& result, CMDatabaseConstants::ForeignKeyConstraintsState state,
                               std::optional<SQLiteError>& error);
    // Deletes the rows (ascending), each on its own; the deleted ones leave the result.
    IndexSet deleteStatements(SQLiteResult& result, const IndexSet& rows,
                              CMDatabaseConstants::ForeignKeyConstraintsState state, std::optional<SQLiteError>& error);
    // Writes the values into the result's row (names the result lacks are skipped) and drops
    // the row's entry.
    void applyValues(SQLiteResult& result, std::size_t row, const ColumnValues& values);

private:
    using Results = std::vector<std::shared_ptr<SQLiteResult>>;
    struct UpdateWork;
    struct InsertWork;
    // The writers run inside the save's transaction; false when it can no longer commit.
    bool writeUpdates(SQLiteDatabase& connection, const SQLiteResult& result, std::vector<UpdateWork>& work,
                      Results& readBack, std::optional<SQLiteError>& error) const;
    bool writeInsert(SQLiteDatabase& connection, const SQLiteResult& result, InsertWork& insert,
                     std::optional<SQLiteError>& error) const;
    // Once committed, the written rows show what was stored and leave the pending map.
    void applyUpdates(SQLiteResult& result, const std::vector<UpdateWork>& work, const Results& readBack,
                      SaveOutcome& outcome, std::optional<SQLiteError>& error);
    void applyInsert(SQLiteResult& result, const InsertWork& insert, SaveOutcome& outcome,
                     std::optional<SQLiteError>& error);

    std::shared_ptr<const CMDatabaseTableProtocol> table_;
    std::map<std::size_t, ColumnValues> editedResults_;
};

}  // namespace cobblemere
