/*
 * Tests the indentation chosen for a new line in SQL text. Widths are worked out from the text
 * around the caret; the two later tests look at the parts separately: finding the opener of the
 * enclosing block, and taking the text of the line before the caret. Offsets are in bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/CMInsertNewLineWithIndent.h"
#include "editor/CMTextStorage.h"

namespace cobblemere {
namespace {

// "|" marks the caret; without one the caret is at the end. Step 4, tab width 4.
int widthFor(std::string text) {
    std::size_t caret = text.find('|');
    if (caret == std::string::npos)
        caret = text.size();
    else
        text.erase(caret, 1);
    // The mark must be erased first, or it would be part of the SQL being measured.
    CMTextStorage storage(text);
    return CMInsertNewLineWithIndent(storage, 4, 4).newLineIndentWidth(caret, 0);
}

TEST(CMInsertNewLineWithIndent, WidthFollowsTheInnermostOpenBlock) {
    struct Case {
        std::string text;
        int width;
    };
    // A trailing comma adds a step: SET stands at column 9, so "a = 1" gives 9 and "a = 1," gives
    // 13. A leading tab counts as 4, so the WHERE after it leads to 8. A closing token right after
    // the caret takes its opener's column, as END does with 2.
    const std::vector<Case> cases = {
        {"", 0},
        {"SELECT a,", 4},
        {"SELECT", 4},
        {"SELECT a", 0},
        {"UPDATE t SET a = 1,", 13},
        {"UPDATE t SET a = 1", 9},
        {"foo(a,", 4},
        {"  WHERE x IN (", 6},
        {"  (\n    a|)x", 2},
        {"  (\n    a|)", 6},
        {"  (\n    a", 6},
        {"CASE WHEN a THEN 1", 4},
        {"  CASE WHEN a THEN 1\n  |END x", 2},
        {"SELECT 1;|\nINSERT INTO t VALUES (1)", 0},
        {"SELECT 1;", 0},
        {"foo(bar(x,", 8},
        {"INSERT INTO t VALUES", 0},
        {"SELECT (SELECT 1) ,", 4},
        {"SELECT a, -- note\n", 4},
        {"SELECT a, /* c */", 4},
        {"SELECT x FROM (\n  SELECT", 6},
        {"\tWHERE x IN (", 8},
        {"SELECT * FROM t WHERE a IN (1, 2) AND", 0},
        {"INSERT INTO t RETURNING a", 18},
        {"SELECT CASE WHEN a THEN (b", 25},
        {"SELECT a,|UPDATE t", 0},
        {"SELECT a,|\nUPDATE t", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(widthFor(c.text), c.width) << c.text;
}

TEST(CMInsertNewLineWithIndent, OpenerIsTheBlockTheClosingTokenAfterTheCaretEnds) {
    const std::string text = "SELECT (a, CASE b WHEN 1 THEN 2 END";
    CMTextStorage storage(text + ")x");
    const CMInsertNewLineWithIndent indent(storage, 4, 4);
    // The offset text.size() is that of the ")" appended to the text. Its opener is at 7, before
    // the CASE at 11.
    const auto after = storage.tokenAt(text.size());
    const auto opener = indent.enclosingBlockOpener(after, text.size());
    ASSERT_TRUE(opener);
    EXPECT_EQ(opener->location, 7u);
    EXPECT_EQ(opener->token->tokenType, TK_LP);
    // Without a closer after the caret the innermost open block counts; the closed CASE does not.
    const auto inner = indent.enclosingBlockOpener(std::nullopt, text.size());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->location, 7u);
}

TEST(CMInsertNewLineWithIndent, LinePrefixStartsAtThePreviousLineBreak) {
    // The second break is a carriage return followed by "ef". A prefix includes the break it
    // starts at, but a break at the caret itself is left out, so offset 2 gives "ab".
    CMTextStorage storage("ab\ncd\ref");
    const CMInsertNewLineWithIndent indent(storage, 4, 4);
    EXPECT_EQ(indent.linePrefixBefore(0), "");
    EXPECT_EQ(indent.linePrefixBefore(2), "ab");
    EXPECT_EQ(indent.linePrefixBefore(5), "\ncd");
    EXPECT_EQ(indent.linePrefixBefore(8), "\ref");
    CMTextStorage separated("ab\u2028cd");
    // U+2028 is three bytes in UTF-8, which puts the end of the text at 7.
    EXPECT_EQ(CMInsertNewLineWithIndent(separated, 4, 4).linePrefixBefore(7), "\u2028cd");
    std::string longLine(1000, 'x');
    CMTextStorage longStorage("a\n" + longLine);
    EXPECT_EQ(CMInsertNewLineWithIndent(longStorage, 4, 4).linePrefixBefore(1002), "\n" + longLine);
}

}  // namespace
}  // namespace cobblemere
