#pragma once

#include "data/CMSQLiteResultManager.h"
#include "grid/SpreadsheetSelection.h"
#include "transfer/ExportDataProtocol.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace cobblemere {

// What an export needs from a data screen, copied on the screen's thread so that the export
// worker never reads the live result manager. The stored rows come as stored; a row being added
// is appended from its own typed values (NULL where nothing was typed).
class DataExportSnapshot {
public:
    // `selection` is in data coordinates; `visibleColumns` is the number of columns the grid
    // shows (the row-id alias column is not among them).
    static DataExportSnapshot take(const CMSQLiteResultManager& manager, std::optional<SpreadsheetSelection> selection,
                                   std::size_t visibleColumns);

    // The text of the export type's range: "Selected Fields" (the empty text without a
    // selection), "Displaying Rows" (every column, the alias included) or "Whole Table" (read
    // afresh); any other range fails with "The Export Type is Not Supported.".
    ExportTextResult exportText(const ExportDataProtocolExportType& exportType) const;

    const SQLiteResult* result() const { return result_.get(); }

private:
    std::shared_ptr<const SQLiteResult> result_;
    std::shared_ptr<CMDatabaseTableKindProtocol> table_;
    std::optional<SpreadsheetSelection> selection_;
    std::size_t visibleColumns_ = 0;
};

}  // namespace cobblemere
