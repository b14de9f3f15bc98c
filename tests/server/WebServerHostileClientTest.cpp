// Clients that try to break the server for the others, each through a real server on loopback.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "FixtureDatabase.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "server/CMWebServer.h"
#include "server/RemoteForm.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the statement through the sqlite3 command line tool and returns what it printed, or an
// empty string if the pipe could not be opened. The tool is a process of its own, so it sees only
// what has reached the file. The path stands in single quotes and the statement in double quotes,
// so neither may contain its own kind of quote.
std::string shell(const fs::path& file, const std::string& sql) {
    std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\"";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

// A raw loopback connection, for clients no library would write.
class RawClient {
public:
    // The outcome goes into connected_, because a constructor has no result to return. TCP reports
    // a connection as made once the kernel has queued it, which can be before the server accepts
    // it.
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed connection into a false result; without it SIGPIPE
    // would end the whole test process. A partial write counts as failure too.
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything the server sends until it closes, or until `wait` passes; nullopt if still open.
    std::optional<std::string> readUntilClosed(std::chrono::milliseconds wait) {
        std::string received;
        const auto end = std::chrono::steady_clock::now() + wait;
        // Polling in slices of 50 ms brings the loop back to the deadline even when the server
        // sends nothing. A poll that fails is treated like one that timed out, so only the
        // deadline ends such a loop.
        while (std::chrono::steady_clock::now() < end) {
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative count an error such as a reset; both count
            // as closed. An empty string therefore means closed without a word, which callers must
            // keep apart from nullopt.
            if (count <= 0) return received;
            received.append(buffer, static_cast<std::size_t>(count));
        }
        return std::nullopt;
    }

private:
    // Owned by this object and closed with it. A copy would close the same descriptor twice, which
    // is why the tests hold clients through unique_ptr.
    int fd_;
    bool connected_ = false;
};

// Gives each test a temporary folder with one ordinary database and one in the inbox. SetUp does
// not start the server: a test calls start() itself, after choosing options or adding larger
// files.
class HostileClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testing::makeTempDir("hostile");
        docs_ = root_ / "docs";
        fs::create_directories(docs_ / "Inbox");
        testing::runScript(docs_ / "main.db",
                           "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'a');");
        testing::runScript(docs_ / "Inbox" / "hidden.db", "CREATE TABLE secret(v);");
    }
    void TearDown() override {
        // The server stops before its files are removed. The pointer is null in a test that never
        // called start(), and remove_all gets an error code so that a failed cleanup does not
        // throw.
        if (server_) server_->stop();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Port, folder and advertising are overwritten whatever the caller passed, so only the other
    // options have an effect. Port 0 lets the system pick a free one, and post() asks the server
    // for it afterwards.
    CMWebServer& start(CMWebServer::Options options = {}) {
        options.port = 0;
        options.documents = docs_;
        options.advertise = false;
        server_ = std::make_unique<CMWebServer>(options);
        // The result of start() is an error, so false means the server is running.
        EXPECT_FALSE(server_->start());
        return *server_;
    }

    static std::string actionBody(CMConnectorActionName name,
                                  std::initializer_list<std::pair<std::string, std::string>> args) {
        CMConnectorAction action;
        action.name = name;
        for (const auto& [key, value] : args) setConnectorArgument(action.arguments, key, value);
        // The body comes from the same RemoteForm encoder for every action, so tests vary only the
        // action name and its arguments.
        return RemoteForm::requestBody(action);
    }
    httplib::Result post(const std::string& body, httplib::Headers headers = {},
                         const char* type = "application/x-www-form-urlencoded") const {
        // Each request gets a client of its own, so no test depends on a connection kept from an
        // earlier request. That also lets a second thread call post() while the first goes on.
        httplib::Client client("127.0.0.1", server_->port());
        client.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(testing::slowMachineBound));
        return client.Post("/", headers, body, type);
    }
    JSON query(const std::string& sql, const std::string& database = "main.db") const {
        auto response = post(actionBody(CMConnectorActionName::execQuery, {{"DatabasePath", database}, {"Query", sql}}),
                             {{"User-Agent", "Cobblemere/64"}});
        // A missing response or another status becomes a null JSON. firstError() finds neither an
        // error nor results in it and reports "no result", so a failed request cannot pass for a
        // statement that ran.
        if (!response || response->status != 200) return JSON();
        return JSON::parse(response->body);
    }
    // The error of a query's first statement, or of the request; null when it ran.
    JSON firstError(const std::string& sql) const {
        // The error of the whole request is looked at first, since such a reply need not hold
        // results. Errors of later statements are not seen here; a test that needs them reads the
        // reply of query() itself.
        JSON reply = query(sql);
        if (reply.contains("error")) return reply["error"];
        if (!reply.contains("sqliteResults") || reply["sqliteResults"].empty()) return JSON("no result");
        const JSON& first = reply["sqliteResults"][0];
        return first.contains("error") ? first["error"] : JSON();
    }

    fs::path root_, docs_;
    std::unique_ptr<CMWebServer> server_;
};

