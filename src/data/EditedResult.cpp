#include "data/EditedResult.h"

#include "data/EditStatements.h"
#include "database/CMDatabaseProtocol.h"
#include "database/SQLiteLocalDatabase.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "transfer/SQLiteResultExport.h"

#include <algorithm>
#include <functional>

namespace cobblemere {

namespace {

using Results = std::vector<std::shared_ptr<SQLiteResult>>;

std::optional<SQLiteError> lastError(const Results& results) {
    for (const auto& result : results)
        if (result && result->error) return result->error;
    return std::nullopt;
}

std::vector<std::string> keyNamesOf(const CMDatabaseTableProtocol& table) {
    std::vector<std::string> names;
    for (const auto& key : table.primaryKeysInfo())
        if (key) names.push_back(key->fieldName);
    return names;
}

std::optional<std::size_t> columnIndex(const SQLiteResult& result, const std::string& name) {
    const auto found = result.columnKeyMap.find(name);
    if (found == result.columnKeyMap.end() || found->second < 0 ||
        static_cast<std::size_t>(found->second) >= result.columns.size())
        return std::nullopt;
    return static_cast<std::size_t>(found->second);
}

std::size_t rowCountOf(const SQLiteResult& result) { return result.typedData ? result.typedData->size() : 0; }

EditedResult::IndexSet allColumns(const SQLiteResult& result) {
    EditedResult::IndexSet set;
    for (std::size_t i = 0; i < result.columns.size(); ++i) set.insert(i);
    return set;
}

// The pending values in the order of the result's columns; names it lacks come last.
EditStatements::ColumnValueList orderedValues(const SQLiteResult& result, const EditedResult::ColumnValues& values) {
    EditStatements::ColumnValueList list(values.begin(), values.end());
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        const auto ia = columnIndex(result, a.first), ib = columnIndex(result, b.first);
        return ia.value_or(SIZE_MAX) < ib.value_or(SIZE_MAX);
    });
    return list;
}

// Runs `work` on one fresh connection of the database, with the database's cipher settings.
// False with `error` set when no connection could be opened.
bool withConnection(const CMDatabaseProtocol& database, const std::function<void(SQLiteDatabase&)>& work,
                    std::optional<SQLiteError>& error) {
    bool ran = false;
    std::optional<SQLiteError> openError;
    database.executeSQLWithPrepare("", openError, [&](const std::shared_ptr<SQLiteDatabase>& connection) {
        ran = true;
        work(*connection);
    });
    // Once the work ran, a later failure to attach other databases concerns nothing it did.
    if (!ran) error = openError ? *openError : SQLiteError{-1, localizedUnknownError()};
    return ran;
}

constexpr const char* savepointName = "cobblemere_row_edit";

// Runs `work` as one transaction on one fresh connection: the foreign-key pragma first (it has
// no effect inside a transaction), then BEGIN IMMEDIATE, the work and one COMMIT. True once
// committed; otherwise everything is rolled back and `error` says why. The work returns false
// (with its own error) to abandon the transaction.
bool inOneTransaction(const CMDatabaseProtocol& database, const std::string& pragma,
                      const std::function<bool(SQLiteDatabase&)>& work, std::optional<SQLiteError>& error) {
    bool committed = false;
    std::optional<SQLiteError> failure;
    const bool opened = withConnection(
        database,
        [&](SQLiteDatabase& connection) {
            if (!pragma.empty())
                if ((failure = lastError(connection.execute(pragma)))) return;
            if ((failure = lastError(connection.execute("BEGIN IMMEDIATE;")))) return;
            if (!work(connection)) {
                connection.execute("ROLLBACK;");
                return;
            }
            // A deferred foreign key or a full disk fails here: nothing of the save stays.
            if ((failure = lastError(connection.execute("COMMIT;")))) {
                connection.execute("ROLLBACK;");
                return;
            }
            committed = true;
        },
        failure);
    if (!opened || failure) error = failure;
    return committed;
}

