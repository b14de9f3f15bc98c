#include "data/EditedResult.h"

#include "data/EditStatements.h"
#include "database/CMDatabaseProtocol.h"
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

// Runs one UPDATE or DELETE inside a savepoint and keeps it only when it changed exactly one
// row. The foreign-key pragma goes first: it has no effect inside a transaction.
std::optional<SQLiteError> runChangingOneRow(SQLiteDatabase& connection, const std::string& pragma,
                                             const std::string& body) {
    if (!pragma.empty())
        if (auto error = lastError(connection.execute(pragma))) return error;
    if (auto error = lastError(connection.execute(std::string("SAVEPOINT ") + savepointName + ";"))) return error;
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
    if (error) connection.execute("ROLLBACK;");  // also ends a transaction whose RELEASE failed
    return error;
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
            if (auto index = columnIndex(result, name); index && *index < width) result.typedData->setCell(row, *index, value);
    }
    editedResults_.erase(row);
}

void EditedResult::saveUpdate(SQLiteResult& result, std::size_t row, const std::string& pragma,
                              SaveOutcome& outcome, std::optional<SQLiteError>& error) {
    const ColumnValues pending = editedResults_[row];
    std::string whereText, readBackWhere;
    try {
        whereText = whereClause(result, row);
        // A key column typed anew is found under its new value when read back.
        readBackWhere = rowConditionText(rowWithValues(result, row, pending), 0, keyNamesOf(*table_));
    } catch (const SQLiteError& keyError) {
        error = keyError;
        return;
    }
    const auto values = orderedValues(result, pending);
    for (const auto& [name, value] : values)
        if (auto index = columnIndex(result, name)) outcome.changedColumns.insert(*index);

    std::optional<SQLiteError> rowError;
    Results readBack;
    const bool opened = withConnection(
        *table_->database(),
        [&](SQLiteDatabase& connection) {
            rowError = runChangingOneRow(connection, pragma, EditStatements::updateBody(table_->name(), values, whereText));
            if (!rowError) readBack = connection.execute(EditStatements::updateReadBack(table_->selectAllSQL(), readBackWhere));
        },
        rowError);
    if (!opened || rowError) {
        error = rowError;
        return;
    }
    ColumnValues written = pending;
    if (auto readError = lastError(readBack)) {
        error = readError;  // the row was written; its typed values stand in for what was stored
    } else if (!readBack.empty() && readBack.front()->typedData && !readBack.front()->typedData->empty()) {
        const auto& first = *readBack.front();
        const auto& cells = first.typedData->front();
        for (std::size_t i = 0; i < first.columns.size() && i < cells.size(); ++i)
            written.insert_or_assign(first.columns[i], cells[i]);
    }
    applyValues(result, row, written);
    outcome.changedRows.insert(row);
    outcome.changedColumns = allColumns(result);
}

