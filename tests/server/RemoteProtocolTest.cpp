/*
 * Checks the encodings that client and server exchange, without a connection. An action turns into
 * a form body with a name field and a JSON payload field; decodeBody and CMConnectorAction::decode
 * take it apart again, and the reply records are read with fromJSON. Two kinds of bad input are
 * kept apart: a malformed form pair is dropped or a version becomes 0, while JSON of the wrong
 * shape throws CMJSONDecodingError.
 */
#include <gtest/gtest.h>

#include "foundation/ApplicationInfo.h"
#include "server/CMConnectorAction.h"
#include "server/CMNetworkListItems.h"
#include "server/CMNetworkResult.h"
#include "server/RemoteForm.h"
#include "server/SQLiteNetworkResult.h"

namespace cobblemere {
namespace {

TEST(ApplicationInfoTest, NameAndVersion) {
    EXPECT_EQ(appBundleName(), "Cobblemere");
    EXPECT_EQ(appShortVersion(), "0.1.0");
}

// Zero means that no version could be read: no agent, no match in the first piece, no digits,
// letters after them, or a number too large for long long. Leading spaces are skipped before the
// first piece is taken, and a sign is accepted as part of the number.
TEST(RemoteFormTest, ClientVersionFromUserAgent) {
    struct Case {
        std::optional<std::string> agent;
        long long version;
    };
    const Case cases[] = {
        {std::nullopt, 0},
        {"", 0},
        {"   ", 0},
        {"Cobblemere/63", 63},
        {"Cobblemere/64 (Linux)", 64},
        {"   Cobblemere/70", 70},
        {"xCobblemere/65", 65},   // found anywhere in the first piece
        {"Cobblemere/64abc", 0},  // letters after the digits
        {"Cobblemere/", 0},
        {"Cobblemere/+5", 5},
        {"Cobblemere/-3", -3},
        {"curl/8.0 Cobblemere/99", 0},  // only the first piece counts
        {"cobblemere/99", 0},           // case-sensitive
        {"Cobblemere/99999999999999999999999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteForm::clientVersion(c.agent, "Cobblemere"), c.version) << c.agent.value_or("<none>");
    }
}

// Bytes count as UTF-8 unless the content type names another charset: a lone E9 is é in ISO-8859-1
// and comes out as C3 A9. A pair that cannot be decoded does not harm its neighbours. "a=" yields
// an empty field, but "novalue", with no equals sign, yields none.
TEST(RemoteFormTest, DecodesFormBodies) {
    struct Case {
        std::string body;
        std::string contentType;
        std::map<std::string, std::string> fields;
    };
    const Case cases[] = {
        {"a=1&b=2", "text/plain", {{"a", "1"}, {"b", "2"}}},
        {"a=x+y%20z", "", {{"a", "x y z"}}},
        {"a=1&a=2", "", {{"a", "2"}}},      // the later pair wins
        {"a=%ZZ&b=ok", "", {{"b", "ok"}}},  // a malformed escape drops the pair
        {"a=%FF&b=ok", "", {{"b", "ok"}}},  // not UTF-8
        {"a=%C3%A9", "", {{"a", "\xC3\xA9"}}},
        {"a=\xE9", "text/plain; charset=ISO-8859-1", {{"a", "\xC3\xA9"}}},
        {"", "", {}},
        {"novalue", "", {}},
        {"a=", "", {{"a", ""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteForm::decodeBody(c.body, c.contentType), c.fields) << c.body;
    }
}

TEST(RemoteFormTest, RequestBodyEscapesEverythingButUnreserved) {
    CMConnectorAction action;
    action.name = CMConnectorActionName::execQuery;
    // Holds what would break a form body if left bare: + reads back as a space, & and = would
    // split the field, and é takes two bytes.
    setConnectorArgument(action.arguments, "Query", "SELECT 1 + 2 AS \"a&b=c\"; -- é~");
    const std::string body = RemoteForm::requestBody(action);
    // rfind with position 0 can match at the very start only, so this is a prefix test.
    EXPECT_EQ(body.rfind("ConnectorActionName=ExecQuery&ConnectorActionPayload=", 0), 0u);
    const std::string payload = body.substr(body.find("Payload=") + 8);
    // The percent sign is allowed as the start of an escape. A plus sign is not, so spaces have to
    // travel as %20.
    EXPECT_EQ(payload.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
              std::string::npos);
    // Round trip through the server's reading.
    auto fields = RemoteForm::decodeBody(body, "text/plain");
    ASSERT_EQ(fields.size(), 2u);
    auto decoded = CMConnectorAction::decode(fields["ConnectorActionPayload"]);
    EXPECT_EQ(decoded.name, CMConnectorActionName::execQuery);
    EXPECT_EQ(decoded.argument("Query"), action.argument("Query"));
    EXPECT_EQ(decoded.arguments.at("Query").name, "Query");
}

TEST(RemoteFormTest, PayloadDecodingFailures) {
    // In order: no JSON at all, no name, no arguments, a name in the wrong case, a number where
    // the value must be text, and a list where arguments must be an object.
    const char* bad[] = {
        "not json",
        R"({"arguments":{}})",
        R"({"name":"ExecQuery"})",
        R"({"name":"execquery","arguments":{}})",
        R"({"name":"ExecQuery","arguments":{"Query":{"name":"Query","value":1}}})",
        R"({"name":"ExecQuery","arguments":[]})",
    };
    for (const char* text : bad) {
        EXPECT_THROW(CMConnectorAction::decode(text), CMJSONDecodingError) << text;
    }
    auto ok =
        CMConnectorAction::decode(R"({"name":"InitTableInfo","arguments":{"K":{"name":"other","value":"v"}},"x":1})");
    // The lookup goes by the key K, not by the name "other" inside the entry; the unknown member x
    // did no harm.
    EXPECT_EQ(ok.argument("K"), "v");
    EXPECT_EQ(ok.argument("missing"), std::nullopt);
}

TEST(RemoteFormTest, ActionNamesMatchExactly) {
    for (auto name : allConnectorActionNames()) {
        EXPECT_EQ(connectorActionNameFromRawValue(rawValue(name)), name);
    }
    // Pins the size of the list, so adding or removing an action has to change this number too.
    EXPECT_EQ(allConnectorActionNames().size(), 7u);
    EXPECT_EQ(connectorActionNameFromRawValue("execQuery"), std::nullopt);
    EXPECT_EQ(connectorActionNameFromRawValue(""), std::nullopt);
}

TEST(RemoteFormTest, URLReferences) {
    auto full = URLReference::parse("http://10.0.0.2:9000/a%20b/c.db?x#y");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->scheme, "http");
    EXPECT_EQ(full->host, "10.0.0.2");
    EXPECT_EQ(full->port, 9000);
    // The path keeps its escapes, so %20 is not yet a space, and the query and fragment are cut
    // off.
    EXPECT_EQ(full->path, "/a%20b/c.db");
    auto relative = URLReference::parse("a/b.db");
    ASSERT_TRUE(relative);
    EXPECT_FALSE(relative->host);
    EXPECT_EQ(relative->path, "a/b.db");
    // A bare space, an escape without hex digits, a port above 65535, raw non-ASCII bytes and an
    // unclosed bracket are all refused.
    for (const char* bad : {"a b.db", "%zz", "http://h:99999/", "caf\xC3\xA9.db", "http://[::1/"}) {
        EXPECT_FALSE(URLReference::parse(bad)) << bad;
    }
}

TEST(RemoteRecordsTest, EnvelopeAndOptionalMembers) {
    CMNetworkResult<std::string> text;
    // An absent error is left out of the text altogether, while reading below also takes null as
    // absent.
    EXPECT_EQ(CMJSONCoder::encodeToJSONString(text), R"({"payload":""})");
    auto decoded =
        CMNetworkResult<SharedList<CMDatabaseTriggerInfo>>::fromJSON(JSON::parse(R"({"payload":[],"error":null})"));
    EXPECT_TRUE(decoded.payload.empty());
    EXPECT_FALSE(decoded.error);
    // The comparison payload is text, not a list.
    EXPECT_THROW(CMNetworkResult<std::string>::fromJSON(JSON::parse(R"({"payload":[]})")), CMJSONDecodingError);

    auto empty = SQLiteNetworkResult::fromJSON(JSON::object());
    EXPECT_FALSE(empty.url || empty.error || empty.sqliteResults);
    EXPECT_EQ(CMJSONCoder::encodeToJSONString(empty), "{}");

    auto item =
        CMNetworkDatabaseListItem::fromJSON(JSON::parse(R"({"path":"a.db","dateModified":"","fileSize":"Zero KB"})"));
    EXPECT_FALSE(item.remoteClientVersion);
}

TEST(RemoteRecordsTest, TableListItemNeedsEveryMember) {
    CMNetworkTableListItem item;
    item.name = "t";
    item.sql = "CREATE TABLE t(a)";
    const JSON full = item.toJSON();
    EXPECT_NO_THROW(CMNetworkTableListItem::fromJSON(full));
    // The complete item comes first in the list, yet one incomplete item after it must make the
    // whole reply fail, so a client cannot take a shortened list for the full one.
    for (const char* member :
         {"name", "sql", "tableInfo", "primaryKeysInfo", "availableRowIDAlias", "isWithoutRowIDTable"}) {
        JSON reply = JSON::object();
        JSON partial = full;
        partial.erase(member);
        reply["payload"] = JSON::array({full, partial});
        EXPECT_THROW(CMNetworkResult<SharedList<CMNetworkTableListItem>>::fromJSON(reply), CMJSONDecodingError)
            << member;
    }
}

}  // namespace
}  // namespace cobblemere
