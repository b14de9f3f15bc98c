#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "platform/PropertyListFile.h"

namespace cobblemere {
namespace {

// A store read member by member (as a command reads it) is read exactly when a whole read reads
// it (as the window reads it), and gives every key what a whole read gives: escaped and repeated
// keys, nested values, bytes, entries no value can hold, odd spacing, a UTF-8 byte-order mark as
// editors leave it. What a whole read refuses, an indexed read refuses too.
TEST(PropertyListFileMembers, EachKeyReadsAsAWholeReadGivesIt) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string text;
        bool readable;
    } cases[] = {
        {R"({"a": 1, "b": "two", "c": [1, {"d": [true, false]}], "e": {"x": "}]\"["}})", true},
        {R"( { "esc\"aped" : 1 ,"t\u00e9": "\u00e9" , "tab\tkey":2})", true},
        {R"({"twice": 1, "other": 2, "twice": 3})", true},
        {R"({"bytes": {"$data": "AAEC"}, "null": null, "list": [1, null], "float": -1.5e3, "empty": {}})", true},
        {"{\n  \"indented\": [\n    \"x\"\n  ],\n  \"last\": false\n}\n", true},
        {R"({})", true},
        {bom + R"({"ExternalFiles": ["/home/a/Documents"], "n": 1})", true},
        {bom + "\r\n  {\"after mark and space\": true}\n", true},
        {bom + "{}", true},
        {R"({"a": 1,})", false},
        {"[1]", false},
        {bom + "[1]", false},
        {"{\"ExternalFiles\": [\xff]}", false},
        {"{\"a\": \"\xff\"}", false},
        {"", false},
        {bom, false},
        {bom + bom + "{}", false},
        {" " + bom + "{}", false},
        {"\xEF\xBB{}", false},
        {std::string("\xFF\xFE{\0}\0", 6), false},  // UTF-16
    };
    const auto file = testing::makeTempDir("members") / "store.json";
    for (const auto& c : cases) {
        const std::string& text = c.text;
        testing::writeFile(file, text);
        PropertyListFile store(file);
        const auto whole = store.load(PropertyListFile::WhenUnreadable::leave);
        const auto indexed = store.load(PropertyListFile::WhenUnreadable::leave, nullptr, true);
        const auto expected =
            c.readable ? PropertyListFile::LoadStatus::loaded : PropertyListFile::LoadStatus::unreadable;
        ASSERT_EQ(whole.status, expected) << text;
        ASSERT_EQ(indexed.status, expected) << text << ": " << indexed.message;
        if (!c.readable) continue;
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
}

}  // namespace
}  // namespace cobblemere
