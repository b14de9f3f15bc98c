// Intents handed to the running application: the application is a real second process
// (offscreen) and the commands are real processes too; the overlays and alerts are checked in
// this process.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ProcessTestSupport.h"
#include "SmallFileSystem.h"
#include "UiWait.h"
#include "app/HandOverServer.h"
#include "app/InstanceLock.h"
#include "app/IntentJSON.h"
#include "app/ui/AppDelegate.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using C = CobblemereConstants;

std::string binary() { return testing::cobblemereBinary(); }

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct CommandRun {
    std::string out;
    int status = -1;
    std::string err;
};

// Runs the executable with these arguments through the shell, with `input` on its standard
// input; its standard output, standard error and status.
CommandRun command(const std::string& arguments, const std::string& input = "") {
    CommandRun run;
    const fs::path scratch = testing::makeTempDir("cmd");
    testing::writeFile(scratch / "in", input);
    FILE* pipe = ::popen((quoted(binary()) + " " + arguments + " <" + quoted((scratch / "in").string()) + " 2>" +
                          quoted((scratch / "err").string()))
                             .c_str(),
                         "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    run.err = testing::readFile(scratch / "err");
    return run;
}

pid_t spawn(const std::vector<std::string>& args) { return testing::spawnProcess(args); }
int waitExit(pid_t pid, int ms) { return testing::waitForExit(pid, ms); }

std::string shellQuery(const fs::path& db, const std::string& sql) {
    std::string out;
    if (FILE* pipe = ::popen(("sqlite3 " + quoted(db.string()) + " " + quoted(sql)).c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// A bookmarked folder with one database, and the application running in another process.
class InAppCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(binary())) GTEST_SKIP() << "no cobblemere binary at " << binary();
        folder = testing::makeTempDir("inapp") / "shared";
        fs::create_directories(folder);
        db = folder / "a.db";
        ASSERT_EQ(shellQuery(db, "CREATE TABLE t(x, y); INSERT INTO t VALUES (1, 'one'), (2, 'two'); SELECT 'ok';"),
                  "ok\n");
        CMExternalFilesManager::shared().addExternalURL(folder, false);
        socket = HandOverServer::defaultSocketPath();
    }
    void TearDown() override {
        if (application > 0) {
            ::kill(application, SIGTERM);
            // Gone, and its socket with it, before the next test starts one.
            waitExit(application, testing::slowStartMs);
        }
    }
    void startApplication(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{binary()};
        args.insert(args.end(), extra.begin(), extra.end());
        application = spawn(args);
        ASSERT_GT(application, 0);
        // Until it listens, or ends without: a start on a loaded machine may take long.
        bool ended = false;
        int status = 0;
        const bool listening =
            testing::waitForPathWhileRunning(application, socket, testing::slowStartMs, ended, status);
        if (ended) application = -1;
        ASSERT_TRUE(listening) << (ended ? "the application ended before it listened, with status " +
                                               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128)
                                         : std::string("the application does not listen"));
    }
    // A slow script starts with "CREATE TABLE started(x);": once that table is in the file, the
    // run has begun (a loaded machine may take a while to start the processes).
    ::testing::AssertionResult waitUntilStarted() const {
        if (testing::waitForChangesIn(
                folder,
                [&] { return shellQuery(db, "SELECT count(*) FROM sqlite_master WHERE name = 'started'") == "1\n"; },
                180000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the run did not start";
    }
    std::string runQuery(const std::string& sql, const std::string& extra = "") const {
        return "run-query --folder " + quoted(folder.string()) + " --database a.db --export-type csv --query " +
               quoted(sql) + " " + extra;
    }

    fs::path folder, db, socket;
    pid_t application = -1;
};

TEST_F(InAppCommandTest, RunQueryInTheApplicationAnswersLikeTheHeadlessRun) {
    startApplication();
    for (const std::string sql : {"SELECT * FROM t ORDER BY x", "SELECT nope", ""}) {
        const CommandRun headless = command(runQuery(sql, "--skip-summary"));
        const CommandRun inApp = command(runQuery(sql, "--skip-summary --in-app"));
        EXPECT_EQ(inApp.status, headless.status) << sql;
        EXPECT_EQ(inApp.out, headless.out) << sql;
    }
    EXPECT_EQ(command(runQuery("SELECT * FROM t ORDER BY x", "--skip-summary --in-app")).out,
              "x,y\r\n1,one\r\n2,two\n");
    // The import runs there too, and the shell sees its rows.
    const CommandRun import = command("import-csv --in-app --folder " + quoted(folder.string()) +
                                      " --database a.db --import-source text --csv-text " + quoted("a,b\n5,6\n") +
                                      " --import-table-option new --input-table-name imported");
    EXPECT_EQ(import.status, 0);
    EXPECT_EQ(shellQuery(db, "SELECT a, b FROM imported"), "5|6\n");
}

TEST_F(InAppCommandTest, ASecondRunOfAKindIsBusyUntilTheFirstEndsAndKindsRunTogether) {
    startApplication();
    const std::string slow =
        "CREATE TABLE started(x); "
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 12000000) SELECT count(*) FROM c";
    auto first = std::async(std::launch::async, [&] { return command(runQuery(slow, "--skip-summary --in-app")); });
    // While it runs: another query is busy, an import runs beside it.
    ASSERT_TRUE(waitUntilStarted());
    EXPECT_EQ(command(runQuery("SELECT 1", "--in-app")).status, 30) << "the run is going on";
    const CommandRun import = command("import-csv --in-app --folder " + quoted(folder.string()) +
                                      " --database a.db --import-source text --csv-text " + quoted("a\n1\n") +
                                      " --import-table-option new --input-table-name beside");
    EXPECT_EQ(import.status, 0);
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the import did not wait for the query";
    const CommandRun done = first.get();
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.out, "count(*)\r\n12000000\n");
    EXPECT_EQ(command(runQuery("SELECT 2 AS two", "--skip-summary --in-app")).out, "two\r\n2\n") << "accepted again";
}

