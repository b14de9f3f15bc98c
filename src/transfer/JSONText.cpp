/*
 * Turns strings, cells and whole row sets into JSON text. makeJSONText checks the positions, then
 * hands each selected row to an ExportTextWriter, which comes back here for its parts:
 * appendJSONString for the keys and appendJSONCell for the values. Text with invalid UTF-8 is
 * repaired and numbers outside JSON's grammar become strings.
 */
#include "transfer/JSONText.h"

#include "foundation/UTF8Text.h"
#include "platform/PropertyValue.h"
#include "transfer/ExportTextWriter.h"

#include <algorithm>

namespace cobblemere {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number grammar of JSON: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJSONNumber(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    // Rejects "", "-", "+1" and ".5", none of which has a digit where the integer part must start.
    if (i >= t.size() || !isDigit(t[i])) return false;
    // A leading zero stands alone: for "01" the index stops at 1 and the length test at the end
    // fails.
    if (t[i] == '0') {
        ++i;
    } else {
        while (i < t.size() && isDigit(t[i])) ++i;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (i >= t.size() || !isDigit(t[i])) return false;
        while (i < t.size() && isDigit(t[i])) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (i >= t.size() || !isDigit(t[i])) return false;
        while (i < t.size() && isDigit(t[i])) ++i;
    }
    return i == t.size();
}

void appendJSONNumber(std::string& out, std::string_view text) {
    // A number text JSON cannot hold as a number (SQLite's "Inf" and "-Inf", or a text typed
    // as a number elsewhere) keeps its text as a string, so that the output stays valid and
    // nothing is lost.
    if (isJSONNumber(text))
        out.append(text);
    else
        appendJSONString(out, text);
}

// Copies unescaped bytes in runs: start marks the first byte not yet copied, and a run is flushed
// when a character needs an escape. The text must already be valid UTF-8, because bytes from 0x80
// up pass through unchanged.
void appendEscapedValidUTF8(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // JSON also allows a bare slash, but it is escaped here, so a/b is written as a\/b.
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
        out.append(text.data() + start, i - start);
        start = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '/':
            out.append("\\/");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escape, sizeof escape);
        }
        }
    }
    // Flushes what follows the last escape, or the whole text when nothing needed one.
    out.append(text.data() + start, text.size() - start);
}

}  // namespace

void appendJSONCell(std::string& out, const SQLiteCell& cell) {
    SQLiteNumberText buffer;
    switch (cell.type()) {
    case SQLiteCellType::null:
        out.append("null");
        return;
    case SQLiteCellType::blob:
        // The Base64 alphabet has no quote or backslash, so the bytes go between quotes without
        // the escaping pass.
        out.push_back('"');
        appendBase64(out, cell.blobBytes());
        out.push_back('"');
        return;
    case SQLiteCellType::integer:
        out.append(cell.textView(buffer));
        return;
    case SQLiteCellType::text:
        appendJSONString(out, cell.textView(buffer));
        return;
    default:
        appendJSONNumber(out, cell.textView(buffer));
    }
}

void appendJSONString(std::string& out, std::string_view text) {
    out.push_back('"');
    // Pure ASCII is valid UTF-8, so the validity check runs only when a byte of 0x80 or more is
    // found.
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii || isValidUTF8(text))
        appendEscapedValidUTF8(out, text);
    else
        appendEscapedValidUTF8(out, utf8Repaired(text));
    out.push_back('"');
}

std::string jsonStringText(std::string_view text) {
    std::string out;
    appendJSONString(out, text);
    return out;
}

std::string makeJSONText(const ExportRows& rows, const ExportRowSelection& rowSelection,
                         const std::optional<std::vector<std::string>>& columnNames,
                         const ExportColumnSelection& columnSelection) {
    // Absent column names give an empty string, not an empty array.
    if (!columnNames) return {};
    // Must come first, since the size estimate and the writer both index the names by these
    // positions.
    checkExportPositions(rows, rowSelection, columnNames->size(), columnSelection);

    // Room for the first rows; later rows reserve at the average size of those written.
    const std::size_t columnCount = columnSelection ? columnSelection->size() : columnNames->size();
    // The 10 added per key is the fixed text around it: comma, newline, four spaces, two quotes,
    // colon and space.
    std::size_t keyBytes = 0;
    for (std::size_t j = 0; j < columnCount; ++j)
        keyBytes += (*columnNames)[columnSelection ? (*columnSelection)[j] : j].size() + 10;
    std::string out;
    const std::size_t rowCount = rowSelection ? rowSelection->size() : rows.size();
    // Matches the 16 rows that reserveForRemainingRows waits for, so the first reservation serves
    // until a measured average takes over.
    constexpr std::size_t sampleRows = 16;
    // For 100 rows of one column named "id", keyBytes is 12 and this reserves 16 * (12 + 8 + 12) +
    // 8 = 520 bytes.
    out.reserve(std::min(rowCount, sampleRows) * (keyBytes + columnCount * 8 + 12) + 8);
    // The writer keeps a pointer to out, so the string object must stay in place until finish; its
    // buffer may grow.
    auto writer = ExportTextWriter::json(out, *columnNames, columnSelection);
    std::size_t written = 0;
    forEachSelectedRow(rows, rowSelection, [&](const SQLiteRowView& row) {
        writer.writeRow(row);
        // Counting before the call includes the row just written in the average.
        reserveForRemainingRows(out, ++written, rowCount);
    });
    writer.finish();
    return out;
}

}  // namespace cobblemere
