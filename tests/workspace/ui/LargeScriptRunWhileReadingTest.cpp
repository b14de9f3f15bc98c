// A large script of INSERTs into a table without a key (each a transaction of its own, or all in
// one as a dump writes them) runs from the sidebar's Queries picker: its line moves on, the
// database's tables chosen in the sidebar meanwhile show their rows (or, while the script's own
// transaction keeps the file, say it is locked and show them after the run), the script picked
// again shows the same run moving on, and its end is shown. The sqlite3 shell judges the file.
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
#include "query/ui/LargeScriptViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// How long a line may stand still while the run goes on (each INSERT waits for the disk).
constexpr std::chrono::milliseconds kMoveBound{20000};

struct ScriptCase {
    const char* name;
    std::uint64_t bytes;
    // All INSERTs in one transaction, as a dump writes them. Such a run goes fast: it waits at
    // its first progress past 60 % of the file until a table was chosen, then runs slowed
    // down until its line was seen moving in the view picked again.
    bool inOneTransaction;
};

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

    // The run's line, shown in the view and moving on: it reads two later counts, each past
    // the one before (the first past `from`). The count last read, or nullopt.
    static std::optional<std::uint64_t> lineMovesOn(LargeScriptViewController* view, std::uint64_t from) {
        std::uint64_t last = from;
        for (int step = 0; step < 2; ++step) {
            const bool moved = waitFor(
                [&] {
                    const std::string line = view->textScreen()->progressText();
                    const auto count = runningCount(line);
                    if (!count || *count <= last) return false;
                    if (!findShown(QString::fromStdString(line), view->view())) return false;
                    last = *count;
                    return true;
                },
                kMoveBound);
            if (!moved) return std::nullopt;
        }
        return last;
    }
    // "Running: 1,234 statements, …" → 1234.
    static std::optional<std::uint64_t> runningCount(const std::string& line) {
        std::smatch match;
        static const std::regex running("^Running: ([0-9,]+) statements");
        if (!std::regex_search(line, match, running)) return std::nullopt;
        std::string digits = match[1];
        std::erase(digits, ',');
        return std::stoull(digits);
    }

    // Chooses the table in the sidebar: the rows it shows once loaded, and the alert said, if any.
    std::pair<std::int64_t, std::string> chooseTable(const std::string& name) {
        EXPECT_TRUE(clickRow(QString::fromStdString(name), window.get()));
        TableDataViewController* table = nullptr;
        const bool loaded = waitFor(
            [&] {
                table = dynamic_cast<TableDataViewController*>(detail());
                return table && table->table() && table->table()->name() == name && table->queryRunner() &&
                       !table->isLoading();
            },
            slowMachineBound);
        if (!loaded) return {-1, "not loaded"};
        drain();
        std::string said;
        if (auto* alert = dynamic_cast<AlertController*>(table->presentedViewController())) {
            said = alert->message().value_or("");
            alert->choose(0);
            flushDeletes();
        }
        const std::string count = table->recordsCountLabel ? table->recordsCountLabel->text().toStdString() : "";
        EXPECT_TRUE(isTextShown(QString::fromStdString(count))) << count;
        return {static_cast<std::int64_t>(table->storedRowCount()), said};
    }

    fs::path file;
    std::uint64_t rowsInScript = 0;
    sqlite3* holder = nullptr;
    std::shared_ptr<std::atomic<int>> phase = std::make_shared<std::atomic<int>>(0);
    std::promise<void> tablesChosen;
    bool letGone = false;
    void letGo() {
        if (!std::exchange(letGone, true)) tablesChosen.set_value();
    }
};

