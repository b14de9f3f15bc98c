#pragma once

#include "sql/SQLiteToken.h"

#include <string_view>
#include <vector>

namespace cobblemere {

// A token read in place: a view into the scanned text (valid while that text is) and its code.
struct SQLiteTokenView {
    std::string_view token;
    TokenType tokenType;

    bool isComment() const { return tokenType == TK_COMMENT; }
};

class SQLiteTokenizer {
public:
    SQLiteTokenizer() = delete;

    // The tokens of the text in order. Blank runs and byte-order marks are left out unless
    // includeSpaceToken is set; comments are always kept. With spaces included the token texts
    // join back to the input exactly. The whole text is read, NUL bytes included: a NUL is a
    // one-byte TK_ILLEGAL token and scanning goes on after it.
    static SQLiteTokenList tokensFrom(std::string_view text, bool includeSpaceToken);
    // The same tokens as views into `text`, for readers that keep nothing of them.
    static std::vector<SQLiteTokenView> tokenViewsFrom(std::string_view text, bool includeSpaceToken);
};

}  // namespace cobblemere
