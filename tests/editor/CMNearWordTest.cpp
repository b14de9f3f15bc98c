/*
 * Checks the lookup of the word that ends at the caret, with up to two dotted names before it. A
 * table runs complete texts with the caret at their end, and a second test moves the caret inside
 * and beyond the text. Positions and lengths are byte offsets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/CMNearWord.h"

namespace cobblemere {
namespace {

TEST(CMNearWord, FindsTheWordBeforeTheCaretWithItsQualifiers) {
    struct Case {
        std::string text;
        std::string typing;
        std::size_t location;
        bool containsDot;
        std::optional<std::string> beforeDot;
        std::optional<std::string> beforeBeforeDot;
    };
    // In "SELECT t.na" the word starts after the dot at offset 8, so its location is 9 and "t" is
    // the qualifier. Offsets count UTF-8 bytes: é takes two, which puts "wörld" at 15. A trailing
    // space is itself the word, while a trailing line break is skipped back to "SELECT".
    const std::vector<Case> cases = {
        {"SELECT na", "na", 7, false, std::nullopt, std::nullopt},
        {"SELECT t.na", "na", 9, true, "t", std::nullopt},
        {"SELECT main.t.", "", 14, true, "t", "main"},
        {"SELECT \"my table\".", "", 18, true, "\"my table\"", std::nullopt},
        {"SELECT \"my table\".co", "co", 18, true, "\"my table\"", std::nullopt},
        {"SELECT aux.[t 1].c", "c", 17, true, "[t 1]", "aux"},
        {".", "", 1, true, "", std::nullopt},
        {"SELECT ", " ", 6, false, std::nullopt, std::nullopt},
        {"SELECT \"my col", "col", 11, false, std::nullopt, std::nullopt},
        {"SELECT\n", "SELECT", 0, false, std::nullopt, std::nullopt},
        {"a\r\nFROM x", "x", 8, false, std::nullopt, std::nullopt},
        {"t . x", "x", 4, false, std::nullopt, std::nullopt},
        {"x\u2028ab", "ab", 4, false, std::nullopt, std::nullopt},
        {"SELECT 12", "12", 7, false, std::nullopt, std::nullopt},
        {"SELECT 'héllo wörld", "wörld", 15, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto word = nearWordInRange(c.text, c.text.size());
        ASSERT_TRUE(word) << c.text;
        EXPECT_EQ(word->typingWord, c.typing) << c.text;
        EXPECT_EQ(word->location, c.location) << c.text;
        EXPECT_EQ(word->length, c.typing.size()) << c.text;
        EXPECT_EQ(word->containsDot, c.containsDot) << c.text;
        EXPECT_EQ(word->beforeDotWord, c.beforeDot) << c.text;
        EXPECT_EQ(word->beforeBeforeDotWord, c.beforeBeforeDot) << c.text;
    }
}

TEST(CMNearWord, LooksOnlyBeforeTheEndOfTheRange) {
    const std::string text = "SELECT abc FROM t";
    // Nine bytes end between "b" and "c", so "c" must not leak into the word. An end of 0 gives no
    // word, and 1000 is clipped to the text length.
    const auto word = nearWordInRange(text, 9);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->typingWord, "ab");
    EXPECT_EQ(word->location, 7u);
    EXPECT_FALSE(nearWordInRange(text, 0));
    EXPECT_FALSE(nearWordInRange("", 5));
    EXPECT_EQ(nearWordInRange(text, 1000)->typingWord, "t");
}

}  // namespace
}  // namespace cobblemere