TEST_F(InAppCommandTest, ACommandKilledMidRunLeavesTheApplicationWorking) {
    startApplication();
    // Its first statement shows in the file that the run has begun.
    const std::string slow =
        "CREATE TABLE started(x); "
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 12000000) "
        "INSERT INTO t SELECT count(*), 'counted' FROM c";
    pid_t killed =
        spawn({binary(), "run-query", "--folder", folder.string(), "--database", "a.db", "--query", slow, "--in-app"});
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(waitUntilStarted());
    EXPECT_EQ(command(runQuery("SELECT 1", "--in-app")).status, 30) << "the run is going on";
    ::kill(killed, SIGKILL);
    waitExit(killed, 5000);
    // The run finishes all the same, and the application takes the next one. Starved, counting
    // to twelve million took minutes; the bound only decides how long a lost run takes to fail.
    ASSERT_TRUE(testing::waitForChangesIn(
        folder, [&] { return shellQuery(db, "SELECT y FROM t WHERE x = 12000000") == "counted\n"; },
        3 * testing::slowMachineBound));
    EXPECT_EQ(command(runQuery("SELECT count(*) AS n FROM t", "--skip-summary --in-app")).out, "n\r\n3\n");
    EXPECT_EQ(waitExit(application, 0), -1) << "still running";
}

TEST_F(InAppCommandTest, StartingWithAnActivityAndAFileRunsOnlyTheActivity) {
    const fs::path other = C::documentsDirectoryURL() / "other.db";
    testing::writeFile(other);
    RunQueryIntent intent;
    intent.externalFolder = IntentFolder{folder.string(), folder.filename().string(), folder};
    intent.database = "a.db";
    intent.query = "INSERT INTO t VALUES (9, 'from the activity')";
    std::string activity = HandOverMessage::encodeRunQueryRequest(intent);
    activity.pop_back();
    startApplication({"--activity", activity, other.string()});
    ASSERT_TRUE(testing::waitForChangesIn(
        folder, [&] { return shellQuery(db, "SELECT y FROM t WHERE x = 9") == "from the activity\n"; },
        testing::slowStartMs));
    // The file was not opened: nothing covers the browser, so a file handed over now opens.
    EXPECT_EQ(waitExit(spawn({binary(), other.string()}), testing::slowStartMs), 0);
    // A malformed activity stops the start before anything runs.
    EXPECT_EQ(waitExit(spawn({binary(), "--activity", "{\"runQuery\": {\"query\": 1}}"}), testing::slowStartMs), 1);
}

