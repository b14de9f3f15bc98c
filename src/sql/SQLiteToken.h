#pragma once

#include "sql/TokenType.h"

#include <memory>
#include <vector>
#include <string>

namespace cobblemere {

// One token: its exact source text (or the case-changed text after the formatter rewrote a
// keyword) and its code. Shared by the lists that hold it (std::shared_ptr).
class SQLiteToken {
public:
    SQLiteToken(std::string token, TokenType tokenType) : token(std::move(token)), tokenType(tokenType) {}

    std::string token;
    TokenType tokenType;

    // "<type name>: <text>", e.g. "TK_SELECT: SELECT".
    std::string description() const;

    // The text is a keyword (so a quoted or bracketed keyword is not).
    bool isKeyword() const;
    bool isNumber() const { return tokenType == TK_FLOAT || tokenType == TK_INTEGER; }
    bool isComment() const { return tokenType == TK_COMMENT; }
    // A string literal, or a double-quoted name.
    bool isString() const {
        return tokenType == TK_STRING || (tokenType == TK_ID && !token.empty() && token[0] == '"');
    }
    bool isBlockBegin() const {
        return tokenType == TK_LP || tokenType == TK_SET || tokenType == TK_SELECT || tokenType == TK_RETURNING ||
               tokenType == TK_CASE;
    }
    bool isBlockEnd() const { return tokenType == TK_SEMI || tokenType == TK_END || tokenType == TK_RP; }
};

using SQLiteTokenList = std::vector<std::shared_ptr<SQLiteToken>>;

}  // namespace cobblemere
