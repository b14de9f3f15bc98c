/*
 * Runs a real CMWebServer on loopback and checks its replies, both raw through httplib and through
 * the CMNetworkDatabase client. The suite builds one folder of databases, and each fixture test
 * starts its own server on that folder. Where a reply describes a database, the same file is also
 * opened locally and the two models must agree. The folder outlives the single test, so a test
 * that puts a file there has to remove it or the listing test would find it. The last test needs
 * no server: it swaps the client's transport for a fake one.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FixtureDatabase.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "server/CMWebServer.h"
#include "server/client/CMNetworkDatabase.h"
#include "server/client/CMNetworkDatabaseTable.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

void runSQL(const fs::path& file, const char* sql) { testing::runScript(file, sql); }

// A documents folder of fixture databases, one server on a free loopback port.
class WebServerTest : public ::testing::Test {
protected:
    // Runs once, before the first test. outside.db lies beside docs, and link.db inside docs
    // points to it, which gives the path tests a real file to be kept from. Inbox/hidden.db and
    // script.sql exist in order to be missing from the database list.
    static void SetUpTestSuite() {
        root_ = new fs::path(testing::makeTempDir("server"));
        docs_ = new fs::path(*root_ / "docs");
        fs::create_directories(*docs_ / "sub");
        fs::create_directories(*docs_ / "Inbox");
        // Later tests count on this schema: people has four columns and one trigger, adults is the
        // single view, and the tables differ in key, rowid, STRICT and virtual traits that the
        // replies must carry. The photo bytes come back as base64 in the query test, so changing
        // them changes that expectation too.
        runSQL(*docs_ / "main.db", R"(
            CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE, score REAL DEFAULT 1.5, photo BLOB);
            CREATE TABLE pairs(a TEXT, b INTEGER, PRIMARY KEY(a, b)) WITHOUT ROWID;
            CREATE TABLE strict_t(x INTEGER, y TEXT) STRICT;
            CREATE VIRTUAL TABLE docs USING fts5(body);
            CREATE VIEW adults AS SELECT id, name FROM people WHERE score > 1;
            CREATE INDEX people_name ON people(name DESC);
            CREATE UNIQUE INDEX people_score ON people(score) WHERE score IS NOT NULL;
            CREATE TRIGGER people_ins AFTER INSERT ON people BEGIN SELECT 1; END;
            INSERT INTO people VALUES (1, 'Ann', 2.25, x'00FF10'), (2, 'Bob', 0.5, NULL);
            INSERT INTO docs VALUES ('hello world');
        )");
        runSQL(*docs_ / "sub" / "b.db", "CREATE TABLE t(v); INSERT INTO t VALUES (42);");
        runSQL(*docs_ / "Inbox" / "hidden.db", "CREATE TABLE t(v);");
        runSQL(*root_ / "outside.db", "CREATE TABLE secret(v); INSERT INTO secret VALUES ('s');");
        fs::create_symlink(*root_ / "outside.db", *docs_ / "link.db");
        std::ofstream(*docs_ / "script.sql") << "SELECT 1;";
    }
    // Frees the two path objects; the files they name are not touched here.
    static void TearDownTestSuite() {
        delete docs_;
        delete root_;
    }

    void SetUp() override {
        CMWebServer::Options options;
        // Port 0 lets the system pick a free port, so the real number has to be read from
        // server_->port() once the server has started.
        options.port = 0;
        options.documents = *docs_;
        options.advertise = false;
        // A client's pace is the hostile-client tests' matter. Here a client the machine starves
        // between connecting and its first byte (httplib copies a request's whole body after
        // connecting), or while it sends a large body, must still get its answer.
        options.requestArrivalLimit = testing::slowMachineBound;
        server_ = std::make_unique<CMWebServer>(options);
        // start returns an error or nothing. A fatal failure in SetUp keeps gtest from running the
        // test body, so the tests can rely on a listening server.
        ASSERT_FALSE(server_->start());
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }
    std::shared_ptr<CMNetworkDatabase> remote(const std::string& path) const {
        return std::make_shared<CMNetworkDatabase>(base() + "/" + path);
    }
    // The client waits for a starved server as long as the server waits for it.
    static void waitForSlowMachine(httplib::Client& client) {
        const auto bound = std::chrono::duration_cast<std::chrono::seconds>(testing::slowMachineBound);
        client.set_read_timeout(bound);
        client.set_write_timeout(bound);
    }
    // The URL path is arbitrary because these requests name their action and database in the form
    // fields. The Result is false when no HTTP response came at all; an error status such as 403
    // still counts as a response.
    httplib::Result post(const std::string& body, httplib::Headers headers = {}) const {
        httplib::Client client("127.0.0.1", server_->port());
        waitForSlowMachine(client);
        return client.Post("/any/path", headers, body, "text/plain");
    }
    // Encodes through RemoteForm::requestBody, the client's own encoder, so the tests supply plain
    // values and need no escaping by hand.
    std::string actionBody(CMConnectorActionName name,
                           std::initializer_list<std::pair<std::string, std::string>> args) {
        CMConnectorAction action;
        action.name = name;
        for (const auto& [key, value] : args) setConnectorArgument(action.arguments, key, value);
        return RemoteForm::requestBody(action);
    }

    // Static, since SetUpTestSuite is static and the folder serves the whole suite. server_
    // belongs to one fixture object, and gtest makes a new one for each test.
    static fs::path* root_;
    static fs::path* docs_;
    std::unique_ptr<CMWebServer> server_;
};

fs::path* WebServerTest::root_ = nullptr;
fs::path* WebServerTest::docs_ = nullptr;

// The expected order tells two sort keys apart: by file name b.db comes before main.db, while by
// full path main.db would come before sub/b.db.
TEST_F(WebServerTest, ListsDatabasesInsideTheFolderOnly) {
    CMConnector connector("127.0.0.1", server_->port());
    auto outcome =
        connector.requestAction<CMNetworkResult<std::string>>(CMConnectorActionName::parseRemoteDatabaseList, {});
    // The list is a bare array, not an envelope.
    EXPECT_TRUE(outcome.error);
    // send hands back the raw reply text, which lets the bare array be parsed where the typed
    // request above had to fail.
    auto sent = connector.send(actionBody(CMConnectorActionName::parseRemoteDatabaseList, {}));
    ASSERT_TRUE(sent.data);
    auto items = databaseListFromJSON(JSON::parse(*sent.data));
    std::vector<std::string> paths;
    for (const auto& item : items) {
        paths.push_back(item.path);
        EXPECT_EQ(item.remoteClientVersion, "0.1.0");
        EXPECT_FALSE(item.fileSize.empty());
    }
    // Sorted by file name alone; no script, no inbox entry, no link that leads out.
    EXPECT_EQ(paths, (std::vector<std::string>{"sub/b.db", "main.db"}));
}

// Loads the lists over the network and straight from the file, then compares them index by index,
// so the order has to match as well as the content.
TEST_F(WebServerTest, TableAndViewListsMatchTheLocalModel) {
    auto database = remote("main.db");
    std::optional<SQLiteError> error;
    database->networkTables()->loadTables(error);
    // gtest evaluates what follows << only when the check fails, and this one fails only when
    // error is set, so the dereference is valid.
    ASSERT_FALSE(error) << error->errorDescription;
    CMLocalDatabase local(*docs_ / "main.db");
    local.reloadTablesAndViews(error);
    ASSERT_FALSE(error);
    auto remoteTables = database->networkTables()->tables();
    auto localTables = local.tables()->tables();
    ASSERT_EQ(remoteTables.size(), localTables.size());
    for (std::size_t i = 0; i < remoteTables.size(); ++i) {
        // The lists hold a more general type; the cast reaches the details both models share and
        // gives null for an entry that lacks them, which the next check catches.
        auto* r = dynamic_cast<CMDatabaseTableProtocol*>(remoteTables[i].get());
        auto* l = dynamic_cast<CMDatabaseTableProtocol*>(localTables[i].get());
        ASSERT_TRUE(r && l);
        EXPECT_EQ(r->name(), l->name());
        EXPECT_EQ(r->sql(), l->sql());
        ASSERT_EQ(r->tableInfo().size(), l->tableInfo().size()) << r->name();
        // Dereferenced so that the column records are compared, not the pointers, which differ
        // between the two models.
        for (std::size_t c = 0; c < r->tableInfo().size(); ++c) EXPECT_EQ(*r->tableInfo()[c], *l->tableInfo()[c]);
        ASSERT_EQ(r->primaryKeysInfo().size(), l->primaryKeysInfo().size());
        for (std::size_t k = 0; k < r->primaryKeysInfo().size(); ++k) {
            EXPECT_EQ(r->primaryKeysInfo()[k]->toJSON(), l->primaryKeysInfo()[k]->toJSON());
        }
        EXPECT_EQ(r->availableRowIDAlias(), l->availableRowIDAlias());
        EXPECT_EQ(r->isWithoutRowIDTable(), l->isWithoutRowIDTable());
        EXPECT_EQ(r->isStrictTable(), l->isStrictTable()) << r->name();
        EXPECT_EQ(r->isVirtualTable(), l->isVirtualTable()) << r->name();
    }

    database->networkViews()->loadTables(error);
    ASSERT_FALSE(error);
    auto views = database->networkViews()->tables();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0]->name(), "adults");
    EXPECT_EQ(views[0]->sql(), local.views()->tables()[0]->sql());
    // The columns come from a query on the server, not from the list reply.
    ASSERT_EQ(views[0]->tableInfo().size(), 2u);
    EXPECT_EQ(views[0]->tableInfo()[1]->name, "name");

    // The raw list reply for views carries no columns.
    CMConnectorArguments arguments;
    setConnectorArgument(arguments, "TableKind", "VIEW");
    auto raw = database->sendAction<CMNetworkResult<SharedList<CMNetworkTableListItem>>>(
        CMConnectorActionName::parseTableKindList, arguments);
    ASSERT_TRUE(raw.reply);
    EXPECT_TRUE(raw.reply->payload[0]->tableInfo.empty());
    // The kind is case-sensitive: "table" matches nothing and gives an empty list without an
    // error, where "VIEW" above found the view.
    setConnectorArgument(arguments, "TableKind", "table");
    raw = database->sendAction<CMNetworkResult<SharedList<CMNetworkTableListItem>>>(
        CMConnectorActionName::parseTableKindList, arguments);
    ASSERT_TRUE(raw.reply);
    EXPECT_TRUE(raw.reply->payload.empty());
    EXPECT_FALSE(raw.reply->error);
}

TEST_F(WebServerTest, TableDetailsIndexesAndTriggersMatchTheLocalModel) {
    auto database = remote("main.db");
    // The table gets a bare pointer to the database, so the shared pointer above has to stay alive
    // as long as the table is used.
    CMNetworkDatabaseTable table(database.get(), "people");
    std::optional<SQLiteError> error;
    table.initTableInfo(error);
    ASSERT_FALSE(error) << error->errorDescription;
    table.initIndexesInfo(error);
    ASSERT_FALSE(error);
    table.initTriggersInfo(error);
    ASSERT_FALSE(error);

    CMLocalDatabase local(*docs_ / "main.db");
    auto expected = CMLocalDatabaseTable::makeForLocalDatabase(local, "people", error);
    ASSERT_FALSE(error);
    expected->initIndexesInfo(error);
    expected->initTriggersInfo(error);
    EXPECT_EQ(table.sql(), expected->sql());
    ASSERT_EQ(table.tableInfo().size(), 4u);
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(*table.tableInfo()[c], *expected->tableInfo()[c]);
    EXPECT_EQ(table.tableInfo()[1]->collation, "NOCASE");
    ASSERT_EQ(table.indexesInfo().size(), expected->indexesInfo().size());
    for (std::size_t i = 0; i < table.indexesInfo().size(); ++i) {
        EXPECT_EQ(*table.indexesInfo()[i], *expected->indexesInfo()[i]);
        // Checked by itself as well, because people_score has a WHERE clause whose text must
        // arrive unchanged.
        EXPECT_EQ(table.indexesInfo()[i]->partialSQL, expected->indexesInfo()[i]->partialSQL);
    }
    ASSERT_EQ(table.triggersInfo().size(), 1u);
    EXPECT_EQ(table.triggersInfo()[0]->sql, expected->triggersInfo()[0]->sql);

    // A name with a quote is sent quoted; a missing table loads no columns.
    EXPECT_NE(CMNetworkDatabaseTable::createStatementSQL("O'Brien").find("'O''Brien'"), std::string::npos);
    CMNetworkDatabaseTable missing(database.get(), "O'Brien");
    missing.initTableInfo(error);
    EXPECT_TRUE(missing.sql().empty());
    EXPECT_TRUE(missing.tableInfo().empty());
}

TEST_F(WebServerTest, QueriesGiveTypedOrLegacyValuesByClientVersion) {
    const std::string body =
        actionBody(CMConnectorActionName::execQuery,
                   {{"DatabasePath", "/main.db"},
                    {"Query", "SELECT id, score, photo, NULL FROM people ORDER BY id; SELECT nope;"}});
    // 63 and 64 are the two sides of the change: up to 63, and with no agent at all, an integer is
    // sent under "text"; at 64 it is sent under "integerText".
    struct Case {
        std::optional<std::string> agent;
        const char* integerKey;
    };
    for (const Case& c :
         {Case{std::nullopt, "text"}, Case{"Cobblemere/63", "text"}, Case{"Cobblemere/64", "integerText"}}) {
        httplib::Headers headers;
        if (c.agent) headers.emplace("User-Agent", *c.agent);
        auto response = post(body, headers);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->get_header_value("Content-Type"), "text/plain; charset=utf-8");
        auto reply = SQLiteNetworkResult::fromJSON(JSON::parse(response->body));
        ASSERT_TRUE(reply.sqliteResults);
        ASSERT_EQ(reply.sqliteResults->size(), 2u);
        EXPECT_FALSE(reply.error);
        // The failing second statement reports its error in its own result. The error of the whole
        // reply stays empty and the first statement's rows are kept.
        EXPECT_TRUE((*reply.sqliteResults)[1]->error);
        // Parsed again as plain JSON, because the member's name is what differs between versions
        // and the decoded record would not show it.
        const JSON row = JSON::parse(response->body)["sqliteResults"][0]["typedData"][0];
        EXPECT_TRUE(row[0].contains(c.integerKey)) << row.dump();
        // Base64 of 00 FF 10: the 24 bits split into 0, 15, 60 and 16, which are the characters A,
        // P, 8 and Q.
        EXPECT_EQ(row[2]["blob"], "AP8Q");
        EXPECT_EQ(row[3]["null"], 0);
    }

    // Through the client: typed values, compared with the local run.
    auto database = remote("main.db");
    std::optional<SQLiteError> error, localError;
    const char* sql = "SELECT * FROM people ORDER BY id";
    auto results = database->executeRemoteSQL(sql, error);
    ASSERT_FALSE(error);
    CMLocalDatabase local(*docs_ / "main.db");
    auto expected = local.executeSQLWithoutPrepare(sql, localError);
    ASSERT_TRUE(results && expected);
    EXPECT_EQ((*results)[0]->columns, (*expected)[0]->columns);
    EXPECT_EQ(*(*results)[0]->typedData, *(*expected)[0]->typedData);
}

TEST_F(WebServerTest, AttachmentsFollowTheNumberedArguments) {
    auto database = remote("main.db");
    auto attached = std::make_shared<CMNetworkDatabase>(base() + "/sub/b.db");
    // The alias given here is the schema name the query must use, so other.t resolves only if both
    // the path and the alias reach the server.
    database->setAttachedDatabases({std::make_shared<CMAttachedDatabase>(attached, "other")});
    std::optional<SQLiteError> error;
    auto results = database->executeRemoteSQL("SELECT v FROM other.t", error);
    ASSERT_FALSE(error) << error->errorDescription;
    EXPECT_EQ((*results)[0]->typedData->at(0).at(0).textValue(), "42");

    // Keys 1 and 3 without 2: only the first is attached; the default alias is the file name.
    auto response = post(
        actionBody(CMConnectorActionName::execQuery, {{"DatabasePath", "main.db"},
                                                      {"Query", "SELECT name FROM pragma_database_list ORDER BY seq"},
                                                      {"AttachDatabase1", "sub/b.db"},
                                                      {"AttachDatabase3", "main.db"},
                                                      {"AttachDatabaseAlias3", "x"}}),
        {{"User-Agent", "Cobblemere/64"}});
    ASSERT_TRUE(response);
    auto reply = SQLiteNetworkResult::fromJSON(JSON::parse(response->body));
    ASSERT_TRUE(reply.sqliteResults);
    const auto& rows = *(*reply.sqliteResults)[0]->typedData;
    // Row 0 is main and row 1 the attached b.db. Reading on past the gap at 2 would have attached
    // main.db as x and given a third row.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].textValue(), "b");
}

// people exists in main.db alone, so finding its CREATE statement in the payload also fixes the
// direction: the script leads from DatabasePath to DiffWithDatabase.
TEST_F(WebServerTest, ComparesDatabasesReadOnly) {
    auto response = post(actionBody(CMConnectorActionName::databaseDiff, {{"DatabasePath", "sub/b.db"},
                                                                          {"DiffWithDatabase", "main.db"},
                                                                          {"TableName", ""},
                                                                          {"DiffWithDatabaseOnlyShowSummary", "0"}}));
    ASSERT_TRUE(response);
    auto reply = CMNetworkResult<std::string>::fromJSON(JSON::parse(response->body));
    EXPECT_FALSE(reply.error);
    EXPECT_NE(reply.payload.find("CREATE TABLE people"), std::string::npos);

    // Names that are no file: an error, and no file is left behind.
    response = post(actionBody(CMConnectorActionName::databaseDiff, {{"DatabasePath", "nope1.db"},
                                                                     {"DiffWithDatabase", "nope2.db"},
                                                                     {"TableName", ""},
                                                                     {"DiffWithDatabaseOnlyShowSummary", "false"}}));
    reply = CMNetworkResult<std::string>::fromJSON(JSON::parse(response->body));
    EXPECT_TRUE(reply.error);
    // SQLite can create a missing file when it is opened with the create flag, so these two checks
    // guard the mode in which the databases are opened.
    EXPECT_FALSE(fs::exists(*docs_ / "nope1.db"));
    EXPECT_FALSE(fs::exists(*docs_ / "nope2.db"));
}

// Every case answers with status 200. With an unknown action, or with no payload field, the body
// is empty; a known action with an unusable payload answers in its own shape, an empty list or an
// empty text. A database path with a bare space gives an empty list too, with no error.
TEST_F(WebServerTest, EmptyAndErrorReplies) {
    struct Case {
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"ConnectorActionName=Nope&ConnectorActionPayload=%7B%7D", ""},
        {"ConnectorActionName=ExecQuery", ""},
        {"ConnectorActionName=InitIndexesInfo&ConnectorActionPayload=garbage", R"({"payload":[]})"},
        {"ConnectorActionName=DatabaseDiff&ConnectorActionPayload=garbage", R"({"payload":""})"},
        // The form field chooses the action, not the payload's name.
        {"ConnectorActionName=InitTriggersInfo&ConnectorActionPayload=" +
             RemoteForm::percentEncode(R"({"name":"ExecQuery","arguments":{}})"),
         R"({"payload":[]})"},
        {"ConnectorActionName=ParseTableKindList&ConnectorActionPayload=" +
             RemoteForm::percentEncode(
                 R"({"name":"ExecQuery","arguments":{"DatabasePath":{"name":"","value":"a b"},"TableKind":{"name":"","value":"TABLE"}}})"),
         R"({"payload":[]})"},
    };
    for (const auto& c : cases) {
        auto response = post(c.body);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, c.expected) << c.body;
    }
    // Undecodable payloads of the query and table-info actions carry the decoding error.
    for (const char* action : {"ExecQuery", "InitTableInfo"}) {
        auto response = post(std::string("ConnectorActionName=") + action + "&ConnectorActionPayload=garbage");
        // Code -1 marks a decoding failure rather than a SQLite result code, which would not be
        // negative.
        EXPECT_EQ(JSON::parse(response->body)["error"]["code"], -1) << action;
    }
    // A database that does not open is an error, never an empty success.
    auto response =
        post(actionBody(CMConnectorActionName::execQuery, {{"DatabasePath", "missing.db"}, {"Query", "SELECT 1"}}));
    auto reply = SQLiteNetworkResult::fromJSON(JSON::parse(response->body));
    EXPECT_TRUE(reply.error);
    EXPECT_FALSE(reply.sqliteResults);
    EXPECT_FALSE(fs::exists(*docs_ / "missing.db"));
    // Unlike missing.db this file exists, but its text is no SQLite header, so the failure comes
    // from reading the content and still has to reach the client as an error.
    response = post(actionBody(CMConnectorActionName::parseTableKindList,
                               {{"DatabasePath", "script.sql"}, {"TableKind", "TABLE"}}));
    auto list = CMNetworkResult<SharedList<CMNetworkTableListItem>>::fromJSON(JSON::parse(response->body));
    EXPECT_TRUE(list.error);
}

// The first part tries paths that end outside docs: parent steps written plainly or escaped in
// either case, a symlink, and a full URL. "/sub/../../outside.db", for instance, goes down one
// folder and up two. The second part opens an allowed database and lets the SQL itself reach for
// files or extensions.
TEST_F(WebServerTest, RefusesPathsThatLeaveTheFolder) {
    for (const char* path : {"../outside.db", "/sub/../../outside.db", "%2e%2e/outside.db",
                             "sub/%2E%2E/%2e%2e/outside.db", "link.db", "http://h/../outside.db"}) {
        auto response = post(
            actionBody(CMConnectorActionName::execQuery, {{"DatabasePath", path}, {"Query", "SELECT * FROM secret"}}));
        ASSERT_TRUE(response);
        auto reply = SQLiteNetworkResult::fromJSON(JSON::parse(response->body));
        ASSERT_TRUE(reply.error) << path;
        EXPECT_EQ(reply.error->errorDescription, CMWebServer::outsideDocumentsError().errorDescription) << path;
        EXPECT_FALSE(reply.sqliteResults);
    }
    auto outsidePath = (*root_ / "outside.db").string();
    auto newFile = (*root_ / "made.db").string();
    // The fourth statement joins the path from two pieces, so the file name is known only when the
    // expression is evaluated; a search of the SQL text for the path would not find it.
    const std::string statements[] = {
        "ATTACH '" + outsidePath + "' AS o; SELECT * FROM o.secret",
        "ATTACH 'relative.db' AS r",
        "ATTACH 'file:" + outsidePath + "' AS u",
        "ATTACH '" + outsidePath.substr(0, 1) + "' || '" + outsidePath.substr(1) + "' AS e",
        "VACUUM INTO '" + newFile + "'",
        "SELECT load_extension('libm.so.6')",
        "SELECT fts3_tokenizer('simple', x'0000000000000000')",
    };
    for (const auto& sql : statements) {
        auto response =
            post(actionBody(CMConnectorActionName::execQuery, {{"DatabasePath", "main.db"}, {"Query", sql}}));
        auto reply = SQLiteNetworkResult::fromJSON(JSON::parse(response->body));
        // The results have to be present: main.db itself opened, and it is the first statement
        // that was refused. In the first case that is the ATTACH, before the SELECT on o.secret.
        ASSERT_TRUE(reply.sqliteResults) << sql;
        EXPECT_TRUE(reply.sqliteResults->front()->error) << sql;
    }
    EXPECT_FALSE(fs::exists(*root_ / "made.db"));
    // Inside the folder both are allowed.
    auto response = post(
        actionBody(CMConnectorActionName::execQuery,
                   {{"DatabasePath", "main.db"}, {"Query", "VACUUM INTO '" + (*docs_ / "copy.db").string() + "'"}}));
    auto reply = SQLiteNetworkResult::fromJSON(JSON::parse(response->body));
    ASSERT_TRUE(reply.sqliteResults);
    EXPECT_FALSE(reply.sqliteResults->front()->error);
    EXPECT_TRUE(fs::exists(*docs_ / "copy.db"));
    // The folder is shared by the suite, and the listing test expects exactly two databases in it.
    fs::remove(*docs_ / "copy.db");
}

// Browsers set Origin and Sec-Fetch-Mode themselves and do not let page scripts change them, so
// either one marks a request that came from a web page. The third case carries neither but names a
// foreign host.
TEST_F(WebServerTest, RefusesBrowserRequestsAndOtherMethods) {
    const std::string body = actionBody(CMConnectorActionName::parseRemoteDatabaseList, {});
    const httplib::Headers refused[] = {
        {{"Origin", "http://evil.example"}},
        {{"Sec-Fetch-Mode", "cors"}},
        {{"Host", "evil.example:8080"}},
    };
    for (const auto& headers : refused) {
        auto response = post(body, headers);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 403) << headers.begin()->first;
        EXPECT_TRUE(response->body.empty());
    }
    // The address decides, not the port: the bracketed IPv6 loopback passes although this server
    // does not listen on port 80.
    auto allowed = post(body, {{"Host", "[::1]:80"}});
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    httplib::Client client("127.0.0.1", server_->port());
    waitForSlowMachine(client);
    auto get = client.Get("/");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 501);
    // 17u << 20 is 17 times 1,048,576, or 17,825,792 bytes. The client must still receive the 413
    // instead of a broken connection.
    auto large = client.Post("/", std::string(17u << 20, 'a'), "text/plain");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
}

// Sixteen clients with five rounds each make the 80 expected good answers. Every query asks for
// its own number, such as 302 for client 3 in round 2, so an answer that reached the wrong client
// would not match and would not be counted.
TEST_F(WebServerTest, SixteenConcurrentClients) {
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i) {
        // i is copied because the loop goes on changing it while the thread runs; good is shared
        // by reference and therefore atomic.
        clients.emplace_back([&, i] {
            auto database = remote(i % 2 ? "main.db" : "sub/b.db");
            for (int round = 0; round < 5; ++round) {
                std::optional<SQLiteError> error;
                auto results = database->executeRemoteSQL("SELECT " + std::to_string(i * 100 + round), error);
                if (!error && results &&
                    (*results)[0]->typedData->at(0).at(0).textValue() == std::to_string(i * 100 + round)) {
                    ++good;
                }
            }
        });
    }
    // Every thread has to finish before good is read, and before the locals it refers to go out of
    // scope.
    for (auto& thread : clients) thread.join();
    EXPECT_EQ(good, 80);
}

TEST_F(WebServerTest, StopInterruptsALongQueryAndFreesThePort) {
    // Kept in a local for the client thread and for the second server, which has to bind exactly
    // this port after the first has stopped.
    const int port = server_->port();
    // Written by the client thread and read here only after join, which orders the two without a
    // lock.
    std::optional<SQLiteNetworkResult> reply;
    std::thread client([&] {
        httplib::Client http("127.0.0.1", port);
        http.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(testing::slowMachineBound));
        auto response = http.Post(
            "/",
            actionBody(
                CMConnectorActionName::execQuery,
                {{"DatabasePath", "main.db"},
                 {"Query", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"}}),
            "text/plain");
        if (response) reply = SQLiteNetworkResult::fromJSON(JSON::parse(response->body));
    });
    // stop must not come before the client has connected, or there would be nothing to interrupt
    // and no reply to check.
    ASSERT_TRUE(testing::waitFor([&] { return server_->openConnectionCount() > 0; }, testing::slowMachineBound));
    ASSERT_EQ(server_->openConnectionCount(), 1u);
    // The query never ends by itself: its reply can only be the interruption.
    server_->stop();
    client.join();
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->sqliteResults);
    ASSERT_TRUE(reply->sqliteResults->front()->error);
    // The interruption is reported as the error of the statement's own result, so the stopped
    // server still sent a complete, decodable reply.
    EXPECT_EQ(reply->sqliteResults->front()->error->code, SQLITE_INTERRUPT);
    EXPECT_FALSE(server_->isRunning());
    EXPECT_FALSE(server_->serverURL());
    // The port is free again.
    CMWebServer::Options again;
    again.port = port;
    again.documents = *docs_;
    again.advertise = false;
    CMWebServer restarted(again);
    // Binds the port while the fixture's server object still exists, so it is stop, not
    // destruction, that has to release it.
    auto restartError = restarted.start();
    EXPECT_FALSE(restartError) << restartError->errorDescription;
}

// Uses a server of its own with a limit of 200 ms. The recursive query has no end, so the call
// returns only because the limit interrupts it, and the client hands the interruption out through
// error.
TEST_F(WebServerTest, TimeLimitEndsARunawayQuery) {
    CMWebServer::Options options;
    options.port = 0;
    options.documents = *docs_;
    options.advertise = false;
    options.requestTimeLimit = std::chrono::milliseconds(200);
    CMWebServer limited(options);
    ASSERT_FALSE(limited.start());
    std::optional<SQLiteError> error;
    CMNetworkDatabase database("http://127.0.0.1:" + std::to_string(limited.port()) + "/main.db");
    database.executeRemoteSQL("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c",
                              error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, SQLITE_INTERRUPT);
}

// The fixture's server already holds the port, so the second start must fail, name that port in
// its message and leave the object not running.
TEST_F(WebServerTest, StartFailsOnATakenPortAndAdvertisingIsOptional) {
    CMWebServer::Options options;
    options.port = server_->port();
    options.documents = *docs_;
    CMWebServer second(options);
    auto error = second.start();
    ASSERT_TRUE(error);
    EXPECT_NE(error->errorDescription.find(std::to_string(options.port)), std::string::npos);
    EXPECT_FALSE(second.isRunning());

    // The same options with a free port now succeed, which shows that the taken port was the sole
    // obstacle. advertise keeps its default here, unlike in the other tests.
    options.port = 0;
    CMWebServer advertised(options);
    ASSERT_FALSE(advertised.start());
    // Without a daemon it serves anyway and says why it is not announced.
    auto status = advertised.advertisingStatus();
    // Whether a daemon runs depends on the machine, so both outcomes pass: no status, or a reason
    // that is not empty.
    if (status) {
        EXPECT_FALSE(status->empty());
    }
    EXPECT_EQ(advertised.serverURL(), "http://127.0.0.1:" + std::to_string(advertised.port()) + "/");
}

// Goes through the failures on the client side: a URL that is no server address, a host name that
// cannot be used, and then replies that a fake connector returns. One error variable is reused
// throughout, so the checks also show whether a call replaces or clears what the call before it
// left.
TEST(RemoteClientTest, RequestFailuresBecomeErrors) {
    CMNetworkDatabase fileURL("file:///tmp/a.db");
    std::optional<SQLiteError> error;
    fileURL.networkTables()->loadTables(error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription, "Remote database not available.");
    SQLiteNetworkDatabase connection("file:///tmp/a.db");
    EXPECT_TRUE(connection.open());

    CMConnector badHost("bad host");
    EXPECT_EQ(badHost.send("x").error->errorDescription, "Invaild URL.");

    // A fake transport: an error status with a valid body is a success; an empty body is not.
    struct Fake : CMConnector {
        // Chooses the next reply and is changed between calls. The fake reports no error of its
        // own, so the errors expected below come from how the database reads the body.
        std::optional<std::string> body;
        Fake() : CMConnector("h") {}
        SendResult send(const std::string&) const override { return {body, std::nullopt}; }
    };
    auto fake = std::make_shared<Fake>();
    CMNetworkDatabase database("http://h/a.db");
    database.setConnector(fake);
    fake->body = R"({"error":{"code":5,"errorDescription":"busy"},"sqliteResults":[]})";
    auto results = database.executeRemoteSQL("SELECT 1", error);
    ASSERT_TRUE(results);
    // The reply's result list is empty, yet one result comes back: the client adds an entry when
    // an error arrives without any.
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ(error->code, 5);
    fake->body = "{}";
    results = database.executeRemoteSQL("SELECT 1", error);
    EXPECT_TRUE(results->empty());
    // Error 5 from the previous call is gone, so a call that succeeds clears the variable.
    EXPECT_FALSE(error);
    // An empty body is not JSON and ends as a decoding error, while nullopt further down means
    // that nothing arrived and has its own message.
    fake->body = "";
    database.executeRemoteSQL("SELECT 1", error);
    EXPECT_EQ(error->code, -1);
    fake->body = std::nullopt;
    database.executeRemoteSQL("SELECT 1", error);
    EXPECT_EQ(error->errorDescription, "No data returned");
    // List replies apply their payload and ignore their error member.
    fake->body = R"({"payload":[],"error":{"code":1,"errorDescription":"x"}})";
    // The previous call left "No data returned" here; without the reset, a leftover could be
    // mistaken for the ignored error member.
    error.reset();
    database.networkTables()->loadTables(error);
    EXPECT_FALSE(error);

    // The name is the last path component without its extension. With a trailing slash the
    // component is kept whole, so b.d stays b.d.
    EXPECT_EQ(CMNetworkDatabase("http://h/a/b.sqlite").name(), "b");
    EXPECT_EQ(CMNetworkDatabase("http://h/a/b.d/").name(), "b.d");
}

}  // namespace
}  // namespace cobblemere
