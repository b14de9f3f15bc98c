#pragma once

#include "foundation/preferences/CSVDelimiter.h"
#include "transfer/ExportSelection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// "\t", "," or ";".
std::string csvDelimiterText(CSVDelimiter delimiter);

// One CSV line without a line break: field j is entry j of the texts, or entry
// columnSelection[j] when a selection is given; fields joined by the delimiter. Positions are
// the caller's to check (checkExportPositions).
std::string csvHeaderLine(std::string_view delimiter, const ExportColumnSelection& columnSelection,
                          const std::vector<std::string>& header);
std::string csvRowLine(std::string_view delimiter, const ExportColumnSelection& columnSelection,
                       const std::vector<SQLiteValue>& row);
std::string csvRowLine(std::string_view delimiter, const ExportColumnSelection& columnSelection,
                       const SQLiteRowView& row);

// CSV text: the header line when a header is given, then the selected rows, lines separated
// by "\r\n" with none after the last row (a header without rows ends with "\r\n"). Throws
// SQLiteError (code -1) for a row or column position outside the rows or the header.
std::string makeCSVText(const ExportRows& rows, const ExportRowSelection& rowSelection,
                        const std::optional<std::vector<std::string>>& header, std::string_view delimiter,
                        const ExportColumnSelection& columnSelection);

}  // namespace cobblemere
