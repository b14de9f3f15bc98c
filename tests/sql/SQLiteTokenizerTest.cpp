/*
 * Tests the tokenizer that turns SQL text into a list of token objects, and the word lists kept
 * beside it. tokensFrom scans the whole text and keeps or drops space tokens according to its
 * flag; with spaces kept, joining the token texts must give back the input byte for byte. The
 * predicates on a token are checked against real scanner output. The keyword lists are compared
 * with the scanner's own lookup, so a word in one but not the other is noticed.
 */
#include "sql/SQLKeywordLists.h"
#include "sql/SQLLexer.h"
#include "sql/SQLiteTokenizer.h"

#include <gtest/gtest.h>

#include <set>

namespace cobblemere {
namespace {

std::string joined(const SQLiteTokenList& tokens) {
    std::string text;
    for (const auto& token : tokens) text += token->token;
    return text;
}

TEST(SQLiteTokenizerTest, SpacesAreDroppedUnlessAsked) {
    // The flag drops spaces only; the comment stays in the list either way.
    const auto without = SQLiteTokenizer::tokensFrom("a -- c", false);
    ASSERT_EQ(without.size(), 2u);
    EXPECT_EQ(without[0]->description(), "TK_ID: a");
    EXPECT_EQ(without[1]->description(), "TK_COMMENT: -- c");
    const auto with = SQLiteTokenizer::tokensFrom("a -- c", true);
    EXPECT_EQ(with.size(), 3u);
    EXPECT_EQ(joined(with), "a -- c");
    EXPECT_TRUE(SQLiteTokenizer::tokensFrom("", false).empty());
    EXPECT_TRUE(SQLiteTokenizer::tokensFrom(" \n\t ", false).empty());
    // The byte order mark scans as a space token and so disappears with the others.
    EXPECT_TRUE(SQLiteTokenizer::tokensFrom("\xEF\xBB\xBF", false).empty());
}

TEST(SQLiteTokenizerTest, TokensJoinBackToAnyInput) {
    using namespace std::string_literals;
    // The inputs mix unterminated tokens, invalid UTF-8, a cut-off byte order mark and embedded
    // NULs. The s suffix keeps the bytes after a NUL, which a plain literal would lose on
    // conversion to std::string.
    for (const std::string& text :
         {"SELECT \"a\"\"b\", x'00' FROM [t 1] WHERE c->>'$.k' <> ?1 /* open"s, "'unterminated\n-- x"s,
          "caf\xC3\xA9 \xFF\xFE 12ab :a(b"s, "a\0b\0"s, "\xEF\xBB\xBF\xEF"s}) {
        EXPECT_EQ(joined(SQLiteTokenizer::tokensFrom(text, true)), text);
    }
}

TEST(SQLiteTokenizerTest, EmbeddedNULDoesNotHideTheRest) {
    using namespace std::string_literals;
    // The seven tokens are SELECT, 1, the semicolon, the NUL, DROP, TABLE and t, which puts the
    // NUL at index 3 and DROP at index 4.
    const auto tokens = SQLiteTokenizer::tokensFrom("SELECT 1;\0DROP TABLE t"s, false);
    ASSERT_EQ(tokens.size(), 7u);
    EXPECT_EQ(tokens[3]->tokenType, TK_ILLEGAL);
    EXPECT_EQ(tokens[4]->tokenType, TK_DROP);
}

TEST(SQLiteTokenTest, Predicates) {
    struct Case {
        const char* text;
        TokenType type;
        bool keyword, number, comment, string, blockBegin, blockEnd;
    };
    // A quoted word is no keyword even if it spells one, so "select" in double quotes is an
    // identifier. It also counts as a string, while the same word in square brackets does not.
    const Case cases[] = {
        {"SELECT", TK_SELECT, true, false, false, false, true, false},
        {"stored", TK_STORED, true, false, false, false, false, false},
        {"\"select\"", TK_ID, false, false, false, true, false, false},
        {"[select]", TK_ID, false, false, false, false, false, false},
        {"'x'", TK_STRING, false, false, false, true, false, false},
        {"1.5", TK_FLOAT, false, true, false, false, false, false},
        {"0x10", TK_INTEGER, false, true, false, false, false, false},
        {"-- c", TK_COMMENT, false, false, true, false, false, false},
        {"(", TK_LP, false, false, false, false, true, false},
        {"set", TK_SET, true, false, false, false, true, false},
        {"returning", TK_RETURNING, true, false, false, false, true, false},
        {"case", TK_CASE, true, false, false, false, true, false},
        {")", TK_RP, false, false, false, false, false, true},
        {";", TK_SEMI, false, false, false, false, false, true},
        {"END", TK_END, true, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        const auto tokens = SQLiteTokenizer::tokensFrom(c.text, false);
        // A fatal assertion is needed because the next line reads the first element, which an
        // empty list would not have.
        ASSERT_EQ(tokens.size(), 1u) << c.text;
        const SQLiteToken& token = *tokens[0];
        EXPECT_EQ(token.tokenType, c.type) << c.text;
        EXPECT_EQ(token.isKeyword(), c.keyword) << c.text;
        EXPECT_EQ(token.isNumber(), c.number) << c.text;
        EXPECT_EQ(token.isComment(), c.comment) << c.text;
        EXPECT_EQ(token.isString(), c.string) << c.text;
        EXPECT_EQ(token.isBlockBegin(), c.blockBegin) << c.text;
        EXPECT_EQ(token.isBlockEnd(), c.blockEnd) << c.text;
    }
}

TEST(SQLKeywordListsTest, KeywordListIsTheScannerKeywordsWithoutTheCommonOnes) {
    const auto& words = sqlKeywords();
    EXPECT_EQ(words.size(), 142u);
    EXPECT_EQ(words.front(), "as");
    EXPECT_EQ(words.back(), "window");
    std::set<std::string> unique(words.begin(), words.end());
    // A set drops duplicates, so equal sizes prove that each word occurs once.
    EXPECT_EQ(unique.size(), words.size());
    // These words are left out of the list but remain scanner keywords, which the last loop
    // confirms.
    const std::set<std::string> excluded = {"create", "from",   "like",   "limit",  "off",
                                            "on",     "select", "update", "values", "where"};
    for (const auto& word : words) {
        // Two entries are phrases of two words, which the scanner's lookup of single words cannot
        // match.
        if (word == "full join" || word == "right join") continue;
        EXPECT_EQ(sqlIsKeyword(reinterpret_cast<const unsigned char*>(word.data()), static_cast<int>(word.size())), 1)
            << word;
        EXPECT_FALSE(excluded.count(word)) << word;
    }
    for (const auto& word : excluded)
        EXPECT_EQ(sqlIsKeyword(reinterpret_cast<const unsigned char*>(word.data()), static_cast<int>(word.size())), 1)
            << word;
    // The index maps a word to its position in the list, so 142 words run from 0 to 141. Adding or
    // removing a word means updating the sizes and the last position here.
    EXPECT_EQ(sqlKeywordIndex().at("as"), 0u);
    EXPECT_EQ(sqlKeywordIndex().at("window"), 141u);
    EXPECT_EQ(sqlKeywordIndex().size(), 142u);
    EXPECT_EQ(commonSQLKeywords().size(), 15u);
}

}  // namespace
}  // namespace cobblemere
