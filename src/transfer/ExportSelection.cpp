/*
 * Validates the row and column positions of an export, and builds position lists and sets from two
 * ends or a count. The check first finds the largest row and the widest column, so that one
 * comparison covers a whole selection, and then visits the selected rows, whose lengths may
 * differ.
 */
#include "transfer/ExportSelection.h"

#include "database/SQLiteError.h"
#include "platform/LocalizedString.h"

#include <algorithm>

namespace cobblemere {

namespace {

[[noreturn]] void throwRowOutside(std::size_t index, std::size_t count) {
    throw SQLiteError{-1, localizedFormat("Row %@ is outside the result of %@ rows.",
                                          {std::to_string(index), std::to_string(count)})};
}

[[noreturn]] void throwColumnOutside(std::size_t index, std::size_t count) {
    throw SQLiteError{-1, localizedFormat("Column %@ is outside the result of %@ columns.",
                                          {std::to_string(index), std::to_string(count)})};
}

}  // namespace

void checkExportPositions(const ExportRows& rows, const ExportRowSelection& rowSelection,
                          std::optional<std::size_t> columnCount, const ExportColumnSelection& columnSelection) {
    // The set is sorted, so its last element is the largest: with 3 rows, {0, 3} throws for row 3.
    // This must come before forEachSelectedRow, which indexes the rows by these positions.
    if (rowSelection && !rowSelection->empty() && *rowSelection->rbegin() >= rows.size())
        throwRowOutside(*rowSelection->rbegin(), rows.size());

    // The widest position a row must hold.
    std::optional<std::size_t> widest;
    if (columnSelection) {
        if (!columnSelection->empty()) widest = *std::max_element(columnSelection->begin(), columnSelection->end());
    } else if (columnCount && *columnCount > 0) {
        widest = *columnCount - 1;
    }
    // Nothing to compare when the column selection is empty, or when there is no selection and the
    // column count is zero or absent.
    if (!widest) return;
    if (columnCount && *widest >= *columnCount) throwColumnOutside(*widest, *columnCount);
    forEachSelectedRow(rows, rowSelection, [&](const SQLiteRowView& row) {
        if (*widest >= row.size()) throwColumnOutside(*widest, row.size());
    });
}

std::vector<std::size_t> positionsBetween(std::size_t first, std::size_t last) {
    if (first > last) std::swap(first, last);
    std::vector<std::size_t> out;
    out.reserve(last - first + 1);
    // The end test follows the push, so a last position at the top of size_t cannot wrap the
    // counter and loop forever.
    for (std::size_t i = first;; ++i) {
        out.push_back(i);
        if (i == last) break;
    }
    return out;
}

std::set<std::size_t> rowSetBetween(std::size_t first, std::size_t last) {
    const auto positions = positionsBetween(first, last);
    return {positions.begin(), positions.end()};
}

std::set<std::size_t> allRows(std::size_t count) {
    std::set<std::size_t> out;
    // Values arrive in ascending order, so the end hint makes each insertion constant time.
    for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), i);
    return out;
}

}  // namespace cobblemere
