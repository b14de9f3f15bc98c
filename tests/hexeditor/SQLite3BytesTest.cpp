/*
 * Checks how a single SQLite3Bytes field turns a byte range into a value, a hex form and a
 * one-line description, and how SQLite3DummyPage joins such lines into a page's text. Each test
 * cuts fields from a small hand-made buffer and compares the resulting strings and ranges exactly,
 * so spacing, digit case and punctuation are part of what is fixed here. Input that is too short
 * or badly encoded must still give a field, marked as truncated or with empty text.
 */
#include "InspectorTestSupport.h"
#include "hexeditor/inspector/SQLite3DummyPage.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using testing::FakeMainFile;

SQLite3SharedBuffer buf(std::vector<std::uint8_t> b) { return makeSharedBuffer(std::move(b)); }

// The same bytes under both byte orders show which end is read first: 00 00 10 00 is 0x00001000 =
// 4096 big-endian and 0x00100000 = 1048576 little-endian. Hex values drop leading zeros but keep
// at least two digits, hence 0x05 and 0x1000.
TEST(SQLite3Bytes, IntegerFieldsInBothByteOrders) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int width;
        bool bigEndian;
        std::string value, hex, hexBytes;
    };
    for (const auto& c : std::vector<Case>{
             {{0x00, 0x00, 0x10, 0x00}, 4, true, "4096", "0x1000", "00 00 10 00"},
             {{0x00, 0x00, 0x10, 0x00}, 4, false, "1048576", "0x100000", "00 00 10 00"},
             {{0xFF, 0xFF, 0xFF, 0xFF}, 4, true, "4294967295", "0xFFFFFFFF", "FF FF FF FF"},
             {{0x10, 0x00}, 2, true, "4096", "0x1000", "10 00"},
             {{0x10, 0x00}, 2, false, "16", "0x10", "10 00"},
             {{0x05}, 1, true, "5", "0x05", "05"},
             {{0x05, 0x06}, 1, false, "5", "0x05", "05 06"},  // bytes beyond the width stay shown
         }) {
        auto data = buf(c.bytes);
        auto end = static_cast<std::int64_t>(c.bytes.size());
        // The range passed is the whole buffer even when the integer is narrower, so the 05 06
        // case reads 5 from one byte while both bytes stay in the hex dump.
        SQLite3Bytes f = c.width == 4   ? SQLite3Bytes::makeUInt32Field(data, 0, end, "F", c.bigEndian)
                         : c.width == 2 ? SQLite3Bytes::makeUInt16Field(data, 0, end, "F", c.bigEndian)
                                        : SQLite3Bytes::makeUInt8Field(data, 0, end, "F", c.bigEndian);
        EXPECT_EQ(f.valueDescription(), c.value);
        EXPECT_EQ(f.hexValueDescription(), c.hex);
        EXPECT_EQ(f.hexBytesString(), c.hexBytes);
        EXPECT_FALSE(f.isTruncated());
    }
}

// Offsets in the text are file positions, not positions within the field. Only byte 1028, the last
// of the four, is set, so the value 7 also proves that big-endian is the default.
TEST(SQLite3Bytes, DescriptionAndSuffix) {
    std::vector<std::uint8_t> bytes(1029, 0);
    bytes[1028] = 7;
    auto f = SQLite3Bytes::makeUInt32Field(buf(bytes), 1025, 1029, "Parent");
    EXPECT_EQ(f.description(), "1025..<1029, <00 00 00 07>, Parent, 7");

    // The suffix function's result is appended to the decimal and hex values but must stay out of
    // the raw byte dump.
    auto suffixed = SQLite3Bytes::makeUInt8Field(buf({2}), 0, 1, "Page Type", true,
                                                 [](const SQLite3InternalType&) { return std::string(" (x)"); });
    EXPECT_EQ(suffixed.valueDescription(), "2 (x)");
    EXPECT_EQ(suffixed.hexValueDescription(), "0x02 (x)");
    EXPECT_EQ(suffixed.hexBytesString(), "02");
}

