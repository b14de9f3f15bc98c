// Saving edited rows and deleting rows as the table data screen does (one transaction, a
// savepoint per row, the rows read back), 1 to 1,000 rows, beside the least the same work can
// cost: the same statements prepared once and run in one transaction through the C API. With
// `watched` 1 the folder is watched as the browser watches it, and `events` counts what the
// watcher handed on per save (the application's own write: one event, whatever the rows).
//
// File syncs are counted outside with strace; each benchmark runs 10 iterations, so the syncs
// of 10 saves are those of two repetitions less those of one (the fixture syncs once):
//   strace -f -c -e trace=fsync,fdatasync ./bench_edited_rows_save \
//       --benchmark_filter='BM_SaveEditedRows/rows:1000/watched:0' --benchmark_repetitions=2
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "data/EditedResult.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "platform/FolderWatcher.h"

namespace {

using namespace cobblemere;
using FK = CMDatabaseConstants::ForeignKeyConstraintsState;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 10'000;

const std::filesystem::path& databasePath() {
    static const std::filesystem::path path = [] {
        auto file = bench::runScratchFolder("cm_bench_edited_rows_") / "edits.db";
        std::optional<SQLiteError> error;
        CMLocalDatabase::createNewDatabase(file, CMLocalDatabase::JournalMode::delete_, nullptr, error);
        if (error) std::abort();
        bench::runScriptOrDie(file,
                              "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL, note TEXT);"
                              "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                                  std::to_string(kRows) +
                                  ") INSERT INTO t SELECT i, 'name ' || i, i * 0.5, NULL FROM c;");
        return file;
    }();
    return path;
}

// The table and its first `rows` rows, loaded as the data screen loads them.
struct LoadedTable {
    CMLocalDatabase document{databasePath()};
    std::shared_ptr<CMLocalDatabaseTable> table;
    std::shared_ptr<SQLiteResult> result;

    explicit LoadedTable(std::int64_t rows) {
        std::optional<SQLiteError> error;
        table = CMLocalDatabaseTable::makeForLocalDatabase(document, "t", error);
        if (error) std::abort();
        auto results =
            document.executeSQLWithoutPrepare(table->selectAllSQL() + " LIMIT " + std::to_string(rows) + ";", error);
        if (error || !results || results->empty()) std::abort();
        result = results->front();
    }
};

// The folder watched as the browser watches it, counting what reaches the watchers.
struct FolderWatching {
    std::shared_ptr<std::atomic<int>> events = std::make_shared<std::atomic<int>>(0);
    FolderWatch watch;