TEST_F(HostileClientTest, PragmasThatReachTheWholeProcessAreRefused) {
    start();
    // The same settings are spelled in several ways: with spaces, as a table-valued function, in
    // hexadecimal, with a schema prefix and as 1e12. A check that knew only the plain form
    // "name=digits" would let some of them through.
    for (const char* sql : {"PRAGMA hard_heap_limit=200000", "PRAGMA soft_heap_limit = 100",
                            "SELECT * FROM pragma_hard_heap_limit(200000)", "PRAGMA temp_store_directory='/tmp'",
                            "PRAGMA data_store_directory='/tmp'", "PRAGMA threads=1000", "PRAGMA threads=0x10",
                            "PRAGMA mmap_size=1000000000", "PRAGMA main.mmap_size=1e12"}) {
        EXPECT_FALSE(firstError(sql).is_null()) << sql;
    }
    // What a client needs of its own connection still works, and reading is harmless.
    for (const char* sql :
         {"PRAGMA hard_heap_limit", "PRAGMA threads=2", "PRAGMA mmap_size=0", "PRAGMA cache_size=-4000",
          "PRAGMA foreign_keys=ON", "PRAGMA table_info(t)", "PRAGMA temp_store=MEMORY"}) {
        EXPECT_TRUE(firstError(sql).is_null()) << sql << ": " << firstError(sql).dump();
    }
    // Nothing changed for the process: later statements of others still run.
    EXPECT_EQ(sqlite3_hard_heap_limit64(-1), 0);
    EXPECT_EQ(sqlite3_temp_directory, nullptr);
    EXPECT_EQ(sqlite3_data_directory, nullptr);
    EXPECT_TRUE(firstError("SELECT * FROM t").is_null());
}

TEST_F(HostileClientTest, AQueryStopsAtTheReplyLimitWithAnError) {
    CMWebServer::Options options;
    // 1 << 20 is 1048576, the number looked for in the error text below.
    options.maxReplyBytes = 1u << 20;
    start(options);
    const char* endless =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x, printf('%090d', x) FROM c";
    // The recursion has no end condition, so getting a reply at all shows that the limit stopped
    // it. Each row carries 90 padded digits, so at most about 11,650 rows fit.
    JSON error = firstError(endless);
    ASSERT_TRUE(error.is_object()) << error.dump();
    EXPECT_EQ(error["code"], SQLITE_TOOBIG);
    EXPECT_NE(error["errorDescription"].get<std::string>().find("1048576 bytes"), std::string::npos);
    // The limit counts the whole reply: each statement fits, the two together do not.
    const std::string half =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) SELECT printf('%090d', x) FROM "
        "c";
    // 5000 rows of 90 digits make 450,000 bytes of text, which fits with the JSON around it. Twice
    // that is 900,000 bytes, and the JSON around each value takes the pair over 1048576.
    JSON reply = query(half);
    ASSERT_EQ(reply["sqliteResults"].size(), 1u);
    EXPECT_EQ(reply["sqliteResults"][0]["typedData"].size(), 5000u);
    reply = query(half + ";" + half);
    // Both statements have an entry: the first stays complete, and only the one that crossed the
    // limit carries the error.
    ASSERT_EQ(reply["sqliteResults"].size(), 2u);
    EXPECT_FALSE(reply["sqliteResults"][0].contains("error"));
    EXPECT_EQ(reply["sqliteResults"][1]["error"]["code"], SQLITE_TOOBIG);
    // The server goes on answering.
    EXPECT_TRUE(firstError("SELECT * FROM t").is_null());
}

