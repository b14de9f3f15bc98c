/*
 * Checks the JSON text made from rows of SQLite values, first by exact layout and then by parsing
 * it back. The exact comparisons fix indentation, escapes and the effect of row and column
 * selections. The parsing test feeds in cells and column names that are hard to represent and
 * reads them back through a JSON parser. The last test covers rows and columns that don't exist,
 * which throw SQLiteError.
 */
#include "transfer/JSONText.h"

#include "database/SQLiteError.h"
#include "foundation/CMJSONCoder.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

TEST(JSONText, LayoutAndCellKinds) {
    const ExportRows rows = {
        {SQLiteValue::integer("1"), SQLiteValue::text("Ann"), SQLiteValue::null(), SQLiteValue::blob({0xca, 0xfe})},
        {SQLiteValue::integer("-22"), SQLiteValue::text("a/b"), SQLiteValue::float_("2.5e-10"), SQLiteValue::blob({})},
    };
    const std::vector<std::string> names = {"id", "name", "x", "photo"};
    // Numbers are carried as text and appear unchanged, so 2.5e-10 keeps its form. Blobs become
    // base64: the bytes ca fe give yv4=, and an empty blob gives an empty string.
    EXPECT_EQ(makeJSONText(rows, std::nullopt, names, std::nullopt),
              "[\n"
              "  {\n    \"id\": 1,\n    \"name\": \"Ann\",\n    \"x\": null,\n    \"photo\": \"yv4=\"\n  },\n"
              "  {\n    \"id\": -22,\n    \"name\": \"a\\/b\",\n    \"x\": 2.5e-10,\n    \"photo\": \"\"\n  }\n"
              "]");
    // Rows ascending, columns in the selection's order.
    EXPECT_EQ(makeJSONText(rows, std::set<std::size_t>{1, 0}, names, std::vector<std::size_t>{2, 0}),
              "[\n  {\n    \"x\": null,\n    \"id\": 1\n  },\n  {\n    \"x\": 2.5e-10,\n    \"id\": -22\n  }\n]");
    // An empty set selects no rows, unlike nullopt, which takes them all; the brackets remain with
    // a blank line between them.
    EXPECT_EQ(makeJSONText(rows, std::set<std::size_t>{}, names, std::nullopt), "[\n\n]");
    // Without column names there are no keys to write, so the result is empty text even though
    // rows exist.
    EXPECT_EQ(makeJSONText(rows, std::nullopt, std::nullopt, std::nullopt), "");
}

TEST(JSONText, StringEscapes) {
    struct Case {
        std::string text, expected;
    };
    // The explicit length 9 keeps the text going past its NUL, where a plain literal would end
    // after three characters. A byte that isn't valid UTF-8 turns into U+FFFD, written as ef bf
    // bd.
    const Case cases[] = {
        {"", "\"\""},
        {"quote \" back \\ slash /", "\"quote \\\" back \\\\ slash \\/\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("nul\0unit\x1f", 9), "\"nul\\u0000unit\\u001f\""},
        {"ünï 😀", "\"ünï 😀\""},
        {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonStringText(c.text), c.expected);
}

// Whatever the cells hold, the output parses, and every value reads back as what it was.
TEST(JSONText, AlwaysValidJSON) {
    std::string everyByte;
    // Covers ASCII from 1 to 0x7f. NUL has a cell of its own below, and single bytes from 0x80 up
    // wouldn't be valid UTF-8, so they couldn't read back unchanged.
    for (int c = 1; c < 0x80; ++c) everyByte.push_back(static_cast<char>(c));
    const ExportRows rows = {
        {SQLiteValue::float_("Inf"), SQLiteValue::text(everyByte), SQLiteValue::blob({0, 0xff, 0x10})},
        {SQLiteValue::float_("-Inf"), SQLiteValue::text("\xc3\x28 broken"), SQLiteValue::null()},
        {SQLiteValue::integer("0x1F"), SQLiteValue::text(std::string("\0", 1)), SQLiteValue::text("")},
        {SQLiteValue::float_("NaN"), SQLiteValue::integer("+7"), SQLiteValue::float_(".5")},
    };
    // The names need escaping as well, since they become object keys.
    const std::vector<std::string> names = {"n\"um", "t\nxt", "b/lob"};
    const std::string text = makeJSONText(rows, std::nullopt, names, std::nullopt);
    JSON parsed;
    // Fatal on failure, because the lookups below need a parsed array.
    ASSERT_NO_THROW(parsed = JSON::parse(text)) << text;
    ASSERT_EQ(parsed.size(), 4u);
    EXPECT_EQ(parsed[0]["t\nxt"], everyByte);
    // The bytes 00 ff 10 split into the six-bit values 0, 15, 60 and 16, which base64 writes as A,
    // P, 8 and Q.
    EXPECT_EQ(parsed[0]["b/lob"], "AP8Q");
    EXPECT_EQ(parsed[0]["n\"um"], "Inf");
    EXPECT_EQ(parsed[1]["n\"um"], "-Inf");
    // c3 opens a two-byte sequence, but 28 is an opening parenthesis and can't continue it. Only
    // c3 is replaced; the parenthesis stays.
    EXPECT_EQ(parsed[1]["t\nxt"], "\xef\xbf\xbd( broken");
    // Number texts that are no JSON numbers keep their text as strings.
    EXPECT_EQ(parsed[2]["n\"um"], "0x1F");
    EXPECT_EQ(parsed[2]["t\nxt"], std::string("\0", 1));
    EXPECT_EQ(parsed[3]["n\"um"], "NaN");
    // JSON allows no leading plus sign and wants a digit before the decimal point, so +7 and .5
    // can't be written as numbers.
    EXPECT_EQ(parsed[3]["t\nxt"], "+7");
    EXPECT_EQ(parsed[3]["b/lob"], ".5");
}

TEST(JSONText, PositionsOutsideTheRowsAreErrors) {
    const ExportRows rows = {{SQLiteValue::integer("1"), SQLiteValue::text("a")}, {SQLiteValue::integer("2")}};
    const std::vector<std::string> names = {"id", "name"};
    EXPECT_THROW(makeJSONText(rows, std::nullopt, names, std::nullopt), SQLiteError);  // short row
    EXPECT_THROW(makeJSONText(rows, std::set<std::size_t>{5}, names, std::nullopt), SQLiteError);
    EXPECT_THROW(makeJSONText(rows, std::set<std::size_t>{0}, names, std::vector<std::size_t>{2}), SQLiteError);
    // The same short row is accepted when only column 0 is asked for: what counts is the cells
    // that are read, not the row's length.
    EXPECT_NO_THROW(makeJSONText(rows, std::nullopt, names, std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace cobblemere
