/*
 * Checks the JSON coder in both directions: text written from a record with its own to_json, and
 * fields read back through typed helpers. The encoding tests mostly compare exact text, since key
 * order, slash escaping and the decimal point are part of the result. The decoding tests check the
 * values and, for input that must fail, the kind of error thrown.
 */
#include "foundation/CMJSONCoder.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace cobblemere {
namespace {

// A small record with its own coding, as the remote protocol's records have.
struct Sample {
    std::string name;
    double seconds;
    std::vector<int> items;
};

// Found through Sample's namespace by argument-dependent lookup, so it has to stay beside the
// type. The order of assignment is the key order of unsorted output.
void to_json(JSON& json, const Sample& sample) {
    json = JSON::object();
    json["name"] = sample.name;
    json["seconds"] = sample.seconds;
    json["items"] = sample.items;
}

TEST(CMJSONCoderTest, OutputFormatting) {
    const Sample sample{"a/b", 0.5, {1, 2}};
    EXPECT_EQ(CMJSONCoder::encodeToJSONString(sample), R"({"name":"a\/b","seconds":0.5,"items":[1,2]})");
    EXPECT_EQ(CMJSONCoder::encodeToJSONString(sample, CMJSONCoder::withoutEscapingSlashes),
              R"({"name":"a/b","seconds":0.5,"items":[1,2]})");
    // Options combine as flags; sorting moves "items" to the front.
    EXPECT_EQ(CMJSONCoder::encodeToJSONString(sample, CMJSONCoder::sortedKeys | CMJSONCoder::withoutEscapingSlashes),
              R"({"items":[1,2],"name":"a/b","seconds":0.5})");
    const std::string pretty = CMJSONCoder::encodeToJSONString(sample, CMJSONCoder::prettyPrinted);
    EXPECT_EQ(pretty, "{\n  \"name\": \"a\\/b\",\n  \"seconds\": 0.5,\n  \"items\": [\n    1,\n    2\n  ]\n}");
    // Parsing takes the escaped slash back to a plain one.
    EXPECT_EQ(CMJSONCoder::parse(pretty)["name"], "a/b");
}

TEST(CMJSONCoderTest, OutputIsAlwaysValidJSON) {
    // JSON has no way to write infinity or NaN, so encoding throws, also when the number sits
    // inside an array.
    EXPECT_THROW(CMJSONCoder::encodeToJSONString(Sample{"x", std::numeric_limits<double>::infinity(), {}}),
                 CMJSONEncodingError);
    EXPECT_THROW(CMJSONCoder::encodeToJSONString(JSON::array({1, std::nan("")})), CMJSONEncodingError);
    // Broken UTF-8 in a text is written as U+FFFD rather than making the output invalid.
    const std::string text = CMJSONCoder::encodeToJSONString(Sample{"ok\xFF", 1, {}});
    // The three bytes are U+FFFD in UTF-8, put in place of the single broken byte.
    EXPECT_EQ(CMJSONCoder::parse(text)["name"], "ok\xEF\xBF\xBD");
}

TEST(CMJSONCoderTest, FloatsUseAPointWhateverTheLocale) {
    testing::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    ASSERT_EQ(std::to_string(1.5), "1,500000");  // the locale really is in effect
    EXPECT_EQ(CMJSONCoder::encodeToJSONString(Sample{"", 1.25, {}}), R"({"name":"","seconds":1.25,"items":[]})");
}

TEST(CMJSONCoderTest, DecodingHelpersReportKindOfFailure) {
    using Kind = CMJSONDecodingError::Kind;
    // The value of "big" is 2^63, one more than a signed 64-bit integer holds. "bad" is the text
    // of "d" without its padding.
    const JSON object = CMJSONCoder::parse(
        R"({"s":"x","i":7,"big":9223372036854775808,"f":2.0,"h":2.5,"b":true,"n":null,"d":"AQI=","bad":"AQI"})");
    EXPECT_EQ(CMJSONCoder::decodeString(object, "s"), "x");
    EXPECT_EQ(CMJSONCoder::decodeInt64(object, "i"), 7);
    // A float with a whole value passes as an integer, 2.0 as 2, while 2.5 is refused below.
    EXPECT_EQ(CMJSONCoder::decodeInt64(object, "f"), 2);
    EXPECT_EQ(CMJSONCoder::decodeDouble(object, "i"), 7.0);
    EXPECT_TRUE(CMJSONCoder::decodeBool(object, "b"));
    EXPECT_EQ(CMJSONCoder::decodeBytes(object, "d"), (std::vector<std::uint8_t>{1, 2}));
    // The optional helper treats null and a missing key alike; decodeString tells them apart as
    // typeMismatch and keyNotFound.
    EXPECT_FALSE(CMJSONCoder::decodeOptionalString(object, "n"));
    EXPECT_FALSE(CMJSONCoder::decodeOptionalString(object, "missing"));

    // typeMismatch means the wrong JSON type. dataCorrupted means the type would do but the value
    // cannot be converted, or the text does not parse.
    const std::vector<std::pair<std::function<void()>, Kind>> failures = {
        {[&] { CMJSONCoder::decodeString(object, "missing"); }, Kind::keyNotFound},
        {[&] { CMJSONCoder::decodeString(object, "n"); }, Kind::typeMismatch},
        {[&] { CMJSONCoder::decodeString(object, "i"); }, Kind::typeMismatch},
        {[&] { CMJSONCoder::decodeInt64(object, "s"); }, Kind::typeMismatch},
        {[&] { CMJSONCoder::decodeInt64(object, "big"); }, Kind::dataCorrupted},
        {[&] { CMJSONCoder::decodeInt64(object, "h"); }, Kind::dataCorrupted},
        {[&] { CMJSONCoder::decodeInt32(object, "big"); }, Kind::dataCorrupted},
        {[&] { CMJSONCoder::decodeBool(object, "i"); }, Kind::typeMismatch},
        {[&] { CMJSONCoder::decodeBytes(object, "bad"); }, Kind::dataCorrupted},
        {[&] { CMJSONCoder::decodeString(JSON::array(), "s"); }, Kind::typeMismatch},
        {[&] { CMJSONCoder::parse("{\"a\":"); }, Kind::dataCorrupted},
    };
    for (std::size_t i = 0; i < failures.size(); ++i) {
        try {
            failures[i].first();
            // Reached only if nothing was thrown. An exception of another type passes the catch
            // and fails the test.
            ADD_FAILURE() << "case " << i << " did not fail";
        } catch (const CMJSONDecodingError& error) {
            EXPECT_EQ(error.kind(), failures[i].second) << "case " << i << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace cobblemere
