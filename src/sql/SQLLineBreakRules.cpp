/*
 * Decides, from token codes and a little context, where formatted SQL breaks into a new line and
 * how the tokens around parentheses and table options are classed. startsNewLine works in two
 * stages: a fixed set of codes may begin a line at all, then a switch holds back those that merely
 * continue a phrase. The functions keep no state, so the answer is only as good as the two
 * preceding tokens and the parse stack the caller passes in.
 */
#include "sql/SQLLineBreakRules.h"

#include <initializer_list>

namespace cobblemere {

namespace {

// A code missing from this list never breaks a line, so a new case in startsNewLine has no effect
// until its code is listed here too.
bool isLineStartingType(TokenType type) {
    switch (type) {
    case TokenType::TK_EXPLAIN:
    case TokenType::TK_BEGIN:
    case TokenType::TK_COMMIT:
    case TokenType::TK_END:
    case TokenType::TK_ROLLBACK:
    case TokenType::TK_SAVEPOINT:
    case TokenType::TK_RELEASE:
    case TokenType::TK_CREATE:
    case TokenType::TK_ANALYZE:
    case TokenType::TK_ATTACH:
    case TokenType::TK_DETACH:
    case TokenType::TK_OR:
    case TokenType::TK_AND:
    case TokenType::TK_PRAGMA:
    case TokenType::TK_REPLACE:
    case TokenType::TK_ROWS:
    case TokenType::TK_VACUUM:
    case TokenType::TK_WITH:
    case TokenType::TK_PARTITION:
    case TokenType::TK_RANGE:
    case TokenType::TK_GROUPS:
    case TokenType::TK_REINDEX:
    case TokenType::TK_JOIN_KW:
    case TokenType::TK_INSERT:
    case TokenType::TK_DELETE:
    case TokenType::TK_UPDATE:
    case TokenType::TK_SET:
    case TokenType::TK_DROP:
    case TokenType::TK_UNION:
    case TokenType::TK_EXCEPT:
    case TokenType::TK_INTERSECT:
    case TokenType::TK_SELECT:
    case TokenType::TK_VALUES:
    case TokenType::TK_FROM:
    case TokenType::TK_JOIN:
    case TokenType::TK_ORDER:
    case TokenType::TK_GROUP:
    case TokenType::TK_HAVING:
    case TokenType::TK_LIMIT:
    case TokenType::TK_WHERE:
    case TokenType::TK_RETURNING:
    case TokenType::TK_WHEN:
    case TokenType::TK_THEN:
    case TokenType::TK_ELSE:
    case TokenType::TK_ALTER:
    case TokenType::TK_WINDOW:
    case TokenType::TK_OVER:
    case TokenType::TK_FILTER:
        return true;
    default:
        return false;
    }
}

// An absent token matches nothing, so at the start of the text the negated tests in startsNewLine
// come out true and the keyword breaks.
bool is(std::optional<TokenType> type, std::initializer_list<TokenType> candidates) {
    if (!type) return false;
    for (TokenType candidate : candidates)
        if (*type == candidate) return true;
    return false;
}

}  // namespace

bool startsNewLine(TokenType type, std::optional<TokenType> previous, std::optional<TokenType> beforePrevious,
                   const SQLFormatParseStack& stack) {
    using T = TokenType;
    if (!isLineStartingType(type)) return false;
    switch (type) {
    case T::TK_INSERT:
        // After these words the keyword names a trigger event, as in AFTER INSERT or INSTEAD OF
        // INSERT, and stays on the line.
        return !is(previous, {T::TK_AFTER, T::TK_BEFORE, T::TK_OF});
    case T::TK_DELETE:
        return !is(previous, {T::TK_AFTER, T::TK_BEFORE, T::TK_OF, T::TK_ON});
    case T::TK_UPDATE:
        return !is(previous, {T::TK_AFTER, T::TK_BEFORE, T::TK_DO, T::TK_OF, T::TK_ON});
    case T::TK_SET:
        // ON DELETE SET NULL stays together, while DO UPDATE SET breaks because DO stands two
        // tokens back. In UPDATE t SET the previous token is the name, so SET breaks as well.
        return !is(previous, {T::TK_DELETE, T::TK_UPDATE}) || is(beforePrevious, {T::TK_DO});
    case T::TK_FROM:
        return stack.isTop(SQLFormatParseType::select);
    case T::TK_JOIN_KW:
    case T::TK_JOIN:
        // In LEFT OUTER JOIN only LEFT breaks, since OUTER and JOIN each follow a TK_JOIN_KW.
        return !is(previous, {T::TK_JOIN_KW});
    case T::TK_REPLACE:
    case T::TK_ROLLBACK:
        return !is(previous, {T::TK_CONFLICT, T::TK_OR});
    case T::TK_OR:
        return !is(previous, {T::TK_INSERT, T::TK_UPDATE});
    case T::TK_AND:
        // The AND of BETWEEN 1 AND 5 belongs to the range and is no logical operator.
        return !stack.isTop(SQLFormatParseType::between);
    case T::TK_SAVEPOINT:
        return !is(previous, {T::TK_RELEASE, T::TK_TO});
    case T::TK_WHERE:
        // Keeps FILTER (WHERE together; both tokens must match, so a WHERE after some other
        // parenthesis still breaks.
        return !(is(previous, {T::TK_LP}) && is(beforePrevious, {T::TK_FILTER}));
    default:
        return true;
    }
}

bool isFunctionParenPredecessor(std::optional<TokenType> previous) {
    if (!previous) return false;
    if (isOperatorToken(*previous)) return true;
    return is(previous, {TokenType::TK_CAST, TokenType::TK_IN, TokenType::TK_ID, TokenType::TK_BITNOT,
                         TokenType::TK_DEFAULT, TokenType::TK_CHECK, TokenType::TK_USING, TokenType::TK_HAVING});
}

bool isTableOptionEnd(std::optional<TokenType> previous, std::string_view previousText,
                      std::optional<TokenType> beforePrevious) {
    if (is(previous, {TokenType::TK_STRICT})) return true;
    // ROWID has no code of its own, so its text is compared. The size test comes first and keeps
    // the index below within five bytes.
    if (!is(beforePrevious, {TokenType::TK_WITHOUT}) || previousText.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        char c = previousText[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "rowid"[i]) return false;
    }
    return true;
}

}  // namespace cobblemere