TEST(SQLite3Bytes, DataSectionAndSpanningFields) {
    auto data = buf({1, 2, 3, 4, 5, 6});
    auto d = SQLite3Bytes::makeDataField(data, 1, 5, "Blob");
    EXPECT_EQ(d.valueDescription(), "4 bytes");
    EXPECT_EQ(d.hexValueDescription(), "4 bytes");
    auto empty = SQLite3Bytes::makeDataField(data, 3, 3, "Empty");
    EXPECT_EQ(empty.valueDescription(), "0 bytes");
    EXPECT_EQ(empty.hexBytesString(), "");

    // A section field needs no buffer: it keeps its range and simply has no bytes.
    auto marker = SQLite3Bytes::makeSectionField(nullptr, 100, 108, "Header");
    EXPECT_EQ(marker.range(), (SQLite3Range{100, 108}));
    EXPECT_TRUE(marker.bytes().empty());

    std::vector<std::uint8_t> big(200, 0xAB);
    auto first = SQLite3Bytes::makeUInt8Field(buf(big), 100, 101, "A");
    auto last = SQLite3Bytes::makeUInt32Field(buf(big), 101, 105, "B");
    // The span runs from the start of the first field to the end of the last, here 100 to 105. It
    // holds no bytes, so the dump is empty and the label stands in for the value.
    auto span = SQLite3Bytes::makeSpanningSection("Run", first, last);
    EXPECT_EQ(span.range(), (SQLite3Range{100, 105}));
    EXPECT_EQ(span.description(), "100..<105, <>, Run, Run");
}

TEST(SQLite3Bytes, Varints) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<std::int64_t> value;
        int length;
    };
    // Eight varint bytes give 7 bits each and the ninth gives all 8, 64 bits in total. Nine FF
    // bytes therefore make -1, and a last byte of 01 makes 0xFFFFFFFFFFFFFF01, which is -255 as a
    // signed number.
    std::vector<std::uint8_t> nineFF(9, 0xFF);
    std::vector<std::uint8_t> eightFFthen1(8, 0xFF);
    eightFFthen1.push_back(0x01);
    for (const auto& c : std::vector<Case>{
             {{0x81, 0x00}, 128, 2},
             {{0x7F}, 127, 1},
             {nineFF, -1, 9},
             {eightFFthen1, -255, 9},
             {{0x81}, std::nullopt, 0},                              // runs off the end
             {std::vector<std::uint8_t>(8, 0x80), std::nullopt, 0},  // nine-byte varint cut at eight
             {{}, std::nullopt, 0},
         }) {
        auto r = SQLite3Varint::read(c.bytes, 0);
        // ASSERT stops the test on a mismatch, so c.value is dereferenced below only when it holds
        // a number.
        ASSERT_EQ(r.has_value(), c.value.has_value());
        if (r) {
            EXPECT_EQ(r->value, *c.value);
            EXPECT_EQ(r->length, c.length);
        }
    }
    // The end passed in equals the start; the real end comes from decoding. 81 00 is 1 * 128 + 0
    // and takes two bytes, so the range grows to 1..<3.
    auto f = SQLite3Bytes::makeVarintField(buf({0, 0x81, 0x00, 9}), 1, 1, "V");
    EXPECT_EQ(f.range(), (SQLite3Range{1, 3}));
    EXPECT_EQ(f.valueDescription(), "128");

    // Both bytes have the continuation bit set, so the varint has no end; the field then covers
    // what is left of the buffer.
    auto cut = SQLite3Bytes::makeVarintField(buf({0x81, 0x81}), 0, 0, "V");
    EXPECT_TRUE(cut.isTruncated());
    EXPECT_EQ(cut.range(), (SQLite3Range{0, 2}));
}

