// A large script of INSERTs into a table without a key (each a transaction of its own, or all in
// one as a dump writes them) runs from the sidebar's Queries picker: its line moves on, the
// database's tables chosen in the sidebar meanwhile show their rows or say the database is
// locked, the script picked again shows the same run moving on or its end has been told, and
// after the run every table shows its rows. The sqlite3 shell judges the file.
//
// How far the run gets meanwhile is the machine's pace: a table's read and the run's next
// statement each wait a moment for the other's lock, and on a starved machine either may meet
// "database is locked". So the test judges what each outcome shows, not which one comes.
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "DatabaseWindowTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "data/ui/TableDataViewController.h"
#include "editor/TextDocumentLimits.h"
#include "editor/ui/LargeTextView.h"
#include "editor/ui/LargeTextViewController.h"
#include "foundation/CobblemereConstants.h"
#include "query/ui/LargeScriptRun.h"
#include "query/ui/LargeScriptViewController.h"
#include "query/ui/ScriptRunsInProgress.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

struct ScriptCase {
    const char* name;
    std::uint64_t bytes;
    // All INSERTs in one transaction, as a dump writes them. Such a run goes fast: it waits at
    // its first progress past 60 % of the file until a table was chosen, then runs slowed
    // down until its line was seen moving in the view picked again.
    bool inOneTransaction;
};

// A run's end as a person was told it: the statements run and the error, if any.
struct ToldEnd {
    std::uint64_t statements = 0;
    std::string error;
    std::string where;
};

