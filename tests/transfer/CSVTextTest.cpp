/*
 * Checks how rows become CSV text: the quoting of one field, the joining of header and rows under
 * row and column selections, and the errors for positions that do not exist. Two further tests
 * write texts that are easy to get wrong and have outside readers, Python's csv module and the
 * sqlite3 shell, read them back. Those two need the python3 and sqlite3 commands and pass their
 * data through files in a temporary directory.
 */
#include "transfer/CSVText.h"
#include "transfer/SafeCSVField.h"

#include "TestEnvironment.h"
#include "TransferTestSupport.h"
#include "database/SQLiteError.h"
#include "foundation/CMJSONCoder.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using testing::runCommand;
using testing::shellQuoted;
using testing::writeFile;

TEST(SafeCSVField, QuotesOnlyWhatAReaderWouldMisread) {
    struct Case {
        std::string text, delimiter, expected;
    };
    // The delimiter is matched as a whole string: under "||" the text "a|b" stays bare and "a||b"
    // is quoted. A field that is one quote becomes four: the opening one, the doubled content and
    // the closing one.
    const Case cases[] = {
        {"plain", ",", "plain"},
        {"", ",", ""},
        {"a,b", ",", "\"a,b\""},
        {"a,b", ";", "a,b"},
        {"a;b", ";", "\"a;b\""},
        {"a\tb", "\t", "\"a\tb\""},
        {"say \"hi\"", ",", "\"say \"\"hi\"\"\""},
        {"\"", ",", "\"\"\"\""},
        {"line\nbreak", ",", "\"line\nbreak\""},
        {"lone\rreturn", ",", "\"lone\rreturn\""},
        {"a||b", "||", "\"a||b\""},
        {"a|b", "||", "a|b"},
        {"ünï", ",", "ünï"},
    };
    for (const auto& c : cases) EXPECT_EQ(safeCSVField(c.text, c.delimiter), c.expected) << c.text;

    EXPECT_EQ(safeCSVField(SQLiteValue::integer("42"), ","), "42");
    EXPECT_EQ(safeCSVField(SQLiteValue::float_("1,5"), ","), "\"1,5\"");
    // A blob gives the empty field whatever its bytes, even with a comma among them, so in the
    // text it cannot be told from NULL.
    EXPECT_EQ(safeCSVField(SQLiteValue::blob({'a', ','}), ","), "");
    EXPECT_EQ(safeCSVField(SQLiteValue::null(), ","), "");
    // Checked at compile time: a type that stops meeting the concept breaks the build.
    static_assert(SafeCSVFieldProtocol<SQLiteValue> && SafeCSVFieldProtocol<std::string_view>);
}

TEST(CSVText, LinesHeaderAndSelections) {
    const ExportRows rows = {
        {SQLiteValue::integer("1"), SQLiteValue::text("Ann"), SQLiteValue::null()},
        {SQLiteValue::integer("2"), SQLiteValue::text("B,b"), SQLiteValue::blob({1, 2})},
        {SQLiteValue::integer("3"), SQLiteValue::text("C"), SQLiteValue::float_("2.5")},
    };
    const std::vector<std::string> header = {"id", "name", "x"};

    // CRLF stands between lines and not after the last row. An empty last field still leaves its
    // delimiter, as in "1,Ann,".
    EXPECT_EQ(makeCSVText(rows, std::nullopt, header, ",", std::nullopt),
              "id,name,x\r\n1,Ann,\r\n2,\"B,b\",\r\n3,C,2.5");
    EXPECT_EQ(makeCSVText(rows, std::nullopt, std::nullopt, ";", std::nullopt), "1;Ann;\r\n2;B,b;\r\n3;C;2.5");
    // A header without rows ends with its line break; nothing at all gives the empty text.
    EXPECT_EQ(makeCSVText(rows, std::set<std::size_t>{}, header, ",", std::nullopt), "id,name,x\r\n");
    EXPECT_EQ(makeCSVText({}, std::nullopt, std::nullopt, ",", std::nullopt), "");
    // Rows ascending whatever the order given; columns in the selection's order.
    EXPECT_EQ(makeCSVText(rows, std::set<std::size_t>{2, 0}, header, "\t", std::vector<std::size_t>{2, 0}),
              "x\tid\r\n\t1\r\n2.5\t3");
    EXPECT_EQ(csvHeaderLine(",", std::vector<std::size_t>{1}, header), "name");
    EXPECT_EQ(csvRowLine(",", std::nullopt, rows[1]), "2,\"B,b\",");
    EXPECT_EQ(csvDelimiterText(CSVDelimiter::tab), "\t");
    EXPECT_EQ(csvDelimiterText(CSVDelimiter::semicolon), ";");
}

