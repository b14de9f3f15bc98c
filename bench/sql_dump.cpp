// Dump of a database holding 1,000,000 rows (integer, text with quotes, commas and line breaks,
// real, blob) to a file, beside `sqlite3 <db> .dump` writing the same database to a file.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchSupport.h"

#include "database/CMLocalDatabase.h"
#include "transfer/SQLDump.h"

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;

const fs::path& workDir() { return bench::runScratchFolder("bench_sql_dump_"); }

const fs::path& databasePath() {
    static const fs::path path = [] {
        fs::path p = workDir() / "rows.db";
        const std::string script =
            "CREATE TABLE rows(id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT, data BLOB);"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) "
            "INSERT INTO rows SELECT i, 'Name ' || (i % 9973) || ', Jr.', i * 0.25 + 0.1, "
            "'said ''hi''' || char(10) || 'then left, quietly', randomblob(8) FROM n;";
        const std::string command = "sqlite3 '" + p.string() + "' \"" + script + "\"";
        if (std::system(command.c_str()) != 0) std::abort();
        return p;
    }();
    return path;
}

void BM_Dump(benchmark::State& state) {
    const fs::path db = databasePath();
    const fs::path out = workDir() / "ours.sql";
    for (auto _ : state) {
        CMLocalDatabase database(db);
        std::optional<SQLiteError> error;
        dumpDatabaseSQL(out, false, false, true, error, database);
        if (error) state.SkipWithError(error->errorDescription.c_str());
    }
    state.counters["MiB"] = static_cast<double>(fs::file_size(out)) / (1024.0 * 1024.0);
}

void BM_ShellDump(benchmark::State& state) {
    const fs::path db = databasePath();
    const fs::path out = workDir() / "shell.sql";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string command = "sqlite3 '" + db.string() + "' .dump > '" + out.string() + "'";
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 .dump failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["MiB"] = static_cast<double>(fs::file_size(out)) / (1024.0 * 1024.0);
}

BENCHMARK(BM_Dump)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellDump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
