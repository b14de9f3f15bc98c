#include "data/EditedResult.h"

#include "data/EditStatements.h"
#include "database/CMDatabaseProtocol.h"
#include "database/SQLiteLocalDatabase.h"
#include "database/ToSQL.h"
#include "foundation/preferences/CMDatabaseConstants.h"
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

SQLiteError rowMissingError(std::size_t row) {
    return SQLiteError{-1, localizedFormat("Row %d is not in the result.", {std::to_string(row)})};
}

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

// One statement that reads back every written row, by its key values: the select-all columns,
// then the position of the key values the row was found by. The key values are a VALUES list
// joined to the rows with IS (a NULL key finds a NULL), so each row is found through the key's
// index and the statement grows with the rows, not with their square.
std::string readBackStatement(const std::string& selectAll, const std::vector<std::string>& keyNames,
                              const std::vector<std::vector<std::string>>& keys) {
    std::string text = "SELECT s.*, kv.column1 FROM (VALUES ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        text += (i ? ", (" : "(") + std::to_string(i);
        for (const auto& literal : keys[i]) text += ", " + literal;
        text += ")";
    }
    text += ") AS kv JOIN (" + selectAll + ") AS s ON ";
    for (std::size_t k = 0; k < keyNames.size(); ++k)
        text += (k ? " AND s." : "s.") + sqlIdentifier(keyNames[k]) + " IS kv.column" + std::to_string(k + 2);
    return text + ";";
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

void EditedResult::restoreEditedValue(std::size_t row, const std::string& column, std::optional<SQLiteValue> value,
                                      bool rowHadEntry) {
    if (value) {
        editedResults_[row].insert_or_assign(column, std::move(*value));
        return;
    }
    const auto entry = editedResults_.find(row);
    if (entry == editedResults_.end()) return;
    entry->second.erase(column);
    if (entry->second.empty() && !rowHadEntry) editedResults_.erase(entry);
}

SQLiteError EditedResult::missingPrimaryKeyError() const {
    return SQLiteError{-1, localizedFormat("Cobblemere may not make all changes you requested since there's lack of "
                                           "primary key 'rowid' information in table \"%@\".",
                                           {table_ ? table_->name() : std::string()})};
}

std::string EditedResult::whereClause(const SQLiteResult& result, std::size_t row) const {
    if (row >= rowCountOf(result)) throw rowMissingError(row);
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
    std::vector<std::string> readBackKey;  // the row's key values once written, as literals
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
    std::vector<std::vector<std::string>> keys;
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
        keys.push_back(update.readBackKey);
    }
    // What the database stored, every written row in one statement.
    if (!keys.empty())
        readBack = connection.execute(readBackStatement(table_->selectAllSQL(), keyNamesOf(*table_), keys));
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
            inserts.push_back(InsertWork{row, false, false, InsertWork::ReadBackKind::none, {}});
    }
    if (!table_->hasPrimaryKey()) {
        if (!updateRows.empty()) error = missingPrimaryKeyError();
    } else if (!updateRows.empty()) {
        const std::vector<std::string> keyNames = keyNamesOf(*table_);
        try {
            const std::vector<std::string> whereTexts = rowConditionTexts(result, updateRows, keyNames);
            const auto keyLiterals = rowKeyLiterals(result, updateRows, keyNames);
            for (std::size_t i = 0; i < updateRows.size(); ++i) {
                const std::size_t row = updateRows[i];
                UpdateWork update{row, editedResults_[row], whereTexts[i], {}, false};
                // A key column typed anew is found under its new value when read back.
                const bool keyEdited = std::any_of(keyNames.begin(), keyNames.end(),
                                                   [&](const std::string& key) { return update.pending.count(key); });
                update.readBackKey =
                    keyEdited ? rowKeyLiterals(rowWithValues(result, row, update.pending), {0}, keyNames).front()
                              : keyLiterals[i];
                updates.push_back(std::move(update));
            }
        } catch (const SQLiteError& keyError) {
            error = keyError;
            updates.clear();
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
        *table_->database(), CMDatabaseConstants::foreignKeysPragma(state),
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
    // Rows past the result's end are left out; the others are addressed by their keys.
    std::vector<std::size_t> present;
    for (std::size_t row : rows) {
        if (row < rowCountOf(result))
            present.push_back(row);
        else
            error = rowMissingError(row);
    }
    std::vector<std::pair<std::size_t, std::string>> work;
    try {
        const std::vector<std::string> whereTexts = rowConditionTexts(result, present, keyNamesOf(*table_));
        for (std::size_t i = 0; i < present.size(); ++i) work.emplace_back(present[i], whereTexts[i]);
    } catch (const SQLiteError& keyError) {
        error = keyError;
    }
    if (work.empty()) return {};
    IndexSet deleted;
    const bool committed = inOneTransaction(
        *table_->database(), CMDatabaseConstants::foreignKeysPragma(state),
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
