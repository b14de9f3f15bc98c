/*
 * Sorts a token into a colour class by its type and text, and turns that class into the name the
 * editor publishes.
 */
#include "editor/CMTextStorageAttributes.h"

#include "sql/SQLLexer.h"

namespace cobblemere {

CMTokenClass tokenClassOf(TokenType type, std::string_view text) {
    if (type == TK_FLOAT || type == TK_INTEGER) return CMTokenClass::number;
    if (type == TK_COMMENT) return CMTokenClass::comment;
    if (type == TK_STRING || (type == TK_ID && !text.empty() && text[0] == '"')) return CMTokenClass::string;
    // The length test spares the keyword lookup for texts outside 2 to 17 bytes, such as "(" or a
    // long name, and keeps the cast to int in range.
    if (text.size() >= 2 && text.size() <= 17 &&
        sqlIsKeyword(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) != 0)
        return CMTokenClass::keyword;
    return CMTokenClass::unknown;
}

CMTokenClass tokenClassOf(const SQLiteToken& token) { return tokenClassOf(token.tokenType, token.token); }

std::string_view CMTextStorageTokenSummaryAttribute::value(CMTokenClass tokenClass) {
    switch (tokenClass) {
    case CMTokenClass::number:
        return number();
    case CMTokenClass::comment:
        return comment();
    case CMTokenClass::string:
        return string();
    case CMTokenClass::keyword:
        return keyword();
    case CMTokenClass::unknown:
        // Leaves the switch for the final return, which also covers values outside the enum.
        break;
    }
    return unknown();
}

}  // namespace cobblemere
