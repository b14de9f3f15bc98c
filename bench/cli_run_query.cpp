// `cobblemere run-query` on a 1,000,000-row SELECT (integer, real, text, NULL), CSV and JSON,
// through the command's handler (run, then the result texts), beside the sqlite3 shell writing
// the same query as CSV and JSON to /dev/null.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/RunQueryIntentHandler.h"

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;

const char* kQuery = "SELECT * FROM t";

const fs::path& folderPath() {
    static const fs::path folder = [] {
        auto dir = fs::temp_directory_path() / ("cm_bench_cli_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        sqlite3* db = nullptr;
        sqlite3_open((dir / "select.db").c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; CREATE TABLE t(i INTEGER, r REAL, s TEXT, n);"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000)"
                     " INSERT INTO t SELECT x, x * 0.25, 'row \"text\" ' || x, NULL FROM c;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        std::atexit([] { fs::remove_all(folderPath()); });
        return dir;
    }();
    return folder;
}

void runQuery(benchmark::State& state, IntentExportType type) {
    const fs::path folder = folderPath();
    RunQueryIntentHandler handler([folder] {
        CMFileItemSet items;
        items.insert(CMFileItem::make(folder));
        return items;
    });
    RunQueryIntent intent;
    intent.query = kQuery;
    intent.externalFolder = IntentFolder{folder.string(), folder.filename().string(), folder};
    intent.database = "select.db";
    intent.exportType = type;
    for (auto _ : state) {
        auto response = handler.handle(intent);
        if (response.code != RunQueryIntentResponseCode::success || response.queryResults.size() != 2) {
            state.SkipWithError("run-query failed");
            return;
        }
        benchmark::DoNotOptimize(response.queryResults[1].data());
    }
}

void shell(benchmark::State& state, const char* mode) {
    const std::string command = std::string("sqlite3 ") + mode + " '" + (folderPath() / "select.db").string() +
                                "' '" + kQuery + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
    }
}

void BM_RunQueryCSV(benchmark::State& state) { runQuery(state, IntentExportType::csv); }
void BM_SQLiteShellCSV(benchmark::State& state) { shell(state, "-csv -header"); }
void BM_RunQueryJSON(benchmark::State& state) { runQuery(state, IntentExportType::json); }
void BM_SQLiteShellJSON(benchmark::State& state) { shell(state, "-json"); }

BENCHMARK(BM_RunQueryCSV)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SQLiteShellCSV)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunQueryJSON)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SQLiteShellJSON)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
