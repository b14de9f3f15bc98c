/*
 * Appends rows as CSV or JSON to a string the caller owns. A factory writes the opening text and
 * prepares what the rows need; writeRow is then called per row, and finish once at the end.
 * Separators go before a row and depend on the row count, not on the string's content, so emptying
 * the string between rows does not disturb them.
 */
#include "transfer/ExportTextWriter.h"

#include "transfer/JSONText.h"
#include "transfer/SafeCSVField.h"

namespace cobblemere {

ExportTextWriter ExportTextWriter::csv(std::string& out, std::string_view delimiter,
                                       const std::optional<std::vector<std::string>>& header,
                                       const ExportColumnSelection& columnSelection) {
    ExportTextWriter writer(Format::csv, out);
    writer.delimiter_ = delimiter;
    writer.columnSelection_ = columnSelection;
    if (header) {
        const std::size_t before = out.size();
        appendCSVLine(out, delimiter, columnSelection, *header);
        // A header that appended nothing gets no line break either, so the text does not start
        // with a blank line.
        if (out.size() > before) out.append("\r\n");
    }
    return writer;
}

ExportTextWriter ExportTextWriter::json(std::string& out, const std::vector<std::string>& columnNames,
                                        const ExportColumnSelection& columnSelection) {
    ExportTextWriter writer(Format::json, out);
    const std::size_t count = columnSelection ? columnSelection->size() : columnNames.size();
    writer.columns_.resize(count);
    writer.keys_.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        writer.columns_[j] = columnSelection ? (*columnSelection)[j] : j;
        // Separator, indentation and escaped name are joined once here, so that writeRow only
        // copies them for each row.
        writer.keys_[j] = j == 0 ? "    " : ",\n    ";
        appendJSONString(writer.keys_[j], columnNames[writer.columns_[j]]);
        writer.keys_[j].append(": ");
    }
    out.append("[\n");
    return writer;
}

void ExportTextWriter::writeRow(const SQLiteRowView& row) {
    std::string& out = *out_;
    if (format_ == Format::csv) {
        if (rows_ > 0) out.append("\r\n");
        appendCSVLine(out, delimiter_, columnSelection_, row);
    } else {
        out.append(rows_ == 0 ? "  {\n" : ",\n  {\n");
        for (std::size_t j = 0; j < keys_.size(); ++j) {
            out.append(keys_[j]);
            appendJSONCell(out, row[columns_[j]]);
        }
        out.append("\n  }");
    }
    ++rows_;
}

void ExportTextWriter::finish() {
    // With no rows the text is "[", two newlines and "]", still a valid empty array. CSV needs no
    // closing.
    if (format_ == Format::json) out_->append("\n]");
}

}  // namespace cobblemere
