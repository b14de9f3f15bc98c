/*
 * Pins down the column arithmetic behind formatted SQL. A stack of levels supplies the current
 * indent, nextIndent derives a column from it, and whitespace turns a column into tabs and spaces.
 * The free functions work the other way, measuring the last line of finished text, or classify
 * keyword tokens.
 */
#include "sql/SQLFormatOptions.h"
#include "sql/SQLIndent.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

TEST(SQLIndent, nextIndentFollowsTheFlags) {
    SQLIndent indent(4, 4, false);
    // With an indent width of 4, the first flag adds a step only once a level is pushed, while the
    // second adds one anywhere. Both flags give 4 at the base but 6 + 4 + 4 = 14 above a level at
    // 6.
    const struct {
        bool ifNested, plusOne;
        int atZero, atSix;
    } cases[] = {{true, false, 0, 10}, {true, true, 4, 14}, {false, true, 4, 10}, {false, false, 0, 6}};
    for (const auto& c : cases) EXPECT_EQ(indent.nextIndent(c.ifNested, c.plusOne), c.atZero);
    indent.push(6, TokenType::TK_LP);
    for (const auto& c : cases) EXPECT_EQ(indent.nextIndent(c.ifNested, c.plusOne), c.atSix);
    EXPECT_EQ(indent.nextIndentText(true, false), std::string(10, ' '));
}

TEST(SQLIndent, whitespaceIsExactlyTheWidth) {
    // Two tabs cover 8 of the 10 columns and two spaces fill the rest.
    EXPECT_EQ(SQLIndent(4, 4, true).whitespace(10), "\t\t  ");
    EXPECT_EQ(SQLIndent(4, 4, false).whitespace(10), std::string(10, ' '));
    EXPECT_EQ(SQLIndent(4, 4, true).whitespace(0), "");
    EXPECT_EQ(SQLIndent(4, 4, true).whitespace(-3), "");
}

TEST(SQLIndent, baseLevelSurvivesPopAndReset) {
    SQLIndent indent(4, 4, false);
    // Popping the only level leaves it in place, so currentLevel still has an entry to return
    // after unbalanced pops.
    indent.pop();
    EXPECT_EQ(indent.depth(), 1u);
    EXPECT_EQ(indent.currentLevel().indent, 0);
    EXPECT_FALSE(indent.currentLevel().origin.has_value());
    indent.push(8, TokenType::TK_CASE);
    indent.push(12, TokenType::TK_LP);
    EXPECT_EQ(indent.currentLevel().origin, TokenType::TK_LP);
    indent.pop();
    EXPECT_EQ(indent.currentLevel().indent, 8);
    indent.reset();
    EXPECT_EQ(indent.depth(), 1u);
    EXPECT_EQ(indent.currentLevel().indent, 0);
}

// Widths out of range are brought into range, and no nesting indents past the limit.
TEST(SQLIndent, widthsAreBounded) {
    SQLIndent tiny(0, -5, true);
    EXPECT_EQ(tiny.indentWidth(), 1);
    EXPECT_EQ(tiny.tabWidth(), 1);
    SQLIndent huge(1 << 30, 1 << 30, false);
    EXPECT_EQ(huge.indentWidth(), SQLFormatOptions::maxWidth);
    EXPECT_EQ(huge.tabWidth(), SQLFormatOptions::maxWidth);
    // Each push feeds the last result back in, so without a ceiling the column would keep growing.
    for (int i = 0; i < 1000; ++i) huge.push(huge.nextIndent(true, true), TokenType::TK_LP);
    EXPECT_EQ(huge.nextIndent(true, true), SQLIndent::maxColumn);
    EXPECT_EQ(huge.nextIndentText(true, true).size(), static_cast<std::size_t>(SQLIndent::maxColumn));
}

TEST(SQLIndent, lastLineMeasures) {
    // A tab adds its full width wherever it stands instead of moving to the next stop: space, tab,
    // space measures 1 + 4 + 1 = 6. Text ending in a line break has an empty last line, hence 0
    // and 0.
    const struct {
        const char* text;
        int indentWidth, lineWidth;
    } cases[] = {
        {"", 0, 0},
        {"select\n", 0, 0},
        {"a\n\t  word", 6, 10},
        {"a\n\tx", 4, 5},
        {"a\n \t ", 6, 6},
        {"a\r\n  b", 2, 3},
        {"a\xE2\x80\xA8  b", 2, 3},        // LINE SEPARATOR
        {"a\xC2\x85 b", 1, 2},             // NEXT LINE
        {"x\n  \xC3\xA9t\xC3\xA9", 2, 5},  // characters, not bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastLineIndentWidth(c.text, 4), c.indentWidth) << c.text;
        EXPECT_EQ(lastLineWidth(c.text, 4), c.lineWidth) << c.text;
    }
}

TEST(SQLIndent, statementKeywords) {
    for (TokenType type : {TokenType::TK_EXPLAIN, TokenType::TK_CREATE, TokenType::TK_SET, TokenType::TK_ALTER,
                           TokenType::TK_REPLACE, TokenType::TK_DROP})
        EXPECT_TRUE(isStatementKeywordToken(type)) << type;
    for (TokenType type : {TokenType::TK_SELECT, TokenType::TK_WHERE, TokenType::TK_FROM, TokenType::TK_ID})
        EXPECT_FALSE(isStatementKeywordToken(type)) << type;
}

}  // namespace
}  // namespace cobblemere