TEST(SQLite3Bytes, TextInFourEncodings) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        SQLite3TextEncoding encoding;
        std::string text;
    };
    // Text that does not decode gives an empty string, not a partial one. The explicit length 3
    // keeps the NUL inside the first expected string. 3D D8 00 DE is the surrogate pair D83D DE00,
    // which is 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8.
    for (const auto& c : std::vector<Case>{
             {{'a', 0, 'b'}, SQLite3TextEncoding::ascii, std::string("a\0b", 3)},
             {{'a', 0xE9}, SQLite3TextEncoding::ascii, ""},
             {{0xC3, 0xA9}, SQLite3TextEncoding::utf8, "\xC3\xA9"},
             {{0xC3}, SQLite3TextEncoding::utf8, ""},
             {{0xED, 0xA0, 0x80}, SQLite3TextEncoding::utf8, ""},  // a surrogate is no UTF-8
             {{'a', 0, 0xE9, 0}, SQLite3TextEncoding::utf16le, "a\xC3\xA9"},
             {{0, 'a', 0, 0xE9}, SQLite3TextEncoding::utf16be, "a\xC3\xA9"},
             {{0x3D, 0xD8, 0x00, 0xDE}, SQLite3TextEncoding::utf16le, "\xF0\x9F\x98\x80"},
             {{0x00, 0xD8}, SQLite3TextEncoding::utf16le, ""},  // lone surrogate
             {{'a'}, SQLite3TextEncoding::utf16le, ""},         // odd length
         }) {
        auto data = buf(c.bytes);
        auto f = SQLite3Bytes::makeTextField(data, 0, static_cast<std::int64_t>(c.bytes.size()), "T", c.encoding);
        EXPECT_EQ(f.valueDescription(), c.text);
        EXPECT_EQ(f.hexValueDescription(), c.text);
        // Failed decoding must not lose the raw bytes, which remain available for the hex view.
        EXPECT_EQ(f.bytes().size(), c.bytes.size());
    }
}

TEST(SQLite3Bytes, RangesOutsideTheBufferAreCutAndMarked) {
    auto data = buf({1, 2, 3});
    // Only bytes 02 03 exist of the four asked for. The range is cut at the buffer's end and the
    // missing low bytes count as zero, giving 0x02030000.
    auto f = SQLite3Bytes::makeUInt32Field(data, 1, 5, "N");
    EXPECT_TRUE(f.isTruncated());
    EXPECT_EQ(f.range(), (SQLite3Range{1, 3}));
    EXPECT_EQ(f.valueDescription(), std::to_string(0x02030000));
    EXPECT_NE(f.bytesDescription().find("truncated"), std::string::npos);
    // This range starts past the end, so nothing can be read. rangesAreSound accepts it because it
    // compares the end with the buffer size only for fields that have bytes.
    auto far = SQLite3Bytes::makeDataField(data, 10, 20, "D");
    EXPECT_TRUE(far.bytes().empty());
    EXPECT_TRUE(testing::rangesAreSound({f, far}, 3));
}

TEST(SQLite3Structures, DefaultDescriptions) {
    FakeMainFile file(std::vector<std::uint8_t>(4096 * 12), 4096);
    SQLite3DummyPage empty(file, 12, 4096 * 11, {});
    EXPECT_EQ(empty.pageBriefInfo(), "Page12");
    // The qualified call bypasses the page's override and yields the field lines alone, which are
    // empty for a page without fields. The override puts the page number and brief info in front
    // of them.
    EXPECT_EQ(empty.SQLite3BytesArrayProtocol::description(), "");
    EXPECT_EQ(empty.description(), "Page Number: 12\nPage12\n");
    // Page 3 starts at (3 - 1) * 4096 = 8192, and its one content field covers the page up to
    // 12288.
    auto page = SQLite3DummyPage::withContent(file, 3, 8192);
    EXPECT_EQ(page->description(), "Page Number: 3\nPage3\n8192..<12288, <" +
                                       SQLite3Bytes::makeDataField(file.buffer(), 8192, 12288, "").hexBytesString() +
                                       ">, Content, 4096 bytes");
    EXPECT_EQ(page->pageData().size(), 4096u);
}

}  // namespace
}  // namespace cobblemere
