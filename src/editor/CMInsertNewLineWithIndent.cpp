/*
 * Works out how many columns of indentation a new line in the SQL editor gets. The width comes
 * from scanning tokens backward from the caret to the innermost open block, measuring the column
 * where that block starts, and adding one step or not depending on the last real token before the
 * caret. A "(" follows its own layout rules, while keyword blocks share the switch at the end.
 * Nothing is modified: the token source is only read.
 */
#include "editor/CMInsertNewLineWithIndent.h"

#include <algorithm>
#include <vector>

#include "foundation/preferences/Preferences.h"
#include "sql/SQLIndent.h"
#include "sql/SQLiteTokenizer.h"

namespace cobblemere {

// The source is held by reference, so it must outlive this object.
CMInsertNewLineWithIndent::CMInsertNewLineWithIndent(const CMTokenSource& source)
    : CMInsertNewLineWithIndent(source, static_cast<int>(Preferences::formatQuery().indentWidth()),
                                static_cast<int>(Preferences::textEditing().tabWidth())) {}

std::string CMInsertNewLineWithIndent::linePrefixBefore(std::size_t position) const {
    position = std::min(position, source_.textLength());
    const std::size_t start = source_.lastLineBreakBefore(position).value_or(0);
    if (start >= position) return {};
    return source_.textInRange(start, position - start);
}

std::optional<CMPositionedToken> CMInsertNewLineWithIndent::enclosingBlockOpener(
    const std::optional<CMPositionedToken>& tokenAfterCaret, std::size_t caret) const {
    // Scanning backward, closers go on the stack and an opener removes its closer with everything
    // above it. With no closer after the caret, the wanted opener is the one left alone on the
    // stack (expected 1). A closer after the caret is pushed first, so its opener empties the
    // stack (expected 0).
    std::vector<TokenType> stack;
    std::size_t expected = 1;
    if (tokenAfterCaret &&
        (tokenAfterCaret->token->tokenType == TK_RP || tokenAfterCaret->token->tokenType == TK_END)) {
        stack.push_back(tokenAfterCaret->token->tokenType);
        expected = 0;
    }
    const auto isBlockBeginCode = [](TokenType type) {
        return type == TK_LP || type == TK_SET || type == TK_SELECT || type == TK_RETURNING || type == TK_CASE;
    };
    std::size_t position = std::min(caret, source_.textLength());
    while (position > 0) {
        std::optional<CMPositionedToken> token = source_.tokenAt(position - 1);
        if (!token) break;
        position = token->location;
        const SQLiteToken& k = *token->token;
        if (k.isBlockEnd()) {
            stack.push_back(k.tokenType);
            if (k.tokenType == TK_SEMI) return std::nullopt;  // never into the previous statement
        } else if (k.isBlockBegin()) {
            stack.push_back(k.tokenType);
            const TokenType closer = k.tokenType == TK_CASE ? TK_END : k.tokenType == TK_LP ? TK_RP : TK_ILLEGAL;
            if (closer != TK_ILLEGAL) {
                const auto match = std::find(stack.rbegin() + 1, stack.rend(), closer);
                // Erasing to the end also drops openers without a closer of their own, such as the
                // SELECT in "(SELECT a)".
                if (match != stack.rend()) stack.erase(std::prev(match.base()), stack.end());
            }
            // Size alone is not enough: reading "(a) END" backward, the "(" removes the ")" and
            // leaves END as the single entry, so that "(" is not the answer.
            if (stack.size() == expected && (stack.empty() || (stack.size() == 1 && isBlockBeginCode(stack.front()))))
                return token;
        }
    }
    return std::nullopt;
}

std::optional<CMPositionedToken> CMInsertNewLineWithIndent::lastSignificantTokenBefore(std::size_t position) const {
    position = std::min(position, source_.textLength());
    while (position > 0) {
        std::optional<CMPositionedToken> token = source_.tokenAt(position - 1);
        if (!token) break;
        if (token->token->tokenType != TK_SPACE && token->token->tokenType != TK_COMMENT) return token;
        // Jumps to the token's start, so a long comment is passed in one step.
        position = token->location;
    }
    return std::nullopt;
}

int CMInsertNewLineWithIndent::newLineIndentWidth(std::size_t selectionStart, std::size_t selectionLength) const {
    const std::size_t length = source_.textLength();
    const std::size_t start = std::min(selectionStart, length);
    const std::size_t end = std::min(start + selectionLength, length);

    // The token after the caret counts only when at least two characters follow it.
    std::optional<CMPositionedToken> after;
    // Read at the selection's end, while the opener is searched from its start, so selected tokens
    // affect neither.
    if (end + 1 < length) after = source_.tokenAt(end);
    if (after && isStatementKeywordToken(after->token->tokenType)) return 0;
    const bool afterIsBlockEnd = after && after->token->isBlockEnd();

    const std::optional<CMPositionedToken> opener = enclosingBlockOpener(after, start);
    if (opener && opener->token->tokenType == TK_LP) {
        bool textFollows = false;
        // The scan does not stop at the caret, so text after it on the same line counts too.
        if (opener->end() <= start && opener->location + 1 < length) {
            // Is there anything but blanks after the "(" on its own line?
            for (std::size_t position = opener->location + 1; position < length;) {
                const std::optional<CMPositionedToken> token = source_.tokenAt(position);
                if (!token || token->token->tokenType != TK_SPACE) {
                    textFollows = true;
                    break;
                }
                if (token->token->token.find('\n') != std::string::npos) break;
                position = token->end();
            }
        }
        const std::string prefix = linePrefixBefore(opener->location);
        // Aligns with the character after the "(": for "foo(a," the prefix is 3 columns wide, so
        // the result is 4.
        if (textFollows) return lastLineWidth(prefix, tabWidth_) + 1;
        const SQLiteTokenList prefixTokens = SQLiteTokenizer::tokensFrom(prefix, true);
        // A single blank token means the "(" is the first thing on its line. An empty prefix, at
        // the very start of the text, goes to the rules below instead.
        if (prefixTokens.size() == 1 && prefixTokens[0]->tokenType == TK_SPACE) {
            const int column = lastLineWidth(prefix, tabWidth_);
            return afterIsBlockEnd ? column : column + indentStep_;
        }
        const int indent = lastLineIndentWidth(prefix, tabWidth_);
        const std::optional<CMPositionedToken> last = lastSignificantTokenBefore(start);
        if (last && (last->token->tokenType == TK_LP || last->token->tokenType == TK_COMMA))
            return indent + indentStep_;
        return indent;
    }

    // The column of the opening keyword itself, not its line's indentation; 0 outside a block.
    const int column = opener ? lastLineWidth(linePrefixBefore(opener->location), tabWidth_) : 0;
    const std::optional<CMPositionedToken> last = lastSignificantTokenBefore(start);
    if (!last || !opener) return column;
    const TokenType lastType = last->token->tokenType;
    switch (opener->token->tokenType) {
    case TK_SET:
        // A SET at column 2 with a step of 4 gives 6 after "SET" or a comma, and 2 after a
        // finished assignment.
        return lastType == TK_SET || lastType == TK_COMMA ? column + indentStep_ : column;
    case TK_SELECT:
        return lastType == TK_SELECT || lastType == TK_COMMA ? column + indentStep_ : column;
    case TK_CASE:
        return after && after->token->tokenType == TK_END ? column : column + indentStep_;
    case TK_RETURNING:
        return column + indentStep_;
    default:
        return column;
    }
}

}  // namespace cobblemere
