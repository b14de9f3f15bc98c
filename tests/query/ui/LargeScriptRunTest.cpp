// A script too large to edit still runs against the chosen database, read a piece at a time,
// statement by statement as the query screen runs a script. The sqlite3 shell judges the file.
#include <QLabel>
#include <QTest>

#include "QueryScreenTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "editor/TextDocumentLimits.h"
#include "editor/ui/LargeTextViewController.h"
#include "query/ui/LargeScriptViewController.h"
#include "query/ui/QueryDocumentOpener.h"
#include "query/ui/ScriptRunsInProgress.h"
#include "query/ui/QueryResultViewController.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "editor/CMTextDocument.h"

#include <sqlite3.h>

#include <atomic>
#include <future>

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

TEST(LargeScriptRun, AScriptTooLargeToEditRunsOnTheDatabaseInOrderAndStopsAtAnError) {
    installQtMainExecutor();
    const fs::path dir = testing::makeTempDir("largerun");
    const fs::path dbFile = dir / "shop.db";
    auto database = testing::makeDatabaseFile(dbFile, "CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT);");

    // Notes with semicolons, comment marks and quotes, long enough that the script passes the
    // limit with a few thousand statements, inside one transaction that spans many pieces.
    std::string plain;
    while (plain.size() < 3000) plain += "a;b -- c /* d */ it's; ";
    // Each quote is doubled for the SQL literal, so the script's text is longer than what is
    // stored. One copy of the phrase is 23 characters, so 131 copies give a plain text of 3013 and
    // a literal of 3144. The length check below therefore uses plain.size(), not note.size().
    std::string note;
    for (char c : plain) note += c == '\'' ? std::string("''") : std::string(1, c);
    // The trigger body holds a semicolon of its own before END. Cutting the script at each
    // semicolon would break this statement in two, and the audit table would stay empty.
    std::string script =
        "CREATE TABLE audit(id);\n"
        "CREATE TRIGGER t_in AFTER INSERT ON t BEGIN INSERT INTO audit VALUES (new.id); END;\n"
        "BEGIN;\n";
    const int rows = 3000;
    for (int i = 1; i <= rows; ++i)
        script += "INSERT INTO t(id, note) VALUES (" + std::to_string(i) + ", '" + note + "');\n";
    // COMMIT comes before the failing statement, so the filled rows are kept whatever the error
    // does. The last INSERT is there to be missed: its row would show that the run went on past
    // the error.
    script +=
        "COMMIT;\n"
        "SELECT count(*) FROM t;\n"
        "INSERT INTO nowhere VALUES (1);\n"
        "INSERT INTO t(note) VALUES ('after the error');\n";
    // Guards the premise of the test: below this limit the run would not prove anything about
    // scripts too large to edit.
    ASSERT_GT(script.size(), TextDocumentLimits::maximumTextFileSize);
    const fs::path file = dir / "fill.sql";
    testing::writeFile(file, script);
    script.clear();

    Window window;
    window.resize(1100, 800);
    auto* presenter = new ViewController();
    window.setRootViewController(new NavigationController(presenter));
    window.show();
    QApplication::setActiveWindow(&window);
    openQueryDocument(*presenter, file, database, true);
    LargeScriptViewController* screen = nullptr;
    // The screen is found first and asked second. The && keeps textScreen() from being called
    // while no such screen exists yet.
    ASSERT_TRUE(testing::waitFor([&] {
        return (screen = window.findChild<LargeScriptViewController*>()) != nullptr && screen->textScreen()->showsFile();
    }));

    ASSERT_TRUE(testing::clickShown("Run Query"));
    ASSERT_TRUE(testing::waitFor([&] { return !screen->isRunning(); }, testing::slowMachineBound));
    ASSERT_TRUE(testing::waitFor([] { return testing::isTextShown("no such table: nowhere"); }));
    // Every statement up to the failing one ran, in order, with the trigger's body whole.
    EXPECT_EQ(testing::sqlite3Output(dbFile, "SELECT count(*), sum(length(note)) = count(*) * " +
                                                 std::to_string(plain.size()) + " FROM t;"),
              std::to_string(rows) + "|1\n");
    // The trigger adds one audit row for each insert into t, so equal counts show that it was
    // created whole and before the first insert.
    EXPECT_EQ(testing::sqlite3Output(dbFile, "SELECT count(*) FROM audit;"), std::to_string(rows) + "\n");
    EXPECT_EQ(testing::sqlite3Output(dbFile, "SELECT count(*) FROM t WHERE note = 'after the error';"), "0\n");

    // One message row per statement run; the SELECT's rows in a segment of their own.
    const QueryResultsModel& model = screen->resultsViewController()->model();
    // Three statements come before the inserts (table, trigger, BEGIN) and three after them
    // (COMMIT, SELECT, the failing INSERT). The failing one has a row too, which makes 3006, and
    // the INSERT after it has none.
    EXPECT_EQ(model.numberOfRows(0), rows + 6);
    // Row numbers start at 0 and the three opening statements take 0 to 2, so row 3 is the first
    // insert. Column 0 holds the statement's text and column 1 its message.
    EXPECT_EQ(model.value(0, 1, 3).displayText(), "Affected rows: 1");
    EXPECT_EQ(model.value(0, 0, 3).displayText().substr(0, 36), "INSERT INTO t(id, note) VALUES (1, '");
    ASSERT_EQ(model.numberOfSegments(), 2);
    EXPECT_EQ(model.value(1, 0, 0).displayText(), std::to_string(rows));
    // The last message row, 3005, belongs to the failing statement.
    EXPECT_EQ(model.value(0, 1, rows + 5).displayText(), "no such table: nowhere");
    // The progress text groups thousands, so 3006 is looked for as "3,006". Inserting the comma at
    // position 1 works for four-digit counts only, which matters if rows is changed.
    EXPECT_NE(screen->textScreen()->progressText().find(std::to_string(rows + 6).insert(1, ",") + " statements run"),
              std::string::npos)
        << screen->textScreen()->progressText();

    // Closing one alert can bring up the next, so the loop drains the queue and looks again until
    // nothing is presented.
    while (auto* alert = dynamic_cast<AlertController*>(screen->presentedViewController())) {
        alert->choose(0);
        testing::drain();
    }
    // The screens go first and the queue is drained while the main executor is still installed, so
    // that work they posted can still run.
    window.setRootViewController(nullptr);
    testing::drain();
    removeQtMainExecutor();
}