std::string groupedCount(std::uint64_t count) {
    std::string digits = std::to_string(count);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// "Running: 1,234 statements, …" (or "1,234 statements run, …" with `running` false) → 1234.
std::optional<std::uint64_t> statementsIn(const std::string& text, bool running) {
    static const std::regex runningLine("^Running: ([0-9,]+) statements");
    static const std::regex endLine("^([0-9,]+) statements run");
    std::smatch match;
    if (!std::regex_search(text, match, running ? runningLine : endLine)) return std::nullopt;
    std::string digits = match[1];
    std::erase(digits, ',');
    return std::stoull(digits);
}

class LargeScriptRunWhileReading : public DatabaseWindowTest, public ::testing::WithParamInterface<ScriptCase> {
protected:
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        const fs::path docs = CobblemereConstants::documentsDirectoryURL();
        fs::create_directories(docs);
        // INSERTs into a table without a key, about 120 bytes each, as a dump of a log makes them.
        {
            std::ofstream big(docs / "big.sql");
            if (GetParam().inOneTransaction) big << "BEGIN TRANSACTION;\n";
            const std::string note(80, 'n');
            std::uint64_t written = 0;
            for (std::uint64_t i = 1; written < GetParam().bytes; ++i) {
                const std::string line = "INSERT INTO log VALUES (" + std::to_string(i) + ", '" + note + "', " +
                                         std::to_string(i) + ".5);\n";
                big << line;
                written += line.size();
                rowsInScript = i;
            }
            if (GetParam().inOneTransaction) big << "COMMIT;\n";
        }
        EXPECT_GT(fs::file_size(docs / "big.sql"), TextDocumentLimits::maximumTextFileSize);
        file = dir / "shop.db";
        runScript(file,
                  "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);"
                  "INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bo'), (3, 'Cy');"
                  "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER);"
                  "INSERT INTO orders VALUES (1, 1), (2, 3);"
                  "CREATE TABLE log(n, note, x);");
        open(file);
        QApplication::setActiveWindow(window.get());
        if (!GetParam().inOneTransaction) return;
        LargeScriptViewController::runWillReportProgress =
            [phase = phase, tablesChosen = tablesChosen.get_future().share()](const ScriptFileRunProgress& progress) {
                if (*phase == 0 && progress.bytesDone * 10 >= progress.totalBytes * 6) {
                    *phase = 1;
                    tablesChosen.wait();
                } else if (*phase == 2) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            };
    }
    void TearDown() override {
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
        *phase = 3;
        letGo();
        LargeScriptViewController::runWillReportProgress = nullptr;
        DatabaseWindowTest::TearDown();
    }

    // Queries in the sidebar, then big.sql on the picker's Browse tab: the script's view shown
    // in the detail column.
    LargeScriptViewController* pickScript() {
        EXPECT_TRUE(clickRow("Queries", window.get()));
        EXPECT_TRUE(clickTab("Browse"));
        EXPECT_TRUE(waitFor([] { return viewShowingRow("big.sql") != nullptr; }, slowMachineBound));
        EXPECT_TRUE(waitUntilQuiet(slowMachineBound));
        EXPECT_TRUE(clickRow("big.sql"));
        LargeScriptViewController* shown = nullptr;
        EXPECT_TRUE(waitFor(
            [&] {
                shown = dynamic_cast<LargeScriptViewController*>(detail());
                return shown && shown->textScreen()->showsFile() && shown->textScreen()->textView()->isVisible();
            },
            slowMachineBound));
        return shown;
    }

    enum class Followed { movedOn, ended, stoodStill };
    // Follows the run's line in the view: two later counts shown, each past the one before (the
    // first past `last`, which ends as the count last read), or the run's end, whichever comes.
    // A line that neither moves nor ends for as long as a slow machine could need stood still.
    static Followed followRun(LargeScriptViewController* view, std::uint64_t& last) {
        for (int step = 0; step < 2; ++step) {
            bool moved = false;
            const bool seen = waitFor(
                [&] {
                    if (!view->isRunning()) return true;
                    const std::string line = view->textScreen()->progressText();
                    const auto count = statementsIn(line, true);
                    if (!count || *count <= last) return false;
                    if (!findShown(QString::fromStdString(line), view->view())) return false;
                    last = *count;
                    moved = true;
                    return true;
                },
                slowMachineBound);
            if (!seen) return Followed::stoodStill;
            if (!moved) return Followed::ended;
        }
        return Followed::movedOn;
    }

    // Waits for what the run works towards (a point of the file, its end) as long as the view's
    // count of statements keeps rising, however slowly a starved machine runs it; false once it
    // stood still for as long as a slow machine could need, or counted past the file's statements.
    bool waitWhileLineMoves(LargeScriptViewController* view, const std::function<bool()>& condition) const {
        const std::uint64_t inFile = rowsInScript + (GetParam().inOneTransaction ? 2 : 0);
        for (std::uint64_t last = statementsIn(view->textScreen()->progressText(), true).value_or(0);;) {
            bool moved = false;
            const bool seen = waitFor(
                [&] {
                    if (condition()) return true;
                    const auto count = statementsIn(view->textScreen()->progressText(), true);
                    moved = count && *count > last;
                    if (moved) last = *count;
                    return moved;
                },
                slowMachineBound);
            if (!seen || last > inFile) return false;
            if (!moved) return true;
        }
    }

    // The end told by the view that watched the run to its end: its line, and the error it
    // says over itself (which a person then puts away with OK).
    static std::optional<ToldEnd> endToldIn(LargeScriptViewController* view, const std::string& where) {
        if (!drain(slowMachineBound)) return std::nullopt;  // the error is said on the next turn
        const std::string line = view->textScreen()->progressText();
        const auto count = statementsIn(line, false);
        if (!count || !findShown(QString::fromStdString(line), view->view())) return std::nullopt;
        ToldEnd told{*count, {}, where};
        if (auto* alert = dynamic_cast<AlertController*>(view->presentedViewController())) {
            told.error = alert->message().value_or("");
            EXPECT_TRUE(isTextShown(QString::fromStdString(told.error))) << told.error;
            EXPECT_TRUE(clickShown("OK", alert->view()));
            flushDeletes();
        }
        return told;
    }

    // The end of a run no view watched any more, said in the window ("The run of … has ended",
    // the statements run and the error); noted and put away with OK as a person would. Looks
    // once; the end, once told, is kept.
    void lookForEndToldInWindow() {
        for (ViewController* at = screen; at; at = at->presentedViewController()) {
            auto* alert = dynamic_cast<AlertController*>(at->presentedViewController());
            if (!alert || alert->title() != "The run of “big.sql” has ended") continue;
            const std::string message = alert->message().value_or("");
            EXPECT_TRUE(isTextShown(QString::fromStdString(message))) << message;
            const auto count = statementsIn(message, false);
            EXPECT_TRUE(count) << message;
            EXPECT_FALSE(told) << "the end was told twice: " << told->where << ", then in the window";
            const auto lineEnd = message.find('\n');
            told = ToldEnd{count.value_or(0), lineEnd == std::string::npos ? "" : message.substr(lineEnd + 1),
                           "in the window"};
            EXPECT_TRUE(clickShown("OK", alert->view()));
            flushDeletes();
            return;
        }
    }

    struct Chosen {
        std::int64_t shown;
        std::string said;
        bool afterTheEnd;  // chosen once the run's end had been told
    };
    // Chooses the table in the sidebar: the rows it shows once loaded, and the alert said, if any.
    Chosen chooseTable(const std::string& name) {
        lookForEndToldInWindow();
        const bool afterTheEnd = told.has_value();
        EXPECT_TRUE(clickRow(QString::fromStdString(name), window.get()));
        deliverPosted();  // the view left goes, as the window's own event loop has it go
        TableDataViewController* table = nullptr;
        const bool loaded = waitFor(
            [&] {
                table = dynamic_cast<TableDataViewController*>(detail());
                return table && table->table() && table->table()->name() == name && table->queryRunner() &&
                       !table->isLoading();
            },
            slowMachineBound);
        if (!loaded) return {-1, "not loaded", afterTheEnd};
        drain();
        std::string said;
        if (auto* alert = dynamic_cast<AlertController*>(table->presentedViewController())) {
            said = alert->message().value_or("");
            alert->choose(0);
            flushDeletes();
        }
        const std::string count = table->recordsCountLabel ? table->recordsCountLabel->text().toStdString() : "";
        EXPECT_TRUE(isTextShown(QString::fromStdString(count))) << count;
        return {static_cast<std::int64_t>(table->storedRowCount()), said, afterTheEnd};
    }
    // What a table chosen shows is one of two outcomes: its rows without a word, or (while the
    // run keeps the file longer than the table's tries) "database is locked" and no rows. Once
    // the run's end was told, only the first. The outcome put in words when it is neither.
    static std::optional<std::string> wrongOutcome(const std::string& name, std::int64_t rows, const Chosen& chosen) {
        if (chosen.said.empty() && chosen.shown == rows) return std::nullopt;
        if (!chosen.afterTheEnd && chosen.shown == 0 && chosen.said.find("database is locked") != std::string::npos)
            return std::nullopt;
        return name + ": " + std::to_string(chosen.shown) + " rows, said “" + chosen.said + "”" +
               (chosen.afterTheEnd ? " after the run's end" : "");
    }

    fs::path file;
    std::uint64_t rowsInScript = 0;
    sqlite3* holder = nullptr;
    std::optional<ToldEnd> told;
    std::shared_ptr<std::atomic<int>> phase = std::make_shared<std::atomic<int>>(0);
    std::promise<void> tablesChosen;
    bool letGone = false;
    void letGo() {
        if (!std::exchange(letGone, true)) tablesChosen.set_value();
    }
};

