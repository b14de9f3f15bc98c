// The comparison engine side by side with sqldiff on a generated pair of 1,000,000 rows
// (1% updated, 0.5% deleted, 0.5% inserted): the change script (written to /dev/null as it is
// made, in the order that always applies) and the summary. Each run happens in a child process,
// so peak_MiB is that child's peak resident set, the same measure for both tools.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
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

bool oursToDevNull(bool summary) {
    auto& p = pair();
    FILE* sink = std::fopen("/dev/null", "w");
    std::optional<SQLiteDiffError> error;
    SQLiteDiff::diff(
        p.first.string(), p.second.string(), nullptr, nullptr, "", summary,
        [sink](std::string_view block) { std::fwrite(block.data(), 1, block.size(), sink); }, error);
    std::fclose(sink);
    return !error;
}

bool sqldiffToDevNull(bool summary) {
    auto& p = pair();
    if (!std::freopen("/dev/null", "w", stdout)) return false;
    if (summary) {
        ::execlp("sqldiff", "sqldiff", "--summary", p.first.c_str(), p.second.c_str(), static_cast<char*>(nullptr));
    } else {
        ::execlp("sqldiff", "sqldiff", p.first.c_str(), p.second.c_str(), static_cast<char*>(nullptr));
    }
    return false;
}

// Each iteration runs both tools one after the other, so a machine whose load drifts weighs on
// both alike; the time reported is ours, the counters give both and their ratio.
void sideBySide(benchmark::State& state, bool summary) {
    pair();
    bench::SideBySideRuns runs("sqldiff");
    for (auto _ : state) {
        const bench::ChildRun a = bench::inChild([summary] { return oursToDevNull(summary); });
        if (!runs.add(state, a, bench::inChild([summary] { return sqldiffToDevNull(summary); }))) return;
    }
    runs.report(state);
}

void BM_Script(benchmark::State& state) { sideBySide(state, false); }
void BM_Summary(benchmark::State& state) { sideBySide(state, true); }

BENCHMARK(BM_Script)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Summary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
