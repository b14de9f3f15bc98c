#include "sql/SQLKeywordNames.h"

#include <initializer_list>
#include <optional>

namespace cobblemere {

namespace {

using T = TokenType;

// Keywords that SQLite accepts as names where its grammar wants one, plus words that are
// keywords only here (OFF, STORED, STRICT) or only in some places (WINDOW, OVER, FILTER,
// the join words).
bool canBeName(T type) {
    switch (type) {
    case T::TK_ABORT:
    case T::TK_ACTION:
    case T::TK_AFTER:
    case T::TK_ANALYZE:
    case T::TK_ASC:
    case T::TK_ATTACH:
    case T::TK_BEFORE:
    case T::TK_BEGIN:
    case T::TK_BY:
    case T::TK_CASCADE:
    case T::TK_CAST:
    case T::TK_COLUMNKW:
    case T::TK_CONFLICT:
    case T::TK_DATABASE:
    case T::TK_DEFERRED:
    case T::TK_DESC:
    case T::TK_DETACH:
    case T::TK_DO:
    case T::TK_EACH:
    case T::TK_END:
    case T::TK_EXCLUSIVE:
    case T::TK_EXPLAIN:
    case T::TK_FAIL:
    case T::TK_FOR:
    case T::TK_IGNORE:
    case T::TK_IMMEDIATE:
    case T::TK_INITIALLY:
    case T::TK_INSTEAD:
    case T::TK_LIKE_KW:
    case T::TK_MATCH:
    case T::TK_NO:
    case T::TK_PLAN:
    case T::TK_QUERY:
    case T::TK_KEY:
    case T::TK_OF:
    case T::TK_OFFSET:
    case T::TK_PRAGMA:
    case T::TK_RAISE:
    case T::TK_RECURSIVE:
    case T::TK_RELEASE:
    case T::TK_REPLACE:
    case T::TK_RESTRICT:
    case T::TK_ROW:
    case T::TK_ROWS:
    case T::TK_ROLLBACK:
    case T::TK_SAVEPOINT:
    case T::TK_TEMP:
    case T::TK_TRIGGER:
    case T::TK_VACUUM:
    case T::TK_VIEW:
    case T::TK_VIRTUAL:
    case T::TK_WITH:
    case T::TK_WITHOUT:
    case T::TK_NULLS:
    case T::TK_FIRST:
    case T::TK_LAST:
    case T::TK_CURRENT:
    case T::TK_FOLLOWING:
    case T::TK_PARTITION:
    case T::TK_PRECEDING:
    case T::TK_RANGE:
    case T::TK_UNBOUNDED:
    case T::TK_EXCLUDE:
    case T::TK_GROUPS:
    case T::TK_OTHERS:
    case T::TK_TIES:
    case T::TK_GENERATED:
    case T::TK_ALWAYS:
    case T::TK_MATERIALIZED:
    case T::TK_REINDEX:
    case T::TK_RENAME:
    case T::TK_CTIME_KW:
    case T::TK_IF:
    case T::TK_OFF:
    case T::TK_STORED:
    case T::TK_STRICT:
    case T::TK_WINDOW:
    case T::TK_OVER:
    case T::TK_FILTER:
    case T::TK_JOIN_KW:
    case T::TK_INDEXED:
        return true;
    default:
        return false;
    }
}

bool isOperator(std::optional<T> type) {
    if (!type) return false;
    return isOperatorToken(*type) || *type == T::TK_BITNOT;
}

bool is(std::optional<T> type, std::initializer_list<T> candidates) {
    if (!type) return false;
    for (T candidate : candidates)
        if (*type == candidate) return true;
    return false;
}

// Tokens after which an expression operand starts.
bool startsOperand(std::optional<T> previous) {
    return isOperator(previous) ||
           is(previous, {T::TK_LP, T::TK_COMMA, T::TK_SELECT, T::TK_DISTINCT, T::TK_ALL, T::TK_WHERE, T::TK_AND,
                         T::TK_OR, T::TK_ON, T::TK_HAVING, T::TK_WHEN, T::TK_THEN, T::TK_ELSE, T::TK_NOT, T::TK_SET,
                         T::TK_BY, T::TK_RETURNING, T::TK_IS});
}

// Tokens that may follow a complete operand.
bool endsOperand(std::optional<T> next) {
    return !next || isOperator(next) ||
           is(next, {T::TK_COMMA,  T::TK_RP,     T::TK_SEMI,    T::TK_FROM,   T::TK_AS,   T::TK_IS,     T::TK_IN,
                     T::TK_THEN,   T::TK_AND,    T::TK_OR,      T::TK_ELSE,   T::TK_END,  T::TK_WHEN,   T::TK_COLLATE,
                     T::TK_ESCAPE, T::TK_ISNULL, T::TK_NOTNULL, T::TK_ASC,    T::TK_DESC, T::TK_NULLS,  T::TK_LIMIT,
                     T::TK_WHERE,  T::TK_GROUP,  T::TK_ORDER,   T::TK_HAVING, T::TK_ON,   T::TK_LIKE_KW});
}

// Keywords that open a parenthesis of their own (CAST(...), PRIMARY KEY(...), OVER (...)):
// everything else that can be a name and is followed by a parenthesis is a function call.
bool opensOwnParenthesis(T type) {
    return is(type, {T::TK_CAST, T::TK_RAISE, T::TK_KEY, T::TK_OVER, T::TK_FILTER, T::TK_CONFLICT, T::TK_MATERIALIZED,
                     T::TK_OFFSET, T::TK_BY, T::TK_WITH, T::TK_RECURSIVE});
}

// A name follows these keywords directly (object names, aliases, savepoints ...), unless the
// keyword shown as `exception` continues the phrase.
bool isNameAfter(T type, std::optional<T> previous, std::optional<T> beforePrevious, std::optional<T> next) {
    if (!previous) return false;
    switch (*previous) {
    case T::TK_TABLE:
    case T::TK_VIEW:
    case T::TK_TRIGGER:
    case T::TK_INDEX:
        return !(type == T::TK_IF && is(next, {T::TK_NOT, T::TK_EXISTS}));
    case T::TK_INTO:
    case T::TK_JOIN:
    case T::TK_REFERENCES:
    case T::TK_PRAGMA:
    case T::TK_CONSTRAINT:
    case T::TK_EXISTS:
    case T::TK_FROM:
    case T::TK_OF:
    case T::TK_WINDOW:
    case T::TK_ANALYZE:
    case T::TK_REINDEX:
    case T::TK_DATABASE:
    case T::TK_OVER:
        return true;
    case T::TK_COLUMNKW:
        return true;
    case T::TK_ADD:
    case T::TK_RENAME:
        return type != T::TK_COLUMNKW;
    case T::TK_DETACH:
        return type != T::TK_DATABASE;
    case T::TK_SAVEPOINT:
        return true;
    case T::TK_RELEASE:
    case T::TK_TO:
        return type != T::TK_SAVEPOINT;
    case T::TK_WITH:
        return type != T::TK_RECURSIVE;
    case T::TK_ON:
        return type != T::TK_CONFLICT;
    case T::TK_AS:
        return type != T::TK_MATERIALIZED && !is(next, {T::TK_LP});
    case T::TK_UPDATE:
        return type != T::TK_OF && !is(beforePrevious, {T::TK_ON});
    default:
        return false;
    }
}

}  // namespace

std::vector<bool> keywordsUsedAsNames(const std::vector<TokenType>& types) {
    const std::size_t count = types.size();
    std::vector<bool> names(count, false);

    // Index of the next token that is not a comment, from every position (filled backwards).
    std::vector<std::size_t> nextIndex(count + 1, count);
    for (std::size_t i = count; i-- > 0;)
        nextIndex[i] = (i + 1 < count && types[i + 1] == T::TK_COMMENT) ? nextIndex[i + 1] : i + 1;

    std::optional<T> previous;  // effective types of the last two tokens that are no comment
    std::optional<T> beforePrevious;
    // CREATE TABLE column-list tracking, per statement.
    bool sawCreate = false, sawTable = false, sawAs = false;
    int depth = 0, columnListDepth = -1;

    for (std::size_t i = 0; i < count; ++i) {
        const T type = types[i];
        if (type == T::TK_COMMENT) continue;
        const std::size_t n1 = nextIndex[i];
        const std::optional<T> next = n1 < count ? std::optional<T>(types[n1]) : std::nullopt;

        T effective = type;
        // INDEXED is a keyword only in "INDEXED BY" and "NOT INDEXED".
        const bool indexedClause = type == T::TK_INDEXED && (is(next, {T::TK_BY}) || is(previous, {T::TK_NOT}));
        if (canBeName(type) && !indexedClause) {
            bool name = false;
            if (is(previous, {T::TK_DOT}) || is(next, {T::TK_DOT}))
                name = true;  // qualified name: schema.table, table.column
            else if (columnListDepth >= 0 && depth == columnListDepth &&
                     (is(previous, {T::TK_COMMA}) || (is(previous, {T::TK_LP}))))
                name = true;  // the column name of a column definition
            else if (isNameAfter(type, previous, beforePrevious, next))
                name = true;
            else if (type != T::TK_CTIME_KW && is(next, {T::TK_LP}))
                // LIKE, GLOB, REGEXP and MATCH are operators after an operand: a LIKE (...).
                name = !opensOwnParenthesis(type) && !(is(type, {T::TK_LIKE_KW, T::TK_MATCH}) &&
                                                       (!startsOperand(previous) || is(previous, {T::TK_NOT})));
            else if (type != T::TK_CTIME_KW && startsOperand(previous) && endsOperand(next) &&
                     !(is(previous, {T::TK_LP}) && is(beforePrevious, {T::TK_RAISE})))
                name = true;
            // Table options after the column list (WITHOUT ROWID, STRICT) stay keywords.
            if (name && sawTable && columnListDepth >= 0 && depth < columnListDepth &&
                is(type, {T::TK_STRICT, T::TK_WITHOUT}))
                name = false;
            if (name) {
                names[i] = true;
                effective = T::TK_ID;
            }
        }

        switch (effective) {
        case T::TK_SEMI:
            sawCreate = sawTable = sawAs = false;
            depth = 0;
            columnListDepth = -1;
            break;
        case T::TK_CREATE:
            sawCreate = true;
            break;
        case T::TK_TABLE:
            sawTable = sawCreate;
            break;
        case T::TK_AS:
            sawAs = true;
            break;
        case T::TK_LP:
            ++depth;
            if (sawTable && !sawAs && columnListDepth < 0 && depth == 1) columnListDepth = 1;
            break;
        case T::TK_RP:
            if (depth > 0) --depth;
            break;
        default:
            break;
        }
        beforePrevious = previous;
        previous = effective;
    }
    return names;
}

}  // namespace cobblemere