// --in-app hands every byte over as given: the application stores and prints what the command
// run on its own stores and prints, also for text that is not UTF-8, NUL and CR.
TEST_F(InAppCommandTest, InAppKeepsEveryByteAsTheCommandAlone) {
    using namespace std::string_literals;
    ASSERT_EQ(shellQuery(db, "CREATE TABLE u(run, b); SELECT 'ok';"), "ok\n");
    startApplication();
    for (const std::string& value : {"caf\xe9"s, "a\rb\xff"s, "\xc3\x28"s}) {
        for (const std::string run : {"alone", "in-app"}) {
            const std::string sql = "INSERT INTO u VALUES ('" + run + "', '" + value + "')";
            EXPECT_EQ(command(runQuery(sql, run == "in-app" ? "--in-app" : "")).status, 0) << run;
        }
        const CommandRun alone = command(runQuery("SELECT b FROM u WHERE run = 'alone'", "--skip-summary"));
        const CommandRun inApp = command(runQuery("SELECT b FROM u WHERE run = 'in-app'", "--skip-summary --in-app"));
        EXPECT_EQ(inApp.status, 0);
        EXPECT_EQ(inApp.out, alone.out);
        ASSERT_EQ(shellQuery(db, "SELECT count(DISTINCT hex(b)), count(*) FROM u"), "1|2\n") << "stored alike";
        shellQuery(db, "DELETE FROM u");
    }
    // An import from standard input, with a NUL, a lone CR inside quotes and a byte not in UTF-8.
    const std::string csv = "name\nJos\xe9\n\"a\0b\"\n\"c\rd\"\n"s;
    for (const std::string table : {"alone", "inapp"}) {
        const CommandRun import = command("import-csv " + std::string(table == "inapp" ? "--in-app " : "") +
                                              "--folder " + quoted(folder.string()) +
                                              " --database a.db --import-source text --csv-text - "
                                              "--import-table-option new --input-table-name " +
                                              table,
                                          csv);
        EXPECT_EQ(import.status, 0) << table << import.err;
    }
    const std::string alone = shellQuery(db, "SELECT hex(name) FROM alone");
    EXPECT_EQ(shellQuery(db, "SELECT hex(name) FROM inapp"), alone);
    EXPECT_NE(alone.find("4A6F73E9"), std::string::npos) << alone;
}

// A run that cannot save all its files saves none and says why, in the application too.
TEST_F(InAppCommandTest, SavingOntoAFullDiskLeavesNoFileAndNamesTheCause) {
    testing::SmallFileSystem disk(256 << 10);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    CMExternalFilesManager::shared().addExternalURL(disk.path(), false);
    ASSERT_EQ(shellQuery(db,
                         "CREATE TABLE old(s); WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                         "WHERE n < 4000) INSERT INTO old SELECT printf('%0100d', n) FROM c; SELECT 'ok';"),
              "ok\n");
    startApplication();
    for (const std::string extra : {"", "--in-app"}) {
        const CommandRun run =
            command(runQuery("SELECT * FROM t; SELECT * FROM old", "--save-to-folder " + quoted(disk.path().string()) +
                                                                       " --save-to-file-name-prefix 'out ' " + extra));
        EXPECT_EQ(run.status, 12) << extra;
        EXPECT_NE(run.err.find("Save query result failed. No space left on device"), std::string::npos)
            << extra << run.err;
        EXPECT_TRUE(fs::is_empty(disk.path())) << extra;
    }
}