TEST_P(LargeScriptRunWhileReading, TheLineMovesTablesShowTheirRowsAndTheEndIsShown) {
    QPointer<LargeScriptViewController> first = pickScript();
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(clickShown("Run Query"));
    ASSERT_TRUE(first->isRunning());

    // 1. The first view's line moves on.
    const auto seen = lineMovesOn(first, 0);
    EXPECT_TRUE(seen) << "step 1: the first view's line stood at " << first->textScreen()->progressText();

    // 2. Tables of the database chosen meanwhile, one after the other, show their rows; nothing
    // is said. Each choice reads the file while the run writes it, a moment apart.
    // A transaction of the script's own (rollback journal) keeps every other connection out of
    // the file once its changes outgrow the page cache, until it ends, as 60 % of the file's
    // rows do: a table chosen then shows its rows without a word or, once its tries are over,
    // says the database is locked and shows none; it shows them when chosen after the run (5).
    std::vector<std::string> failed;
    if (GetParam().inOneTransaction) {
        ASSERT_TRUE(waitFor([&] { return *phase == 1; }, slowMachineBound));
        const auto [shown, said] = chooseTable("customers");
        if (said.empty() ? shown != 3 : shown != 0 || said.find("database is locked") == std::string::npos)
            failed.push_back("customers: " + std::to_string(shown) + " rows, said “" + said + "”");
        *phase = 2;
        letGo();
    } else {
        for (int i = 0; i < 12; ++i) {
            const std::string name = i % 2 == 0 ? "customers" : "orders";
            const std::int64_t rows = i % 2 == 0 ? 3 : 2;
            const auto [shown, said] = chooseTable(name);
            if (shown != rows || !said.empty())
                failed.push_back(name + " #" + std::to_string(i) + ": " + std::to_string(shown) + " rows, said “" +
                                 said + "”");
        }
    }
    EXPECT_TRUE(failed.empty()) << "step 2: " << failed.size()
                                << " tables chosen while the script runs: " << ::testing::PrintToString(failed);

    // 3. The script picked again shows the same run, its line moving on.
    QPointer<LargeScriptViewController> again = pickScript();
    ASSERT_FALSE(again.isNull());
    EXPECT_TRUE(again->isRunning()) << "step 3: the view picked again shows no run";
    EXPECT_TRUE(lineMovesOn(again, 0)) << "step 3: the line picked again stood at "
                                       << again->textScreen()->progressText();

    // 4. The end is shown: every statement run, as the file holds their rows. A run in one
    // transaction ends by itself; else another connection takes the write lock and keeps it,
    // and the run's next INSERT meets it and ends the run there.
    std::uint64_t ran = rowsInScript + 2;
    if (GetParam().inOneTransaction) {
        *phase = 3;
        ASSERT_TRUE(waitFor([&] { return !again->isRunning(); }, slowMachineBound));
        EXPECT_EQ(sqlite3Output(file, "SELECT count(*) FROM log;"), std::to_string(rowsInScript) + "\n");
        EXPECT_EQ(again->presentedViewController(), nullptr) << "step 4: an error was said";
    } else {
        ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
        sqlite3_busy_timeout(holder, 120000);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_TRUE(waitFor([&] { return !again->isRunning(); }, slowMachineBound));
        const std::string onDisk = sqlite3Output(file, "SELECT count(*) FROM log;");
        ASSERT_FALSE(onDisk.empty());
        ran = std::stoull(onDisk) + 1;
        EXPECT_GT(ran, 1u);
        EXPECT_TRUE(waitFor([] { return isTextShown("database is locked"); }))
            << "step 4: the run's error is not shown";
        sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        holder = nullptr;
    }
    std::string count = std::to_string(ran);
    for (int at = static_cast<int>(count.size()) - 3; at > 0; at -= 3) count.insert(static_cast<std::size_t>(at), ",");
    EXPECT_NE(again->textScreen()->progressText().find(count + " statements run"), std::string::npos)
        << "step 4: " << again->textScreen()->progressText() << ", " << ran << " statements by the file";
    EXPECT_EQ(sqlite3Output(file, "SELECT count(*) FROM customers;"), "3\n");

    // 5. After the run, the tables chosen show their rows; nothing is said.
    if (GetParam().inOneTransaction) {
        for (const auto& [name, rows] : {std::pair<std::string, std::int64_t>{"customers", 3}, {"orders", 2}}) {
            const auto [shown, said] = chooseTable(name);
            EXPECT_EQ(shown, rows) << "step 5: " << name;
            EXPECT_EQ(said, "") << "step 5: " << name;
        }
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
