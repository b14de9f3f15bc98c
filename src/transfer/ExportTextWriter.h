#pragma once

#include "transfer/ExportSelection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// Writes the CSV or JSON text of rows one row at a time, appending to a text the caller owns and
// may empty between rows (to hand each piece on). The whole-text makers write through it, so a
// text written piece by piece is byte for byte the text made at once. Positions are the
// caller's to check (checkExportPositions).
class ExportTextWriter {
public:
    // CSV: the header line first when a header is given; lines joined by "\r\n", none after
    // the last row (a header without rows ends with "\r\n").
    static ExportTextWriter csv(std::string& out, std::string_view delimiter,
                                const std::optional<std::vector<std::string>>& header,
                                const ExportColumnSelection& columnSelection);
    // JSON: "[", one object per row keyed by the selected columns' names, "]".
    static ExportTextWriter json(std::string& out, const std::vector<std::string>& columnNames,
                                 const ExportColumnSelection& columnSelection);

    void writeRow(const SQLiteRowView& row);
    // Closes the text (JSON's "]"); nothing may follow.
    void finish();

private:
    enum class Format { csv, json };
    ExportTextWriter(Format format, std::string& out) : format_(format), out_(&out) {}

    Format format_;
    std::string* out_;
    std::string delimiter_;
    ExportColumnSelection columnSelection_;
    std::vector<std::size_t> columns_;  // JSON: the cell of each key
    std::vector<std::string> keys_;     // JSON: each key with its indentation and separator
    std::size_t rows_ = 0;
};

}  // namespace cobblemere
