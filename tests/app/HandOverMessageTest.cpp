#include <fstream>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "app/HandOverMessage.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

TEST(HandOverMessage, RequestRoundTripGivesCanonicalExistingPaths) {
    fs::path dir = testing::makeTempDir("msg");
    fs::create_directory(dir / "sub");
    std::ofstream(dir / "a.db") << "x";
    std::string error;
    auto line = HandOverMessage::encodeRequest({dir / "sub" / ".." / "a.db", dir / "sub"}, error);
    ASSERT_TRUE(line) << error;
    ASSERT_EQ(line->back(), '\n');
    line->pop_back();
    auto files = HandOverMessage::parseRequest(*line, error);
    ASSERT_TRUE(files) << error;
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[0], fs::canonical(dir / "a.db"));
    EXPECT_EQ((*files)[1], fs::canonical(dir / "sub"));
}

TEST(HandOverMessage, MalformedRequestsAreRefusedWithAReason) {
    fs::path dir = testing::makeTempDir("msg");
    std::ofstream(dir / "a.db") << "x";
    const std::string existing = (dir / "a.db").string();
    const std::string cases[] = {
        "",
        "not json",
        "[\"" + existing + "\"]",
        "{}",
        "{\"open\": \"" + existing + "\"}",
        "{\"open\": [1]}",
        "{\"open\": [\"" + existing + "\"], \"run\": \"rm -rf\"}",
        "{\"open\": [\"relative.db\"]}",
        "{\"open\": [\"" + (dir / "missing.db").string() + "\"]}",
        "{\"open\": [\"" + existing + "\\u0000.db\"]}",
        "{\"open\": [\"/dev/null\"]}",
        "{\"open\": [\"" + existing + "\"]",
        std::string(HandOverMessage::maximumBytes + 1, ' '),
    };
    for (const auto& text : cases) {
        std::string error;
        EXPECT_FALSE(HandOverMessage::parseRequest(text, error)) << text.substr(0, 80);
        EXPECT_FALSE(error.empty()) << text.substr(0, 80);
    }
}

TEST(HandOverMessage, RepliesCarryTheRefusalReason) {
    std::string error;
    std::string accepted = HandOverMessage::encodeReply(true);
    accepted.pop_back();
    EXPECT_TRUE(HandOverMessage::parseReply(accepted, error));

    std::string refused = HandOverMessage::encodeReply(false, "no such file: /x");
    refused.pop_back();
    EXPECT_FALSE(HandOverMessage::parseReply(refused, error));
    EXPECT_EQ(error, "no such file: /x");

    for (const char* bad : {"", "{}", "{\"accepted\": \"yes\"}", "true"}) {
        error.clear();
        EXPECT_FALSE(HandOverMessage::parseReply(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(HandOverMessage, NonUTF8FileNameIsReportedNotSent) {
    std::string error;
    EXPECT_FALSE(HandOverMessage::encodeRequest({fs::path("/tmp/\xff\xfe.db")}, error));
    EXPECT_NE(error.find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace cobblemere