    explicit FolderWatching(bool on) {
        if (!on) return;
        auto counter = events;
        watch = FolderWatcher::shared().watch(databasePath().parent_path(), [counter](const FolderEvent& event) {
            if (event.name.rfind("edits.db", 0) == 0) ++*counter;
        });
    }
    // Waits until the watcher has handed on every event so far (a marker file's event comes
    // after them all).
    void settle() const {
        if (!watch.isActive()) return;
        auto seen = std::make_shared<std::atomic<bool>>(false);
        auto marker = FolderWatcher::shared().watch(databasePath().parent_path(), [seen](const FolderEvent& event) {
            if (event.name == "marker") *seen = true;
        });
        std::ofstream(databasePath().parent_path() / "marker") << "x";
        while (!*seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::filesystem::remove(databasePath().parent_path() / "marker");
    }
};

// The least cost: one prepared statement run for each row in one transaction, from the last
// row up (the saves below write from the first).
double loopInC(const std::string& sql, std::int64_t rows, int round) {
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_open(databasePath().c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    const std::string text = "loop " + std::to_string(round);
    for (std::int64_t row = 0; ok && row < rows; ++row) {
        int index = 1;
        if (sqlite3_bind_parameter_count(statement) == 2)
            sqlite3_bind_text(statement, index++, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, index, kRows - row);
        ok = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok) std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Puts back every row a deletion took, without syncing: the syncs counted are the deletions'.
void restoreRows() {
    bench::runScriptOrDie(databasePath(),
                          "PRAGMA synchronous = OFF;"
                          "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                              std::to_string(kRows) +
                              ") INSERT OR IGNORE INTO t SELECT i, 'name ' || i, i * 0.5, NULL FROM c;");
}

// The C loop's mean time per benchmark name, for the ratio of the run of ours after it.
std::map<std::string, double>& loopTimes() {
    static std::map<std::string, double> times;
    return times;
}

void report(benchmark::State& state, const std::string& kind, double ours, int events) {
    const double n = static_cast<double>(state.iterations());
    if (n == 0) return;
    state.counters["events"] = events / n;
    auto loop = loopTimes().find(kind + std::to_string(state.range(0)));
    if (loop != loopTimes().end()) state.counters["ratio_to_c_loop"] = ours / n / loop->second;
}

void BM_UpdateLoopInC(benchmark::State& state) {
    double total = 0;
    int round = 0;
    for (auto _ : state) total += loopInC("UPDATE t SET note = ? WHERE id = ?;", state.range(0), ++round);
    if (state.iterations()) loopTimes()["save" + std::to_string(state.range(0))] = total / state.iterations();
}

void BM_DeleteLoopInC(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restoreRows();
        state.ResumeTiming();
        total += loopInC("DELETE FROM t WHERE id = ?;", state.range(0), 0);
    }
    if (state.iterations()) loopTimes()["delete" + std::to_string(state.range(0))] = total / state.iterations();
}

// Args: edited rows, watched.
void BM_SaveEditedRows(benchmark::State& state) {
    const std::int64_t rows = state.range(0);
    FolderWatching watching(state.range(1) != 0);
    LoadedTable loaded(rows);
    double ours = 0;
    int events = 0, round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        EditedResult edited(loaded.table);
        for (std::int64_t row = 0; row < rows; ++row)
            edited.setEditedValue(static_cast<std::size_t>(row), "note",
                                  SQLiteValue::text("edit " + std::to_string(round)));
        *watching.events = 0;
        state.ResumeTiming();
        std::optional<SQLiteError> error;
        const auto start = Clock::now();
        const auto outcome = edited.saveStatements(*loaded.result, FK::default_, error);
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        if (error || outcome.changedRows.size() != static_cast<std::size_t>(rows)) {
            state.SkipWithError("the save failed");
            break;
        }
        state.PauseTiming();
        watching.settle();
        events += *watching.events;
        state.ResumeTiming();
    }
    report(state, "save", ours, events);
}

// Args: deleted rows, watched. The rows deleted are put back between iterations.
void BM_DeleteRows(benchmark::State& state) {
    const std::int64_t rows = state.range(0);
    FolderWatching watching(state.range(1) != 0);
    double ours = 0;
    int events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restoreRows();
        LoadedTable loaded(rows);
        EditedResult edited(loaded.table);
        EditedResult::IndexSet indexes;
        for (std::int64_t row = 0; row < rows; ++row) indexes.insert(static_cast<std::size_t>(row));
        watching.settle();
        *watching.events = 0;
        state.ResumeTiming();
        std::optional<SQLiteError> error;
        const auto start = Clock::now();
        const auto deleted = edited.deleteStatements(*loaded.result, indexes, FK::default_, error);
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        if (error || deleted.size() != static_cast<std::size_t>(rows)) {
            state.SkipWithError("the deletion failed");
            break;
        }
        state.PauseTiming();
        watching.settle();
        events += *watching.events;
        state.ResumeTiming();
    }
    report(state, "delete", ours, events);
}

BENCHMARK(BM_UpdateLoopInC)
    ->ArgName("rows")
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_DeleteLoopInC)->ArgName("rows")->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SaveEditedRows)
    ->ArgNames({"rows", "watched"})
    ->ArgsProduct({{1, 100, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_DeleteRows)
    ->ArgNames({"rows", "watched"})
    ->ArgsProduct({{1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
