// "SELECT * FROM t" over 1,000,000 rows run from the SQL editor of the query screen, until the
// results pane has painted its first rows, beside the sqlite3 shell reading the same rows.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "UiBenchSupport.h"
#include "database/CMLocalDatabase.h"
#include "editor/ui/CMTextView.h"
#include "grid/ui/SpreadsheetView.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryResultViewController.h"
#include "query/ui/ResultsViewController.h"

namespace {

using namespace cobblemere;
using namespace cobblemere::bench;

// Used both to fill the table and to check the result, so the two cannot drift apart.
constexpr int kRows = 1'000'000;

// Holds the database and the private home; main removes it after the run.
const std::filesystem::path& folder() { return runScratchFolder("cobblemere_bench_query_"); }

std::filesystem::path databasePath() {
    static const std::filesystem::path path = [] {
        auto file = folder() / "rows.db";
        // The recursion counts i from 1 to kRows. Row 3 becomes 'name 3', 1.5 and NULL, row 4
        // 'name 4', 2.0 and 'note', so a third of the notes are NULL.
        runScriptOrDie(file,
                       "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, score REAL, note TEXT);"
                       "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                           std::to_string(kRows) +
                           ")"
                           " INSERT INTO t SELECT i, 'name ' || i, i * 0.5, CASE WHEN i % 3 = 0 THEN NULL ELSE 'note' "
                           "END FROM c;");
        return file;
    }();
    return path;
}

void BM_RunSelectAllFromEditor(benchmark::State& state) {
    databasePath();
    auto database = std::make_shared<CMLocalDatabase>(databasePath());
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        auto* screen = new QueryResultViewController();
        // The database and text are set before loadQueryEditor(). Setup then waits until no
        // progress HUD is left, so that one from loading cannot be mistaken for the run's.
        screen->queryEditor()->setDatabase(database);
        screen->queryEditor()->setPresetText("SELECT * FROM t");
        window->setRootViewController(new NavigationController(screen));
        window->resize(1000, 700);
        window->show();
        screen->loadQueryEditor();
        waitUntil([&] { return !ProgressHUD::of(screen->progressHUDHost()); });
        state.ResumeTiming();

        screen->runQuery();
        // Setup ended with no HUD showing, so its absence alone does not prove that the query has
        // finished; the results must have arrived too.
        waitUntil([&] {
            return !ProgressHUD::of(screen->progressHUDHost()) &&
                   !screen->resultsViewController()->sqliteResults().empty();
        });
        screen->resultsViewController()->spreadsheetView()->viewport()->repaint();  // the first painted rows

        state.PauseTiming();
        // A run that delivered fewer rows would look faster than it is, so a wrong count turns the
        // result into an error.
        if (screen->resultsViewController()->model().numberOfRows(1) != kRows) state.SkipWithError("rows missing");
        // Dropping the window and handling the events this leaves behind stay out of the time.
        // screen must not be used after this.
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peakMegabytes();
}

// The pane's share: handing the 1,000,000-row result of the same statement to the results pane
// until the grid has painted.
void BM_HandOverToPane(benchmark::State& state) {
    auto database = std::make_shared<CMLocalDatabase>(databasePath());
    std::optional<SQLiteError> error;
    // The query runs once, before the loop, so the iterations time only the hand-over and the
    // painting.
    auto results = database->executeSQLWithoutPrepare("SELECT * FROM t", error);
    if (!results) {
        state.SkipWithError("query failed");
        return;
    }
    auto window = std::make_unique<Window>();
    auto* screen = new QueryResultViewController();
    window->setRootViewController(new NavigationController(screen));
    window->resize(1000, 700);
    window->show();
    // Handles the events from showing the window now, or the first iteration would pay for them.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // The same result is passed in every iteration, so it must not be moved from.
        screen->showResults(*results);
        screen->resultsViewController()->spreadsheetView()->viewport()->repaint();
        state.PauseTiming();
        // Empties the pane off the clock, so the next hand-over starts from an empty pane and
        // clearing the old rows is not counted.
        screen->showResults({});
        state.ResumeTiming();
    }
}

// The reference: the sqlite3 shell printing the same rows to /dev/null, its peak its own.
void BM_Sqlite3Shell(benchmark::State& state) {
    timeCommandPerIteration(state, "sqlite3 '" + databasePath().string() + "' 'select * from t' > /dev/null");
}

// UseManualTime makes the library report the time set for each iteration instead of its own clock,
// so this registration relies on timeCommandPerIteration to supply it.
BENCHMARK(BM_Sqlite3Shell)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_RunSelectAllFromEditor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HandOverToPane)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // The home is set before the benchmarks start, so that they run with it. It lies inside
    // folder(), so the remove_all below deletes it along with the database; the status is kept
    // until that is done.
    cobblemere::bench::usePrivateHome(folder() / "home");
    const int status = cobblemere::bench::runUiBenchmarks(argc, argv);
    std::filesystem::remove_all(folder());
    return status;
}
