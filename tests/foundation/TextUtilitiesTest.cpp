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

}  // namespace
}  // namespace cobblemere