// The run is held by a hook at its first progress report, the screen is left and destroyed, and
// only then is the run let go. What it reports afterwards cannot depend on the screen.
TEST(LargeScriptRun, LeavingTheScreenNeverStopsItsRunWhoseEndIsSaidInTheWindow) {
    installQtMainExecutor();
    const fs::path dir = testing::makeTempDir("largeleave");
    const fs::path dbFile = dir / "shop.db";
    auto database = testing::makeDatabaseFile(dbFile, "CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT);");
    // Each INSERT its own transaction, as a script of many statements usually is.
    const std::string note(9000, 'n');
    // Without this, each of the 1000 separate transactions would wait for the disk. It is a
    // statement of the script as well, so the final count is rows + 1.
    std::string script = "PRAGMA synchronous = OFF;\n";
    const int rows = 1000;
    for (int i = 1; i <= rows; ++i)
        script += "INSERT INTO t(id, note) VALUES (" + std::to_string(i) + ", '" + note + "');\n";
    ASSERT_GT(script.size(), TextDocumentLimits::maximumTextFileSize);
    const fs::path file = dir / "fill.sql";
    testing::writeFile(file, script);
    script.clear();

    // The run waits at its first progress (before any statement of the file) until the screen
    // is gone.
    auto screenGone = std::make_shared<std::promise<void>>();
    // The hook keeps its own copy of the future and not the promise. If an ASSERT leaves the test
    // early, destroying the promise also makes the future ready, so the wait does not last
    // forever.
    std::shared_future<void> gone = screenGone->get_future().share();
    auto held = std::make_shared<std::atomic<bool>>(false);
    LargeScriptViewController::runWillReportProgress = [gone, held](const ScriptFileRunProgress&) {
        // exchange returns false to the first caller only, so one report waits and later ones
        // pass. The flag also tells the test that the run has arrived. The hook must be called off
        // the main thread, because the test needs that thread to press Back while the run waits.
        if (!held->exchange(true)) gone.wait();
    };

    Window window;
    window.resize(1100, 800);
    auto* presenter = new ViewController();
    window.setRootViewController(new NavigationController(presenter));
    window.show();
    QApplication::setActiveWindow(&window);
    openQueryDocument(*presenter, file, database, false);
    // A QPointer becomes null when its object is destroyed, which is how the test sees below that
    // the screen is really gone.
    QPointer<LargeScriptViewController> screen;
    ASSERT_TRUE(testing::waitFor([&] {
        return (screen = window.findChild<LargeScriptViewController*>()) != nullptr &&
               screen->textScreen()->showsFile();
    }));

    ASSERT_TRUE(testing::clickShown("Run Query"));
    ASSERT_TRUE(testing::waitFor([&] { return held->load(); }));
    EXPECT_EQ(ScriptRunsInProgress::shared().names(), std::vector<std::string>{"fill.sql"});
    ASSERT_TRUE(testing::clickShown("Back"));
    ASSERT_TRUE(testing::waitFor([&] {
        // Objects given to deleteLater are not always destroyed by plain event processing, so
        // their deferred deletions are delivered explicitly on each turn of the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen.isNull();
    }));
    screenGone->set_value();

    // The run went on to the end, which the window says; then no run is counted as going on.
    ASSERT_TRUE(testing::waitFor([] { return testing::isTextShown("The run of “fill.sql” has ended"); },
                                 testing::slowMachineBound));
    // The alert is looked for on the window's top controller, since the screen that started the
    // run no longer exists.
    auto* said = dynamic_cast<AlertController*>(window.topViewController()->presentedViewController());
    ASSERT_NE(said, nullptr);
    EXPECT_NE(said->message().value_or("").find(std::to_string(rows + 1).insert(1, ",") + " statements run"),
              std::string::npos)
        << said->message().value_or("");
    EXPECT_EQ(testing::sqlite3Output(dbFile, "SELECT count(*) FROM t;"), std::to_string(rows) + "\n");
    EXPECT_TRUE(ScriptRunsInProgress::shared().names().empty());

    // The hook is static and outlives this test, so it is cleared to keep runs in later tests from
    // calling it.
    LargeScriptViewController::runWillReportProgress = nullptr;
    while (auto* alert = dynamic_cast<AlertController*>(window.topViewController()->presentedViewController())) {
        alert->choose(0);
        testing::drain();
    }
    window.setRootViewController(nullptr);
    testing::drain();
    removeQtMainExecutor();
}

