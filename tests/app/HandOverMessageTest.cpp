/*
 * Takes messages through encoding and parsing without a socket. The encoders end a message with
 * one newline, and the tests strip it before parsing, as the parsers take the bare line. File
 * requests go through parseRequest, intents through parseMessage, and replies through parseReply
 * or parseFullReply. Refusals are expected to leave a reason in the error string.
 */
#include <fstream>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "app/HandOverMessage.h"
#include "app/IntentJSON.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

TEST(HandOverMessage, RequestRoundTripGivesCanonicalExistingPaths) {
    fs::path dir = testing::makeTempDir("msg");
    fs::create_directory(dir / "sub");
    // The file has to exist, since a request that names a missing path is refused.
    std::ofstream(dir / "a.db") << "x";
    std::string error;
    // The first path takes a detour through "sub/..", so the result matches only if the path was
    // resolved to its canonical form on the way.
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

// Most cases name a file that really exists, so that the refusal must come from the shape of the
// message and not from a missing path.
TEST(HandOverMessage, MalformedRequestsAreRefusedWithAReason) {
    fs::path dir = testing::makeTempDir("msg");
    std::ofstream(dir / "a.db") << "x";
    const std::string existing = (dir / "a.db").string();
    // A line of many keys, within the size limit: refused (and read in time linear in its size).
    std::string manyKeys = "{\"open\": [\"" + existing + "\"]";
    // One more key adds at most 11 characters, as in ,"k99999":0, so the spare 40 bytes keep the
    // finished line, with its closing brace, below the size limit. The refusal is then due to the
    // keys and not to the length.
    for (int i = 0; manyKeys.size() + 40 < HandOverMessage::maximumBytes && i < 100000; ++i)
        manyKeys += ",\"k" + std::to_string(i) + "\":0";
    manyKeys += "}";
    // The cases cover a wrong outer type, a missing or unknown key, a wrong element type, relative
    // and missing paths, an escaped NUL, a device instead of a file, a missing closing brace and a
    // line one byte over the limit.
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
        // Nested deeper than any message is.
        "{\"open\": " + std::string(300, '[') + std::string(300, ']') + "}",
        manyKeys,
    };
    // Both parsers see each text, so the one that also takes intents cannot be laxer about files.
    // The error string is new for each case, so a reason left by one case cannot satisfy the check
    // of the next.
    for (const auto& text : cases) {
        std::string error;
        EXPECT_FALSE(HandOverMessage::parseRequest(text, error)) << text.substr(0, 80);
        EXPECT_FALSE(HandOverMessage::parseMessage(text, error)) << text.substr(0, 80);
        EXPECT_FALSE(error.empty()) << text.substr(0, 80);
    }
}