// Runs one UPDATE or DELETE inside a savepoint of the transaction and keeps it only when it
// changed exactly one row; a row that fails is undone alone. `transactionLost` is set when the
// failure ended the whole transaction (SQLite rolls back on some errors): nothing more may run.
std::optional<SQLiteError> runChangingOneRow(SQLiteDatabase& connection, const std::string& body,
                                             bool& transactionLost) {
    if (auto error = lastError(connection.execute(std::string("SAVEPOINT ") + savepointName + ";"))) {
        transactionLost = true;
        return error;
    }
    const Results results = connection.execute(body);
    std::optional<SQLiteError> error = lastError(results);
    if (!error) {
        const std::int64_t changed = results.empty() ? 0 : results.back()->rowsAffected;
        if (changed == 0) {
            error = SQLiteError{-1, localizedString("No row was changed: the row no longer holds the values shown. "
                                                    "It may have been changed or deleted elsewhere; reload the data "
                                                    "and try again.")};
        } else if (changed != 1) {
            error = SQLiteError{-1, localizedFormat("The change would have affected %d rows instead of one, so it "
                                                    "was not made. The table's key does not identify the row.",
                                                    {std::to_string(changed)})};
        }
    }
    if (!error) error = lastError(connection.execute(std::string("RELEASE ") + savepointName + ";"));
    if (error) {
        const std::string undo = std::string("ROLLBACK TO ") + savepointName + "; RELEASE " + savepointName + ";";
        if (lastError(connection.execute(undo))) transactionLost = true;
    }
    return error;
}

// The condition of a "WHERE …" text, without its keyword.
std::string conditionOf(const std::string& whereText) {
    const auto space = whereText.find(' ');
    return space == std::string::npos ? std::string() : whereText.substr(space + 1);
}

// One statement that reads back every row found by the conditions: the select-all columns, then
// the position of the condition a row meets. The conditions are joined by OR as a balanced tree,
// so that a long list stays within SQLite's expression depth.
std::string readBackStatement(const std::string& selectAll, const std::vector<std::string>& conditions) {
    std::function<std::string(std::size_t, std::size_t)> joined = [&](std::size_t first, std::size_t last) {
        if (first + 1 == last) return "(" + conditions[first] + ")";
        const std::size_t middle = first + (last - first) / 2;
        return "(" + joined(first, middle) + " OR " + joined(middle, last) + ")";
    };
    std::string text = "SELECT *, CASE";
    for (std::size_t i = 0; i < conditions.size(); ++i) text += " WHEN " + conditions[i] + " THEN " + std::to_string(i);
    text += " END FROM (" + selectAll + ") WHERE " + joined(0, conditions.size()) + ";";
    return text;
}

// The row's values with the pending ones laid over them, as a one-row result with the same
// columns, so a row condition can be built from the values the row now has.
SQLiteResult rowWithValues(const SQLiteResult& result, std::size_t row, const EditedResult::ColumnValues& values) {
    SQLiteResult copy;
    copy.columns = result.columns;
    copy.columnKeyMap = result.columnKeyMap;
    SQLiteResult::Row cells = (*result.typedData)[row].values();
    for (const auto& [name, value] : values)
        if (auto index = columnIndex(result, name); index && *index < cells.size()) cells[*index] = value;
    copy.typedData = std::vector<SQLiteResult::Row>{std::move(cells)};
    return copy;
}

}  // namespace

std::optional<SQLiteValue> EditedResult::editedValue(std::size_t row, const std::string& column) const {
    const auto entry = editedResults_.find(row);
    if (entry == editedResults_.end()) return std::nullopt;
    const auto cell = entry->second.find(column);
    if (cell == entry->second.end()) return std::nullopt;
    return cell->second;
}

