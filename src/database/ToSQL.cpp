#include "database/ToSQL.h"

#include "foundation/UTF8Text.h"
#include "sql/SQLLexer.h"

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

}  // namespace

std::string sqlLiteral(std::string_view text) { return quoted(text, '\''); }

bool textNeedsScriptLiteral(std::string_view text) {
    return text.find('\0') != std::string_view::npos || text.find('\r') != std::string_view::npos || !isValidUTF8(text);
}

void appendScriptTextLiteral(std::string& out, std::string_view text) {
    if (text.find('\0') != std::string_view::npos || !isValidUTF8(text)) {
        static const char digits[] = "0123456789abcdef";
        out += "CAST(x'";
        for (unsigned char byte : text) {
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
        out += "' AS TEXT)";
        return;
    }
    auto appendQuoted = [&out](std::string_view part) {
        for (char c : part) {
            out += c;
            if (c == '\'') out += '\'';
        }
    };
    if (text.find('\r') == std::string_view::npos) {
        out += '\'';
        appendQuoted(text);
        out += '\'';
        return;
    }
    // The escape is backslashes and one "r"; a text that holds none of it cannot make one up
    // next to an escape, since an escape ends in "r" and starts with a backslash.
    std::string escape = "\\r";
    while (text.find(escape) != std::string_view::npos) escape.insert(0, 1, '\\');
    out += "replace('";
    std::size_t start = 0;
    for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', start)) {
        appendQuoted(text.substr(start, at - start));
        out += escape;
        start = at + 1;
    }
    appendQuoted(text.substr(start));
    out += "','";
    out += escape;
    out += "',char(13))";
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