TEST_F(HostileClientTest, SlowClientsHoldNobodyUpAndAreCutAtTheirLimit) {
    CMWebServer::Options options;
    options.threadCount = 2;
    options.requestArrivalLimit = 1500ms;
    start(options);
    // Many more slow clients than serving threads, each sending part of a request.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(std::make_unique<RawClient>(server_->port()));
        ASSERT_TRUE(slow.back()->connected());
        // The header promises 100 bytes and "Connector" is 9 of them, so the server has to go on
        // waiting for the body.
        ASSERT_TRUE(slow.back()->send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nConnector"));
    }
    // Another client is served meanwhile.
    EXPECT_TRUE(firstError("SELECT * FROM t").is_null());
    // A request that has not arrived whole within its limit is cut, however it trickles in.
    std::thread trickle([&] {
        // Thirty more bytes bring the body to 39 of 100 at most, so the request never becomes
        // complete. At 100 ms each they take about 3 seconds, twice the arrival limit, so a limit
        // that restarted with every byte would not cut in time. Sending fails once the server has
        // closed, which ends the loop early.
        for (int i = 0; i < 30; ++i) {
            if (!slow[0]->send("A")) break;
            std::this_thread::sleep_for(100ms);  // the client's own pace: a byte at a time
        }
    });
    auto cut = slow[0]->readUntilClosed(6000ms);
    // The join comes before the assertion, because leaving the test with a joinable thread would
    // terminate the process.
    trickle.join();
    ASSERT_TRUE(cut);
    // rfind with position 0 matches only at the start, so this checks the status line.
    EXPECT_EQ(cut->rfind("HTTP/1.1 408", 0), 0u) << *cut;
}

TEST_F(HostileClientTest, StopClosesConnectionsWaitingForTheirRequestAtOnce) {
    CMWebServer::Options options;
    options.threadCount = 2;
    // Far beyond the test: a stop that waited for the clients' limits would be answered by a 408.
    options.requestArrivalLimit = testing::slowMachineBound;
    start(options);
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(std::make_unique<RawClient>(server_->port()));
        // Only the request line is sent and the headers never end, so each of the eight
        // connections stays waiting, with just two serving threads.
        ASSERT_TRUE(waiting.back()->send("POST / HTTP/1.1\r\n"));
    }
    // A client served after them: connections are taken in the order they came, so the eight
    // are in the server's hands now.
    EXPECT_TRUE(firstError("SELECT * FROM t").is_null());
    server_->stop();
    for (auto& client : waiting) {
        // Three outcomes are told apart here: nullopt is a connection still open, text is an
        // answer such as the 408, and an empty string is the plain close that stop() should cause.
        const auto closed = client->readUntilClosed(testing::slowMachineBound);
        ASSERT_TRUE(closed);
        EXPECT_EQ(*closed, "") << "closed by its limit, not by the stop";
    }
}

