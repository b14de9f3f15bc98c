#include "foundation/CMFormat.h"
#include "foundation/TextEncodingDetection.h"
#include "foundation/UTF16Text.h"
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
        // Long ASCII runs around the bad or wide bytes, at every place in an eight-byte step.
        {"0123456789abcdef\xFF", "0123456789abcdef\xEF\xBF\xBD"},
        {"0123456\xFF" "89abcdefgh", "0123456\xEF\xBF\xBD" "89abcdefgh"},
        {"01234567\xC3\xA9" "abcdefgh\xC3", "01234567\xC3\xA9" "abcdefgh\xEF\xBF\xBD"},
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

// UTF-16 without a byte-order mark is told by its pattern: ASCII text with a NUL in every second
// byte, or text with line ends and no control character, as long as it leaves a control byte in
// at least one byte of eight (text of a language written below U+0800, as Cyrillic) where it
// could be UTF-8; and only by that: a UTF-8 text holding some NUL bytes stays UTF-8. Bytes that
// are not UTF-8 need only line ends (East Asian text).
TEST(TextEncodingDetectionTest, UTF16WithoutByteOrderMarkIsToldOnlyByItsPattern) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        const char* pattern;  // utf16WithoutByteOrderMark's, or null
        const char* read;     // the encoding read in
        std::string text;     // what it reads, or null: the bytes as they are
    } cases[] = {
        {"a\0,\0b\0\n\0"s, "UTF-16LE", "UTF-16LE", "a,b\n"},
        {"\0a\0,\0b\0\n"s, "UTF-16BE", "UTF-16BE", "a,b\n"},
        {"c\0a\0f\0\xE9\0"s, "UTF-16LE", "UTF-16LE", "caf\xC3\xA9"},
        {"a\0b\0c"s, nullptr, "UTF-8", {}},           // odd length
        {"a\0"s, nullptr, "UTF-8", {}},               // too short to tell
        {"ab\0\0cd\0\0"s, nullptr, "UTF-8", {}},      // NUL bytes in UTF-8 text
        {"a\0b\0\0\0c\0"s, nullptr, "UTF-8", {}},     // a NUL character: not ASCII text
        {"name,v\n1,x\0y\n"s, nullptr, "UTF-8", {}},  // a NUL inside a UTF-8 field
        // A NUL after a line end: as UTF-16LE it reads "楫摮瘬污敵\n湯ⱥ睴੯", but with one control
        // byte in twenty it is no UTF-16 of a language written below U+0800.
        {"kind,value\n\0one,two\n"s, nullptr, "UTF-8", {}},
        // "имя\nИван\n" and "αβ,γ\n": valid UTF-8 too.
        {"\x38\x04\x3C\x04\x4F\x04\n\0\x18\x04\x32\x04\x30\x04\x3D\x04\n\0"s, "UTF-16LE", "UTF-16LE",
         "\xD0\xB8\xD0\xBC\xD1\x8F\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\n"},
        {"\x03\xB1\x03\xB2\0,\x03\xB3\0\n"s, "UTF-16BE", "UTF-16BE", "\xCE\xB1\xCE\xB2,\xCE\xB3\n"},
        // "東京大阪名古屋\n": one NUL in sixteen bytes, but not UTF-8.
        {"\x71\x67\xAC\x4E\x27\x59\x2A\x96\x0D\x54\xE4\x53\x4B\x5C\n\0"s, nullptr, "UTF-16LE",
         "\xE6\x9D\xB1\xE4\xBA\xAC\xE5\xA4\xA7\xE9\x98\xAA\xE5\x90\x8D\xE5\x8F\xA4\xE5\xB1\x8B\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const char* found = utf16WithoutByteOrderMark(c.bytes);
        EXPECT_EQ(found ? std::string(found) : "", c.pattern ? std::string(c.pattern) : "");
        const auto decoded = decodeDetectingEncodingWithName(c.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->encoding, c.read);
        EXPECT_EQ(decoded->text, c.text.empty() ? c.bytes : c.text);
        EXPECT_FALSE(decoded->guessed);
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

// A large UTF-16 file is told by its first 256 KiB, a character cut there included, and decoded
// whole; a byte cut off at its end becomes U+FFFD, and the reading is then a weak guess. A file
// the pattern misses (a form feed in it) is still read as UTF-16 when the detector is sure of it.
TEST(TextEncodingDetectionTest, ALargeUTF16FileIsToldByItsBeginning) {
    // A header and Japanese records, an emoji's two units on either side of the 256 KiB mark.
    std::u16string text = u"a,b\n";
    while (text.size() < 131071) text += u"\u5C71\u7530\u592A\u90CE,\u6771\u4EAC\n";
    text.resize(131071);
    text += u"\U0001F600";
    while (text.size() < 140000) text += u"\u4F50\u85E4\u82B1\u5B50,\u5927\u962A\n";
    const auto littleEndian = [](const std::u16string& units) {
        std::string bytes;
        for (const char16_t u : units) bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        return bytes;
    };
    for (const bool formFeed : {false, true}) {
        SCOPED_TRACE(formFeed ? "with a form feed" : "text");
        std::u16string units = text;
        if (formFeed) units[20] = u'\f';
        const auto decoded = decodeDetectingEncodingWithName(littleEndian(units));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->encoding, "UTF-16LE");
        EXPECT_EQ(decoded->guessed, formFeed);
        EXPECT_FALSE(decoded->weak);
        EXPECT_TRUE(decoded->text == utf8FromUTF16(units));
    }

    std::string cut = littleEndian(text);
    cut.pop_back();
    const auto decoded = decodeDetectingEncodingWithName(cut);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->encoding, "UTF-16LE");
    EXPECT_TRUE(decoded->weak);
    EXPECT_TRUE(decoded->text == utf8FromUTF16(text.substr(0, text.size() - 1)) + "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace cobblemere
