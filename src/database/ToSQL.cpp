#include "database/ToSQL.h"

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

std::string sqlIdentifier(std::string_view text) {
    if (!sqlIdentifierNeedsQuoting(text)) return std::string(text);
    return quoted(text, '"');
}

}  // namespace cobblemere
