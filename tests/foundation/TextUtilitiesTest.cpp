#include "foundation/CMFormat.h"
#include "foundation/TextEncodingDetection.h"
#include "foundation/UTF8Text.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

TEST(CMFormatTest, OneLineText) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "a b"},
        {"a\n\nb", "a  b"},
        {"a\rb\vc\fd", "a b c d"},
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9"
         "d",
         "a b c d"},
        {" \t lead and trail \t ", "lead and trail"},
        {"\xC2\xA0\xE3\x80\x80wide\xE2\x80\x83", "wide"},
        {"\nline\n", "line"},
        {"", ""},
        {"caf\xC3\xA9\n\xE2\x80\xA9", "caf\xC3\xA9"},
        {"in\tside", "in\tside"},
    };
    for (const auto& [input, output] : cases) EXPECT_EQ(CMFormat::oneLineText(input), output) << input;
}

TEST(UTF8TextTest, ValidationAndRepair) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},  // cut short at the end
        {"\xE2\x82"
         "x",
         "\xEF\xBF\xBD"
         "x"},                                                     // one replacement for the broken prefix
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    };
    for (const auto& [input, output] : cases) {
        EXPECT_EQ(isValidUTF8(input), input == output) << input;
        EXPECT_EQ(utf8Repaired(input), output) << input;
    }
}

TEST(TextEncodingDetectionTest, DecodesUTF8AndOtherEncodings) {
    EXPECT_EQ(decodeDetectingEncoding(""), "");
    EXPECT_EQ(decodeDetectingEncoding("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(decodeDetectingEncoding("caf\xE9"), "caf\xC3\xA9");
    const auto csv = decodeDetectingEncoding("name;city\nM\xFCller;K\xF6ln\nJos\xE9;M\xE1laga\n");
    ASSERT_TRUE(csv);
    EXPECT_EQ(*csv, "name;city\nM\xC3\xBCller;K\xC3\xB6ln\nJos\xC3\xA9;M\xC3\xA1laga\n");
}

// UTF-16 without a byte-order mark is told by ASCII text with a NUL in every second byte, and
// only by that: a UTF-8 text holding some NUL bytes stays UTF-8.
TEST(TextEncodingDetectionTest, UTF16WithoutByteOrderMarkIsToldOnlyByItsPattern) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        const char* encoding;  // null: not UTF-16 by the pattern
        std::string text;
    } cases[] = {
        {"a\0,\0b\0\n\0"s, "UTF-16LE", "a,b\n"},
        {"\0a\0,\0b\0\n"s, "UTF-16BE", "a,b\n"},
        {"c\0a\0f\0\xE9\0"s, "UTF-16LE", "caf\xC3\xA9"},
        {"a\0b\0c"s, nullptr, {}},           // odd length
        {"a\0"s, nullptr, {}},               // too short to tell
        {"ab\0\0cd\0\0"s, nullptr, {}},      // NUL bytes in UTF-8 text
        {"a\0b\0\0\0c\0"s, nullptr, {}},     // a NUL character: not ASCII text
        {"name,v\n1,x\0y\n"s, nullptr, {}},  // a NUL inside a UTF-8 field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const char* found = utf16WithoutByteOrderMark(c.bytes);
        EXPECT_EQ(found ? std::string(found) : "", c.encoding ? std::string(c.encoding) : "");
        const auto decoded = decodeDetectingEncodingWithName(c.bytes);
        ASSERT_TRUE(decoded);
        if (c.encoding) {
            EXPECT_EQ(decoded->encoding, c.encoding);
            EXPECT_EQ(decoded->text, c.text);
            EXPECT_FALSE(decoded->guessed);
        } else if (decoded->encoding == "UTF-8") {
            EXPECT_EQ(decoded->text, c.bytes);
        }
    }
}

// The encoding is named with the text; valid UTF-8 and a byte-order mark are certain, a guess
// from few bytes is weak.
TEST(TextEncodingDetectionTest, NamesTheEncodingAndHowSureItIs) {
    const auto utf8 = decodeDetectingEncodingWithName("caf\xC3\xA9");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->encoding, "UTF-8");
    EXPECT_FALSE(utf8->guessed);
    EXPECT_FALSE(utf8->weak);

    const auto bom = decodeDetectingEncodingWithName(std::string("\xFF\xFEh\0i\0", 6));
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->encoding, "UTF-16LE");
    EXPECT_FALSE(bom->weak);

    // Shift-JIS "山田太郎,東京" and "佐藤花子,大阪": read right, but from too few clues to be sure.
    const auto japanese = decodeDetectingEncodingWithName(
        "a,b\n\x8E\x52\x93\x63\x91\xBE\x98\x59,\x93\x8C\x8B\x9E\n\x8D\xB2\x93\xA1\x89\xD4\x8E\x71,\x91\xE5\x8D\xE3\n");
    ASSERT_TRUE(japanese);
    EXPECT_EQ(japanese->encoding, "Shift_JIS");
    EXPECT_TRUE(japanese->guessed);
    EXPECT_TRUE(japanese->weak);
    EXPECT_EQ(japanese->text,
              "a,b\n\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E,\xE6\x9D\xB1\xE4\xBA\xAC\n\xE4\xBD\x90\xE8\x97\xA4"
              "\xE8\x8A\xB1\xE5\xAD\x90,\xE5\xA4\xA7\xE9\x98\xAA\n");
}

// A large file's encoding is chosen from its beginning and the whole file decoded in it; a byte
// further on that the encoding cannot map becomes U+FFFD, and the guess counts as weak.
TEST(TextEncodingDetectionTest, ALargeFileIsDecodedWholeInTheEncodingItsBeginningShows) {
    std::string bytes = "a,b\n", text = "a,b\n";
    for (int i = 0; i < 20000; ++i) {
        bytes += "\xC3\xE9\xFE\xF1\xE3\xEF\xF2,\xC1\xE8\xDE\xED\xE1\n";  // "Γιώργος,Αθήνα" in ISO-8859-7
        text += "\xCE\x93\xCE\xB9\xCF\x8E\xCF\x81\xCE\xB3\xCE\xBF\xCF\x82,\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\n";
    }
    const auto whole = decodeDetectingEncodingWithName(bytes);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->encoding, "ISO-8859-7");
    EXPECT_FALSE(whole->weak);
    EXPECT_TRUE(whole->text == text);

    const auto damaged = decodeDetectingEncodingWithName(bytes + "x,\xFF\n");
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->encoding, "ISO-8859-7");
    EXPECT_TRUE(damaged->weak);
    EXPECT_TRUE(damaged->text == text + "x,\xEF\xBF\xBD\n");
}

}  // namespace
}  // namespace cobblemere
