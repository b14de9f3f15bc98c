#include "database/ToSQL.h"

#include "foundation/UTF8Text.h"
#include "sql/SQLLexer.h"

#include <sqlite3.h>

#include <new>
#include <vector>

namespace cobblemere {

namespace {

std::string quoted(std::string_view text, char quote) {
    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    for (char c : text) {
        out += c;
        if (c == quote) out += quote;
    }
    out += quote;
    return out;
}

void appendQuoted(std::string& out, std::string_view text) {
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
}

// A marker for one character that the text does not hold, found in time linear in the text:
// two short fixed candidates, then "\\<letter>(<k>)" with the smallest k the text does not
// hold. Every marker starts with a backslash and holds no other, and no CR marker is a prefix of
// a NUL marker or the reverse; so replace() finds a marker only where it was put, never across
// the text next to it or across two markers side by side.
std::string absentEscape(std::string_view text, char letter, std::string_view hexCode) {
    const std::string first = {'\\', letter};
    if (text.find(first) == std::string_view::npos) return first;
    const std::string second = "\\x" + std::string(hexCode);
    if (text.find(second) == std::string_view::npos) return second;
    // The text holds at most one counter per occurrence of the prefix, so one of 0 … count is
    // free; mark those it holds.
    const std::string prefix = first + "(";
    std::vector<std::size_t> starts;
    for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1))
        starts.push_back(at + prefix.size());
    std::vector<bool> held(starts.size() + 1, false);
    for (std::size_t at : starts) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        const std::size_t digits = end - at;
        if (digits == 0 || end == text.size() || text[end] != ')' || (digits > 1 && text[at] == '0')) continue;
        if (digits > 19) continue;  // beyond any count this text can reach
        std::size_t k = 0;
        for (std::size_t i = at; i < end; ++i) k = k * 10 + static_cast<std::size_t>(text[i] - '0');
        if (k < held.size()) held[k] = true;
    }
    std::size_t k = 0;
    while (held[k]) ++k;
    return prefix + std::to_string(k) + ")";
}

void appendHex(std::string& out, std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
}

// The bytes SQLite stores for this text in a UTF-16 database, converted by SQLite itself (bytes
// that are not UTF-8 become the characters SQLite makes of them). One private connection per
// thread does the conversion.
std::string utf16Bytes(std::string_view text, bool bigEndian) {
    struct Converter {
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        Converter() {
            if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK)
                sqlite3_prepare_v2(db, "SELECT ?1", -1, &statement, nullptr);
        }
        ~Converter() {
            sqlite3_finalize(statement);
            sqlite3_close(db);
        }
        Converter(const Converter&) = delete;
        Converter& operator=(const Converter&) = delete;
    };
    thread_local Converter converter;
    if (!converter.statement) throw std::bad_alloc();  // only when memory runs out
    sqlite3_stmt* statement = converter.statement;
    sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    std::string bytes;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_value* value = sqlite3_value_dup(sqlite3_column_value(statement, 0))) {
            const void* data = bigEndian ? sqlite3_value_text16be(value) : sqlite3_value_text16le(value);
            if (data) {
                bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(sqlite3_value_bytes16(value)));
            }
            sqlite3_value_free(value);
        }
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (bytes.empty() && !text.empty()) throw std::bad_alloc();
    return bytes;
}

// Text whose bytes are not UTF-8 (stored so in a UTF-8 database). A blob cast to text is read
// in the database's own encoding, so the script asks the database for it: a UTF-8 database
// gets the very bytes, a UTF-16 one the characters SQLite makes of them, in its byte order.
void appendBytesTextLiteral(std::string& out, std::string_view text) {
    out += "CASE (SELECT encoding FROM pragma_encoding) WHEN 'UTF-8' THEN CAST(x'";
    appendHex(out, text);
    out += "' AS TEXT) WHEN 'UTF-16le' THEN CAST(x'";
    appendHex(out, utf16Bytes(text, false));
    out += "' AS TEXT) ELSE CAST(x'";
    appendHex(out, utf16Bytes(text, true));
    out += "' AS TEXT) END";
}

}  // namespace

std::string sqlLiteral(std::string_view text) { return quoted(text, '\''); }

bool textNeedsScriptLiteral(std::string_view text) {
    return text.find('\0') != std::string_view::npos || text.find('\r') != std::string_view::npos || !isValidUTF8(text);
}

void appendScriptTextLiteral(std::string& out, std::string_view text) {
    if (!isValidUTF8(text)) {
        appendBytesTextLiteral(out, text);
        return;
    }
    const bool hasCR = text.find('\r') != std::string_view::npos;
    const bool hasNUL = text.find('\0') != std::string_view::npos;
    if (!hasCR && !hasNUL) {
        out += '\'';
        appendQuoted(out, text);
        out += '\'';
        return;
    }
    // CR and NUL stand in the quoted text as escapes that replace() turns back into
    // characters; char() and replace() work on characters, so every database encoding reads
    // the same text back.
    const std::string crEscape = hasCR ? absentEscape(text, 'r', "0d") : std::string();
    const std::string nulEscape = hasNUL ? absentEscape(text, '0', "00") : std::string();
    if (hasCR) out += "replace(";
    if (hasNUL) out += "replace(";
    out += '\'';
    for (char c : text) {
        if (c == '\r') {
            out += crEscape;
        } else if (c == '\0') {
            out += nulEscape;
        } else {
            out += c;
            if (c == '\'') out += '\'';
        }
    }
    out += '\'';
    if (hasCR) out += ",'" + crEscape + "',char(13))";
    if (hasNUL) out += ",'" + nulEscape + "',char(0))";
}

std::string scriptTextLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendScriptTextLiteral(out, text);
    return out;
}

std::string sqlIdentifier(std::string_view text) {
    if (!sqlIdentifierNeedsQuoting(text)) return std::string(text);
    return quoted(text, '"');
}

}  // namespace cobblemere
