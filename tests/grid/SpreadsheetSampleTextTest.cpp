/*
 * Checks that the text sampled from a cell is its first line, cut to 200 user-visible characters,
 * with bytes that are not valid UTF-8 passed through unchanged.
 */
#include <gtest/gtest.h>

#include "grid/SpreadsheetSampleText.h"

namespace cobblemere {
namespace {

std::string repeat(std::string_view part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

TEST(SpreadsheetSampleText, FirstLineOfFirstCharacters) {
    const std::string accented = "e\xCC\x81";  // e + combining acute: one character, two code points
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Literals are split after a hex escape because the c, d or a that follows would be read as a
    // further hex digit. The accented case has 250 characters in 500 code points and 750 bytes;
    // its cut keeps 200 characters, which are 600 bytes.
    const Case cases[] = {
        {"plain", "hello", "hello"},
        {"line feed", "ab\ncd", "ab"},
        {"carriage return", "ab\rcd", "ab"},
        {"CR LF", "ab\r\ncd", "ab"},
        {"line separator",
         "ab\xE2\x80\xA8"
         "cd",
         "ab"},
        {"paragraph separator",
         "ab\xE2\x80\xA9"
         "cd",
         "ab"},
        {"starts with a break", "\nwide text", ""},
        {"long text is cut", repeat("x", 300), repeat("x", 200)},
        {"cut counts characters, not code points", repeat(accented, 250), repeat(accented, 200)},
        {"multi-byte characters", repeat("\xE4\xB8\xAD", 201), repeat("\xE4\xB8\xAD", 200)},
        {"break after the cut is not seen", repeat("y", 200) + "\nz", repeat("y", 200)},
        {"invalid UTF-8 survives",
         "\xFF\xFE"
         "ab",
         "\xFF\xFE"
         "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(spreadsheetSampleText(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace cobblemere
