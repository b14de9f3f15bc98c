#pragma once

#include "database/SQLiteRows.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cobblemere {

// The rows of an export: absent means every row in order; present, the rows at those positions
// in ascending order (a set holds each position once).
using ExportRowSelection = std::optional<std::set<std::size_t>>;
// The columns of an export, in the list's order (it may reorder columns); absent means every
// column in order.
using ExportColumnSelection = std::optional<std::vector<std::size_t>>;

// Rows of values convert to it.
using ExportRows = SQLiteRows;

// Every export maker checks its positions before writing anything: a row position past the
// rows, or a column position past the names or past a selected row's cells, throws
// SQLiteError (code -1) naming the position. `columnCount` is the number of column names
// (absent when the maker writes rows of any length, as CSV without a column selection does).
void checkExportPositions(const ExportRows& rows, const ExportRowSelection& rowSelection,
                          std::optional<std::size_t> columnCount, const ExportColumnSelection& columnSelection);

// Calls `body(row)` for each selected row in ascending order.
template <typename Body>
void forEachSelectedRow(const ExportRows& rows, const ExportRowSelection& rowSelection, Body&& body) {
    if (rowSelection) {
        for (std::size_t index : *rowSelection) body(rows[index]);
    } else {
        for (const auto& row : rows) body(row);
    }
}

// Keeps room in a growing export text for the rows still to come, at the average size of the
// rows written so far plus a half (later rows tend to be longer: larger numbers), so that the
// text is rarely copied as it grows; room never written to costs no memory. Called after each
// row.
inline void reserveForRemainingRows(std::string& out, std::size_t written, std::size_t total) {
    if (written == 0 || written >= total) return;
    const std::size_t average = out.size() / written + 1;
    const std::size_t remaining = total - written;
    if (written < 16 || out.capacity() - out.size() >= average * 4) return;
    out.reserve(out.size() + average * remaining + average * remaining / 2 + 64);
}

// The positions first…last in ascending order, whichever of the two is given first; the
// rectangle of a grid selection becomes its rows and its columns this way.
std::vector<std::size_t> positionsBetween(std::size_t first, std::size_t last);
std::set<std::size_t> rowSetBetween(std::size_t first, std::size_t last);
// 0 up to count - 1.
std::set<std::size_t> allRows(std::size_t count);

}  // namespace cobblemere