void EditedResult::setEditedValue(std::size_t row, const std::optional<std::string>& column, SQLiteValue value) {
    auto& entry = editedResults_[row];
    if (column) entry.insert_or_assign(*column, std::move(value));
}

SQLiteError EditedResult::missingPrimaryKeyError() const {
    return SQLiteError{-1, localizedFormat("Cobblemere may not make all changes you requested since there's lack of "
                                           "primary key 'rowid' information in table \"%@\".",
                                           {table_ ? table_->name() : std::string()})};
}

std::string EditedResult::whereClause(const SQLiteResult& result, std::size_t row) const {
    if (row >= rowCountOf(result))
        throw SQLiteError{-1, localizedFormat("Row %d is not in the result.", {std::to_string(row)})};
    return rowConditionText(result, row, keyNamesOf(*table_));
}

void EditedResult::applyValues(SQLiteResult& result, std::size_t row, const ColumnValues& values) {
    if (result.typedData && row < result.typedData->size()) {
        const std::size_t width = (*result.typedData)[row].size();
        for (const auto& [name, value] : values)
            if (auto index = columnIndex(result, name); index && *index < width)
                result.typedData->setCell(row, *index, value);
    }
    editedResults_.erase(row);
}

struct EditedResult::UpdateWork {
    std::size_t row = 0;
    ColumnValues pending;
    std::string whereText;
    std::string readBackCondition;  // the row under its new key values
    bool written = false;
};

struct EditedResult::InsertWork {
    enum class ReadBackKind { none, rows, wholeTable };
    std::size_t row = 0;
    bool ran = false;  // the INSERT ran without error (it may still have changed nothing)
    bool insertedRow = false;
    ReadBackKind kind = ReadBackKind::none;
    Results readBack;
};

namespace {

// False once SQLite has ended the transaction on its own (it does on some errors), so that no
// later statement runs outside it.
bool transactionIsOpen(SQLiteDatabase& connection) {
    auto* local = dynamic_cast<SQLiteLocalDatabase*>(&connection);
    return !local || !local->dbHandler() || sqlite3_get_autocommit(local->dbHandler()) == 0;
}

}  // namespace

bool EditedResult::writeUpdates(SQLiteDatabase& connection, const SQLiteResult& result, std::vector<UpdateWork>& work,
                                Results& readBack, std::optional<SQLiteError>& error) const {
    std::vector<std::string> conditions;
    for (auto& update : work) {
        bool lost = false;
        const auto body =
            EditStatements::updateBody(table_->name(), orderedValues(result, update.pending), update.whereText);
        if (auto rowError = runChangingOneRow(connection, body, lost)) {
            error = rowError;
            if (lost || !transactionIsOpen(connection)) return false;
            continue;
        }
        update.written = true;
        conditions.push_back(update.readBackCondition);
    }
    // What the database stored, every written row in one statement.
    if (!conditions.empty()) readBack = connection.execute(readBackStatement(table_->selectAllSQL(), conditions));
    return true;
}

