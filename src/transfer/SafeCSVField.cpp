/*
 * Writes single CSV fields: the overloads for cell values hand their text to the text overload,
 * which applies the quoting rule, and the returning forms append to a fresh string.
 */
#include "transfer/SafeCSVField.h"

#include <cstring>

namespace cobblemere {

namespace {

bool needsEnclosing(std::string_view text, std::string_view delimiter) {
    if (delimiter.size() == 1) {
        const char d = delimiter[0];
        for (char c : text)
            if (c == '"' || c == '\n' || c == '\r' || c == d) return true;
        return false;
    }
    if (text.find_first_of("\"\n\r") != std::string_view::npos) return true;
    // An empty delimiter must be ruled out first, since find gives 0 for an empty search text and
    // every field would be enclosed.
    return !delimiter.empty() && text.find(delimiter) != std::string_view::npos;
}

}  // namespace

void appendSafeCSVField(std::string& out, std::string_view text, std::string_view delimiter) {
    if (!needsEnclosing(text, delimiter)) {
        out.append(text);
        return;
    }
    out.push_back('"');
    std::size_t start = 0;
    // Each pass copies up to and including the next quote and adds a second one: a"b gives a"" in
    // one pass, then the tail b, so the field reads "a""b".
    for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"', start)) {
        out.append(text.substr(start, quote + 1 - start));
        out.push_back('"');
        start = quote + 1;
    }
    out.append(text.substr(start));
    out.push_back('"');
}

void appendSafeCSVField(std::string& out, const SQLiteValue& value, std::string_view delimiter) {
    if (value.isText()) appendSafeCSVField(out, std::string_view(value.textValue()), delimiter);
}

void appendSafeCSVField(std::string& out, const SQLiteCell& cell, std::string_view delimiter) {
    SQLiteNumberText buffer;
    switch (cell.type()) {
    // Nothing is appended, but appendCSVLine still writes the delimiters, so later columns keep
    // their place.
    case SQLiteCellType::null:
    case SQLiteCellType::blob:
        return;
    default:
        appendSafeCSVField(out, cell.textView(buffer), delimiter);
    }
}

std::string safeCSVField(std::string_view text, std::string_view delimiter) {
    std::string out;
    appendSafeCSVField(out, text, delimiter);
    return out;
}

std::string safeCSVField(const SQLiteValue& value, std::string_view delimiter) {
    std::string out;
    appendSafeCSVField(out, value, delimiter);
    return out;
}

}  // namespace cobblemere
