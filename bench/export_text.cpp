// Export of 1,000,000 rows (integer, real, text with quotes and line breaks, blob, NULL) to CSV,
// JSON and Markdown text, beside the sqlite3 shell writing the same table with -csv, -json and
// -markdown to /dev/null. The export benchmarks time the text makers on rows already read;
// BM_ReadRows times the read through the connection, so read + export compares with the
// shell's figure. peak_MiB is the rise of the resident set during one export.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "database/CMLocalDatabase.h"
#include "transfer/CSVText.h"
#include "transfer/JSONText.h"
#include "transfer/MarkdownText.h"

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;

// The file is written on the first call and its path kept, so the benchmarks of one run share one
// database.
const fs::path& databasePath() {
    static const fs::path path = [] {
        auto file = bench::runScratchFolder("cm_bench_export_") / "export.db";
        // Row 1 holds 1, 0.37, a text with quotes, a comma, a line break and a pipe, 16 random
        // bytes and NULL, so the text makers meet characters that CSV, JSON or Markdown must quote
        // or escape. No rollback journal is needed for a scratch file.
        bench::runScriptOrDie(
            file,
            "PRAGMA journal_mode=OFF; CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, n);"
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000)"
            " INSERT INTO t SELECT x, x * 0.37, 'row \"' || x || '\", says' || char(10) || 'hello | there',"
            " randomblob(16), NULL FROM c;");
        return file;
    }();
    return path;
}

// Opens a new connection on each call, so BM_ReadRows times the opening as well. A missing result
// or an error ends the program rather than letting a benchmark run on no rows.
std::shared_ptr<SQLiteResult> readRows() {
    CMLocalDatabase database(databasePath());
    std::optional<SQLiteError> error;
    auto results = database.executeSQLWithoutPrepare("SELECT * FROM t", error);
    if (!results || results->empty() || error) std::abort();
    return results->front();
}

const SQLiteResult& table() {
    static const std::shared_ptr<SQLiteResult> result = readRows();
    return *result;
}

using cobblemere::bench::resetPeak;
using cobblemere::bench::statusKiB;

template <typename Make>
void runExport(benchmark::State& state, Make make) {
    // Fetched before the loop, so the one read of the table is neither timed nor part of the
    // measured rise in memory.
    const SQLiteResult& result = table();
    std::size_t bytes = 0;
    double peakMiB = 0;
    for (auto _ : state) {
        // The peak is reset before the baseline is read; otherwise a higher peak from earlier work
        // would count as this export's.
        resetPeak();
        const long before = statusKiB("VmRSS:");
        std::string text = make(result);
        // Taken while the text is still alive. Both figures are in KiB, so a rise of 204,800 gives
        // 200 MiB; the counter keeps the last pass's value.
        peakMiB = static_cast<double>(statusKiB("VmHWM:") - before) / 1024.0;
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["output_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peakMiB;
}

void BM_ReadRows(benchmark::State& state) {
    // Makes the database now if this is its first use, so that the first timed read does not
    // include writing it.
    databasePath();
    for (auto _ : state) benchmark::DoNotOptimize(readRows());
}

void BM_CSV(benchmark::State& state) {
    runExport(state, [](const SQLiteResult& r) {
        return makeCSVText(*r.typedData, std::nullopt, r.columns, ",", std::nullopt);
    });
}

void BM_JSON(benchmark::State& state) {
    runExport(state,
              [](const SQLiteResult& r) { return makeJSONText(*r.typedData, std::nullopt, r.columns, std::nullopt); });
}

void BM_Markdown(benchmark::State& state) {
    runExport(state, [](const SQLiteResult& r) {
        return makeMarkdownText(*r.typedData, std::nullopt, r.columns, std::nullopt);
    });
}

void shell(benchmark::State& state, const char* mode) {
    // Asking for the path here also creates the database before timing starts, even when only a
    // shell benchmark is run.
    const std::string command =
        std::string("sqlite3 ") + mode + " '" + databasePath().string() + "' 'SELECT * FROM t' > /dev/null";
    // The time includes starting the process, and the work is done in a child, so the wall time is
    // the figure to compare, not this process's CPU time.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
}

// The shell's CSV mode leaves out the column names unless asked; its JSON and Markdown modes write
// them anyway.
void BM_Shell_csv(benchmark::State& state) { shell(state, "-csv -header"); }
void BM_Shell_json(benchmark::State& state) { shell(state, "-json"); }
void BM_Shell_markdown(benchmark::State& state) { shell(state, "-markdown"); }

}  // namespace

// Fixed counts keep the library from choosing its own number of passes over a million rows.
BENCHMARK(BM_ReadRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CSV)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JSON)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Markdown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Shell_csv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Shell_json)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Shell_markdown)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