bool EditedResult::writeInsert(SQLiteDatabase& connection, const SQLiteResult& result, InsertWork& insert,
                               std::optional<SQLiteError>& error) const {
    const auto values = orderedValues(result, editedResults_.at(insert.row));
    const bool withoutRowID = table_->isWithoutRowIDTable();
    const std::vector<std::string> keyNames = keyNamesOf(*table_);
    const std::string script =
        EditStatements::insertScript("", table_->name(), values, withoutRowID ? keyNames : std::vector<std::string>{});
    const Results results = connection.execute(script);
    if (auto rowError = lastError(results)) {
        error = rowError;  // nothing was inserted: the row stays pending
        return transactionIsOpen(connection);
    }
    if (results.empty()) {
        error = SQLiteError{-1, localizedUnknownError()};
        return true;
    }
    insert.ran = true;
    const SQLiteResult& inserted = *results.front();
    if (inserted.rowsAffected == 0) return true;
    insert.insertedRow = true;
    std::string statement;
    if (withoutRowID) {
        // The key as stored (defaults and affinity applied), as typed literals.
        if (!inserted.typedData || inserted.typedData->empty()) return true;
        const SQLiteRowView cells = inserted.typedData->front();
        EditStatements::ColumnValueList keyValues;
        for (std::size_t k = 0; k < keyNames.size() && k < cells.size(); ++k)
            keyValues.emplace_back(keyNames[k], cells[k]);
        statement = EditStatements::keyReadBack(table_->selectAllSQL(), keyValues);
        insert.kind = InsertWork::ReadBackKind::rows;
    } else if (!table_->availableRowIDAlias().empty()) {
        const auto& idResult = results.size() > 1 ? results[1] : nullptr;
        if (!idResult || !idResult->typedData || idResult->typedData->empty() || idResult->typedData->front().empty())
            return true;
        statement = EditStatements::rowIDReadBack(table_->selectAllSQL(), table_->availableRowIDAlias(),
                                                  idResult->typedData->front().front());
        insert.kind = InsertWork::ReadBackKind::rows;
    } else {
        statement = EditStatements::wholeTableReadBack(table_->selectAllSQL());
        insert.kind = InsertWork::ReadBackKind::wholeTable;
    }
    insert.readBack = connection.execute(statement);
    return true;
}

void EditedResult::applyUpdates(SQLiteResult& result, const std::vector<UpdateWork>& work, const Results& readBack,
                                SaveOutcome& outcome, std::optional<SQLiteError>& error) {
    // The read-back rows by the position of the condition they met; the first one counts.
    const auto readError = lastError(readBack);
    if (readError) error = readError;  // the rows were written; their typed values stand in
    std::map<std::int64_t, SQLiteRowView> found;
    const SQLiteResult* fresh = readError || readBack.empty() ? nullptr : readBack.front().get();
    if (fresh && fresh->typedData && fresh->columns.size() == result.columns.size() + 1) {
        for (const SQLiteRowView cells : *fresh->typedData) {
            const SQLiteCell position = cells.back();
            if (position.type() == SQLiteCellType::integer) found.try_emplace(position.integer(), cells);
        }
    }
    std::int64_t position = 0;
    for (const auto& update : work) {
        if (!update.written) continue;
        ColumnValues written = update.pending;
        if (auto cells = found.find(position++); cells != found.end())
            for (std::size_t i = 0; i < result.columns.size(); ++i)
                written.insert_or_assign(result.columns[i], cells->second[i].value());
        applyValues(result, update.row, written);
        outcome.changedRows.insert(update.row);
        outcome.changedColumns = allColumns(result);
    }
}

void EditedResult::applyInsert(SQLiteResult& result, const InsertWork& insert, SaveOutcome& outcome,
                               std::optional<SQLiteError>& error) {
    if (!insert.ran) return;
    // From here on the entry goes whatever the read-back gives, so the row is never written twice.
    editedResults_.erase(insert.row);
    if (!insert.insertedRow) {
        outcome.changedRows.insert(insert.row);
        outcome.changedColumns = allColumns(result);
        return;
    }
    outcome.inserted = true;
    if (auto readError = lastError(insert.readBack)) {
        error = readError;  // in the database, shown after the next load
        return;
    }
    if (insert.readBack.empty() || !insert.readBack.front()) return;
    const SQLiteResult& fresh = *insert.readBack.front();
    if (insert.kind == InsertWork::ReadBackKind::rows) {
        result.appendRows(fresh);
        outcome.changedRows.insert(insert.row);
        outcome.changedColumns = allColumns(result);
    } else if (insert.kind == InsertWork::ReadBackKind::wholeTable && fresh.columns == result.columns) {
        result.typedData = fresh.typedData;
        result.duration = fresh.duration;
        outcome.changedRows.clear();
        for (std::size_t i = 0; i < rowCountOf(result); ++i) outcome.changedRows.insert(i);
        outcome.changedColumns = allColumns(result);
    }
}