TEST(HandOverMessage, RepliesCarryTheRefusalReason) {
    std::string error;
    std::string accepted = HandOverMessage::encodeReply(true);
    accepted.pop_back();
    EXPECT_TRUE(HandOverMessage::parseReply(accepted, error));

    // parseReply returns false for a refusal that is well formed, and error then holds the
    // sender's own reason unchanged.
    std::string refused = HandOverMessage::encodeReply(false, "no such file: /x");
    refused.pop_back();
    EXPECT_FALSE(HandOverMessage::parseReply(refused, error));
    EXPECT_EQ(error, "no such file: /x");

    // A broken reply gives false as well, so the caller can treat it as a refusal. The text "yes"
    // does not count as a boolean.
    for (const char* bad : {"", "{}", "{\"accepted\": \"yes\"}", "true"}) {
        error.clear();
        EXPECT_FALSE(HandOverMessage::parseReply(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// A name that is not UTF-8 travels as base64 and arrives byte for byte; other names are written
// as plain text, as before.
TEST(HandOverMessage, FileNamesThatAreNotUTF8ArriveByteForByte) {
    fs::path dir = testing::makeTempDir("msg");
    // The byte E9 is é in Latin-1 but is not valid UTF-8 in front of a dot; C3 A9 is the UTF-8
    // form of the same letter. The two are different file names and must stay different.
    const fs::path latin1 = dir / "caf\xe9.db", utf8 = dir / "caf\xc3\xa9.db";
    std::ofstream(latin1) << "x";
    std::ofstream(utf8) << "x";
    std::string error;
    auto line = HandOverMessage::encodeRequest({latin1, utf8}, error);
    ASSERT_TRUE(line) << error;
    // Finding the quoted path itself in the line shows that the UTF-8 name was written as plain
    // text.
    EXPECT_NE(line->find("\"" + utf8.string() + "\""), std::string::npos) << *line;
    line->pop_back();
    auto files = HandOverMessage::parseRequest(*line, error);
    ASSERT_TRUE(files) << error;
    EXPECT_EQ(*files, (std::vector<fs::path>{fs::canonical(latin1), fs::canonical(utf8)}));
    // A base64 entry is checked as any path is.
    for (const char* bad : {R"({"open": [{"base64": "cmVsYXRpdmU="}]})", R"({"open": [{"base64": "!!"}]})",
                            R"({"open": [{"base64": "L3g=", "more": 1}]})"}) {
        // Characters outside the base64 alphabet are refused, and so is an extra key beside
        // "base64".
        EXPECT_FALSE(HandOverMessage::parseRequest(bad, error)) << bad;
    }
}

// Fills the intents with values that differ from one another, so a dropped or swapped field shows
// up when the JSON before and after is compared.
TEST(HandOverMessage, IntentsTravelWhole) {
    RunQueryIntent query;
    query.externalFolder = IntentFolder{"/data/f", "f", "/data/f"};
    query.database = "a.db";
    // The newline inside the SQL must be escaped in the message, because a raw one would end the
    // line early.
    query.query = "SELECT 'é\n', 1;";
    query.exportType = IntentExportType::markdown;
    query.includeHeader = false;
    query.delimiter = IntentCSVDelimiter::semicolon;
    query.saveToFileNamePrefix = "p";
    std::string line = HandOverMessage::encodeRunQueryRequest(query);
    ASSERT_EQ(line.back(), '\n');
    std::string error;
    auto request = HandOverMessage::parseMessage(line.substr(0, line.size() - 1), error);
    ASSERT_TRUE(request) << error;
    ASSERT_EQ(request->kind, HandOverRequest::Kind::runQuery);
    EXPECT_EQ(IntentJSON::toJSON(*request->runQuery), IntentJSON::toJSON(query));
    // The query is also compared directly, since a loss inside toJSON would alter both sides of
    // the JSON comparison alike.
    EXPECT_EQ(request->runQuery->query, query.query);
    // A folder that was left unset must arrive unset, not as an empty folder.
    EXPECT_FALSE(request->runQuery->saveToFolder);

    ImportCSVIntent import;
    import.importSource = IntentCSVImportSource::csvFile;
    import.csvFile = "/data/people.csv";
    import.columnCount = 3;
    import.importTableOption = ImportToTableOption::chosenTableName;
    import.chosenTableName = "people";
    import.truncateTableBeforeImport = true;
    line = HandOverMessage::encodeImportCSVRequest(import);
    request = HandOverMessage::parseMessage(line.substr(0, line.size() - 1), error);
    ASSERT_TRUE(request) << error;
    ASSERT_EQ(request->kind, HandOverRequest::Kind::importCSV);
    EXPECT_EQ(IntentJSON::toJSON(*request->importCSV), IntentJSON::toJSON(import));

    // A response travels as a JSON value inside the reply and is decoded in a second step:
    // parseFullReply opens the envelope, and runQueryResponse reads the content.
    RunQueryIntentResponse response(RunQueryIntentResponseCode::queryIsEmpty);
    response.errorMessage = "Query is empty.";
    response.queryResults = {"a", "b"};
    HandOverReply reply;
    reply.accepted = true;
    reply.response = IntentJSON::toJSON(response);
    const std::string replyLine = HandOverMessage::encodeReply(reply);
    HandOverReply back = HandOverMessage::parseFullReply(replyLine.substr(0, replyLine.size() - 1));
    ASSERT_TRUE(back.accepted && back.response);
    auto decoded = IntentJSON::runQueryResponse(*back.response, error);
    ASSERT_TRUE(decoded) << error;
    // The code travels as a number; queryIsEmpty is 100.
    EXPECT_EQ(decoded->code, 100);
    EXPECT_EQ(decoded->errorMessage, "Query is empty.");
    EXPECT_EQ(decoded->queryResults, response.queryResults);
}

// Every byte arrives as given, in the request and in the reply: text that is not UTF-8, NUL
// and CR in the SQL, the CSV, the paths and the results.
TEST(HandOverMessage, IntentsAndResponsesKeepEveryByte) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of each literal, so the third text really holds four
    // bytes with a NUL in second place; a plain C string would stop after the "a". In the fourth,
    // C3 opens a two-byte sequence that 28 does not continue.
    const std::string texts[] = {"caf\xe9"s, "Jos\xe9\r\n\xff\xfe"s, "a\0b\r"s, "\xc3\x28 half"s, "plain é"s, ""s};
    for (const std::string& text : texts) {
        RunQueryIntent query;
        query.query = "insert into t(b) values ('" + text + "')";
        query.externalFolder = IntentFolder{"/data/\xe9", "\xe9", "/data/\xe9"};
        query.database = "\xe9.db";
        std::string line = HandOverMessage::encodeRunQueryRequest(query);
        // The first newline found must be the last byte. This matters for the text that holds CR
        // LF itself, because the receiver takes a newline as the end of the message.
        ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line";
        std::string error;
        auto request = HandOverMessage::parseMessage(line.substr(0, line.size() - 1), error);
        ASSERT_TRUE(request && request->runQuery) << error;
        EXPECT_EQ(request->runQuery->query, query.query);
        EXPECT_EQ(request->runQuery->database, query.database);
        ASSERT_TRUE(request->runQuery->externalFolder);
        EXPECT_EQ(request->runQuery->externalFolder->url, query.externalFolder->url);
        EXPECT_EQ(request->runQuery->externalFolder->displayString, query.externalFolder->displayString);

        // The path takes the text only up to its first NUL, while csvText takes it whole. For the
        // third text the path is /data/a.csv; where there is no NUL, find gives npos and substr
        // keeps the full text.
        ImportCSVIntent import;
        import.csvText = "name\n" + text + "\n";
        import.csvFile = "/data/" + text.substr(0, text.find('\0')) + ".csv";
        line = HandOverMessage::encodeImportCSVRequest(import);
        request = HandOverMessage::parseMessage(line.substr(0, line.size() - 1), error);
        ASSERT_TRUE(request && request->importCSV) << error;
        EXPECT_EQ(request->importCSV->csvText, import.csvText);
        EXPECT_EQ(request->importCSV->csvFile, import.csvFile);

        RunQueryIntentResponse response(RunQueryIntentResponseCode::runFailed);
        response.queryResults = {"b\r\n" + text, text};
        response.errorMessage = "near \"" + text + "\": syntax error";
        ImportCSVIntentResponse imported(ImportCSVIntentResponseCode::success);
        imported.importResult = text;
        imported.warning = text;
        // Both kinds of response go through the same envelope, and the presence of "queryResults"
        // decides below which decoder reads it back.
        for (const auto& json : {IntentJSON::toJSON(response), IntentJSON::toJSON(imported)}) {
            HandOverReply reply;
            reply.accepted = true;
            reply.response = json;
            const std::string replyLine = HandOverMessage::encodeReply(reply);
            ASSERT_EQ(replyLine.find('\n'), replyLine.size() - 1);
            HandOverReply back = HandOverMessage::parseFullReply(replyLine.substr(0, replyLine.size() - 1));
            ASSERT_TRUE(back.accepted && back.response);
            if (json.contains("queryResults")) {
                auto decoded = IntentJSON::runQueryResponse(*back.response, error);
                ASSERT_TRUE(decoded) << error;
                EXPECT_EQ(decoded->queryResults, response.queryResults);
                EXPECT_EQ(decoded->errorMessage, response.errorMessage);
            } else {
                auto decoded = IntentJSON::importCSVResponse(*back.response, error);
                ASSERT_TRUE(decoded) << error;
                EXPECT_EQ(decoded->importResult, imported.importResult);
                EXPECT_EQ(decoded->warning, imported.warning);
            }
        }
    }
    // A name still may not hold NUL, whichever way it is written.
    std::string error;
    EXPECT_FALSE(HandOverMessage::parseMessage(R"({"runQuery": {"database": {"base64": "YQBi"}}})", error));
    EXPECT_FALSE(HandOverMessage::parseMessage(R"({"runQuery": {"query": {"base64": "not base64!"}}})", error));
    // As with file entries, an object with a key beside "base64" is refused even if its base64
    // could be read.
    EXPECT_FALSE(HandOverMessage::parseMessage(R"({"runQuery": {"query": {"base64": "YQ==", "x": 1}}})", error));
}

// The lines cover unknown keys, wrong types, enum numbers out of range, a fractional count,
// relative paths, a NUL in a name, two intents in one message and an array in place of the object.
TEST(HandOverMessage, MalformedOrUnknownIntentsAreRefusedBeforeAnythingRuns) {
    const char* refused[] = {
        R"({"runQuery": {"query": "SELECT 1", "exec": true}})",
        R"({"runQuery": {"query": 1}})",
        R"({"runQuery": {"exportType": 9}})",
        R"({"runQuery": {"exportType": -1}})",
        R"({"runQuery": {"includeHeader": "yes"}})",
        R"({"runQuery": {"externalFolder": {"identifier": "f", "displayString": "f", "url": "relative/f"}}})",
        R"({"runQuery": {"externalFolder": "/data/f"}})",
        R"({"runQuery": {"database": "a\u0000b"}})",
        R"({"runQuery": []})",
        R"({"importCSV": {"csvFile": "people.csv"}})",
        R"({"importCSV": {"importTableOption": 3}})",
        R"({"importCSV": {"columnCount": 1.5}})",
        R"({"runQuery": {}, "importCSV": {}})",
        R"({"shell": "rm -rf /"})",
        R"(["runQuery"])",
    };
    for (const char* line : refused) {
        std::string error;
        EXPECT_FALSE(HandOverMessage::parseMessage(line, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    // An empty intent parses, so the refusals above are not caused by the fields those lines leave
    // out. Whether an intent has enough to run is not decided by the parser.
    std::string error;
    EXPECT_TRUE(HandOverMessage::parseMessage(R"({"runQuery": {}})", error)) << error;
}

}  // namespace
}  // namespace cobblemere
