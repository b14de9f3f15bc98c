/*
 * Checks the model that presents a script's results as segments: segment 0 is a summary with one
 * row per statement, and each later segment shows one result that has columns. The tests run real
 * SQL through modelFor(), then read cells, titles and exported text back from the model. Cells are
 * addressed as segment, column, row.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "database/CMMemoryDatabase.h"
#include "foundation/LocalizedTexts.h"
#include "query/QueryResultsModel.h"

namespace cobblemere {
namespace {

using Range = ExportDataProtocolExportRangeType;
using Type = ExportDataProtocolExportType;

// Runs the script on a fresh scratch database and returns one result per statement.
std::vector<std::shared_ptr<SQLiteResult>> run(const std::string& script) {
    // Destroyed on return, so the results handed back must stay readable without their database.
    CMMemoryDatabase database;
    std::optional<SQLiteError> error;
    auto results = database.executeSQLWithoutPrepare(script, error);
    // A failing statement still gives a list of results, and tests below rely on that; `error` is
    // therefore not checked here.
    EXPECT_TRUE(results.has_value()) << script;
    return results ? *results : std::vector<std::shared_ptr<SQLiteResult>>{};
}

QueryResultsModel modelFor(const std::string& script) {
    QueryResultsModel model;
    model.setResults(run(script));
    return model;
}

// Folds both outcomes into one string; the prefix keeps a failure apart from an export that is
// merely empty.
std::string text(const ExportTextResult& result) {
    if (auto* error = std::get_if<SQLiteError>(&result)) return "error: " + error->errorDescription;
    return std::get<std::string>(result);
}

// Both corners are inclusive: block(1, 1, 2, 2) covers four cells.
SpreadsheetSelection block(std::int64_t column0, std::int64_t row0, std::int64_t column1, std::int64_t row1) {
    return {{column0, row0}, {column1, row1}, SpreadsheetSelection::SelectionType::items};
}

TEST(QueryResultsModel, WritingStatementsGiveOnlyTheSummary) {
    auto model = modelFor("CREATE TABLE t(a, b);\nINSERT INTO t VALUES (1, 'x'), (2, 'y');\n  UPDATE t\n  SET a = 3 ;");
    ASSERT_EQ(model.results().size(), 3u);
    EXPECT_EQ(model.numberOfSegments(), 1);
    EXPECT_EQ(model.initialSegment(), 0);
    EXPECT_EQ(model.numberOfColumns(0), 3);
    EXPECT_EQ(model.numberOfRows(0), 3);
    EXPECT_EQ(model.columnTitle(0, 0), "SQL");
    EXPECT_EQ(model.columnTitle(0, 1), "Message");
    EXPECT_EQ(model.columnTitle(0, 2), "Duration (s)");
    EXPECT_EQ(model.value(0, 1, 0).textValue(), "Affected rows: 0");
    EXPECT_EQ(model.value(0, 1, 1).textValue(), "Affected rows: 2");
    // The UPDATE has no WHERE, so it touches both inserted rows.
    EXPECT_EQ(model.value(0, 1, 2).textValue(), "Affected rows: 2");
    // The statement on one line, without outer blanks.
    EXPECT_EQ(model.value(0, 0, 2).textValue().find('\n'), std::string::npos);
    EXPECT_EQ(model.value(0, 0, 2).textValue().front(), 'U');
    for (std::int64_t row = 0; row < 3; ++row) {
        SQLiteValue duration = model.value(0, 2, row);
        EXPECT_EQ(duration.textType(), SQLiteTextType::float_);
        const std::string& t = duration.textValue();
        // The shortest text, such as "0.000012", has 8 characters; its point is at index 8 - 7 =
        // 1. The size is asserted first so that the index stays in range.
        ASSERT_GE(t.size(), 8u) << t;
        EXPECT_EQ(t[t.size() - 7], '.') << t;
    }
}

TEST(QueryResultsModel, DurationTextAlwaysHasSixDecimalsAndAPoint) {
    const std::pair<double, const char*> cases[] = {
        {0, "0.000000"}, {0.0000004, "0.000000"}, {1.5, "1.500000"}, {12.3456789, "12.345679"}, {-1, "-1.000000"}};
    for (auto [seconds, expected] : cases) EXPECT_EQ(queryDurationText(seconds), expected) << seconds;
}

TEST(QueryResultsModel, SegmentsFollowResultsWithColumns) {
    struct Case {
        const char* script;
        std::vector<std::string> titles;
        std::int64_t opening;
    };
    // `opening` is 1, the first result with columns, when the script succeeds and has one, and 0
    // otherwise. SELECT ... WHERE 0 returns no rows but does have columns, so it still gets a
    // segment.
    const Case cases[] = {
        {"CREATE TABLE t(a); INSERT INTO t VALUES (1); SELECT a FROM t; SELECT a FROM t WHERE 0; UPDATE t SET a = 2;",
         {"Message", "Result 1", "Result 2"},
         1},
        // The last statement fails: the summary opens, where its error is.
        {"CREATE TABLE t(a); INSERT INTO t VALUES (1); SELECT a FROM t; SELECT a FROM t WHERE 0; UPDATE nope SET a = "
         "2;",
         {"Message", "Result 1", "Result 2"},
         0},
        // A failing SELECT has no segment.
        {"SELECT 1; SELECT * FROM missing;", {"Message", "Result 1"}, 0},
        {"SELECT * FROM missing;", {"Message"}, 0},
        {"", {"Message"}, 0},
    };
    for (const auto& c : cases) {
        auto model = modelFor(c.script);
        std::vector<std::string> titles;
        for (std::int64_t s = 0; s < model.numberOfSegments(); ++s)
            titles.push_back(QueryResultsModel::segmentTitle(s));
        EXPECT_EQ(titles, c.titles) << c.script;
        EXPECT_EQ(model.initialSegment(), c.opening) << c.script;
    }

    auto model =
        modelFor("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x'); SELECT b, a FROM t; SELECT a FROM t WHERE 0;");
    // Indices into results(): CREATE and INSERT, at 0 and 1, have no columns, so segment 1 shows
    // result 2 and segment 2 shows result 3.
    EXPECT_EQ(model.resultsWithDataIndices(), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(model.numberOfColumns(1), 2);
    EXPECT_EQ(model.numberOfRows(1), 1);
    EXPECT_EQ(model.columnTitle(1, 0), "b");
    EXPECT_EQ(model.value(1, 0, 0).textValue(), "x");
    EXPECT_EQ(model.value(1, 1, 0).textValue(), "1");
    EXPECT_EQ(model.numberOfColumns(2), 1);
    EXPECT_EQ(model.numberOfRows(2), 0);
    // Out of range asks answer empty instead of reading past the rows.
    EXPECT_TRUE(model.value(1, 5, 0).isNull());
    EXPECT_TRUE(model.value(1, 0, 9).isNull());
    EXPECT_EQ(model.numberOfRows(7), 0);
}

TEST(QueryResultsModel, ExportNamesDropBlanks) {
    EXPECT_EQ(QueryResultsModel::exportName(0), "Message");
    EXPECT_EQ(QueryResultsModel::exportName(3), "Result3");
}

TEST(QueryResultsModel, ExportOfChosenFields) {
    auto model = modelFor(
        "CREATE TABLE t(a, b, c); INSERT INTO t VALUES (1, 'x', 1.5), (2, 'y', 2.5), (3, 'z', 3.5); SELECT * FROM t;");
    // `true` asks for the header line. Lines are parted by CRLF, with none after the last.
    const auto csv = [](Range range) { return Type::csv(std::move(range), true, ","); };
    // A 2×2 block: rows 1-2, columns b and c.
    EXPECT_EQ(text(model.exportText(1, csv(Range::selectedFields()), block(1, 1, 2, 2))), "b,c\r\ny,2.5\r\nz,3.5");
    EXPECT_EQ(text(model.exportText(1, csv(Range::displayingRows()), std::nullopt)),
              "a,b,c\r\n1,x,1.5\r\n2,y,2.5\r\n3,z,3.5");
    // Nothing selected is an empty export, not a failure.
    EXPECT_EQ(text(model.exportText(1, csv(Range::selectedFields()), std::nullopt)), "");
    // The whole-table range is refused for a result segment and for the summary alike, whatever
    // the format.
    const std::string unsupported = "error: " + localizedExportTypeNotSupported();
    EXPECT_EQ(text(model.exportText(1, csv(Range::wholeTable()), std::nullopt)), unsupported);
    EXPECT_EQ(text(model.exportText(0, Type::json(Range::wholeTable()), std::nullopt)), unsupported);
    // A whole-row selection starts at the row handles; it is clamped to the data.
    SpreadsheetSelection rows{{-1, 0}, {2, 0}, SpreadsheetSelection::SelectionType::rows};
    EXPECT_EQ(text(model.exportText(1, csv(Range::selectedFields()), rows)), "a,b,c\r\n1,x,1.5");
    // An export as INSERT statements comes back empty here, not as an error; the UPDATE export of
    // the summary below does the same.
    EXPECT_EQ(text(model.exportText(1, Type::insertStatement(Range::displayingRows(), false, true), std::nullopt)), "");

    // The summary: 2×2 of Message and Duration for the last two statements.
    std::string summary = text(model.exportText(0, Type::csv(Range::selectedFields(), true, "\t"), block(1, 1, 2, 2)));
    // Cutting at the line feed leaves the carriage return of the CRLF at the end.
    EXPECT_EQ(summary.substr(0, summary.find('\n')), "Message\tDuration (s)\r");
    // Durations vary from run to run, so only the leading "0." is matched; this expects each
    // statement to take less than a second.
    EXPECT_NE(summary.find("Affected rows: 3\t0."), std::string::npos) << summary;
    EXPECT_NE(summary.find("Status: OK\t0."), std::string::npos) << summary;
    // Two line feeds part three lines: the header and two rows.
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 2) << summary;
    // A single cell: the header is padded to the width of the 24-character statement below it.
    EXPECT_EQ(text(model.exportText(0, Type::markdown(Range::selectedFields()), block(0, 0, 0, 0))),
              "| SQL                      |\n|:-------------------------|\n| CREATE TABLE t(a, b, c); |");
    EXPECT_EQ(text(model.exportText(0, Type::updateStatement(Range::displayingRows(), true), std::nullopt)), "");
}

TEST(QueryResultsModel, SummaryJSONIsValidWithNumericDurations) {
    auto model = modelFor("SELECT 1; SELECT * FROM missing;");
    const std::string json = text(model.exportText(0, Type::json(Range::displayingRows()), std::nullopt));
    // With exceptions turned off, malformed text gives a discarded value, and the assertion can
    // print the text.
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json;
    ASSERT_EQ(parsed.size(), 2u) << json;
    // The model holds durations as text of float type, yet JSON must carry them unquoted. Row 1 is
    // the failed statement, which has a duration too.
    EXPECT_TRUE(parsed[1]["Duration (s)"].is_number()) << json;
    EXPECT_EQ(parsed[1]["Message"], "no such table: missing");
}

}  // namespace
}  // namespace cobblemere