EditedResult::SaveOutcome EditedResult::saveStatements(SQLiteResult& result,
                                                       CMDatabaseConstants::ForeignKeyConstraintsState state,
                                                       std::optional<SQLiteError>& error) {
    SaveOutcome outcome;
    if (!table_ || !table_->database()) return outcome;
    const std::size_t rowCount = rowCountOf(result);
    std::vector<UpdateWork> updates;
    std::vector<InsertWork> inserts;
    std::vector<std::size_t> updateRows;
    for (const auto& [row, values] : editedResults_) {
        if (values.empty()) continue;
        if (row < rowCount)
            updateRows.push_back(row);
        else
            inserts.push_back(InsertWork{row});
    }
    if (!table_->hasPrimaryKey()) {
        if (!updateRows.empty()) error = missingPrimaryKeyError();
    } else {
        const std::vector<std::string> keyNames = keyNamesOf(*table_);
        for (std::size_t row : updateRows) {
            UpdateWork update{row, editedResults_[row]};
            try {
                update.whereText = whereClause(result, row);
                // A key column typed anew is found under its new value when read back.
                update.readBackCondition =
                    conditionOf(rowConditionText(rowWithValues(result, row, update.pending), 0, keyNames));
            } catch (const SQLiteError& keyError) {
                error = keyError;
                continue;
            }
            updates.push_back(std::move(update));
        }
    }
    for (const auto& update : updates)
        for (const auto& [name, value] : update.pending)
            if (auto index = columnIndex(result, name)) outcome.changedColumns.insert(*index);
    for (const auto& insert : inserts)
        for (const auto& [name, value] : editedResults_[insert.row])
            if (auto index = columnIndex(result, name)) outcome.changedColumns.insert(*index);
    if (updates.empty() && inserts.empty()) return outcome;

    // All updates before any insert, in one transaction; until it commits nothing is applied.
    Results readBack;
    const bool committed = inOneTransaction(
        *table_->database(), EditStatements::foreignKeyPragma(state),
        [&](SQLiteDatabase& connection) {
            if (!writeUpdates(connection, result, updates, readBack, error)) return false;
            for (auto& insert : inserts)
                if (!writeInsert(connection, result, insert, error)) return false;
            return true;
        },
        error);
    if (!committed) return SaveOutcome{};  // every row stays pending, with the error
    applyUpdates(result, updates, readBack, outcome, error);
    for (const auto& insert : inserts) applyInsert(result, insert, outcome, error);
    return outcome;
}

EditedResult::IndexSet EditedResult::deleteStatements(SQLiteResult& result, const IndexSet& rows,
                                                      CMDatabaseConstants::ForeignKeyConstraintsState state,
                                                      std::optional<SQLiteError>& error) {
    if (!table_ || !table_->database()) return {};
    if (!table_->hasPrimaryKey()) {
        error = missingPrimaryKeyError();
        return {};
    }
    std::vector<std::pair<std::size_t, std::string>> work;
    for (std::size_t row : rows) {
        try {
            work.emplace_back(row, whereClause(result, row));
        } catch (const SQLiteError& keyError) {
            error = keyError;
        }
    }
    if (work.empty()) return {};
    IndexSet deleted;
    const bool committed = inOneTransaction(
        *table_->database(), EditStatements::foreignKeyPragma(state),
        [&](SQLiteDatabase& connection) {
            for (const auto& [row, whereText] : work) {
                bool lost = false;
                if (auto rowError =
                        runChangingOneRow(connection, EditStatements::deleteBody(table_->name(), whereText), lost)) {
                    error = rowError;
                    if (lost || !transactionIsOpen(connection)) return false;
                    continue;
                }
                deleted.insert(row);
            }
            return true;
        },
        error);
    if (!committed) return {};
    result.removeRows(deleted);
    return deleted;
}

}  // namespace cobblemere
