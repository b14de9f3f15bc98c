/*
 * Checks a line-based text storage that recolours after an edit only as far as needed. Every line
 * has spans and an end state, and the end state feeds the next line, so an edit spreads downwards
 * until a line ends in the state it had before. A budget can cut this short and leave lines
 * pending until they are read or coloured in steps. The main check compares an edited storage with
 * one built afresh from the same text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/CMTextStorage.h"

namespace cobblemere {
namespace {

// Every line holds a keyword, a closed string and a line comment, so no state carries over to the
// next line unless a test adds an opener.
std::string script(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "SELECT a, 'x' FROM t WHERE b = " + std::to_string(i) + "; -- c\n";
    return text;
}

// Every line's spans and states equal those of a storage built afresh from the same text.
void expectSameColouringAsFresh(const CMTextStorage& storage) {
    // Reading lines colours the pending ones, so this comparison also finishes outstanding work in
    // the storage it is given. Its assertions return from this helper alone, not from the calling
    // test.
    const CMTextStorage fresh(storage.string());
    ASSERT_EQ(storage.lineCount(), fresh.lineCount());
    for (std::size_t i = 0; i < storage.lineCount(); ++i) {
        const auto& a = storage.line(i);
        const auto& b = fresh.line(i);
        ASSERT_EQ(a.text, b.text) << "line " << i;
        ASSERT_EQ(a.spans, b.spans) << "line " << i;
        ASSERT_EQ(a.endState, b.endState) << "line " << i;
    }
}

TEST(CMTextStorage, TypingInOneLineRecoloursOnlyThatLine) {
    CMTextStorage storage(script(100));
    storage.ensureColoured(storage.lineCount());
    const auto coloured = storage.replaceCharacters(storage.lineStart(50) + 7, 1, "bb");
    EXPECT_EQ(coloured.firstLine, 50u);
    EXPECT_EQ(coloured.endLine, 51u);
    EXPECT_EQ(storage.firstPendingLine(), storage.lineCount());
    expectSameColouringAsFresh(storage);
}

TEST(CMTextStorage, OpeningAndClosingABlockCommentRecoloursUntilTheStateSettles) {
    CMTextStorage storage(script(50) + "*/ SELECT 1;\n" + script(50));
    storage.ensureColoured(storage.lineCount());
    auto coloured = storage.replaceCharacters(storage.lineStart(10), 0, "/*");
    EXPECT_EQ(coloured.firstLine, 10u);
    EXPECT_EQ(coloured.endLine, 51u);  // through the line that closes the comment
    EXPECT_EQ(storage.line(30).spans.size(), 1u);
    EXPECT_EQ(storage.line(30).spans[0].tokenClass, CMTokenClass::comment);
    EXPECT_EQ(storage.line(51).spans[0].tokenClass, CMTokenClass::keyword);
    expectSameColouringAsFresh(storage);

    coloured = storage.replaceCharacters(storage.lineStart(10), 2, "");
    EXPECT_EQ(coloured.firstLine, 10u);
    EXPECT_EQ(coloured.endLine, 51u);
    EXPECT_EQ(storage.line(30).spans[0].tokenClass, CMTokenClass::keyword);
    expectSameColouringAsFresh(storage);
}

TEST(CMTextStorage, LongRecolouringBeyondTheBudgetIsLeftPendingAndFinishedOnDemand) {
    CMTextStorage storage(script(1000));
    storage.ensureColoured(storage.lineCount());
    const auto coloured = storage.replaceCharacters(0, 0, "/*", 100);
    EXPECT_EQ(coloured.firstLine, 0u);
    EXPECT_EQ(coloured.endLine, 101u);
    EXPECT_EQ(storage.firstPendingLine(), 101u);
    // Reading a later line colours up to it.
    EXPECT_EQ(storage.line(500).spans[0].tokenClass, CMTokenClass::comment);
    EXPECT_EQ(storage.firstPendingLine(), 501u);
    // An edit below the pending lines first brings them up to date.
    storage.replaceCharacters(storage.lineStart(900), 0, "x", 10);
    expectSameColouringAsFresh(storage);
    // Idle-time colouring finishes the rest in steps.
    storage.replaceCharacters(0, 2, "", 10);
    while (storage.firstPendingLine() < storage.lineCount()) storage.colourPendingLines(50);
    expectSameColouringAsFresh(storage);
}

