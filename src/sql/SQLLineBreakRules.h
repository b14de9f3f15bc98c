#pragma once

#include "sql/SQLFormatParseStack.h"
#include "sql/TokenType.h"

#include <optional>
#include <string_view>

namespace cobblemere {

// Whether a token of `type` begins a new output line, given the two tokens before it and
// the formatter's contexts.
bool startsNewLine(TokenType type, std::optional<TokenType> previous, std::optional<TokenType> beforePrevious,
                   const SQLFormatParseStack& stack);

// Whether an opening parenthesis after a token of this type is a function or argument
// parenthesis (glued to what precedes it).
bool isFunctionParenPredecessor(std::optional<TokenType> previous);

// Whether the previous token ends a table option (STRICT, or ROWID after WITHOUT).
bool isTableOptionEnd(std::optional<TokenType> previous, std::string_view previousText,
                      std::optional<TokenType> beforePrevious);

}  // namespace cobblemere
