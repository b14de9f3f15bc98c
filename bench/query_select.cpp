// SELECT * FROM t over 1,000,000 rows of integer, real, text, blob and NULL cells: building the
// results through the connection, beside a plain C loop that steps and copies every cell and
// beside the sqlite3 shell writing to /dev/null. Peak memory is the rise of the resident set
// while the results are built, against the bytes the cells hold.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "database/SQLiteLocalDatabase.h"

namespace {

namespace fs = std::filesystem;
using cobblemere::SQLiteLocalDatabase;

constexpr int kRows = 1000000;

const fs::path& databasePath() {
    static const fs::path path = [] {
        auto dir = fs::temp_directory_path() / ("cm_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        auto file = dir / "select.db";
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, n);"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000)"
                     " INSERT INTO t SELECT x, x * 0.25, 'row text ' || x, randomblob(16), NULL FROM c;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        std::atexit([] { fs::remove_all(databasePath().parent_path()); });
        return file;
    }();
    return path;
}

using cobblemere::bench::resetPeak;
using cobblemere::bench::statusKiB;

struct Cell {
    int type;
    std::string bytes;
};

void BM_Connection(benchmark::State& state) {
    const auto& path = databasePath();
    double payload = 0, peak = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKiB("VmRSS:");
        SQLiteLocalDatabase db(path);
        db.setEnableRegexpOperator(false);
        if (db.open()) state.SkipWithError("open failed");
        auto results = db.execute("SELECT * FROM t");
        peak = double(statusKiB("VmHWM:") - before) * 1024;
        payload = 0;
        for (const auto& row : *results.front()->typedData) {
            for (const auto& cell : row) payload += double(cell.isBlob() ? cell.blobValue().size() : cell.textValue().size());
        }
        if (results.front()->typedData->size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(results);
    }
    state.counters["payload_MB"] = payload / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_payload"] = payload > 0 ? peak / payload : 0;
}

void BM_PlainCLoop(benchmark::State& state) {
    const auto& path = databasePath();
    for (auto _ : state) {
        resetPeak();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &stmt, nullptr);
        const int columns = sqlite3_column_count(stmt);
        std::vector<std::vector<Cell>> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<Cell> row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i) {
                int type = sqlite3_column_type(stmt, i);
                const void* p = type == SQLITE_BLOB ? sqlite3_column_blob(stmt, i)
                                                    : static_cast<const void*>(sqlite3_column_text(stmt, i));
                int n = sqlite3_column_bytes(stmt, i);
                row.push_back(Cell{type, p ? std::string(static_cast<const char*>(p), n) : std::string()});
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        benchmark::DoNotOptimize(rows);
    }
}

void BM_SQLiteShell(benchmark::State& state) {
    const auto command = "sqlite3 '" + databasePath().string() + "' 'select * from t' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 shell failed");
    }
}

BENCHMARK(BM_Connection)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainCLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SQLiteShell)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
