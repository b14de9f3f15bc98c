// A bookmark's record is JSON: whatever form a stored one is in, it reads as the JSON parser reads
// it, and a record written again is the JSON writer's text.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/FileBookmark.h"

namespace cobblemere {
namespace {

using Data = FileBookmark::Data;

// What a record holds, told by the JSON parser alone.
struct Expected {
    std::string path;
    bool numbered = false;
    std::uint64_t inode = 0;
};

std::optional<Expected> readByParser(const Data& data) {
    auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto path = json.find("path");
    auto device = json.find("device");
    auto inode = json.find("inode");
    if (path == json.end() || !path->is_string()) return std::nullopt;
    Expected expected{path->get<std::string>()};
    if (expected.path.empty() || expected.path.front() != '/') return std::nullopt;
    if (device == json.end() && inode == json.end()) return expected;
    if (device == json.end() || !device->is_number_unsigned() || inode == json.end() || !inode->is_number_unsigned())
        return std::nullopt;
    expected.numbered = true;
    expected.inode = inode->get<std::uint64_t>();
    return expected;
}

Data writtenByWriter(const std::string& path, std::uint64_t device, std::uint64_t inode) {
    nlohmann::ordered_json json;
    json["path"] = path;
    json["device"] = device;
    json["inode"] = inode;
    const std::string text = json.dump();
    return Data(text.begin(), text.end());
}

Data bytes(const std::string& text) { return Data(text.begin(), text.end()); }

// Records in the written form and near it: paths with characters JSON escapes, non-ASCII and
// broken UTF-8, numbers at and past their bounds and in forms JSON refuses, keys reordered,
// missing or added, spaces, and text cut short or run on.
std::string generated(std::mt19937& random) {
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    static const std::vector<std::string> pieces{
        "/", "a", "docs", "x y.db", "-", ".", "..", "\"", "\\", "\t", "\x01", "\x7f", "\xc3\xa9", "\xff", "\xe2\x82", "~"};
    std::string path = std::uniform_int_distribution<int>(0, 9)(random) == 0 ? "" : "/";
    for (int i = std::uniform_int_distribution<int>(0, 5)(random); i > 0; --i) path += pick(pieces);
    std::string pathText;
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
        pathText = "\"" + path + "\"";  // as it is, escapes missing
    } else {
        try {
            pathText = nlohmann::json(path).dump();
        } catch (const nlohmann::json::exception&) {
            pathText = "\"" + path + "\"";  // broken UTF-8: as it is
        }
    }
    static const std::vector<std::string> numbers{"0",  "7",   "00", "01", "-1", "18446744073709551615",
                                                  "18446744073709551616", "1234567890123456789",
                                                  "12345678901234567890", "1.0", "1e3", "\"5\"", "null"};
    const std::string device = pick(numbers), inode = pick(numbers);
    std::string text;
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0: text = "{\"path\":" + pathText + "}"; break;
        case 1: text = "{ \"path\" : " + pathText + ", \"device\" : " + device + ", \"inode\" : " + inode + " }"; break;
        case 2: text = "{\"inode\":" + inode + ",\"device\":" + device + ",\"path\":" + pathText + "}"; break;
        case 3: text = "{\"path\":" + pathText + ",\"device\":" + device + "}"; break;
        case 4: text = "{\"path\":" + pathText + ",\"device\":" + device + ",\"inode\":" + inode + ",\"x\":1}"; break;
        case 5: text = "{\"path\":" + pathText + ",\"device\":" + device + ",\"inode\":" + inode + "} "; break;
        case 6: text = "{\"path\":" + pathText + ",\"device\":" + device + ",\"inode\":" + inode + "}}"; break;
        default: text = "{\"path\":" + pathText + ",\"device\":" + device + ",\"inode\":" + inode + "}"; break;
    }
    if (std::uniform_int_distribution<int>(0, 19)(random) == 0)
        text.resize(std::uniform_int_distribution<std::size_t>(0, text.size())(random));
    return text;
}

TEST(BookmarkRecordForm, ARecordReadsAsTheParserReadsItAndIsWrittenAsTheWriterWritesIt) {
    std::mt19937 random(20261218);
    int written = 0, read = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = generated(random);
        SCOPED_TRACE(::testing::Message() << "record " << ::testing::PrintToString(text));
        const Data data = bytes(text);
        const auto expected = readByParser(data);
        read += expected ? 1 : 0;
        EXPECT_EQ(FileBookmark::recordsPathAlone(data), expected && (!expected->numbered || expected->inode == 0));

        // Found under another device and inode: written again, or kept as it is when unreadable.
        FileBookmark::Lookup found;
        found.whereabouts = FileBookmark::Whereabouts::found;
        found.answered = true;
        found.device = 66306;
        found.inode = round;
        const Data again = FileBookmark::current(data, found);
        if (expected) {
            EXPECT_EQ(again, writtenByWriter(expected->path, found.device, found.inode));
            ++written;
        } else {
            EXPECT_EQ(again, data);
        }
    }
    // The generator reaches both sides.
    EXPECT_GT(read, 2000);
    EXPECT_GT(20000 - read, 2000);
    EXPECT_EQ(written, read);
}

}  // namespace
}  // namespace cobblemere
