/*
 * Gives a token its printable form and its keyword test, the latter going by the text rather than
 * by the stored code.
 */
#include "sql/SQLiteToken.h"

#include "sql/SQLLexer.h"

namespace cobblemere {

std::string SQLiteToken::description() const {
    std::string text(tokenTypeName(tokenType));
    text += ": ";
    text += token;
    return text;
}

bool SQLiteToken::isKeyword() const {
    // CURRENT_TIMESTAMP, SQLite's longest keyword, has 17 letters.
    if (token.size() < 2 || token.size() > 17) return false;
    return sqlIsKeyword(reinterpret_cast<const unsigned char*>(token.data()), static_cast<int>(token.size())) != 0;
}

}  // namespace cobblemere