TEST(CSVText, PositionsOutsideTheRowsAreErrors) {
    const ExportRows rows = {{SQLiteValue::integer("1"), SQLiteValue::text("a")},
                             {SQLiteValue::integer("2")}};  // a short row
    const std::vector<std::string> header = {"id", "name"};
    // True when the call throws, after checking the error's code and text; false when it returns.
    auto fails = [&](const ExportRowSelection& r, const std::optional<std::vector<std::string>>& h,
                     const ExportColumnSelection& c) {
        try {
            makeCSVText(rows, r, h, ",", c);
        } catch (const SQLiteError& error) {
            EXPECT_EQ(error.code, -1);
            EXPECT_FALSE(error.errorDescription.empty());
            return true;
        }
        return false;
    };
    EXPECT_TRUE(fails(std::set<std::size_t>{0, 2}, header, std::nullopt));
    EXPECT_TRUE(fails(std::nullopt, header, std::vector<std::size_t>{2}));
    // Row 1 holds a single value, so column 1 is missing there although row 0 has it.
    EXPECT_TRUE(fails(std::set<std::size_t>{1}, std::nullopt, std::vector<std::size_t>{1}));
    // Here the header is the short one: one name, while the selection asks for position 1.
    EXPECT_TRUE(fails(std::nullopt, std::vector<std::string>{"id"}, std::vector<std::size_t>{1}));
    // The short row is not selected, so its missing value does no harm.
    EXPECT_FALSE(fails(std::set<std::size_t>{0}, header, std::vector<std::size_t>{1, 0}));
}

// Texts a CSV writer easily gets wrong, each as one field of its own.
const std::vector<std::string> awkwardTexts = {
    "plain", "",           "comma, inside",    "semi;colon",  "tab\there",       "quote \" inside",
    "\"\"",  "line\nfeed", "carriage\rreturn", "crlf\r\nend", "trailing space ", "ünïcödé 😀",
    "\r",    "\n",
};

ExportRows awkwardRows() {
    ExportRows rows;
    // The number after each text acts as a guard: a text that ends too early or too late shifts or
    // swallows the third column.
    for (std::size_t i = 0; i < awkwardTexts.size(); ++i)
        rows.push_back({SQLiteValue::integer(std::to_string(i)), SQLiteValue::text(awkwardTexts[i]),
                        SQLiteValue::float_("-1.5e-07")});
    return rows;
}

TEST(CSVTextOracle, PythonCSVReaderReadsBackEveryField) {
    const auto dir = testing::makeTempDir("csv");
    for (const std::string delimiter : {",", ";", "\t"}) {
        // The header needs care too: its middle name holds a comma and a quote.
        const std::string text = makeCSVText(awkwardRows(), std::nullopt,
                                             std::vector<std::string>{"id", "na,me\"", "x"}, delimiter, std::nullopt);
        writeFile(dir / "out.csv", text);
        // newline="" keeps Python from translating line breaks, which would alter the CR and CRLF
        // texts. strict=True turns bad quoting into an exception, seen here as a nonzero status.
        // JSON brings the fields back without a second reading of CSV.
        const auto out = runCommand(
            "python3 -c 'import csv,json,sys\n"
            "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\") as f:\n"
            "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2], strict=True))))' " +
            shellQuoted((dir / "out.csv").string()) + " " + shellQuoted(delimiter));
        ASSERT_EQ(out.status, 0) << out.output;
        const JSON parsed = JSON::parse(out.output);
        // The header comes back as record 0, hence one record more than there are texts and the i
        // + 1 below.
        ASSERT_EQ(parsed.size(), awkwardTexts.size() + 1) << text;
        EXPECT_EQ(parsed[0], JSON({"id", "na,me\"", "x"}));
        for (std::size_t i = 0; i < awkwardTexts.size(); ++i)
            EXPECT_EQ(parsed[i + 1], JSON({std::to_string(i), awkwardTexts[i], "-1.5e-07"})) << i;
    }
}

TEST(CSVTextOracle, SQLiteCSVImportReadsBackEveryField) {
    const auto dir = testing::makeTempDir("csv");
    // Without the third column each text ends its record, right before the line break.
    writeFile(dir / "out.csv", makeCSVText(awkwardRows(), std::nullopt, std::vector<std::string>{"id", "name", "x"},
                                           ",", std::vector<std::size_t>{0, 1}));
    // The cast sorts ids as numbers; as text, 10 would come before 2 and the index comparison
    // below would fail.
    const auto out = runCommand("sqlite3 :memory: '.import --csv " + (dir / "out.csv").string() +
                                " t' '.mode json' 'SELECT id, name FROM t ORDER BY CAST(id AS INTEGER)'");
    ASSERT_EQ(out.status, 0) << out.output;
    const JSON parsed = JSON::parse(out.output);
    ASSERT_EQ(parsed.size(), awkwardTexts.size());
    for (std::size_t i = 0; i < awkwardTexts.size(); ++i) EXPECT_EQ(parsed[i]["name"], awkwardTexts[i]) << i;
}

}  // namespace
}  // namespace cobblemere
