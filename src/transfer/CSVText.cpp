/*
 * Turns headers and rows into CSV text, as single lines or as a whole document. The line functions
 * build one line in a fresh string through appendCSVLine and check no positions. makeCSVText
 * checks all positions first, then streams the selected rows through an ExportTextWriter into one
 * string.
 */
#include "transfer/CSVText.h"

#include "transfer/ExportTextWriter.h"
#include "transfer/SafeCSVField.h"

namespace cobblemere {

std::string csvDelimiterText(CSVDelimiter delimiter) {
    switch (delimiter) {
    case CSVDelimiter::tab:
        return "\t";
    case CSVDelimiter::comma:
        return ",";
    case CSVDelimiter::semicolon:
        return ";";
    }
    // Reached by a value that no case names, which then counts as a comma.
    return ",";
}

std::string csvHeaderLine(std::string_view delimiter, const ExportColumnSelection& columnSelection,
                          const std::vector<std::string>& header) {
    std::string out;
    appendCSVLine(out, delimiter, columnSelection, header);
    return out;
}

std::string csvRowLine(std::string_view delimiter, const ExportColumnSelection& columnSelection,
                       const std::vector<SQLiteValue>& row) {
    std::string out;
    appendCSVLine(out, delimiter, columnSelection, row);
    return out;
}

std::string csvRowLine(std::string_view delimiter, const ExportColumnSelection& columnSelection,
                       const SQLiteRowView& row) {
    std::string out;
    appendCSVLine(out, delimiter, columnSelection, row);
    return out;
}

std::string makeCSVText(const ExportRows& rows, const ExportRowSelection& rowSelection,
                        const std::optional<std::vector<std::string>>& header, std::string_view delimiter,
                        const ExportColumnSelection& columnSelection) {
    // Both checks run before any text is made, so a bad position throws at once. The header is
    // checked against its own length, apart from the rows.
    if (header) checkExportPositions({}, std::nullopt, header->size(), columnSelection);
    checkExportPositions(rows, rowSelection, std::nullopt, columnSelection);

    std::string out;
    const std::size_t rowCount = rowSelection ? rowSelection->size() : rows.size();
    auto writer = ExportTextWriter::csv(out, delimiter, header, columnSelection);
    std::size_t written = 0;
    forEachSelectedRow(rows, rowSelection, [&](const SQLiteRowView& row) {
        writer.writeRow(row);
        // Called after the row is in `out`, so the estimate can use the size of the rows written
        // so far.
        reserveForRemainingRows(out, ++written, rowCount);
    });
    writer.finish();
    return out;
}

}  // namespace cobblemere