// An activity handed to the running application ends as the command of its kind run with
// --in-app ends: the same status and the same messages.
TEST_F(InAppCommandTest, AnActivityForTheRunningApplicationEndsAsItsCommandWould) {
    testing::writeFile(folder / "people.csv", "name\nAda\n");
    startApplication();
    const IntentFolder shared{folder.string(), folder.filename().string(), folder};
    auto queryActivity = [&](const std::string& database, const std::string& sql) {
        RunQueryIntent intent;
        intent.externalFolder = shared;
        intent.database = database;
        intent.query = sql;
        return HandOverMessage::encodeRunQueryRequest(intent);
    };
    auto importActivity = [&](const std::string& file) {
        ImportCSVIntent intent;
        intent.externalFolder = shared;
        intent.database = "a.db";
        intent.importSource = IntentCSVImportSource::csvFile;
        intent.csvFile = folder / file;
        intent.importTableOption = ImportToTableOption::inputTableName;
        intent.inputTableName = "people";
        return HandOverMessage::encodeImportCSVRequest(intent);
    };
    auto queryCommand = [&](const std::string& database, const std::string& sql) {
        return "run-query --in-app --folder " + quoted(folder.string()) + " --database " + quoted(database) +
               " --query " + quoted(sql);
    };
    auto importCommand = [&](const std::string& file) {
        return "import-csv --in-app --folder " + quoted(folder.string()) +
               " --database a.db --import-source file --csv-file " + quoted((folder / file).string()) +
               " --import-table-option new --input-table-name people";
    };
    struct Case {
        const char* what;
        std::string activity, command;
        int status;
    };
    const Case cases[] = {
        {"a failing query", queryActivity("a.db", "SELECT nope"), queryCommand("a.db", "SELECT nope"), 13},
        {"a missing database", queryActivity("missing.db", "SELECT * FROM t"),
         queryCommand("missing.db", "SELECT * FROM t"), 13},
        {"a database outside the folder", queryActivity("../../../../etc/passwd", "SELECT 1"),
         queryCommand("../../../../etc/passwd", "SELECT 1"), 11},
        {"a missing CSV file", importActivity("missing.csv"), importCommand("missing.csv"), 21},
        {"a query that runs", queryActivity("a.db", "SELECT 1"), queryCommand("a.db", "SELECT 1"), 0},
    };
    for (const Case& c : cases) {
        const std::string line = c.activity.substr(0, c.activity.size() - 1);
        const CommandRun activity = command("--activity " + quoted(line));
        const CommandRun inApp = command(c.command);
        EXPECT_EQ(activity.status, c.status) << c.what << ": " << activity.err;
        EXPECT_EQ(inApp.status, c.status) << c.what << ": " << inApp.err;
        EXPECT_EQ(activity.err, inApp.err) << c.what;
        EXPECT_EQ(c.status == 0, activity.err.empty()) << c.what << ": " << activity.err;
    }
    // Two activities at once: each runs, the status is the failing one's.
    const std::string failing = queryActivity("a.db", "SELECT nope");
    const std::string inserting = queryActivity("a.db", "INSERT INTO t VALUES (7, 'seven')");
    EXPECT_EQ(command("--activity " + quoted(failing.substr(0, failing.size() - 1)) + " --activity " +
                      quoted(inserting.substr(0, inserting.size() - 1)))
                  .status,
              13);
    EXPECT_EQ(shellQuery(db, "SELECT y FROM t WHERE x = 7"), "seven\n");
}

// An activity may be laid out over several lines: the running application takes it as the
// starting one does.
TEST_F(InAppCommandTest, AMultiLineActivityRunsInTheRunningApplication) {
    startApplication();
    RunQueryIntent intent;
    intent.externalFolder = IntentFolder{folder.string(), folder.filename().string(), folder};
    intent.database = "a.db";
    intent.query = "INSERT INTO t VALUES (8, 'pretty')";
    const std::string pretty = IntentJSON::JSON{{"runQuery", IntentJSON::toJSON(intent)}}.dump(4);
    ASSERT_NE(pretty.find('\n'), std::string::npos);
    const CommandRun run = command("--activity " + quoted(pretty));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(shellQuery(db, "SELECT y FROM t WHERE x = 8"), "pretty\n");
}

