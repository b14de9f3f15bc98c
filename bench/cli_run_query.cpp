// `run-query` of SELECT * over 100,000, 1,000,000 and 4,000,000 rows of six columns (integer,
// real, text, blob, nullable text, integer) printed as CSV or JSON into a file, as the command
// line prints it, in a child process; beside the sqlite3 shell writing the same query to a file
// (under /usr/bin/time, so its peak is its own). The counters give both times, their ratio and
// both peaks; the peak should not grow with the rows.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "app/RunQueryIntentHandler.h"

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;

const fs::path& folder() { return bench::runScratchFolder("cm_bench_cli_"); }

std::string databaseName(std::int64_t rows) {
    const std::string name = "select_" + std::to_string(rows) + ".db";
    if (!fs::exists(folder() / name))
        bench::runScriptOrDie(
            folder() / name,
            "PRAGMA journal_mode=OFF; CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, n TEXT, j INTEGER);"
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                std::to_string(rows) +
                ") INSERT INTO t SELECT x, x * 0.25, 'row \"text\" ' || x, randomblob(16),"
                " CASE WHEN x % 2 THEN NULL ELSE 'n' || x END, x * 7 FROM c;");
    return name;
}

void runQuery(benchmark::State& state, IntentExportType type, const char* shellMode) {
    const std::string database = databaseName(state.range(0));
    const fs::path ourFile = folder() / "ours.out", theirFile = folder() / "theirs.out";
    bench::SideBySideRuns runs("sqlite3");
    for (auto _ : state) {
        const auto ours = bench::inChild([&] {
            RunQueryIntentHandler handler([] {
                CMFileItemSet items;
                items.insert(CMFileItem::make(folder()));
                return items;
            });
            RunQueryIntent intent;
            intent.query = "SELECT * FROM t";
            intent.externalFolder = IntentFolder{folder().string(), folder().filename().string(), folder()};
            intent.database = database;
            intent.exportType = type;
            std::ofstream out(ourFile, std::ios::binary | std::ios::trunc);
            return handler.handlePrinting(intent, out, false).code == RunQueryIntentResponseCode::success;
        });
        const auto theirs =
            bench::timedCommand(std::string("sqlite3 ") + shellMode + " '" + (folder() / database).string() +
                                "' 'SELECT * FROM t' > '" + theirFile.string() + "'");
        if (!runs.add(state, ours, theirs)) break;
    }
    runs.report(state);
}

void BM_RunQueryCSV(benchmark::State& state) { runQuery(state, IntentExportType::csv, "-csv -header"); }
void BM_RunQueryJSON(benchmark::State& state) { runQuery(state, IntentExportType::json, "-json"); }

BENCHMARK(BM_RunQueryCSV)
    ->Unit(benchmark::kMillisecond)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Iterations(2)
    ->UseManualTime();
BENCHMARK(BM_RunQueryJSON)
    ->Unit(benchmark::kMillisecond)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Iterations(2)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