TEST(CMTextStorage, RandomEditsLeaveTheSameColouringAsAFreshStorage) {
    // The fixed seed repeats the same edits on every run, so a failing step can be reproduced.
    std::mt19937 random(13);
    const std::vector<std::string> pieces = {"/*", "*/",      "'", "\"",   "\n",  "--", "[",
                                             "]",  "select ", "x", "\n\n", "1.5", " "};
    CMTextStorage storage(script(40));
    for (int step = 0; step < 400; ++step) {
        const std::size_t length = storage.textLength();
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, length)(random);
        // About one edit in four removes up to 30 characters, which may reach past the end and so
        // exercises clipping as well.
        const std::size_t remove = std::uniform_int_distribution<std::size_t>(0, 3)(random) == 0
                                       ? std::uniform_int_distribution<std::size_t>(0, 30)(random)
                                       : 0;
        const std::string& piece = pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        // Odd steps get a budget of 5 and even steps 4096, so edits often meet lines still pending
        // from the step before.
        storage.replaceCharacters(at, remove, piece, step % 2 ? 5 : 4096);
        // Comparing at every step would finish the pending lines each time and hide faults that
        // need them to pile up.
        if (step % 40 == 0) {
            ASSERT_NO_FATAL_FAILURE(expectSameColouringAsFresh(storage)) << "step " << step;
        }
    }
    expectSameColouringAsFresh(storage);
}

TEST(CMTextStorage, EditsKeepTextAndOffsetsAndClipOutOfRangeRequests) {
    CMTextStorage storage("ab\ncd\nef");
    storage.replaceCharacters(1, 3, "X\nY");  // "a" + "X\nY" + "d\nef"
    EXPECT_EQ(storage.string(), "aX\nYd\nef");
    EXPECT_EQ(storage.lineCount(), 3u);
    // "aX\n" and "Yd\n" take three characters each, so the third line starts at 6.
    EXPECT_EQ(storage.lineStart(2), 6u);
    EXPECT_EQ(storage.textInRange(1, 4), "X\nYd");
    // The text is 8 long, so position 100 becomes 8 and nothing is removed: the edit appends.
    storage.replaceCharacters(100, 5, "!");
    EXPECT_EQ(storage.string(), "aX\nYd\nef!");
    storage.replaceCharacters(0, 1000, "");
    EXPECT_EQ(storage.string(), "");
    // Empty text still counts as one line, but it has no token.
    EXPECT_EQ(storage.lineCount(), 1u);
    EXPECT_FALSE(storage.tokenAt(0));
}

TEST(CMTextStorage, TokenAtGivesTheTokenOfEveryPositionIncludingLineBreaks) {
    CMTextStorage storage("SELECT /* a\nb */ x\n'p\nq'");
    struct Case {
        std::size_t position;
        TokenType type;
        std::size_t location;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, TK_SELECT, 0, "SELECT"}, {6, TK_SPACE, 6, " "},        {9, TK_COMMENT, 7, "/* a"},
        {11, TK_COMMENT, 11, "\n"},  {13, TK_COMMENT, 12, "b */"}, {17, TK_ID, 17, "x"},
        {18, TK_SPACE, 18, "\n"},    {20, TK_STRING, 19, "'p"},    {21, TK_STRING, 21, "\n"},
    };
    for (const Case& c : cases) {
        const auto token = storage.tokenAt(c.position);
        ASSERT_TRUE(token) << c.position;
        EXPECT_EQ(token->token->tokenType, c.type) << c.position;
        EXPECT_EQ(token->location, c.location) << c.position;
        EXPECT_EQ(token->token->token, c.text) << c.position;
    }
}

}  // namespace
}  // namespace cobblemere
