/*
 * Checks that a PropertyValue survives being written as JSON text and parsed back, that JSON or
 * numbers with no storable form are refused, and that the base64 helpers agree in both directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/PropertyValue.h"

using namespace cobblemere;

TEST(PropertyValue, EveryKindSurvivesTheFileForm) {
    PropertyValue::Dictionary nested{
        {"$data", PropertyValue("a text, not bytes")},  // a key that looks like the bytes marker
        {"$$x", PropertyValue(1)},
        {"bytes", PropertyValue(PropertyValue::Bytes{0, 1, 254, 255})},
        {"list", PropertyValue(PropertyValue::Array{PropertyValue(true), PropertyValue(2.5), PropertyValue("s")})},
    };
    // The integer is -(2^53 + 1), which a double cannot hold: a detour through one would bring
    // back -9007199254740992.
    const PropertyValue values[] = {
        PropertyValue(false),  PropertyValue(std::int64_t{-9007199254740993}), PropertyValue(3.0),
        PropertyValue(""),     PropertyValue(PropertyValue::Bytes{}),          PropertyValue(PropertyValue::Array{}),
        PropertyValue(nested),
    };
    for (const auto& value : values) {
        // Going through text, not just the JSON tree, also tests that 3.0 is written so that it
        // parses as a double again.
        const auto text = value.toJSON().dump();
        auto back = PropertyValue::fromJSON(nlohmann::ordered_json::parse(text));
        ASSERT_TRUE(back) << text;
        EXPECT_TRUE(*back == value) << text;
    }
    // Kinds stay apart: a whole double is not an integer, a bool is not a number.
    EXPECT_FALSE(PropertyValue::fromJSON(PropertyValue(3.0).toJSON())->integerValue());
    EXPECT_FALSE(PropertyValue(true).integerValue());
}

TEST(PropertyValue, RejectsWhatNoValueCanBe) {
    // One null element makes the whole array unreadable; it is not dropped.
    for (const char* text : {"null", R"({"$data": 5})", R"({"$data": "no*base64"})", R"([1, null])"})
        EXPECT_FALSE(PropertyValue::fromJSON(nlohmann::ordered_json::parse(text))) << text;
    EXPECT_FALSE(PropertyValue(std::numeric_limits<double>::infinity()).isStorable());
    // JSON has no NaN or infinity, so a single one inside a container makes the container
    // unstorable.
    EXPECT_FALSE(PropertyValue(PropertyValue::Array{PropertyValue(std::nan(""))}).isStorable());
}

TEST(PropertyValue, Base64MatchesTheStandardAlphabet) {
    struct Case {
        std::string bytes, text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
    for (const auto& c : cases) {
        const PropertyValue::Bytes bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(base64Encode(bytes), c.text);
        EXPECT_EQ(base64Decode(c.text), bytes);
    }
    // In turn: a group short of four characters, one symbol carrying only 6 bits, padding before
    // the end, a character outside the alphabet.
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9v!"}) EXPECT_FALSE(base64Decode(bad)) << bad;
}
