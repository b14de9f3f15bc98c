// SELECT * FROM t over 1,000,000 rows of integer, real, text, blob, nullable text and integer
// cells: building the results through the connection into the compact row store, beside a plain
// C loop that steps and copies every value, and beside the sqlite3 shell writing the rows to
// /dev/null (each in a child of its own, so that each peak is its own). The store's memory is
// set against the bytes the cells hold (8 for an integer or a real, a text's or blob's length).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "database/SQLiteLocalDatabase.h"

namespace {

using namespace cobblemere;
namespace fs = std::filesystem;

constexpr int kRows = 1000000;

const fs::path& databasePath() {
    static const fs::path path = [] {
        auto file = bench::runScratchFolder("cm_bench_select_") / "select.db";
        bench::runScriptOrDie(
            file,
            "PRAGMA journal_mode=OFF; CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, n TEXT, j INTEGER);"
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000)"
            " INSERT INTO t SELECT x, x * 0.25, 'row text ' || x, randomblob(16),"
            " CASE WHEN x % 2 THEN NULL ELSE 'n' || x END, x * 7 FROM c;");
        return file;
    }();
    return path;
}

// The cells' own bytes: 8 per integer or real, the length of each text or blob, 0 for NULL.
double ownBytes(const SQLiteRows& rows) {
    double bytes = 0;
    for (const SQLiteRowView row : rows)
        for (const SQLiteCell cell : row) {
            switch (cell.type()) {
            case SQLiteCellType::null:
                break;
            case SQLiteCellType::integer:
            case SQLiteCellType::real:
                bytes += 8;
                break;
            default:
                bytes += static_cast<double>(cell.bytes().size());
            }
        }
    return bytes;
}

void BM_Connection(benchmark::State& state) {
    const auto& path = databasePath();
    double own = 0, held = 0, risen = 0;
    for (auto _ : state) {
        bench::resetPeak();
        const double before = bench::residentMegabytes();
        SQLiteLocalDatabase db(path);
        db.setEnableRegexpOperator(false);
        if (db.open()) state.SkipWithError("open failed");
        auto results = db.execute("SELECT * FROM t");
        risen = bench::peakMegabytes() - before;
        state.PauseTiming();
        if (results.size() != 1 || results.front()->typedData->size() != kRows) state.SkipWithError("wrong row count");
        own = ownBytes(*results.front()->typedData);
        held = static_cast<double>(results.front()->typedData->allocatedBytes());
        state.ResumeTiming();
    }
    state.counters["own_MB"] = own / 1e6;
    state.counters["store_MB"] = held / 1e6;
    state.counters["store_per_own"] = own > 0 ? held / own : 0;
    state.counters["peak_rise_per_own"] = own > 0 ? risen * 1048576 / own : 0;
}

// The reference loop: steps and copies every value (numbers as numbers, texts and blobs into
// one reused buffer).
void BM_PlainCLoop(benchmark::State& state) {
    const auto& path = databasePath();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &stmt, nullptr);
        const int columns = sqlite3_column_count(stmt);
        std::vector<char> buffer(1 << 16);
        std::int64_t integers = 0;
        double reals = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    integers += sqlite3_column_int64(stmt, i);
                    break;
                case SQLITE_FLOAT:
                    reals += sqlite3_column_double(stmt, i);
                    break;
                case SQLITE_NULL:
                    break;
                default: {
                    const void* p = sqlite3_column_type(stmt, i) == SQLITE_BLOB ? sqlite3_column_blob(stmt, i)
                                                                                : sqlite3_column_text(stmt, i);
                    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
                    if (n > buffer.size()) buffer.resize(n);
                    if (p) std::memcpy(buffer.data(), p, n);
                }
                }
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        benchmark::DoNotOptimize(integers);
        benchmark::DoNotOptimize(reals);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// The sqlite3 shell alone, under /usr/bin/time: its time and its own peak.
void BM_SQLiteShell(benchmark::State& state) {
    bench::timeCommandPerIteration(state, "sqlite3 '" + databasePath().string() + "' 'select * from t' > /dev/null");
}

BENCHMARK(BM_Connection)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainCLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SQLiteShell)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
