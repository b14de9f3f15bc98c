/*
 * Checks the decisions on where formatted SQL breaks its lines. startsNewLine judges a token by
 * its type, the two tokens before it and the innermost construct on a parse stack, because the
 * same keyword can open a clause in one place and sit inside a phrase in another. Smaller
 * predicates cover parentheses after function-like tokens and the end of table options. The last
 * test checks the stack that supplies the context.
 */
#include "sql/SQLLineBreakRules.h"

#include <gtest/gtest.h>

#include <optional>

namespace cobblemere {
namespace {

using T = TokenType;
using Ctx = SQLFormatParseType;

// One call to startsNewLine with its expected answer. An empty optional means there is no such
// token, or an empty stack for top.
struct Case {
    T type;
    std::optional<T> previous;
    std::optional<T> beforePrevious;
    std::optional<Ctx> top;
    bool starts;
};

TEST(SQLLineBreakRules, startsNewLineWithItsExceptions) {
    // Many rows come in pairs that differ only in context. SET stays on the line after ON DELETE,
    // as in a foreign key action, but breaks after DO UPDATE, where it opens the assignments. AND
    // stays inside BETWEEN and breaks inside SELECT. WHERE after a parenthesis stays only if
    // FILTER came before that parenthesis, which is why two earlier tokens are needed.
    const Case cases[] = {
        {T::TK_SELECT, std::nullopt, std::nullopt, std::nullopt, true},
        {T::TK_SET, std::nullopt, std::nullopt, std::nullopt, true},
        {T::TK_ID, std::nullopt, std::nullopt, std::nullopt, false},
        {T::TK_INSERT, T::TK_AFTER, std::nullopt, std::nullopt, false},
        {T::TK_INSERT, T::TK_SEMI, std::nullopt, std::nullopt, true},
        {T::TK_DELETE, T::TK_ON, std::nullopt, std::nullopt, false},
        {T::TK_UPDATE, T::TK_DO, std::nullopt, std::nullopt, false},
        {T::TK_UPDATE, T::TK_OF, std::nullopt, std::nullopt, false},
        {T::TK_SET, T::TK_DELETE, T::TK_ON, std::nullopt, false},
        {T::TK_SET, T::TK_UPDATE, T::TK_DO, std::nullopt, true},
        {T::TK_FROM, T::TK_ID, T::TK_SELECT, Ctx::select, true},
        {T::TK_FROM, T::TK_DELETE, std::nullopt, std::nullopt, false},
        {T::TK_FROM, T::TK_ID, std::nullopt, Ctx::caseWhen, false},
        {T::TK_JOIN_KW, T::TK_ID, std::nullopt, std::nullopt, true},
        {T::TK_JOIN_KW, T::TK_JOIN_KW, std::nullopt, std::nullopt, false},
        {T::TK_JOIN, T::TK_JOIN_KW, std::nullopt, std::nullopt, false},
        {T::TK_REPLACE, T::TK_OR, std::nullopt, std::nullopt, false},
        {T::TK_ROLLBACK, T::TK_CONFLICT, std::nullopt, std::nullopt, false},
        {T::TK_OR, T::TK_INSERT, std::nullopt, std::nullopt, false},
        {T::TK_OR, T::TK_ID, std::nullopt, std::nullopt, true},
        {T::TK_AND, T::TK_INTEGER, std::nullopt, Ctx::between, false},
        {T::TK_AND, T::TK_INTEGER, std::nullopt, Ctx::select, true},
        {T::TK_SAVEPOINT, T::TK_RELEASE, std::nullopt, std::nullopt, false},
        {T::TK_SAVEPOINT, T::TK_TO, std::nullopt, std::nullopt, false},
        {T::TK_WHERE, T::TK_LP, T::TK_FILTER, std::nullopt, false},
        {T::TK_WHERE, T::TK_LP, T::TK_ID, std::nullopt, true},
    };
    for (const Case& c : cases) {
        // A fresh stack per row holds at most one entry, so no context leaks into the next row.
        SQLFormatParseStack stack;
        if (c.top) stack.push(*c.top);
        EXPECT_EQ(startsNewLine(c.type, c.previous, c.beforePrevious, stack), c.starts)
            << tokenTypeName(c.type) << " after " << (c.previous ? tokenTypeName(*c.previous) : "nothing");
    }
}

TEST(SQLLineBreakRules, functionParenthesisPredecessors) {
    for (T type : {T::TK_ID, T::TK_CAST, T::TK_IN, T::TK_NE, T::TK_GE, T::TK_BITAND, T::TK_CONCAT, T::TK_BITNOT,
                   T::TK_DEFAULT, T::TK_CHECK, T::TK_USING, T::TK_HAVING})
        EXPECT_TRUE(isFunctionParenPredecessor(type)) << tokenTypeName(type);
    for (T type : {T::TK_SELECT, T::TK_FROM, T::TK_LP, T::TK_COMMA, T::TK_STRING, T::TK_PTR, T::TK_COLLATE})
        EXPECT_FALSE(isFunctionParenPredecessor(type)) << tokenTypeName(type);
    // With no token before the parenthesis there is nothing to make it a function call.
    EXPECT_FALSE(isFunctionParenPredecessor(std::nullopt));
}

TEST(SQLLineBreakRules, tableOptionEnd) {
    EXPECT_TRUE(isTableOptionEnd(T::TK_STRICT, "strict", T::TK_RP));
    // ROWID is an ordinary identifier to the scanner, so it is recognised by its text, in any
    // letter case, and only after WITHOUT; the same word after a comma is a column name or the
    // like.
    EXPECT_TRUE(isTableOptionEnd(T::TK_ID, "RowId", T::TK_WITHOUT));
    EXPECT_FALSE(isTableOptionEnd(T::TK_ID, "rowid", T::TK_COMMA));
    EXPECT_FALSE(isTableOptionEnd(T::TK_ID, "rowids", T::TK_WITHOUT));
    EXPECT_FALSE(isTableOptionEnd(std::nullopt, "", std::nullopt));
}

TEST(SQLParseStack, popsOnlyWhatIsThere) {
    SQLFormatParseStack stack;
    EXPECT_FALSE(stack.top().has_value());
    // Popping an empty stack must do nothing, so that the pushes after it behave as on a new
    // stack.
    stack.pop();
    stack.push(Ctx::select);
    stack.push(Ctx::caseWhen);
    EXPECT_EQ(stack.top(), Ctx::caseWhen);
    stack.pop();
    EXPECT_TRUE(stack.isTop(Ctx::select));
}

}  // namespace
}  // namespace cobblemere