TEST_F(HostileClientTest, AFileNameThatIsNotUTF8IsLeftOutOfTheList) {
    start();
    // A client can make one with VACUUM INTO.
    const std::string badName = (docs_ / "bad\xff\xfe.db").string();
    // The two odd bytes are made by SQL from the hexadecimal blob, so the request itself holds
    // none of them. The expression joins the folder path ending in "bad", the bytes FF FE and
    // ".db", which is the name in badName.
    JSON error = firstError("VACUUM INTO '" + (docs_ / "bad").string() + "' || CAST(x'fffe' AS TEXT) || '.db'");
    ASSERT_TRUE(error.is_null()) << error.dump();
    // Without this check, a file that was never created would look the same as one left out of the
    // list.
    ASSERT_TRUE(fs::exists(badName));
    auto response = post(actionBody(CMConnectorActionName::parseRemoteDatabaseList, {}));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    auto items = databaseListFromJSON(JSON::parse(response->body));
    // Only main.db remains: the inbox file is missing from the list as well as the badly named
    // one.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, "main.db");
}

TEST_F(HostileClientTest, NamesAndHostsAndBodies) {
    start();
    struct Case {
        std::string database;
        std::string error;
    };
    // With ".db" the long names have 5003 and 303 characters. The shorter one already exceeds the
    // 255 bytes that common file systems allow for one name, and both must give the same message,
    // not an error from opening the file.
    const Case refused[] = {
        {"Inbox/hidden.db", "Files in the inbox folder are not shared."},
        {std::string(5000, 'n') + ".db", "The path is too long."},
        {std::string(300, 'n') + ".db", "The path is too long."},
    };
    for (const auto& c : refused) {
        JSON reply = query("SELECT 1", c.database);
        EXPECT_EQ(reply["error"]["errorDescription"], c.error) << c.database.substr(0, 40);
    }
    // An inbox file cannot be attached either.
    EXPECT_FALSE(firstError("ATTACH '" + (docs_ / "Inbox" / "hidden.db").string() + "' AS h").is_null());

    // The details of a table that does not exist are an error, not an invented key.
    auto info =
        post(actionBody(CMConnectorActionName::initTableInfo, {{"DatabasePath", "main.db"}, {"TableName", "nope"}}));
    ASSERT_TRUE(info);
    JSON details = JSON::parse(info->body);
    // The error stands at the top of the reply, not inside a list of results as it does for a
    // query.
    EXPECT_EQ(details["error"]["errorDescription"], "no such table: nope") << details.dump();

    // Names of this machine pass; other names are refused.
    char machine[256] = {};
    ::gethostname(machine, sizeof machine - 1);
    const std::string list = actionBody(CMConnectorActionName::parseRemoteDatabaseList, {});
    // The name is compared as a whole and without regard to case, so "localhost.evil.example"
    // fails although it begins with an allowed name. A port may follow, but "x" is not a number
    // and the whole header is refused.
    const std::pair<std::string, int> hosts[] = {
        {"localhost", 200},   {"LOCALHOST:8080", 200}, {std::string(machine) + ".local:80", 200},
        {machine, 200},       {"evil.example", 403},   {"localhost.evil.example", 403},
        {"localhost:x", 403},
    };
    for (const auto& [host, status] : hosts) {
        auto response = post(list, {{"Host", host}});
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status) << host;
    }

    // A form body may be as large as a text body.
    const std::string literal(100000, 'q');
    for (const char* type : {"application/x-www-form-urlencoded", "text/plain"}) {
        auto response = post(actionBody(CMConnectorActionName::execQuery,
                                        {{"DatabasePath", "main.db"}, {"Query", "SELECT length('" + literal + "')"}}),
                             {}, type);
        ASSERT_TRUE(response);
        ASSERT_EQ(response->status, 200) << type;
        // length() counts what the server received, so a shortened body would give another number
        // or a syntax error. Values are read by row and column, and the integer arrives as text.
        EXPECT_EQ(JSON::parse(response->body)["sqliteResults"][0]["typedData"][0][0]["text"], "100000") << type;
    }
}