// Two activities given at start run one after the other: the second does not meet the first
// still running.
TEST_F(InAppCommandTest, ActivitiesGivenAtStartRunInTurn) {
    const IntentFolder shared{folder.string(), folder.filename().string(), folder};
    RunQueryIntent slow, quick;
    slow.externalFolder = quick.externalFolder = shared;
    slow.database = quick.database = "a.db";
    slow.query =
        "CREATE TABLE started(x); WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000000) "
        "INSERT INTO t SELECT count(*), 'slow' FROM c";
    quick.query = "INSERT INTO t VALUES (5, 'quick')";
    std::string first = HandOverMessage::encodeRunQueryRequest(slow),
                second = HandOverMessage::encodeRunQueryRequest(quick);
    first.pop_back();
    second.pop_back();
    startApplication({"--activity", first, "--activity", second});
    ASSERT_TRUE(testing::waitForChangesIn(
        folder, [&] { return shellQuery(db, "SELECT y FROM t WHERE x = 5") == "quick\n"; }, 180000));
    EXPECT_EQ(shellQuery(db, "SELECT y FROM t WHERE x = 3000000"), "slow\n") << "the first ran before";
}

// A folder written with a trailing "/", "." or ".." names the same bookmarked folder in an
// activity as in run-query --in-app.
TEST_F(InAppCommandTest, AnActivityNamesItsFolderAsTheCommandsDo) {
    fs::create_directories(folder / "sub");
    startApplication();
    const std::string spellings[] = {folder.string() + "/", folder.string() + "/.", folder.string() + "/sub/.."};
    int x = 100;
    for (const std::string& spelled : spellings) {
        ++x;
        RunQueryIntent intent;
        intent.externalFolder = IntentFolder{spelled, folder.filename().string(), fs::path(spelled)};
        intent.database = "a.db";
        intent.query = "INSERT INTO t VALUES (" + std::to_string(x) + ", 'activity')";
        const std::string encoded = HandOverMessage::encodeRunQueryRequest(intent);
        const std::string line = encoded.substr(0, encoded.size() - 1);
        const CommandRun activity = command("--activity " + quoted(line));
        EXPECT_EQ(activity.status, 0) << spelled << ": " << activity.err;
        const CommandRun inApp =
            command("run-query --in-app --skip-summary --export-type csv --folder " + quoted(spelled) +
                    " --database a.db --query " + quoted("SELECT y FROM t WHERE x = " + std::to_string(x)));
        EXPECT_EQ(inApp.status, 0) << spelled << ": " << inApp.err;
        EXPECT_EQ(inApp.out, "y\r\nactivity\n") << spelled;
    }
}

// Plays the running instance for one request: it holds the instance lock, takes the first
// request, stops listening and lets the lock go, and only then sends `reply` and ends.
class StandInInstance {
public:
    explicit StandInInstance(std::string reply) : reply_(std::move(reply)) {}
    ~StandInInstance() {
        // A test that stopped early: no request came, so the thread still waits for one.
        if (thread_.joinable()) {
            if (!accepted_) ::shutdown(listener_, SHUT_RDWR);
            thread_.join();
        }
    }
    ::testing::AssertionResult start() {
        std::string error;
        if (!lock_.tryAcquire(error)) return ::testing::AssertionFailure() << "no lock: " << error;
        const fs::path socket = HandOverServer::defaultSocketPath();
        fs::remove(socket);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0)
            return ::testing::AssertionFailure() << "cannot listen on " << socket;
        thread_ = std::thread([this, socket] {
            const int connection = ::accept(listener_, nullptr, nullptr);
            accepted_ = true;
            ::close(listener_);
            fs::remove(socket);
            lock_.release();
            if (connection < 0) return;
            char c = 0;
            while (::recv(connection, &c, 1, 0) == 1 && c != '\n') {
            }
            ::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::close(connection);
        });
        return ::testing::AssertionSuccess();
    }

private:
    std::string reply_;
    InstanceLock lock_{InstanceLock::defaultPath()};
    int listener_ = -1;
    std::atomic<bool> accepted_{false};
    std::thread thread_;
};

