#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "platform/PropertyListFile.h"

namespace cobblemere {
namespace {

// A store read member by member (as a command reads it) gives every key what a whole read gives:
// escaped and repeated keys, nested values, bytes, entries no value can hold, odd spacing.
TEST(PropertyListFileMembers, EachKeyReadsAsAWholeReadGivesIt) {
    const char* texts[] = {
        R"({"a": 1, "b": "two", "c": [1, {"d": [true, false]}], "e": {"x": "}]\"["}})",
        R"( { "esc\"aped" : 1 ,"t\u00e9": "\u00e9" , "tab\tkey":2})",
        R"({"twice": 1, "other": 2, "twice": 3})",
        R"({"bytes": {"$data": "AAEC"}, "null": null, "list": [1, null], "float": -1.5e3, "empty": {}})",
        "{\n  \"indented\": [\n    \"x\"\n  ],\n  \"last\": false\n}\n",
        R"({})",
    };
    const auto file = testing::makeTempDir("members") / "store.json";
    for (const char* text : texts) {
        testing::writeFile(file, text);
        PropertyListFile store(file);
        const auto whole = store.load(PropertyListFile::WhenUnreadable::leave);
        const auto indexed = store.load(PropertyListFile::WhenUnreadable::leave, nullptr, true);
        ASSERT_EQ(whole.status, PropertyListFile::LoadStatus::loaded) << text;
        ASSERT_EQ(indexed.status, PropertyListFile::LoadStatus::loaded) << text;
        ASSERT_TRUE(indexed.members) << text;
        EXPECT_TRUE(indexed.contents.values.empty()) << text;
        for (const auto& [key, value] : whole.contents.values) {
            bool readable = false;
            EXPECT_EQ(indexed.members->value(key, readable), value) << text << " " << key;
            EXPECT_TRUE(readable) << text << " " << key;
        }
        for (const auto& [key, entry] : whole.contents.unreadable.items()) {
            bool readable = true;
            EXPECT_FALSE(indexed.members->value(key, readable)) << text << " " << key;
            EXPECT_FALSE(readable) << text << " " << key;
        }
        bool readable = false;
        EXPECT_FALSE(indexed.members->value("absent", readable)) << text;
        EXPECT_TRUE(readable) << text;
        const auto all = indexed.members->contents();
        EXPECT_EQ(all.values, whole.contents.values) << text;
        EXPECT_EQ(all.unreadable, whole.contents.unreadable) << text;
    }
    // What a whole read refuses, an indexed read refuses too.
    for (const char* text : {R"({"a": 1,})", "[1]", "{\"ExternalFiles\": [\xff]}", "{\"a\": \"\xff\"}", ""}) {
        testing::writeFile(file, text);
        EXPECT_EQ(PropertyListFile(file).load(PropertyListFile::WhenUnreadable::leave, nullptr, true).status,
                  PropertyListFile::LoadStatus::unreadable)
            << text;
    }
}

}  // namespace
}  // namespace cobblemere
