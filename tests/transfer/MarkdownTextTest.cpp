/*
 * Checks the exact text of Markdown tables built from rows of SQLite values, with optional row
 * positions, column names and column positions. Expected strings are compared whole, so padding,
 * rule length and the missing final newline all count.
 */
#include "transfer/MarkdownText.h"

#include "database/SQLiteError.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

TEST(MarkdownText, PadsEveryColumnToItsWidestCell) {
    const ExportRows rows = {{SQLiteValue::integer("1"), SQLiteValue::text("Ann")},
                             {SQLiteValue::integer("22"), SQLiteValue::null()}};
    const std::vector<std::string> names = {"id", "name"};
    // Each rule cell is a colon and one dash more than the column's width: width 2 gives three
    // dashes, width 4 gives five.
    EXPECT_EQ(makeMarkdownText(rows, std::nullopt, names, std::nullopt),
              "| id | name |\n"
              "|:---|:-----|\n"
              "| 1  | Ann  |\n"
              "| 22 |      |");
    // An empty set picks no rows and leaves the header, whereas nullopt picks every row.
    EXPECT_EQ(makeMarkdownText(rows, std::set<std::size_t>{}, names, std::nullopt), "| id | name |\n|:---|:-----|");
    EXPECT_EQ(makeMarkdownText(rows, std::set<std::size_t>{1, 0}, names, std::vector<std::size_t>{1}),
              "| name |\n|:-----|\n| Ann  |\n|      |");
    EXPECT_EQ(makeMarkdownText(rows, std::nullopt, std::nullopt, std::nullopt), "");
}

TEST(MarkdownText, BlobSizesAndCharacterWidths) {
    const ExportRows rows = {
        {SQLiteValue::blob(std::vector<std::uint8_t>(1024)), SQLiteValue::text("é"), SQLiteValue::text("😀")},
        {SQLiteValue::blob({1}), SQLiteValue::text("e\xcc\x81"), SQLiteValue::text("👍🏽")},
    };
    // Width counts visible characters, not bytes or code points: e with a combining accent, and a
    // thumb with a skin tone, each count as one.
    EXPECT_EQ(makeMarkdownText(rows, std::nullopt, std::vector<std::string>{"b", "café", "x"}, std::nullopt),
              "| b             | café | x |\n"
              "|:--------------|:-----|:--|\n"
              "| [BLOB 1 KB]   | é    | 😀 |\n"
              "| [BLOB 1 byte] | e\xcc\x81    | 👍🏽 |");
}

// A bar or a line break inside a cell would end the cell or the row.
TEST(MarkdownText, CellsNeverBreakTheTable) {
    const ExportRows rows = {{SQLiteValue::text("a|b"), SQLiteValue::text("one\ntwo\r\nthree\rfour")}};
    // Widths are taken after escaping: the second cell becomes 27 characters, as "\r\n" gives a
    // single <br>.
    EXPECT_EQ(makeMarkdownText(rows, std::nullopt, std::vector<std::string>{"p|q", "t"}, std::nullopt),
              "| p\\|q | t" + std::string(27, ' ') + "|\n" + "|:-----|:" + std::string(28, '-') + "|\n" +
                  "| a\\|b | one<br>two<br>three<br>four |");
}

TEST(MarkdownText, PositionsOutsideTheRowsAreErrors) {
    const ExportRows rows = {{SQLiteValue::integer("1")}};
    EXPECT_THROW(makeMarkdownText(rows, std::set<std::size_t>{1}, std::vector<std::string>{"id"}, std::nullopt),
                 SQLiteError);
    EXPECT_THROW(makeMarkdownText(rows, std::nullopt, std::vector<std::string>{"id", "x"}, std::nullopt), SQLiteError);
    // Position 0 is valid, yet the 3 beside it still fails the call.
    EXPECT_THROW(makeMarkdownText(rows, std::nullopt, std::vector<std::string>{"id"}, std::vector<std::size_t>{0, 3}),
                 SQLiteError);
}

}  // namespace
}  // namespace cobblemere