// wait_here() blocks the statement that calls it until the test lets it go.
std::promise<void>* waitHereGate = nullptr;
// With no gate set the function returns 1 at once. A promise gives out its future only once, so a
// script may call wait_here() a single time for each gate.
void waitHere(sqlite3_context* context, int, sqlite3_value**) {
    if (waitHereGate) waitHereGate->get_future().wait();
    sqlite3_result_int(context, 1);
}
// Entry point in the form SQLite expects of an automatic extension. SQLite calls it for each
// connection it opens after the registration, which gives that connection the function.
int addWaitHere(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_create_function(db, "wait_here", 0, SQLITE_UTF8, nullptr, waitHere, nullptr, nullptr);
    return SQLITE_OK;
}

TEST(LargeScriptRun, AQueryScreenRunLeftGoingOnCountsUntilItEnds) {
    installQtMainExecutor();
    const fs::path dir = testing::makeTempDir("queryleave");
    const fs::path dbFile = dir / "shop.db";
    auto database = testing::makeDatabaseFile(dbFile, "CREATE TABLE t(id INTEGER PRIMARY KEY);");
    const fs::path file = dir / "hold.sql";
    // The first statement holds the run. The second leaves a row that proves the run went on after
    // its screen was gone.
    testing::writeFile(file, "SELECT wait_here();\nINSERT INTO t VALUES (1);\n");
    std::promise<void> gate;
    waitHereGate = &gate;
    // Registered before the script is opened, because connections that are already open do not get
    // the function. The gate is set earlier still, so that no call can find it null and pass
    // straight through.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(addWaitHere));

    Window window;
    window.resize(1100, 800);
    auto* presenter = new ViewController();
    window.setRootViewController(new NavigationController(presenter));
    window.show();
    QApplication::setActiveWindow(&window);
    openQueryDocument(*presenter, file, database, false);
    QPointer<QueryResultViewController> screen;
    ASSERT_TRUE(testing::waitFor([&] { return (screen = window.findChild<QueryResultViewController*>()) != nullptr; }));
    ASSERT_TRUE(testing::waitUntilQuiet());
    screen->queryEditor()->runQuery(screen->queryEditor()->textDocument()->text());
    ASSERT_TRUE(testing::waitFor([] { return !ScriptRunsInProgress::shared().names().empty(); }));
    EXPECT_EQ(ScriptRunsInProgress::shared().names(), std::vector<std::string>{"hold.sql"});

    // Left while the run waits: it still counts, then ends and writes its row.
    window.setRootViewController(new NavigationController(new ViewController()));
    ASSERT_TRUE(testing::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen.isNull();
    }));
    // The screen is destroyed but the gate is still closed, so the run must be counted by
    // something other than its screen.
    EXPECT_EQ(ScriptRunsInProgress::shared().names(), std::vector<std::string>{"hold.sql"});
    gate.set_value();
    // The table is read only after the run is no longer counted; reading sooner could miss the
    // insert.
    ASSERT_TRUE(
        testing::waitFor([] { return ScriptRunsInProgress::shared().names().empty(); }, testing::slowMachineBound));
    EXPECT_EQ(testing::sqlite3Output(dbFile, "SELECT count(*) FROM t;"), "1\n");

    // The registration holds for the whole process and the gate is a local of this test. Both are
    // undone, so that later connections do not get the function and the global does not point to a
    // dead promise.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(addWaitHere));
    waitHereGate = nullptr;
    window.setRootViewController(nullptr);
    testing::drain();
    removeQtMainExecutor();
}

}  // namespace
}  // namespace cobblemere
