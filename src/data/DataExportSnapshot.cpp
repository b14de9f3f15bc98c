/*
 * Copies what a data screen holds at one moment and later makes export texts from that copy,
 * whatever the screen does meanwhile. take() copies the result, adds the row being entered as an
 * ordinary last row and keeps the selection; exportText() puts the copy into a manager of its own
 * and picks rows and columns by range. The whole-table range is the exception: it queries the
 * shared table again. SQLite errors come back as values and are not thrown.
 */
#include "data/DataExportSnapshot.h"

#include "foundation/LocalizedTexts.h"

#include <algorithm>
#include <set>
#include <vector>

namespace cobblemere {

DataExportSnapshot DataExportSnapshot::take(const CMSQLiteResultManager& manager,
                                            std::optional<SpreadsheetSelection> selection, std::size_t visibleColumns) {
    DataExportSnapshot snapshot;
    // Without a result an empty one is used, so result_ is set for exportText(), which
    // dereferences it unchecked.
    auto copy =
        manager.sqliteResult ? std::make_shared<SQLiteResult>(*manager.sqliteResult) : std::make_shared<SQLiteResult>();
    // The added row below is pushed into typedData, which therefore has to exist.
    if (!copy->typedData) copy->typedData.emplace();
    if (manager.isAddingRow && manager.sqliteResult) {
        // The new row is read from its own pending values only, at its own index.
        const std::size_t addedRow = manager.sqliteResult->typedData ? manager.sqliteResult->typedData->size() : 0;
        SQLiteResult::Row row;
        row.reserve(copy->columns.size());
        for (std::size_t column = 0; column < copy->columns.size(); ++column) {
            std::optional<SQLiteValue> typed;
            // With 3 stored rows the pending values are looked up at index 3, and the copy gets a
            // fourth row. Columns without a pending value become NULL. Pending edits of stored
            // rows are not merged; the copy keeps their stored values.
            if (manager.editedResult()) typed = manager.editedResult()->editedValue(addedRow, copy->columns[column]);
            row.push_back(typed ? *typed : SQLiteValue::null());
        }
        copy->typedData->push_back(std::move(row));
    }
    snapshot.result_ = std::move(copy);
    // The table is shared, not copied.
    snapshot.table_ = manager.table();
    snapshot.selection_ = selection;
    snapshot.visibleColumns_ = visibleColumns;
    return snapshot;
}

ExportTextResult DataExportSnapshot::exportText(const ExportDataProtocolExportType& exportType) const {
    // A private manager over the copy: nothing here touches the screen's own.
    CMSQLiteResultManager manager;
    manager.setTable(table_);
    manager.sqliteResult = std::make_shared<SQLiteResult>(*result_);
    const std::size_t rowCount = result_->typedData ? result_->typedData->size() : 0;
    try {
        switch (exportType.rangeType().kind()) {
        case ExportDataProtocolExportRangeType::Kind::selectedFields: {
            // No selection, no rows or no visible columns gives an empty text, not an error.
            if (!selection_ || rowCount == 0 || visibleColumns_ == 0) return std::string();
            const auto begin = selection_->beginIndexPath;
            const auto end = selection_->endIndexPath;
            std::set<std::size_t> rows;
            // Clamps the selection to the rows present, in signed numbers so that a negative start
            // becomes 0. With 5 rows, sections 3 to 9 give lastRow 4 and rows 3 and 4.
            const auto lastRow = std::min<std::int64_t>(end.section, static_cast<std::int64_t>(rowCount) - 1);
            for (auto row = std::max<std::int64_t>(begin.section, 0); row <= lastRow; ++row)
                rows.insert(static_cast<std::size_t>(row));
            std::vector<std::size_t> columns;
            // Clamped to the visible columns, not to those of the result: with 4 visible, items 2
            // to 7 give columns 2 and 3.
            const auto lastColumn = std::min<std::int64_t>(end.item, static_cast<std::int64_t>(visibleColumns_) - 1);
            for (auto column = std::max<std::int64_t>(begin.item, 0); column <= lastColumn; ++column)
                columns.push_back(static_cast<std::size_t>(column));
            // Also reached when the selection lies wholly outside the rows or columns, or ends
            // before it begins.
            if (rows.empty() || columns.empty()) return std::string();
            return manager.exportText(rows, exportType, columns);
        }
        case ExportDataProtocolExportRangeType::Kind::displayingRows: {
            std::set<std::size_t> rows;
            for (std::size_t row = 0; row < rowCount; ++row) rows.insert(row);
            std::vector<std::size_t> columns;
            // Takes every column of the result; visibleColumns_ plays no part in this range.
            for (std::size_t column = 0; column < result_->columns.size(); ++column) columns.push_back(column);
            return manager.exportText(rows, exportType, columns);
        }
        case ExportDataProtocolExportRangeType::Kind::wholeTable: {
            std::optional<SQLiteError> error;
            // Reads the table at the time of this call, on the calling thread, so the text can
            // differ from the copied rows.
            auto text = manager.exportWholeTableText(exportType, error);
            if (!text) return error ? *error : SQLiteError{-1, localizedExportTypeNotSupported()};
            return *text;
        }
        case ExportDataProtocolExportRangeType::Kind::table:
            // This range has no text here and ends in the "not supported" error below.
            break;
        }
    } catch (const SQLiteError& error) {
        return error;
    }
    return SQLiteError{-1, localizedExportTypeNotSupported()};
}

}  // namespace cobblemere
