#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/CMTextStorageAttributes.h"
#include "sql/TokenType.h"

namespace cobblemere {

// What is still open at the end of a line. The values are small non-negative integers so that
// a UI text block can keep them as its state.
enum class SQLLineState : int {
    normal = 0,
    blockComment = 1,  // inside /* … */
    singleQuoted = 2,  // inside a '…' string literal
    doubleQuoted = 3,  // inside a "…" name
    backQuoted = 4,    // inside a `…` name
    bracketed = 5,     // inside a […] name
};

// A state read back from storage; anything unknown (a UI block that was never coloured) is
// normal.
SQLLineState sqlLineStateFromInt(int value);

// One token, or the part of a token that lies on one line. Offsets are UTF-8 bytes from the
// start of the line.
struct SQLHighlightSpan {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    TokenType tokenType = TK_ILLEGAL;
    CMTokenClass tokenClass = CMTokenClass::unknown;
    friend bool operator==(const SQLHighlightSpan&, const SQLHighlightSpan&) = default;
};

// Colours SQL one line at a time: given the state the previous line ended in, splits the line
// (UTF-8, without its line break) into spans that cover it end to end and returns the state at
// its end. A comment, string or quoted name that the line leaves open continues on the next
// line, so it is coloured across lines without tokenizing more than one line at once.
class SQLLineHighlighter {
public:
    SQLLineHighlighter() = delete;

    // Replaces `spans` with the spans of the line.
    static SQLLineState highlightLine(std::string_view line, SQLLineState state, std::vector<SQLHighlightSpan>& spans);

    // The token code and class of text inside a construct left open by the given state.
    static TokenType continuedTokenType(SQLLineState state);
    static CMTokenClass continuedTokenClass(SQLLineState state);
};

}  // namespace cobblemere
