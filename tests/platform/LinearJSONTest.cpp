#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "platform/LinearJSON.h"
#include "platform/PropertyListFile.h"

using namespace cobblemere;
using JSON = nlohmann::ordered_json;

// The linear reader gives what the library's own reader gives, member order and repeated keys
// included, and refuses what it refuses.
TEST(LinearJSON, ReadsAsTheLibraryDoes) {
    const char* texts[] = {
        R"({"b": 1, "a": [true, null, 2.5, -3, 18446744073709551615], "c": {"x": "y"}})",
        R"({"k": 1, "j": 2, "k": 3})",
        R"({"k": {"a": 1}, "k": [1, {"k": 2, "k": 3}]})",
        R"([[], {}, [{}], "\u00e9"])",
        R"("text")",
        "  7  ",
        R"({"a": 1,})",
        R"({"a": 1} {"b": 2})",
        R"({"a": 1e999})",
        "",
        "[1, 2",
    };
    // Large objects fold repeated keys another way than small ones: a few keys given many times.
    std::string repeated = "{";
    for (int round = 0; round < 20; ++round)
        for (int key = 0; key < 30; ++key)
            repeated += (repeated.size() > 1 ? ",\"k" : "\"k") + std::to_string(key) + "\":" + std::to_string(round);
    repeated += "}";
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    all.push_back(repeated);
    for (const std::string& text : all) {
        const JSON expected = JSON::parse(text, nullptr, false);
        const auto read = parseJSONLinearly(text, 16);
        ASSERT_EQ(read.has_value(), !expected.is_discarded()) << text;
        if (read) {
            EXPECT_EQ(read->dump(), expected.dump()) << text;
        }
    }
    EXPECT_TRUE(parseJSONLinearly("[[{\"a\": []}]]", 4));
    EXPECT_FALSE(parseJSONLinearly("[[{\"a\": []}]]", 3));
}

// A store of a few hundred thousand keys (the square of that count would never finish) reads
// whole, a repeated key keeping its last value, and is written back whole.
TEST(LinearJSON, AStoreOfManyKeysReadsAndSavesWhole) {
    constexpr int count = 200000;
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += "\"key" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    for (int i = 0; i < 1000; ++i) text += "\"odd" + std::to_string(i) + "\": null, ";
    text += R"("key7": "last"})";
    const auto file = cobblemere::testing::makeTempDir() / "many.json";
    cobblemere::testing::writeFile(file, text);

    PropertyListFile store(file);
    auto loaded = store.load();
    ASSERT_EQ(loaded.status, PropertyListFile::LoadStatus::loaded) << loaded.message;
    EXPECT_EQ(loaded.contents.values.size(), static_cast<size_t>(count));
    EXPECT_EQ(loaded.contents.values.at("key7"), PropertyValue("last"));
    EXPECT_EQ(loaded.contents.values.at("key199999"), PropertyValue(199999));
    EXPECT_EQ(loaded.contents.unreadable.size(), 1000u);

    std::string error;
    ASSERT_TRUE(store.save(loaded.contents, error)) << error;
    auto again = store.load();
    ASSERT_EQ(again.status, PropertyListFile::LoadStatus::loaded) << again.message;
    EXPECT_EQ(again.contents.values, loaded.contents.values);
    EXPECT_EQ(again.contents.unreadable, loaded.contents.unreadable);
}