// With two activities, an instance that answers the first (a failure) and then ends leaves the
// second to this start, which becomes the instance: the first's message still reaches its
// terminal, and the exit status is the first's failure.
TEST_F(InAppCommandTest, AnActivityAnsweredByAnInstanceThatEndsStillReachesTheTerminal) {
    const IntentFolder shared{folder.string(), folder.filename().string(), folder};
    RunQueryIntent first, second;
    first.externalFolder = second.externalFolder = shared;
    first.database = second.database = "a.db";
    first.query = "SELECT nope";
    second.query = "INSERT INTO t VALUES (6, 'second')";
    RunQueryIntentResponse failed(RunQueryIntentResponseCode::runFailed);
    failed.errorMessage = "no such column: nope";
    HandOverReply reply;
    reply.accepted = true;
    reply.response = IntentJSON::toJSON(failed);
    StandInInstance standIn(HandOverMessage::encodeReply(reply));
    ASSERT_TRUE(standIn.start());

    std::string a1 = HandOverMessage::encodeRunQueryRequest(first), a2 = HandOverMessage::encodeRunQueryRequest(second);
    a1.pop_back();
    a2.pop_back();
    const fs::path err = testing::makeTempDir("err") / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args{binary(), "--activity", a1, "--activity", a2};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&application, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The second ran in the window this start opened.
    ASSERT_TRUE(testing::waitForChangesIn(
        folder, [&] { return shellQuery(db, "SELECT y FROM t WHERE x = 6") == "second\n"; }, 180000));
    ::kill(application, SIGTERM);
    const int status = waitExit(application, testing::slowStartMs);
    application = -1;
    EXPECT_EQ(status, 13);
    EXPECT_NE(testing::readFile(err).find("cobblemere run-query: no such column: nope\n"), std::string::npos)
        << testing::readFile(err);
}

// The overlays and alerts, in this process.
class IntentOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        window = new MainWindow();
        delegate.setWindow(window);
        ASSERT_TRUE(delegate.didFinishLaunching());
        window->makeKeyAndVisible();
        folder = testing::makeTempDir("overlay");
        testing::writeFile(folder / "a.db", "");
        CMExternalFilesManager::shared().addExternalURL(folder, false);
    }
    void TearDown() override {
        testing::dismissPresented(QPointer<ViewController>(window->initialViewController()));
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        removeQtMainExecutor();
    }
    // The alert on top of whatever is shown.
    AlertController* alert() const {
        ViewController* top = window->initialViewController();
        while (top->presentedViewController()) top = top->presentedViewController();
        return dynamic_cast<AlertController*>(top);
    }
    MainWindow* window = nullptr;
    AppDelegate delegate;
    fs::path folder;
};

TEST_F(IntentOverlayTest, AFailedRunShowsItsMessageAndBothKindsRunWithTheirOwnOverlay) {
    std::optional<HandOverReply> queryReply, importReply;
    RunQueryIntent empty;  // no query: "Query is empty."
    empty.externalFolder = IntentFolder{folder.string(), folder.filename().string(), folder};
    empty.database = "a.db";
    delegate.performRunQueryIntent(empty, [&](HandOverReply reply) { queryReply = std::move(reply); });
    delegate.performImportCSVIntent(ImportCSVIntent{}, [&](HandOverReply reply) { importReply = std::move(reply); });
    EXPECT_TRUE(delegate.isRunningQueryIntent());
    EXPECT_TRUE(delegate.isImportingCSVIntent());
    EXPECT_TRUE(ProgressHUD::of(window->initialViewController()->progressHUDHost()));
    // A second of a kind is answered at once as busy.
    std::optional<HandOverReply> second;
    delegate.performRunQueryIntent(empty, [&](HandOverReply reply) { second = std::move(reply); });
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->busy);

    ASSERT_TRUE(testing::waitUntil([&] { return queryReply && importReply; }));
    EXPECT_EQ((*queryReply->response)["code"], 100);
    EXPECT_FALSE(delegate.isRunningQueryIntent());
    // One "Error" alert for each, with its own message.
    std::vector<std::string> messages;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(testing::waitUntil([&] { return alert() != nullptr; })) << i;
        QPointer<AlertController> shown = alert();
        EXPECT_EQ(shown->title(), "Error");
        messages.push_back(shown->message().value_or(""));
        shown->choose(0);
        ASSERT_TRUE(testing::waitUntil([&] { return alert() != shown.data(); }));
    }
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"No available database selected.", "Query is empty."}));
    EXPECT_TRUE(
        testing::waitUntil([&] { return !ProgressHUD::of(window->initialViewController()->progressHUDHost()); }));
}

}  // namespace
}  // namespace cobblemere
