#pragma once

#include "transfer/ExportSelection.h"

#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// A Markdown table of the selected rows and columns under a header of the column names: every
// column left-aligned and padded to its widest cell (widths in user-perceived characters),
// lines joined by "\n" with none after the last. NULL is an empty cell, a blob "[BLOB <size>]".
// A "|" in a cell is written "\|" and a line break "<br>", so that a cell never breaks the
// table. The empty text without column names. Throws SQLiteError (code -1) for a row or
// column position outside the rows or the names.
std::string makeMarkdownText(const ExportRows& rows, const ExportRowSelection& rowSelection,
                             const std::optional<std::vector<std::string>>& columnNames,
                             const ExportColumnSelection& columnSelection);

}  // namespace cobblemere
