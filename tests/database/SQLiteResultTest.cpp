/*
 * Checks the result object of a statement and its error type: the JSON form in both directions,
 * adding and removing rows, the per-statement summary, the text forms and the conversion of thrown
 * exceptions into errors. Most tests build a small result in memory, call one operation and
 * compare the whole outcome, so no database is opened. Decoding is tested both for what it
 * tolerates, such as absent optional keys, and for the kind of error it throws. Two tests change
 * the locale, since JSON numbers must ignore it while displayed durations must follow it.
 */
#include "database/SQLiteResult.h"
#include "foundation/CMJSONCoder.h"

#include "../foundation/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <unicode/uloc.h>

namespace cobblemere {
namespace {

using Kind = CMJSONDecodingError::Kind;

// Fills in columns and text cells alone; sql, message, duration and columnKeyMap keep their
// defaults, so a test sets those it needs. Pushing through typedData relies on a new result
// already holding an empty row list.
std::shared_ptr<SQLiteResult> makeResult(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows) {
    auto result = std::make_shared<SQLiteResult>();
    result->columns = std::move(columns);
    for (const auto& row : rows) {
        SQLiteResult::Row values;
        for (const auto& text : row) values.push_back(SQLiteValue::text(text));
        result->typedData->push_back(std::move(values));
    }
    return result;
}

// Reduces the rows to one string each, enough to check their number and order. A row without cells
// would throw from at(0).
std::vector<std::string> firstColumn(const SQLiteResult& result) {
    std::vector<std::string> out;
    for (const auto& row : *result.typedData) out.push_back(row.at(0).textValue());
    return out;
}

TEST(SQLiteResultTest, FreshResultEncodesEmptyRowsAndNoError) {
    SQLiteResult fresh;
    const JSON json = fresh.toJSON();
    // The exact text fixes the key order and the defaults. An empty row list is written as [],
    // while an error that is not set has no key at all.
    EXPECT_EQ(
        json.dump(),
        R"({"sql":"","columns":[],"typedData":[],"duration":0.0,"columnKeyMap":{},"rowsAffected":0,"_message":""})");
    const auto decoded = SQLiteResult::fromJSON(json);
    ASSERT_TRUE(decoded->typedData.has_value());
    EXPECT_TRUE(decoded->typedData->empty());
    EXPECT_FALSE(decoded->error);
}

TEST(SQLiteResultTest, FullResultRoundTripsThroughJSON) {
    auto result = makeResult({"id", "name"}, {});
    result->sql = "SELECT id, name FROM t";
    // The two rows cover integer, blob, real and NULL cells, so the round trip exercises more than
    // text.
    result->typedData->push_back({SQLiteValue::integer("1"), SQLiteValue::blob({1, 2, 3})});
    result->typedData->push_back({SQLiteValue::float_("2.50"), SQLiteValue::null()});
    result->error = SQLiteError{19, "UNIQUE constraint failed: t.id"};
    result->duration = 0.125;
    result->columnKeyMap = {{"id", 0}, {"name", 1}};
    result->rowsAffected = 3;
    result->_message = "Affected rows: 3";

    // Going through dump and parse tests the written text, not just the JSON tree in memory.
    const auto decoded = SQLiteResult::fromJSON(JSON::parse(result->toJSON().dump()));
    EXPECT_EQ(decoded->sql, result->sql);
    EXPECT_EQ(decoded->columns, result->columns);
    EXPECT_EQ(decoded->typedData, result->typedData);
    EXPECT_EQ(decoded->error, result->error);
    EXPECT_EQ(decoded->duration, 0.125);
    EXPECT_EQ(decoded->columnKeyMap, result->columnKeyMap);
    EXPECT_EQ(decoded->rowsAffected, 3);
    EXPECT_EQ(decoded->_message, "Affected rows: 3");
    // The stored _message is still "Affected rows: 3", but message() gives the error's description
    // when there is one.
    EXPECT_EQ(decoded->message(), "UNIQUE constraint failed: t.id");
}

TEST(SQLiteResultTest, DurationIsWrittenWithAPointWhateverTheLocale) {
    testing::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    SQLiteResult result;
    result.duration = 1.5;
    const std::string text = CMJSONCoder::encodeToJSONString(result);
    // The comma after 1.5 is the separator before the next key. A duration written as 1,5 would
    // not match, and would also break the JSON.
    EXPECT_NE(text.find("\"duration\":1.5,"), std::string::npos) << text;
    EXPECT_NO_THROW(CMJSONCoder::parse(text));
}

TEST(SQLiteResultTest, OptionalKeysMayBeAbsentOrNull) {
    // The missing key must give no row list, which is different from the empty list that [] gives.
    // The whole number 1 is also accepted as a duration.
    const auto noRows = SQLiteResult::fromJSON(
        JSON::parse(R"({"sql":"","columns":[],"duration":1,"columnKeyMap":{},"rowsAffected":0,"_message":""})"));
    EXPECT_FALSE(noRows->typedData.has_value());
    EXPECT_FALSE(noRows->error);
    const auto nulls = SQLiteResult::fromJSON(JSON::parse(
        R"({"sql":"","columns":[],"typedData":null,"error":null,"duration":1,"columnKeyMap":{},"rowsAffected":0,"_message":""})"));
    EXPECT_FALSE(nulls->typedData.has_value());
    EXPECT_FALSE(nulls->error);
    // A result without rows is encoded without the key.
    EXPECT_FALSE(noRows->toJSON().contains("typedData"));
}

TEST(SQLiteResultTest, DecodingFailsAsAWhole) {
    const JSON valid = JSON::parse(
        R"({"sql":"s","columns":["a"],"typedData":[[{"text":"x"}]],"error":{"code":1,"errorDescription":"e"},)"
        R"("duration":0.5,"columnKeyMap":{"a":0},"rowsAffected":0,"_message":"m"})");
    // The unchanged object must decode first, otherwise the failures below could not be put down
    // to the one key each case alters.
    ASSERT_NO_THROW(SQLiteResult::fromJSON(valid));

    struct Case {
        const char* key;
        JSON replacement;  // null JSON value with `remove` set means: drop the key
        bool remove;
        Kind kind;
    };
    // A wrong JSON type is a typeMismatch, but a number that does not fit its integer field is
    // dataCorrupted: 1.5 has a fraction, and 4294967296 is 2^32, too large for a 32-bit code.
    // Faults nested in a cell or in the error object fail the whole decode too: [[{}]] has a cell
    // without its key, and an error without errorDescription is refused although error itself is
    // optional.
    const Case cases[] = {
        {"_message", nullptr, true, Kind::keyNotFound},
        {"sql", nullptr, true, Kind::keyNotFound},
        {"columns", nullptr, true, Kind::keyNotFound},
        {"duration", nullptr, true, Kind::keyNotFound},
        {"columnKeyMap", nullptr, true, Kind::keyNotFound},
        {"rowsAffected", nullptr, true, Kind::keyNotFound},
        {"sql", 5, false, Kind::typeMismatch},
        {"columns", JSON::parse(R"(["a", 1])"), false, Kind::typeMismatch},
        {"duration", "0.5", false, Kind::typeMismatch},
        {"rowsAffected", 1.5, false, Kind::dataCorrupted},
        {"columnKeyMap", JSON::parse(R"({"a":"0"})"), false, Kind::typeMismatch},
        {"typedData", JSON::parse(R"([[{}]])"), false, Kind::keyNotFound},
        {"typedData", JSON::parse(R"([{"text":"x"}])"), false, Kind::typeMismatch},
        {"error", JSON::parse(R"({"code":1})"), false, Kind::keyNotFound},
        {"error", JSON::parse(R"({"code":4294967296,"errorDescription":"e"})"), false, Kind::dataCorrupted},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that changes do not add up.
        JSON json = valid;
        if (c.remove)
            json.erase(c.key);
        else
            json[c.key] = c.replacement;
        try {
            SQLiteResult::fromJSON(json);
            ADD_FAILURE() << "decoded with " << c.key << " changed";
        } catch (const CMJSONDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.key << ": " << error.what();
        }
    }
}

TEST(SQLiteResultTest, AppendRowsNeedsTheSameColumnsInTheSameOrder) {
    auto shown = makeResult({"a", "b"}, {{"1", "x"}});
    // The same names in another order are refused without an error, and the row list stays as it
    // was; appending by position would put "y" under column a.
    shown->appendRows(*makeResult({"b", "a"}, {{"y", "2"}}));
    EXPECT_EQ(firstColumn(*shown), (std::vector<std::string>{"1"}));
    shown->appendRows(*makeResult({"a", "b"}, {{"2", "y"}, {"3", "z"}}));
    EXPECT_EQ(firstColumn(*shown), (std::vector<std::string>{"1", "2", "3"}));
    // Source and target are the same object here, so the append must take the three existing rows
    // once and not follow the list as it grows.
    shown->appendRows(*shown);
    EXPECT_EQ(firstColumn(*shown), (std::vector<std::string>{"1", "2", "3", "1", "2", "3"}));
}

TEST(SQLiteResultTest, RemoveRowsKeepsTheOthersInOrder) {
    auto result = makeResult({"a"}, {{"0"}, {"1"}, {"2"}, {"3"}});
    // Indexes refer to the rows as they were before the call: 0 and 2 remove "0" and "2". Removing
    // one after the other without adjusting would take "3" instead of "2", since "3" moves to
    // index 2 once the first row is gone.
    result->removeRows({0, 2});
    EXPECT_EQ(firstColumn(*result), (std::vector<std::string>{"1", "3"}));
    // Only two rows are left, so index 5 is out of range and is ignored.
    result->removeRows({5});
    EXPECT_EQ(firstColumn(*result), (std::vector<std::string>{"1", "3"}));
}

TEST(SQLiteResultTest, SummaryHasOneRowPerStatement) {
    auto read = makeResult({"x"}, {{"1"}});
    // Holds three kinds of line break: \r\n must become one space and not two, and the Unicode
    // line separator U+2028 counts as a break as well.
    read->sql = "SELECT 1\r\nFROM t\nWHERE 1\u2028AND 2";
    read->_message = "Status: OK";
    read->duration = 0.25;
    auto write = std::make_shared<SQLiteResult>();
    write->sql = "  INSERT INTO t VALUES (1)\t";
    write->_message = "Affected rows: 1";
    auto failed = std::make_shared<SQLiteResult>();
    failed->sql = "SELECT * FROM missing";
    // Both a status and an error are set, to show that the summary row takes the error's text.
    failed->_message = "Status: OK";
    failed->error = SQLiteError{1, "no such table: missing"};

    const auto summary = SQLiteResult::summary({read, write, failed});
    EXPECT_EQ(summary->columns, (std::vector<std::string>{"SQL", "Message", "Duration (s)"}));
    ASSERT_EQ(summary->typedData->size(), 3u);
    const auto& rows = *summary->typedData;
    EXPECT_EQ(rows[0][0], SQLiteValue::text("SELECT 1 FROM t WHERE 1 AND 2"));
    EXPECT_EQ(rows[0][1], SQLiteValue::text("Status: OK"));
    EXPECT_EQ(rows[1][0], SQLiteValue::text("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(rows[1][1], SQLiteValue::text("Affected rows: 1"));
    EXPECT_EQ(rows[2][1], SQLiteValue::text("no such table: missing"));
    // One digit, a separator of one character and six decimals make 8. The duration was left at
    // its default of zero, and checking the length keeps the test independent of the separator.
    EXPECT_EQ(rows[1][2].textValue().size(), 8u);  // "0.000000" with the locale's separator
    EXPECT_TRUE(summary->sql.empty());
    EXPECT_FALSE(summary->error);
    EXPECT_TRUE(summary->columnKeyMap.empty());
}

TEST(SQLiteResultTest, SummaryOfNothingHasNoColumns) {
    const auto summary = SQLiteResult::summary({});
    EXPECT_TRUE(summary->columns.empty());
    ASSERT_TRUE(summary->typedData.has_value());
    EXPECT_TRUE(summary->typedData->empty());
}

TEST(SQLiteResultTest, DurationTextFollowsTheUserLocale) {
    EXPECT_EQ(durationText(0.25), "0.250000");  // tests run under the C / English locale
    // The separator is looked up once per locale: a change of locale still reaches it.
    const std::string before = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // This default is shared by the whole process, so it is put back below. The checks in between
    // use EXPECT, which carries on after a failure, so the restore still runs.
    uloc_setDefault("de_DE", &status);
    EXPECT_EQ(durationText(0.25), "0,250000");
    uloc_setDefault(before.c_str(), &status);
    EXPECT_EQ(durationText(0.25), "0.250000");
}

TEST(SQLiteResultTest, DescriptionListsTheParts) {
    auto result = makeResult({"a", "b"}, {{"1", "it's"}});
    result->sql = "SELECT 1";
    result->_message = "Status: OK";
    // Cells are shown as SQL literals, so the quote in it's is doubled. A missing error reads nil,
    // and the statement starts on a line of its own.
    EXPECT_EQ(result->description(),
              "    error: nil\n    columns: [a, b]\n    data: [['1', 'it''s']]\n    sql: \nSELECT 1\n"
              "    message: Status: OK\n    \n");
}

TEST(SQLiteErrorTest, ConversionOfThrownErrors) {
    // Throws the value with its own static type and converts it inside the handler, where
    // std::current_exception() refers to it.
    const auto convert = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return sqliteErrorFromError(std::current_exception());
        }
    };
    // An SQLiteError passes through with its code, while the other types get -1 and keep their
    // text. An int carries no text, so just its code is checked.
    EXPECT_EQ(convert(SQLiteError{19, "constraint"}), (SQLiteError{19, "constraint"}));
    EXPECT_EQ(convert(TextError{"bad input"}), (SQLiteError{-1, "bad input"}));
    EXPECT_EQ(convert(std::string("plain text")), (SQLiteError{-1, "plain text"}));
    EXPECT_EQ(convert(std::runtime_error("disk gone")), (SQLiteError{-1, "disk gone"}));
    EXPECT_EQ(convert(42).code, -1);
    EXPECT_EQ((SQLiteError{1, "no such table: t"}).description(), "code: 1, no such table: t");
}

TEST(SQLiteErrorTest, JSONForm) {
    const SQLiteError error{-1, "Invalid parameter"};
    EXPECT_EQ(error.toJSON().dump(), R"({"code":-1,"errorDescription":"Invalid parameter"})");
    EXPECT_EQ(SQLiteError::fromJSON(error.toJSON()), error);
    EXPECT_THROW(SQLiteError::fromJSON(JSON::parse(R"({"errorDescription":"e"})")), CMJSONDecodingError);
    // One below the smallest 32-bit integer must be refused rather than wrapped round; the next
    // check shows that the smallest value itself, and an empty description, are accepted.
    EXPECT_THROW(SQLiteError::fromJSON(JSON::parse(R"({"code":-2147483649,"errorDescription":"e"})")),
                 CMJSONDecodingError);
    EXPECT_EQ(SQLiteError::fromJSON(JSON::parse(R"({"code":-2147483648,"errorDescription":""})")).code, INT32_MIN);
    EXPECT_EQ(CMJSONCoder::invalidFileFormatError(), (SQLiteError{-1, "Invalid File Format."}));
}

}  // namespace
}  // namespace cobblemere