TEST_P(LargeScriptRunWhileReading, TheLineMovesTablesShowTheirRowsOrSayLockedAndTheEndIsTold) {
    QPointer<LargeScriptViewController> first = pickScript();
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(clickShown("Run Query"));
    ASSERT_TRUE(first->isRunning());

    // 1. The first view's line moves on (or, should the run meet a lock this early, its end is
    // told there).
    std::uint64_t seen = 0;
    const Followed firstView = followRun(first, seen);
    ASSERT_NE(firstView, Followed::stoodStill)
        << "step 1: the first view's line stood at " << first->textScreen()->progressText();
    if (firstView == Followed::ended) {
        told = endToldIn(first, "in the first view");
        ASSERT_TRUE(told) << "step 1: the run ended untold, its line " << first->textScreen()->progressText();
    }

    // 2. Tables of the database chosen meanwhile, one after the other, show their rows without
    // a word or say the database is locked. Each choice reads the file while the run writes it,
    // a moment apart; a read that holds the file longer than the run waits for it ends the run,
    // whose end is then said in the window.
    // A transaction of the script's own (rollback journal) keeps every other connection out of
    // the file once its changes outgrow the page cache, until it ends, as 60 % of the file's
    // rows do: a table chosen then shows its rows without a word or, once its tries are over,
    // says the database is locked and shows none; it shows them when chosen after the run (5).
    std::vector<std::string> failed;
    if (GetParam().inOneTransaction) {
        if (!told) {
            ASSERT_TRUE(waitWhileLineMoves(first, [&] { return *phase == 1; }))
                << "step 2: the run stood at " << first->textScreen()->progressText();
        }
        if (auto wrong = wrongOutcome("customers", 3, chooseTable("customers"))) failed.push_back(*wrong);
        *phase = 2;
        letGo();
    } else {
        for (int i = 0; i < 12; ++i) {
            const std::string name = i % 2 == 0 ? "customers" : "orders";
            if (auto wrong = wrongOutcome(name, i % 2 == 0 ? 3 : 2, chooseTable(name)))
                failed.push_back(*wrong + " (#" + std::to_string(i) + ")");
        }
    }
    EXPECT_TRUE(failed.empty()) << "step 2: " << failed.size()
                                << " tables chosen while the script runs: " << ::testing::PrintToString(failed);

    // 3. The script picked again shows the same run, its line moving on from where it was
    // seen (or the run's end, should it come meanwhile); or, when the run had ended before,
    // its end was told and the view shows no run.
    lookForEndToldInWindow();
    QPointer<LargeScriptViewController> again = pickScript();
    ASSERT_FALSE(again.isNull());
    if (again->isRunning()) {
        EXPECT_FALSE(told) << "step 3: the view picked again shows a run, whose end was told " << told->where;
        EXPECT_EQ(ScriptRunsInProgress::shared().names(), std::vector<std::string>{"big.sql"});
        const std::string line = again->textScreen()->progressText();
        EXPECT_GE(statementsIn(line, true).value_or(0), seen) << "step 3: the view picked again shows " << line;
        std::uint64_t last = 0;
        const Followed followed = followRun(again, last);
        ASSERT_NE(followed, Followed::stoodStill)
            << "step 3: the line picked again stood at " << again->textScreen()->progressText();
        if (followed == Followed::ended) {
            told = endToldIn(again, "in the view picked again");
            ASSERT_TRUE(told) << "step 3: the run ended untold, its line " << again->textScreen()->progressText();
        }
    } else if (statementsIn(again->textScreen()->progressText(), false)) {
        // The run ended while the script was being picked again: the new view had taken it up,
        // so the end is told there (and not in the window).
        EXPECT_FALSE(told) << "step 3: the view picked again tells an end, told before " << told->where;
        told = endToldIn(again, "in the view picked again, as the run ended");
        ASSERT_TRUE(told) << "step 3: the view picked again shows " << again->textScreen()->progressText();
        EXPECT_TRUE(ScriptRunsInProgress::shared().names().empty());
    } else {
        // Said in the window once no view watched it, on the turn after the view looked.
        EXPECT_EQ(LargeScriptRun::goingOn(CobblemereConstants::documentsDirectoryURL() / "big.sql", again->database()),
                  nullptr)
            << "step 3: the view picked again shows no run while the run goes on";
        waitFor([&] {
            lookForEndToldInWindow();
            return told.has_value();
        });
        ASSERT_TRUE(told) << "step 3: the view picked again shows no run, and its end was never told; its line: "
                          << again->textScreen()->progressText();
        EXPECT_EQ(again->textScreen()->progressText(), "") << "step 3: the view picked again";
        EXPECT_TRUE(ScriptRunsInProgress::shared().names().empty());
    }

    // 4. The end is told: every statement run, as the file holds their rows. A run in one
    // transaction ends by itself; else another connection takes the write lock and keeps it,
    // and the run's next INSERT meets it and ends the run there.
    if (!told) {
        if (GetParam().inOneTransaction) {
            *phase = 3;
        } else {
            ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
            sqlite3_busy_timeout(holder, 120000);
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ASSERT_TRUE(waitWhileLineMoves(again, [&] { return !again->isRunning(); }))
            << "step 4: the run stood at, or counted past the file's " << rowsInScript << " rows at, "
            << again->textScreen()->progressText();
        told = endToldIn(again, "in the view picked again");
        ASSERT_TRUE(told) << "step 4: the run ended untold, its line " << again->textScreen()->progressText();
        if (holder) {
            EXPECT_NE(told->error.find("database is locked"), std::string::npos) << "step 4: " << told->error;
            sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            holder = nullptr;
        }
    }
    // The count told against the file: a run that went to the end ran every statement and keeps
    // every row; one that met a lock ran up to the statement that met it (counted, its row not
    // kept). A run in one transaction meets no lock: nothing reads the file as it commits.
    const std::string onDisk = sqlite3Output(file, "SELECT count(*) FROM log;");
    ASSERT_FALSE(onDisk.empty());
    const std::uint64_t rows = std::stoull(onDisk);
    const std::string what = "step 4: told " + told->where + " " + groupedCount(told->statements) +
                             " statements run, “" + told->error + "”, the file holds " + std::to_string(rows) +
                             " rows of " + std::to_string(rowsInScript);
    if (told->error.empty() || GetParam().inOneTransaction) {
        EXPECT_EQ(told->error, "") << what;
        EXPECT_EQ(rows, rowsInScript) << what;
        EXPECT_EQ(told->statements, rowsInScript + (GetParam().inOneTransaction ? 2 : 0)) << what;
    } else {
        EXPECT_NE(told->error.find("database is locked"), std::string::npos) << what;
        EXPECT_GT(told->statements, 1u) << what;
        EXPECT_EQ(rows, told->statements - 1) << what;
    }
    EXPECT_EQ(sqlite3Output(file, "SELECT count(*) FROM customers;"), "3\n");

    // 5. After the run, the tables chosen show their rows; nothing is said.
    for (const auto& [name, rows] : {std::pair<std::string, std::int64_t>{"customers", 3}, {"orders", 2}}) {
        const Chosen chosen = chooseTable(name);
        EXPECT_EQ(chosen.shown, rows) << "step 5: " << name;
        EXPECT_EQ(chosen.said, "") << "step 5: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeScriptRunWhileReading,
                         ::testing::Values(ScriptCase{"MB12_6", 12'600'000, false},
                                           ScriptCase{"MB21", 21'000'000, false},
                                           ScriptCase{"MB12_6InOneTransaction", 12'600'000, true},
                                           ScriptCase{"MB21InOneTransaction", 21'000'000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cobblemere
