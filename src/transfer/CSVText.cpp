#include "transfer/CSVText.h"

#include "transfer/SafeCSVField.h"

namespace cobblemere {

namespace {

template <typename Items>
void appendLine(std::string& out, std::string_view delimiter, const ExportColumnSelection& columnSelection,
                const Items& items) {
    const std::size_t count = columnSelection ? columnSelection->size() : items.size();
    for (std::size_t j = 0; j < count; ++j) {
        if (j > 0) out.append(delimiter);
        appendSafeCSVField(out, items[columnSelection ? (*columnSelection)[j] : j], delimiter);
    }
}

}  // namespace

std::string csvDelimiterText(CSVDelimiter delimiter) {
    switch (delimiter) {
    case CSVDelimiter::tab: return "\t";
    case CSVDelimiter::comma: return ",";
    case CSVDelimiter::semicolon: return ";";
    }
    return ",";
}

std::string csvHeaderLine(std::string_view delimiter, const ExportColumnSelection& columnSelection,
                          const std::vector<std::string>& header) {
    std::string out;
    appendLine(out, delimiter, columnSelection, header);
    return out;
}

std::string csvRowLine(std::string_view delimiter, const ExportColumnSelection& columnSelection,
                       const std::vector<SQLiteValue>& row) {
    std::string out;
    appendLine(out, delimiter, columnSelection, row);
    return out;
}

std::string csvRowLine(std::string_view delimiter, const ExportColumnSelection& columnSelection,
                       const SQLiteRowView& row) {
    std::string out;
    appendLine(out, delimiter, columnSelection, row);
    return out;
}

std::string makeCSVText(const ExportRows& rows, const ExportRowSelection& rowSelection,
                        const std::optional<std::vector<std::string>>& header, std::string_view delimiter,
                        const ExportColumnSelection& columnSelection) {
    if (header) checkExportPositions({}, std::nullopt, header->size(), columnSelection);
    checkExportPositions(rows, rowSelection, std::nullopt, columnSelection);

    std::string out;
    const std::size_t rowCount = rowSelection ? rowSelection->size() : rows.size();
    if (header) {
        appendLine(out, delimiter, columnSelection, *header);
        if (!out.empty()) out.append("\r\n");
    }
    std::size_t written = 0;
    forEachSelectedRow(rows, rowSelection, [&](const SQLiteRowView& row) {
        if (written > 0) out.append("\r\n");
        appendLine(out, delimiter, columnSelection, row);
        reserveForRemainingRows(out, ++written, rowCount);
    });
    return out;
}

}  // namespace cobblemere