TEST_F(HostileClientTest, AWriterThatFindsTheDatabaseLockedGetsAnError) {
    start();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((docs_ / "main.db").c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the open transaction keeps it until the
    // COMMIT below.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; INSERT INTO t VALUES (2, 'held');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    JSON error = firstError("INSERT INTO t VALUES (3, 'remote')");
    ASSERT_TRUE(error.is_object());
    EXPECT_EQ(error["code"], SQLITE_BUSY);
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    EXPECT_TRUE(firstError("INSERT INTO t VALUES (4, 'remote')").is_null());
    // Id 1 comes from SetUp, 2 from the holder and 4 from the client after the lock was released.
    // Id 3 is absent, so the refused insert was not kept and run later.
    EXPECT_EQ(shell(docs_ / "main.db", "SELECT group_concat(id) FROM t"), "1,2,4\n");
}

TEST_F(HostileClientTest, StopEndsALongComparisonAtOnce) {
    // Every value starts with its own file's name, for example "big1.db-1" against "big2.db-1", so
    // all 300,000 rows differ and the comparison has work to do for a while.
    for (const char* name : {"big1.db", "big2.db"}) {
        testing::runScript(
            docs_ / name,
            std::string("CREATE TABLE n(id INTEGER PRIMARY KEY, v TEXT);"
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) "
                        "INSERT INTO n SELECT x, printf('%s-%d', '") +
                name + "', x) FROM c;");
    }
    start();
    std::optional<JSON> reply;
    std::thread client([&] {
        auto response =
            post(actionBody(CMConnectorActionName::databaseDiff, {{"DatabasePath", "big1.db"},
                                                                  {"DiffWithDatabase", "big2.db"},
                                                                  {"TableName", ""},
                                                                  {"DiffWithDatabaseOnlyShowSummary", "0"}}));
        if (response) reply = JSON::parse(response->body);
    });
    // The comparison's own connection counts among the open ones while it runs.
    ASSERT_TRUE(testing::waitFor([&] { return server_->openConnectionCount() > 0; }, testing::slowMachineBound));
    server_->stop();
    // The client thread writes reply and this thread reads it only after the join, so no lock is
    // needed. The interrupted request still gets an answer, with SQLITE_INTERRUPT as its code.
    client.join();
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->contains("error")) << reply->dump().substr(0, 200);
    EXPECT_EQ((*reply)["error"]["code"], SQLITE_INTERRUPT);
}

TEST(QueryReplyEncodingTest, RowByRowTextEqualsTheWholeRecord) {
    SQLiteNetworkResult reply;
    auto rows = std::make_shared<SQLiteResult>();
    rows->sql = "SELECT \"a/b\"";
    rows->columns = {"a/b", "typedData"};
    rows->columnKeyMap = {{"a/b", 0}, {"typedData", 1}};
    // These values try to mislead an encoder that writes rows piece by piece: a text that looks
    // like the empty row list, a column called typedData, a blob, a null, and characters that need
    // escaping or are not ASCII.
    rows->typedData = std::vector<SQLiteResult::Row>{
        {SQLiteValue::text("\"typedData\":[]"), SQLiteValue::integer("1")},
        {SQLiteValue::blob({0, 255}), SQLiteValue::null()},
        {SQLiteValue::real(1.5), SQLiteValue::text("é/\n")},
    };
    auto empty = std::make_shared<SQLiteResult>();
    // An empty row list is not the same as none: the failed result below has no typedData set at
    // all.
    empty->typedData = std::vector<SQLiteResult::Row>{};
    auto failed = std::make_shared<SQLiteResult>();
    failed->error = SQLiteError{1, "no such table: x"};
    for (const auto& results : {std::vector<std::shared_ptr<SQLiteResult>>{rows, empty, failed, nullptr},
                                std::vector<std::shared_ptr<SQLiteResult>>{}}) {
        reply.sqliteResults = results;
        // The top-level error is set only with the empty list, so the two passes cover a reply
        // with results and one with just an error.
        reply.error = results.empty() ? std::optional<SQLiteError>(SQLiteError{-1, "x"}) : std::nullopt;
        const std::string whole = CMJSONCoder::encodeToJSONString(reply);
        EXPECT_EQ(reply.encodeReleasingRows(), whole);
    }
}

}  // namespace
}  // namespace cobblemere