void EditedResult::saveInsert(SQLiteResult& result, std::size_t row, const std::string& pragma,
                              SaveOutcome& outcome, std::optional<SQLiteError>& error) {
    const auto values = orderedValues(result, editedResults_[row]);
    for (const auto& [name, value] : values)
        if (auto index = columnIndex(result, name)) outcome.changedColumns.insert(*index);
    const bool withoutRowID = table_->isWithoutRowIDTable();
    const std::vector<std::string> keyNames = keyNamesOf(*table_);
    const std::string script = EditStatements::insertScript(pragma, table_->name(), values,
                                                            withoutRowID ? keyNames : std::vector<std::string>{});
    const std::size_t insertIndex = pragma.empty() ? 0 : 1;

    enum class ReadBackKind { none, rows, wholeTable };
    ReadBackKind kind = ReadBackKind::none;
    std::optional<SQLiteError> rowError;
    bool insertedRow = false, zeroRows = false;
    Results readBack;
    const bool opened = withConnection(
        *table_->database(),
        [&](SQLiteDatabase& connection) {
            const Results results = connection.execute(script);
            if ((rowError = lastError(results))) return;
            if (results.size() <= insertIndex) {
                rowError = SQLiteError{-1, localizedUnknownError()};
                return;
            }
            const SQLiteResult& insert = *results[insertIndex];
            if (insert.rowsAffected == 0) {
                zeroRows = true;
                return;
            }
            insertedRow = true;
            std::string statement;
            if (withoutRowID) {
                // The key as stored (defaults and affinity applied), as typed literals.
                if (!insert.typedData || insert.typedData->empty()) return;
                const auto& cells = insert.typedData->front();
                EditStatements::ColumnValueList keyValues;
                for (std::size_t k = 0; k < keyNames.size() && k < cells.size(); ++k)
                    keyValues.emplace_back(keyNames[k], cells[k]);
                statement = EditStatements::keyReadBack(table_->selectAllSQL(), keyValues);
                kind = ReadBackKind::rows;
            } else if (!table_->availableRowIDAlias().empty()) {
                const auto& idResult = results.size() > insertIndex + 1 ? results[insertIndex + 1] : nullptr;
                if (!idResult || !idResult->typedData || idResult->typedData->empty() ||
                    idResult->typedData->front().empty())
                    return;
                statement = EditStatements::rowIDReadBack(table_->selectAllSQL(), table_->availableRowIDAlias(),
                                                          idResult->typedData->front().front());
                kind = ReadBackKind::rows;
            } else {
                statement = EditStatements::wholeTableReadBack(table_->selectAllSQL());
                kind = ReadBackKind::wholeTable;
            }
            readBack = connection.execute(statement);
        },
        rowError);
    if (!opened || rowError) {
        error = rowError;  // nothing was inserted: the row stays pending
        return;
    }
    // From here on the entry goes whatever the read-back gives, so the row is never written twice.
    editedResults_.erase(row);
    if (zeroRows) {
        outcome.changedRows.insert(row);
        outcome.changedColumns = allColumns(result);
        return;
    }
    outcome.inserted = insertedRow;
    if (auto readError = lastError(readBack)) {
        error = readError;  // in the database, shown after the next load
        return;
    }
    if (readBack.empty() || !readBack.front()) return;
    const SQLiteResult& fresh = *readBack.front();
    if (kind == ReadBackKind::rows) {
        result.appendRows(fresh);
        outcome.changedRows.insert(row);
        outcome.changedColumns = allColumns(result);
    } else if (kind == ReadBackKind::wholeTable && fresh.columns == result.columns) {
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
    const std::string pragma = EditStatements::foreignKeyPragma(state);
    std::vector<std::size_t> updates, inserts;
    for (const auto& [row, values] : editedResults_) {
        if (values.empty()) continue;
        (row < rowCount ? updates : inserts).push_back(row);
    }
    if (!table_->hasPrimaryKey()) {
        if (!updates.empty()) error = missingPrimaryKeyError();
    } else {
        for (std::size_t row : updates) saveUpdate(result, row, pragma, outcome, error);
    }
    for (std::size_t row : inserts) saveInsert(result, row, pragma, outcome, error);
    return outcome;
}

EditedResult::IndexSet EditedResult::deleteStatements(SQLiteResult& result, const IndexSet& rows,
                                                      CMDatabaseConstants::ForeignKeyConstraintsState state,
                                                      std::optional<SQLiteError>& error) {
    IndexSet deleted;
    if (!table_ || !table_->database()) return deleted;
    if (!table_->hasPrimaryKey()) {
        error = missingPrimaryKeyError();
        return deleted;
    }
    const std::string pragma = EditStatements::foreignKeyPragma(state);
    for (std::size_t row : rows) {
        std::string whereText;
        try {
            whereText = whereClause(result, row);
        } catch (const SQLiteError& keyError) {
            error = keyError;
            continue;
        }
        std::optional<SQLiteError> rowError;
        const bool opened = withConnection(
            *table_->database(),
            [&](SQLiteDatabase& connection) {
                rowError = runChangingOneRow(connection, pragma, EditStatements::deleteBody(table_->name(), whereText));
            },
            rowError);
        if (!opened || rowError) {
            error = rowError;
            continue;
        }
        deleted.insert(row);
    }
    result.removeRows(deleted);
    return deleted;
}

}  // namespace cobblemere
