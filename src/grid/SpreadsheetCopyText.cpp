/*
 * Turns database values into text for copying: whole rows as comma-separated text, or one cell as
 * it stands. Rows pass through spreadsheetCSVField, where blobs become empty fields, while a
 * single blob cell goes to spreadsheetHexString. The length and prefix functions let a caller
 * judge or cut a value without building its full copy.
 */
#include "grid/SpreadsheetCopyText.h"

namespace cobblemere {

std::string spreadsheetCSVField(const SQLiteValue& value) {
    if (!value.isText()) return {};
    const std::string& text = value.textValue();
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string field;
    field.reserve(text.size() + 2);
    field.push_back('"');
    for (char c : text) {
        if (c == '"') field.push_back('"');
        field.push_back(c);
    }
    field.push_back('"');
    return field;
}

std::string makeSpreadsheetCSVText(const std::vector<std::vector<SQLiteValue>>& rows) {
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) out += "\r\n";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c > 0) out.push_back(',');
            out += spreadsheetCSVField(rows[r][c]);
        }
    }
    return out;
}

std::string spreadsheetHexString(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    if (bytes.empty()) return out;
    // Each byte takes two digits and a blank, less the blank before the first: 3 bytes need 8
    // characters. The return above keeps the subtraction from wrapping for no bytes.
    out.reserve(bytes.size() * 3 - 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out.push_back(' ');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

std::string spreadsheetCellCopyText(const SQLiteValue& value) {
    switch (value.kind()) {
    case SQLiteValue::Kind::text:
        return value.textValue();
    case SQLiteValue::Kind::blob:
        return spreadsheetHexString(value.blobValue());
    case SQLiteValue::Kind::null:
        return {};
    }
    return {};
}

// Must stay in step with spreadsheetCellCopyText, whose result size it predicts. The empty blob is
// handled apart because 0 * 3 - 1 would wrap to a huge unsigned number.
std::size_t spreadsheetCellCopyLength(const SQLiteValue& value) {
    switch (value.kind()) {
    case SQLiteValue::Kind::text:
        return value.textValue().size();
    case SQLiteValue::Kind::blob:
        return value.blobValue().empty() ? 0 : value.blobValue().size() * 3 - 1;
    case SQLiteValue::Kind::null:
        return 0;
    }
    return 0;
}

std::string_view spreadsheetTextPrefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Reading text[end] is valid because the text is longer than limit. With limit 4 and bytes 61
    // 62 63 E2 82 AC, end steps from 82 back to E2 and the result is the first three bytes.
    std::size_t end = limit;
    // Step back over continuation bytes so the cut falls before a sequence's lead byte.
    // A sequence is at most four bytes, so at most three steps (invalid input is cut as is).
    while (end > 0 && limit - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace cobblemere
