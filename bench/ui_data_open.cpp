// Opening a table data screen on a 1,000,000-row table until its first rows are painted, with
// "LIMIT 1000" and "NO LIMIT" (the goal: under 0.6 s and 150 MB of peak), and writing edits and
// deletions from the screen.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "UiBenchSupport.h"
#include "data/ui/TableDataViewController.h"
#include "database/CMLocalDatabase.h"
#include "foundation/preferences/Preferences.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

using namespace cobblemere;
using namespace cobblemere::bench;

constexpr int kRows = 1'000'000;

const std::filesystem::path& folder() { return runScratchFolder("cobblemere_bench_ui_data_"); }

// The table is built on the first call and reused afterwards. Row 3, for example, is 3, 'name 3',
// 1.5, twelve random bytes and NULL, so a loaded row holds every SQLite storage class.
std::filesystem::path databasePath() {
    static const std::filesystem::path path = [] {
        auto file = folder() / "big.db";
        runScriptOrDie(file,
                       "CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT, score REAL, data BLOB, empty);"
                       "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                           std::to_string(kRows) +
                           ")"
                           " INSERT INTO big SELECT i, 'name ' || i, i * 0.5, randomblob(12), NULL FROM c;");
        return file;
    }();
    return path;
}

struct OpenScreen {
    // Held by pointer so that a benchmark can destroy the window at a moment of its choosing, with
    // the clock stopped, while the struct itself is still in scope.
    std::unique_ptr<Window> window = std::make_unique<Window>();
    TableDataViewController* screen = nullptr;

    explicit OpenScreen(PreferencesLimitRowsStyle limit) {
        // The limit is a global preference, so it must be in place before setTable. It also stays
        // set after this screen is gone, which is why each OpenScreen sets it anew.
        Preferences::dataEditor().setLimitRowsStyle(limit);
        auto document = std::make_shared<CMLocalDatabase>(databasePath());
        std::optional<SQLiteError> error;
        auto table = CMLocalDatabaseTable::makeForLocalDatabase(*document, "big", error);
        screen = new TableDataViewController;
        screen->setTable(table, document);
        window->setRootViewController(new NavigationController(screen));
        window->resize(1000, 700);
        window->show();
        waitUntil([&] { return screen->queryRunner() && !screen->isLoading(); });
        // Paints at once, so that the constructor returns only after the first rows have been
        // drawn and timing it covers the whole opening.
        screen->spreadsheetView->viewport()->repaint();  // the first painted rows
    }
};

void openToFirstRows(benchmark::State& state, PreferencesLimitRowsStyle limit) {
    // Called for its side effect: the million rows are created before the loop and not inside the
    // first timed opening.
    databasePath();
    for (auto _ : state) {
        OpenScreen open(limit);
        benchmark::DoNotOptimize(open.screen->storedRowCount());
        state.PauseTiming();
        // The window is taken down off the clock and its remaining events are handled, so the next
        // opening starts without them. The screen pointer must not be used after this.
        open.window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_OpenLimit1000(benchmark::State& state) { openToFirstRows(state, PreferencesLimitRowsStyle::limit1000); }
void BM_OpenNoLimit(benchmark::State& state) { openToFirstRows(state, PreferencesLimitRowsStyle::noLimit); }

// Commits `range(0)` edited rows of the loaded 1000 (one UPDATE each, as Done does).
void BM_CommitEditedRows(benchmark::State& state) {
    OpenScreen open(PreferencesLimitRowsStyle::limit1000);
    // The round number goes into the text, so the rows get "edit 1", then "edit 2". Repeating one
    // value would leave later rounds with nothing new to write.
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        // The rows are addressed by their position among those loaded, so the argument may not
        // exceed the 1000 the limit lets in. Setting the values is preparation; only commitEdits
        // is timed.
        for (std::int64_t row = 0; row < state.range(0); ++row)
            open.screen->sqliteResultManager().setValue(static_cast<std::size_t>(row), 1,
                                                        SQLiteValue::text("edit " + std::to_string(round)));
        state.ResumeTiming();
        if (!open.screen->commitEdits()) state.SkipWithError("commit failed");
    }
}

void BM_DeleteRows(benchmark::State& state) {
    OpenScreen open(PreferencesLimitRowsStyle::limit1000);
    for (auto _ : state) {
        state.PauseTiming();
        // The previous iteration deleted the rows that were loaded, so the next 1000 are fetched
        // first. Two iterations take 2,000 of the million rows, which leaves plenty for a full
        // load.
        open.screen->refreshPressed();
        waitUntil([&] { return !open.screen->isLoading(); });
        // Positions 0 to 999, the whole loaded page, are gathered before the clock starts again.
        CMSQLiteResultManager::IndexSet rows;
        for (std::size_t row = 0; row < 1000; ++row) rows.insert(row);
        state.ResumeTiming();
        open.screen->performDeleteRows(rows);
    }
}

// For scale: the sqlite3 shell printing the rows the screen reads to /dev/null, its peak its own.
void BM_Sqlite3Shell(benchmark::State& state) {
    // Sending the output to /dev/null keeps the speed of a terminal out of the figure, while the
    // shell still has to format each row.
    timeCommandPerIteration(state, "sqlite3 '" + databasePath().string() + "' 'SELECT *, id FROM big' > /dev/null");
}

BENCHMARK(BM_Sqlite3Shell)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_OpenLimit1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenNoLimit)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CommitEditedRows)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
// Deleting comes last in the order of registration, so the benchmarks before it read the table
// with all its rows.
BENCHMARK(BM_DeleteRows)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    cobblemere::bench::usePrivateHome(folder() / "home");
    // The status is kept until the folder, which holds both the database and the private home, has
    // been removed; the benchmarks are finished with both by then.
    const int status = cobblemere::bench::runUiBenchmarks(argc, argv);
    std::filesystem::remove_all(folder());
    return status;
}
