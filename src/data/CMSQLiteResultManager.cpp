/*
 * Answers the grid from two layers: the loaded result and an edit model holding pending values by
 * row index and column name. Reads prefer the pending layer; setValue, deleteRows and commitEdits
 * do nothing without a result or an edit model. Exports take their text from the loaded result or
 * from a fresh query, not from pending edits. Since pending values are tied to row indexes, a
 * newly loaded result has to be followed by resetEditedResult().
 */
#include "data/CMSQLiteResultManager.h"

#include "database/CMDatabaseProtocol.h"
#include "foundation/LocalizedTexts.h"
#include "foundation/preferences/Preferences.h"
#include "transfer/SQLiteResultExport.h"
#include "transfer/StatementExportTable.h"

namespace cobblemere {

namespace {

// Gives 0 when there is no typedData, so a check of a row against this count also guards the
// dereference of typedData that follows it.
std::size_t rowCountOf(const SQLiteResult& result) { return result.typedData ? result.typedData->size() : 0; }

const CMDatabaseTableProtocol& requireTable(const std::shared_ptr<CMDatabaseTableKindProtocol>& table) {
    // The cast of a null pointer gives null, so a missing table throws just as a view does.
    const auto* asTable = dynamic_cast<const CMDatabaseTableProtocol*>(table.get());
    if (!asTable) throw SQLiteError{-1, localizedExportTypeNotSupported()};
    return *asTable;
}

// The text of the chosen rows and columns of `result`; `columns` absent means all.
std::string exportOf(const SQLiteResult& result, const std::shared_ptr<CMDatabaseTableKindProtocol>& table,
                     const std::set<std::size_t>& rows, const ExportDataProtocolExportType& exportType,
                     const ExportColumnSelection& columns) {
    // Only the two statement kinds need a real table; the default branch also serves views. The
    // options held must match the kind, or std::get throws.
    switch (exportType.kind()) {
    case ExportDataProtocolExportType::Kind::insertStatement: {
        const auto& options = std::get<ExportDataProtocolExportType::InsertStatementOptions>(exportType.options());
        return insertStatementsText(result, statementExportTable(requireTable(table)), rows, options.includeCreateTable,
                                    options.includeTransaction, columns);
    }
    case ExportDataProtocolExportType::Kind::updateStatement: {
        const auto& options = std::get<ExportDataProtocolExportType::UpdateStatementOptions>(exportType.options());
        return updateStatementsText(result, statementExportTable(requireTable(table)), rows, options.includeTransaction,
                                    columns);
    }
    default:
        return cobblemere::exportText(result, rows, exportType, columns);
    }
}

}  // namespace

void CMSQLiteResultManager::setTable(std::shared_ptr<CMDatabaseTableKindProtocol> table) {
    table_ = std::move(table);
    // Must follow the assignment, because the reset builds the edit model from table_.
    resetEditedResult();
}

void CMSQLiteResultManager::resetEditedResult() {
    auto asTable = std::dynamic_pointer_cast<const CMDatabaseTableProtocol>(table_);
    // A view or a null table fails the cast and leaves no edit model, which is what turns editing
    // off.
    editedResult_ = asTable ? std::make_shared<EditedResult>(std::move(asTable)) : nullptr;
    isAddingRow = false;
}

SQLiteValue CMSQLiteResultManager::value(std::size_t column, std::size_t row) const {
    if (!sqliteResult || column >= sqliteResult->columns.size()) return SQLiteValue::null();
    if (editedResult_)
        if (auto pending = editedResult_->editedValue(row, sqliteResult->columns[column])) return *pending;
    // Comes after the pending lookup because the row being added lies past the stored rows. With 3
    // stored rows it has index 3: its pending values are returned above, and its untouched cells
    // end here as NULL.
    if (row >= rowCountOf(*sqliteResult)) return SQLiteValue::null();
    const auto& cells = (*sqliteResult->typedData)[row];
    // A stored row may hold fewer cells than there are columns; the rest read as NULL.
    return column < cells.size() ? cells[column] : SQLiteValue::null();
}

bool CMSQLiteResultManager::setValue(std::size_t row, std::size_t column, SQLiteValue newValue) {
    if (!sqliteResult || !editedResult_ || column >= sqliteResult->columns.size()) return false;
    // Compares with the value shown, not the stored one. With 5 stored and 7 pending, typing 7
    // returns false, while typing 5 passes here, drops the pending value below and returns true
    // because the shown value changes.
    if (value(column, row) == newValue) return false;
    const auto& name = sqliteResult->columns[column];
    // Typing that brings a stored cell back to its stored value leaves nothing to write, so Done
    // never writes that value over another program's change.
    if (row < rowCountOf(*sqliteResult)) {
        const auto& cells = (*sqliteResult->typedData)[row];
        if (column < cells.size() && cells[column] == newValue) {
            editedResult_->restoreEditedValue(row, name, std::nullopt, false);
            return true;
        }
    }
    // The row being added skips the stored comparison above, as its index equals the stored row
    // count, and so its values go straight into the edit model.
    editedResult_->setEditedValue(row, name, std::move(newValue));
    return true;
}

CMSQLiteResultManager::IndexSet CMSQLiteResultManager::deleteRows(const IndexSet& rows,
                                                                  std::optional<SQLiteError>& error) {
    // This early return leaves `error` as the caller passed it.
    if (!sqliteResult || !editedResult_) return {};
    return editedResult_->deleteStatements(*sqliteResult, rows, Preferences::general().foreignKeyConstraintsState(),
                                           error);
}

std::optional<std::pair<CMSQLiteResultManager::IndexSet, CMSQLiteResultManager::IndexSet>>
CMSQLiteResultManager::commitEdits(std::optional<SQLiteError>& error) {
    // Nothing pending gives nullopt and leaves `error` untouched.
    if (!sqliteResult || !editedResult_ || editedResult_->editedResults().empty()) return std::nullopt;
    auto outcome =
        editedResult_->saveStatements(*sqliteResult, Preferences::general().foreignKeyConstraintsState(), error);
    // A new row that was not inserted stays on display with its pending values. The pair is
    // returned whatever saveStatements put in `error`, so callers have to look at both.
    if (outcome.inserted) isAddingRow = false;
    return std::make_pair(std::move(outcome.changedRows), std::move(outcome.changedColumns));
}

std::string CMSQLiteResultManager::exportText(const IndexSet& rows, const ExportDataProtocolExportType& exportType,
                                              const std::vector<std::size_t>& columns) const {
    if (!sqliteResult) return {};
    return exportOf(*sqliteResult, table_, rows, exportType, columns);
}

std::optional<std::string> CMSQLiteResultManager::exportWholeTableText(const ExportDataProtocolExportType& exportType,
                                                                       std::optional<SQLiteError>& error) const {
    error.reset();
    if (!table_ || !table_->database()) {
        error = SQLiteError{-1, localizedExportTypeNotSupported()};
        return std::nullopt;
    }
    std::optional<SQLiteError> runError;
    const auto results = table_->database()->executeSQLWithoutPrepare(table_->selectAllSQL(), runError);
    if (!results || results->empty() || !results->front() || results->front()->error) {
        // The statement's own error is preferred, then the error of the run, and an unknown error
        // when neither says why.
        if (results && !results->empty() && results->front() && results->front()->error)
            error = results->front()->error;
        else
            error = runError ? *runError : SQLiteError{-1, localizedUnknownError()};
        return std::nullopt;
    }
    const SQLiteResult& fresh = *results->front();
    std::set<std::size_t> all;
    for (std::size_t i = 0; i < rowCountOf(fresh); ++i) all.insert(i);
    // Turns a thrown SQLiteError into the out-parameter. A statement export of a view, for
    // instance, runs the query first and then fails here with code -1.
    try {
        return exportOf(fresh, table_, all, exportType, std::nullopt);
    } catch (const SQLiteError& exportError) {
        error = exportError;
        return std::nullopt;
    }
}

}  // namespace cobblemere
