/*
 * Runs the line highlighter on single lines and on whole texts and compares its spans with strings
 * holding one class letter per byte. The table tests pass a start state by hand and check the
 * state that comes back, while the text test lets CMTextStorage carry that state from line to
 * line. Both routes end in classMap, so they are judged by the same notation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/CMTextStorage.h"
#include "editor/SQLLineHighlighter.h"

namespace cobblemere {
namespace {

// Class letters per byte: k keyword, n number, s string, c comment, . unknown.
std::string classMap(const std::vector<SQLHighlightSpan>& spans, std::size_t length) {
    // A byte that no span covers stays '?'. The expected maps below contain no '?', so the spans
    // must cover the whole line, blanks and punctuation included.
    std::string map(length, '?');
    for (const auto& span : spans) {
        char letter = '.';
        switch (span.tokenClass) {
        case CMTokenClass::keyword:
            letter = 'k';
            break;
        case CMTokenClass::number:
            letter = 'n';
            break;
        case CMTokenClass::string:
            letter = 's';
            break;
        case CMTokenClass::comment:
            letter = 'c';
            break;
        case CMTokenClass::unknown:
            break;
        }
        // The index is not checked, so a span must end within length. Where spans overlap, the
        // later one wins.
        for (std::size_t i = span.start; i < span.start + span.length; ++i) map[i] = letter;
    }
    return map;
}

// Joins the maps of the stored lines with '|', which stands where the newline was: "'x\ny' 1"
// gives "ss|ss.n".
std::string classMapOfText(const std::string& text) {
    CMTextStorage storage(text);
    std::string map;
    for (std::size_t i = 0; i < storage.lineCount(); ++i) {
        if (i > 0) map += '|';
        const auto& line = storage.line(i);
        map += classMap(line.spans, line.text.size());
    }
    return map;
}

TEST(SQLLineHighlighter, ClassifiesTokensOfOneLine) {
    struct Case {
        std::string line;
        std::string classes;
        SQLLineState endState;
    };
    const std::vector<Case> cases = {
        {"SELECT 1.5, x'ab'", "kkkkkk.nnn.......", SQLLineState::normal},
        {"select \"my col\" from t", "kkkkkk.ssssssss.kkkk..", SQLLineState::normal},
        {"a -- note 'x", "..cccccccccc", SQLLineState::normal},
        {"x /* a */ y", "..ccccccc..", SQLLineState::normal},
        {"x /* open", "..ccccccc", SQLLineState::blockComment},
        {"x /*/", "..ccc", SQLLineState::blockComment},
        {"v = 'it''s", "....ssssss", SQLLineState::singleQuoted},
        {"[odd name", ".........", SQLLineState::bracketed},
        {"`tick", ".....", SQLLineState::backQuoted},
        {"\"quoted", "sssssss", SQLLineState::doubleQuoted},
        {"a ? 12", "....nn", SQLLineState::normal},
    };
    for (const Case& c : cases) {
        std::vector<SQLHighlightSpan> spans;
        const SQLLineState end = SQLLineHighlighter::highlightLine(c.line, SQLLineState::normal, spans);
        EXPECT_EQ(classMap(spans, c.line.size()), c.classes) << c.line;
        EXPECT_EQ(end, c.endState) << c.line;
    }
}

TEST(SQLLineHighlighter, ContinuesOpenConstructsOnTheNextLine) {
    struct Case {
        SQLLineState start;
        std::string line;
        std::string classes;
        SQLLineState endState;
    };
    // The start state alone decides how the first bytes read: "it''s' 2" gives six string bytes,
    // because only the single quote after the s closes. An empty line has no spans but must hand
    // its state on, or a blank line would end a comment.
    const std::vector<Case> cases = {
        {SQLLineState::blockComment, "still comment", "ccccccccccccc", SQLLineState::blockComment},
        {SQLLineState::blockComment, "end */ select 1", "cccccc.kkkkkk.n", SQLLineState::normal},
        {SQLLineState::singleQuoted, "it''s' 2", "ssssss.n", SQLLineState::normal},
        {SQLLineState::singleQuoted, "no close ''", "sssssssssss", SQLLineState::singleQuoted},
        {SQLLineState::doubleQuoted, "name\" from", "sssss.kkkk", SQLLineState::normal},
        {SQLLineState::bracketed, "x] 1", "...n", SQLLineState::normal},
        {SQLLineState::blockComment, "", "", SQLLineState::blockComment},
        {SQLLineState::blockComment, "*/ /* again", "cc.cccccccc", SQLLineState::blockComment},
    };
    for (const Case& c : cases) {
        std::vector<SQLHighlightSpan> spans;
        const SQLLineState end = SQLLineHighlighter::highlightLine(c.line, c.start, spans);
        EXPECT_EQ(classMap(spans, c.line.size()), c.classes) << c.line;
        EXPECT_EQ(end, c.endState) << c.line;
    }
}

TEST(SQLLineHighlighter, ColoursStringsAndCommentsAcrossLines) {
    EXPECT_EQ(classMapOfText("a /* one\ntwo\nthree */ b"), "..cccccc|ccc|cccccccc..");
    EXPECT_EQ(classMapOfText("'x\ny' 1"), "ss|ss.n");
    // The quote inside the line comment opens no string, and the comment itself ends with its
    // line.
    EXPECT_EQ(classMapOfText("-- '\nselect"), "cccc|kkkkkk");
}

TEST(SQLLineHighlighter, UnknownStoredStateReadsAsNormal) {
    EXPECT_EQ(sqlLineStateFromInt(-1), SQLLineState::normal);
    EXPECT_EQ(sqlLineStateFromInt(99), SQLLineState::normal);
    EXPECT_EQ(sqlLineStateFromInt(1), SQLLineState::blockComment);
}

}  // namespace
}  // namespace cobblemere
