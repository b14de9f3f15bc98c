// The comparison engine side by side with sqldiff on a generated pair of 1,000,000 rows
// (1% updated, 0.5% deleted, 0.5% inserted): the change script and the summary.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "workspace/SQLiteDiff.h"

namespace {

using namespace cobblemere;
namespace fs = std::filesystem;

void exec(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(message);
}

struct Pair {
    fs::path dir, first, second;
    Pair() {
        std::string pattern = (fs::temp_directory_path() / "cm-bench-diff-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        dir = pattern;
        first = dir / "first.db";
        second = dir / "second.db";
        exec(first,
             "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
             "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL, note TEXT);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
             "INSERT INTO items SELECT i, 'item ' || i, i % 1000, i * 0.25, CASE WHEN i % 3 = 0 THEN NULL "
             "ELSE 'note for ' || (i * 7919 % 100003) END FROM n;");
        fs::copy_file(first, second);
        exec(second,
             "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
             "UPDATE items SET qty = qty + 1, note = 'changed' WHERE id % 100 = 7;"
             "DELETE FROM items WHERE id % 200 = 11;"
             "WITH RECURSIVE n(i) AS (SELECT 1000001 UNION ALL SELECT i + 1 FROM n WHERE i < 1005000) "
             "INSERT INTO items SELECT i, 'new ' || i, 1, 0.5, NULL FROM n;");
    }
    ~Pair() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Pair& pair() {
    static Pair instance;
    return instance;
}

void ours(benchmark::State& state, bool summary) {
    auto& p = pair();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::optional<SQLiteDiffError> error;
        std::string text = SQLiteDiff::diff(p.first.string(), p.second.string(), nullptr, nullptr, "", summary, error);
        if (error) {
            state.SkipWithError(error->description.c_str());
            return;
        }
        // Written out as the tool writes its output.
        FILE* sink = std::fopen("/dev/null", "w");
        std::fwrite(text.data(), 1, text.size(), sink);
        std::fclose(sink);
        bytes = text.size();
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
}

void sqldiff(benchmark::State& state, bool summary) {
    auto& p = pair();
    const std::string command = std::string("sqldiff ") + (summary ? "--summary " : "") + "'" + p.first.string() +
                                "' '" + p.second.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqldiff failed");
            return;
        }
    }
}

void BM_Script_Ours(benchmark::State& state) { ours(state, false); }
void BM_Script_Sqldiff(benchmark::State& state) { sqldiff(state, false); }
void BM_Summary_Ours(benchmark::State& state) { ours(state, true); }
void BM_Summary_Sqldiff(benchmark::State& state) { sqldiff(state, true); }

BENCHMARK(BM_Script_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Script_Sqldiff)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Summary_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Summary_Sqldiff)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
