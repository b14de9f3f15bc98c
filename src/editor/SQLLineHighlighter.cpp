/*
 * Splits one line of SQL into coloured spans and works out what that line leaves open for the
 * next. highlightLine first finishes or carries on the construct named by the incoming state, then
 * has the rest cut into tokens by sqlGetToken, and looks at the token that touches the end of the
 * line to choose the state it returns. The caller hands that state in with the following line, so
 * a changed result means the next line has to be coloured again.
 */
#include "editor/SQLLineHighlighter.h"

#include <cstring>

#include "sql/SQLLexer.h"

namespace cobblemere {

namespace {

// End (one past) of the construct that `state` left open, or npos when the line does not close it.
std::size_t closingEnd(std::string_view line, SQLLineState state) {
    switch (state) {
    case SQLLineState::blockComment: {
        const std::size_t at = line.find("*/");
        return at == std::string_view::npos ? at : at + 2;
    }
    case SQLLineState::bracketed: {
        const std::size_t at = line.find(']');
        return at == std::string_view::npos ? at : at + 1;
    }
    case SQLLineState::singleQuoted:
    case SQLLineState::doubleQuoted:
    case SQLLineState::backQuoted: {
        const char quote = state == SQLLineState::singleQuoted ? '\'' : state == SQLLineState::doubleQuoted ? '"' : '`';
        std::size_t i = 0;
        while ((i = line.find(quote, i)) != std::string_view::npos) {
            // In the single-quoted state, `a''b' x` skips the pair at 1 and 2, finds the quote at
            // 4 and returns 5.
            if (i + 1 < line.size() && line[i + 1] == quote) {
                i += 2;  // a doubled quote stands for one quote character
                continue;
            }
            return i + 1;
        }
        return std::string_view::npos;
    }
    case SQLLineState::normal:
        break;
    }
    return 0;
}

// Tells an unterminated quote from other illegal input by its first character; a stray character
// maps to normal and so does not spill over onto the next line.
SQLLineState openedState(char first) {
    switch (first) {
    case '\'':
        return SQLLineState::singleQuoted;
    case '"':
        return SQLLineState::doubleQuoted;
    case '`':
        return SQLLineState::backQuoted;
    case '[':
        return SQLLineState::bracketed;
    default:
        return SQLLineState::normal;
    }
}

}  // namespace

SQLLineState sqlLineStateFromInt(int value) {
    // The bound relies on bracketed having the highest value and on no gaps below it; a state
    // added after it must move the bound.
    if (value < 0 || value > static_cast<int>(SQLLineState::bracketed)) return SQLLineState::normal;
    return static_cast<SQLLineState>(value);
}

TokenType SQLLineHighlighter::continuedTokenType(SQLLineState state) {
    switch (state) {
    case SQLLineState::blockComment:
        return TK_COMMENT;
    case SQLLineState::singleQuoted:
        return TK_STRING;
    case SQLLineState::doubleQuoted:
    case SQLLineState::backQuoted:
    case SQLLineState::bracketed:
        return TK_ID;
    case SQLLineState::normal:
        break;
    }
    return TK_SPACE;
}

// A double-quoted part is classed as a string here although its token code is TK_ID, so the two
// mappings must be kept in step by hand.
CMTokenClass SQLLineHighlighter::continuedTokenClass(SQLLineState state) {
    switch (state) {
    case SQLLineState::blockComment:
        return CMTokenClass::comment;
    case SQLLineState::singleQuoted:
    case SQLLineState::doubleQuoted:
        return CMTokenClass::string;
    default:
        return CMTokenClass::unknown;
    }
}

SQLLineState SQLLineHighlighter::highlightLine(std::string_view line, SQLLineState state,
                                               std::vector<SQLHighlightSpan>& spans) {
    spans.clear();
    std::size_t position = 0;
    if (state != SQLLineState::normal) {
        const std::size_t end = closingEnd(line, state);
        const std::size_t length = end == std::string_view::npos ? line.size() : end;
        // An empty line inside an open construct gives no span, yet still passes the state on.
        if (length > 0)
            spans.push_back(
                {0, static_cast<std::uint32_t>(length), continuedTokenType(state), continuedTokenClass(state)});
        if (end == std::string_view::npos) return state;
        position = end;
    }
    state = SQLLineState::normal;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    while (position < line.size()) {
        int code = TK_ILLEGAL;
        // The loop moves on by this length, so it ends only if sqlGetToken consumes at least one
        // byte.
        const std::size_t length = sqlGetToken(bytes + position, line.size() - position, &code);
        TokenType type = tokenTypeFromCode(code).value_or(TK_ILLEGAL);
        const std::string_view text = line.substr(position, length);
        CMTokenClass tokenClass = tokenClassOf(type, text);
        if (position + length == line.size()) {
            // The last token may leave a comment, string or quoted name open for the next line.
            if (type == TK_COMMENT && text.starts_with("/*") && !(text.size() >= 4 && text.ends_with("*/"))) {
                state = SQLLineState::blockComment;
            } else if (type == TK_ILLEGAL && (state = openedState(text[0])) != SQLLineState::normal) {
                // The illegal token takes the code and class its continuation lines will get, so
                // the construct looks the same from its first line on.
                type = continuedTokenType(state);
                tokenClass = continuedTokenClass(state);
            }
        }
        spans.push_back({static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(length), type, tokenClass});
        position += length;
    }
    return state;
}

}  // namespace cobblemere
