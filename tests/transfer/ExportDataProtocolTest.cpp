/*
 * Checks what an export is told before it writes text: which rows it covers, which format it uses
 * and which ranges a source offers. The first test builds range and format values directly and
 * reads back their extensions, kinds and titles. The second passes a stub source to
 * offeredExportRanges and compares the resulting titles in order. The last covers the helpers that
 * turn the two ends of a selection, or a row count, into zero-based positions.
 */
#include "transfer/ExportDataProtocol.h"
#include "transfer/ExportSelection.h"

#include "database/CMLocalDatabaseTable.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using Range = ExportDataProtocolExportRangeType;
using Type = ExportDataProtocolExportType;

TEST(ExportDataProtocolExportType, ExtensionsTitlesAndEquality) {
    const Range range = Range::wholeTable();
    EXPECT_EQ(Type::csv(range, true, "\t").fileExtension(), "csv");
    EXPECT_EQ(Type::json(range).fileExtension(), "json");
    EXPECT_EQ(Type::markdown(range).fileExtension(), "md");
    EXPECT_EQ(Type::insertStatement(range, true, false).fileExtension(), "sql");
    EXPECT_EQ(Type::updateStatement(range, false).fileExtension(), "sql");
    EXPECT_EQ(Type::updateStatement(Range::selectedFields(), false).kind(), Type::Kind::updateStatement);
    EXPECT_EQ(Type::json(Range::selectedFields()).rangeType().kind(), Range::Kind::selectedFields);

    // The name already holds quotes, and the title wraps it in another pair without escaping, so
    // the expected text has two quotes in a row at its end.
    auto table = std::make_shared<CMLocalDatabaseTable>(nullptr, "my \"t\"");
    EXPECT_EQ(Range::table(table).title(), "Table \"my \"t\"\"");
    EXPECT_EQ(Range::selectedFields().title(), "Selected Fields");
    EXPECT_EQ(Range::displayingRows().title(), "Displaying Rows");
    EXPECT_EQ(Range::wholeTable().title(), "Whole Table");
    // Equal by kind; the table is not compared.
    EXPECT_EQ(Range::table(table), Range::table(nullptr));
    EXPECT_FALSE(Range::wholeTable() == Range::displayingRows());
}

// Flags start false, so a test switches on only the ranges it needs; exportText completes at once
// with empty text.
struct FakeSource : ExportDataProtocol {
    bool fields = false, displaying = false, whole = false;
    std::string exportName() const override { return "t"; }
    bool appendsDateToFileName() const override { return false; }
    bool supportsSelectedFieldsRange() const override { return fields; }
    bool supportsDisplayingRowsRange() const override { return displaying; }
    bool supportsWholeTableRange() const override { return whole; }
    bool canExportStatements() const override { return false; }
    void exportText(const Type&, ExportTextCompletion completion) override { completion(std::string()); }
};

TEST(ExportDataProtocol, OfferedRangesInSheetOrder) {
    auto titles = [](const FakeSource& source) {
        std::vector<std::string> out;
        for (const auto& range : offeredExportRanges(source)) out.push_back(range.title());
        return out;
    };
    FakeSource results;
    results.fields = results.displaying = true;
    EXPECT_EQ(titles(results), (std::vector<std::string>{"Selected Fields", "Displaying Rows"}));
    // Copied from the source above so that the two differ by a single flag.
    FakeSource table = results;
    table.whole = true;
    EXPECT_EQ(titles(table), (std::vector<std::string>{"Selected Fields", "Displaying Rows", "Whole Table"}));
    FakeSource wholeOnly;
    wholeOnly.whole = true;
    EXPECT_EQ(titles(wholeOnly), (std::vector<std::string>{"Whole Table"}));
}

TEST(ExportSelection, RectangleBecomesAscendingPositions) {
    EXPECT_EQ(positionsBetween(1, 2), (std::vector<std::size_t>{1, 2}));
    // The ends may come in either order and both are included: 5 and 3 give 3, 4, 5.
    EXPECT_EQ(positionsBetween(5, 3), (std::vector<std::size_t>{3, 4, 5}));
    EXPECT_EQ(rowSetBetween(4, 4), (std::set<std::size_t>{4}));
    // The argument is a count, not a last position, so 3 stops at row 2 and 0 gives an empty set.
    EXPECT_EQ(allRows(3), (std::set<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(allRows(0).empty());
}

}  // namespace
}  // namespace cobblemere
