/*
 * Cuts SQL text into consecutive tokens by calling the scanner at a moving position. The views are
 * made first; tokensFrom then copies each into a shared token that no longer depends on the input.
 */
#include "sql/SQLiteTokenizer.h"

#include "sql/SQLLexer.h"

namespace cobblemere {

std::vector<SQLiteTokenView> SQLiteTokenizer::tokenViewsFrom(std::string_view text, bool includeSpaceToken) {
    std::vector<SQLiteTokenView> tokens;
    tokens.reserve(text.size() / 4 + 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t position = 0;
    while (position < text.size()) {
        int code = TK_ILLEGAL;
        // Inside the loop at least one byte remains, so the length is never 0 and the position
        // moves on each time, even over an embedded NUL.
        const std::size_t length = sqlGetToken(bytes + position, text.size() - position, &code);
        const TokenType type = tokenTypeFromCode(code).value_or(TK_ILLEGAL);
        if (type != TK_SPACE || includeSpaceToken) tokens.push_back({text.substr(position, length), type});
        position += length;
    }
    return tokens;
}

SQLiteTokenList SQLiteTokenizer::tokensFrom(std::string_view text, bool includeSpaceToken) {
    const auto views = tokenViewsFrom(text, includeSpaceToken);
    SQLiteTokenList tokens;
    tokens.reserve(views.size());
    for (const auto& view : views)
        tokens.push_back(std::make_shared<SQLiteToken>(std::string(view.token), view.tokenType));
    return tokens;
}

}  // namespace cobblemere
