// The space statistics of a database of 200 tables (100,000 rows in all, each table with an
// index) against `sqlite3_analyzer`, each in a child of its own: the wall time and each tool's
// own peak resident set.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "database/CMLocalDatabase.h"
#include "workspace/DatabaseStatistics.h"

namespace {

using namespace cobblemere;

// The first call comes before any child is forked, so both tools read a finished file and its
// creation is not timed.
const std::filesystem::path& databasePath() {
    static const std::filesystem::path path = [] {
        auto file = bench::runScratchFolder("cm_bench_statistics_") / "stats.db";
        // One transaction around everything spares a commit for each of the 600 statements.
        std::string script = "BEGIN;";
        // For i = 7 this makes table t7 and index t7_name, then 500 rows whose note is 40 hex
        // digits; 200 such tables give the 100,000 rows.
        for (int i = 0; i < 200; ++i) {
            const std::string n = std::to_string(i);
            script += "CREATE TABLE t" + n +
                      "(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, note TEXT);"
                      "CREATE INDEX t" +
                      n + "_name ON t" + n +
                      "(name);"
                      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500)"
                      " INSERT INTO t" +
                      n + " SELECT x, 'name ' || x, x * 3, hex(randomblob(20)) FROM c;";
        }
        bench::runScriptOrDie(file, script + "COMMIT;");
        return file;
    }();
    return path;
}

void BM_StatisticsBesideAnalyzer(benchmark::State& state) {
    const auto& path = databasePath();
    bench::SideBySideRuns runs("sqlite3_analyzer");
    for (auto _ : state) {
        // The lambda runs in the forked child, so its results are lost there; only the returned
        // bool comes back, as the exit status. The count checks make an incomplete result count as
        // a failure.
        const auto ours = bench::inChild([&] {
            CMLocalDatabase database(path);
            std::optional<SQLiteError> error;
            const auto tables = statisticsTableEntries(database, error);
            if (error || tables.size() != 200) return false;
            const auto items = loadDatabaseStatistics(database, tables, error);
            return !error && items.size() == 200;
        });
        const auto theirs = bench::timedCommand("sqlite3_analyzer '" + path.string() + "' > /dev/null");
        // add has already marked the benchmark as skipped when it returns false.
        if (!runs.add(state, ours, theirs)) break;
    }
    runs.report(state);
}
// Manual time is needed because add reports our child's seconds as the iteration time.
BENCHMARK(BM_StatisticsBesideAnalyzer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
