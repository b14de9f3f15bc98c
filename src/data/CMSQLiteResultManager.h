#pragma once

#include "data/EditedResult.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "database/SQLiteResult.h"
#include "transfer/ExportDataProtocolExportType.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cobblemere {

// The model behind a data screen's grid: the rows loaded from one table or view, the pending
// edits laid over them, the row being added, commit, deletion and export texts. Owned by one
// screen; one thread at a time.
class CMSQLiteResultManager {
public:
    using IndexSet = EditedResult::IndexSet;

    // The rows on display; after setting it the screen calls resetEditedResult().
    std::shared_ptr<SQLiteResult> sqliteResult;
    // True while a new row is shown after the stored ones (at the stored row count's index).
    bool isAddingRow = false;

    const std::shared_ptr<CMDatabaseTableKindProtocol>& table() const { return table_; }
    // Also resets the edit model.
    void setTable(std::shared_ptr<CMDatabaseTableKindProtocol> table);
    // Present only while the table is a table (views are not edited).
    const std::shared_ptr<EditedResult>& editedResult() const { return editedResult_; }

    // Drops every pending edit (a fresh model for a table, none for a view) and ends adding.
    void resetEditedResult();

    // The value the grid shows: the pending one, else NULL for the row being added, else the
    // stored one. NULL without a result and outside the result's columns or rows.
    SQLiteValue value(std::size_t column, std::size_t row) const;
    // Records a value that differs from the one shown (same kind, text and storage class, or
    // bytes); false when unchanged, or when nothing can be edited.
    bool setValue(std::size_t row, std::size_t column, SQLiteValue value);

    // Deletes the rows with the foreign-key setting of the preferences; the rows deleted.
    IndexSet deleteRows(const IndexSet& rows, std::optional<SQLiteError>& error);
    // Writes the pending edits; the changed rows and columns, or nothing when nothing was
    // pending. Ends adding once the new row was inserted.
    std::optional<std::pair<IndexSet, IndexSet>> commitEdits(std::optional<SQLiteError>& error);

    // The export text of the given rows and columns of the loaded result (empty without one).
    // Throws SQLiteError (code -1) for positions outside the result, and for statement exports
    // of anything but a table.
    std::string exportText(const IndexSet& rows, const ExportDataProtocolExportType& exportType,
                           const std::vector<std::size_t>& columns) const;
    // The export text of the whole table, read afresh on the calling thread; nothing with
    // `error` set when there is no table, or the table could not be read.
    std::optional<std::string> exportWholeTableText(const ExportDataProtocolExportType& exportType,
                                                    std::optional<SQLiteError>& error) const;

private:
    std::shared_ptr<CMDatabaseTableKindProtocol> table_;
    std::shared_ptr<EditedResult> editedResult_;
};

}  // namespace cobblemere
