// Dump of a database holding 1,000,000 rows (integer, text with quotes, commas and line breaks,
// real, blob) to a file, beside `sqlite3 <db> .dump` writing the same database to a file; and
// dumps of one text value of n backslashes, "0" and n NULs, for n doubling: the script's size
// per byte of value (ScriptPerValueByte) and the time per byte stay flat as n grows.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchSupport.h"

#include "database/CMLocalDatabase.h"
#include "transfer/SQLDump.h"

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;

// The prefix matters only on the first call, since runScratchFolder keeps one static folder for
// the whole program.
const fs::path& workDir() { return bench::runScratchFolder("bench_sql_dump_"); }

// The static path is filled by the first call, which the benchmarks make before their loops, so
// building the rows is never timed.
const fs::path& databasePath() {
    static const fs::path path = [] {
        fs::path p = workDir() / "rows.db";
        // i runs from 0 to 999999, which gives the million rows. Row 9973, for example, gets the
        // name 'Name 0, Jr.' again (9973 % 9973 = 0) and the amount 2493.35. The doubled quotes
        // store said 'hi', and char(10) puts a line break inside the text.
        const std::string script =
            "CREATE TABLE rows(id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT, data BLOB);"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) "
            "INSERT INTO rows SELECT i, 'Name ' || (i % 9973) || ', Jr.', i * 0.25 + 0.1, "
            "'said ''hi''' || char(10) || 'then left, quietly', randomblob(8) FROM n;";
        // The shell sees the script in double quotes, so the SQL may hold single quotes, but a
        // double quote, dollar sign or backtick in it would be taken by the shell.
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
        // Constructing and destroying the database object is timed along with the dump.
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
        // Manual timing takes in the start of the shell and of sqlite3 as well as the dump itself.
        const auto start = std::chrono::steady_clock::now();
        const std::string command = "sqlite3 '" + db.string() + "' .dump > '" + out.string() + "'";
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 .dump failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["MiB"] = static_cast<double>(fs::file_size(out)) / (1024.0 * 1024.0);
}

// A database whose one value is n backslashes, "0" and n NUL bytes.
fs::path awkwardValueDatabase(std::int64_t n) {
    fs::path p = workDir() / ("awkward_" + std::to_string(n) + ".db");
    // The library may call a benchmark function several times while it settles the iteration
    // count; the name carries n, so each size is built once and then reused.
    if (fs::exists(p)) return p;
    // printf pads an empty string to n spaces and replace turns each space into a backslash or a
    // NUL. Inside the shell's double quotes a backslash before a single quote stays as it is, so
    // SQLite receives one backslash.
    const std::string script =
        "CREATE TABLE t(v TEXT);"
        "INSERT INTO t VALUES(replace(printf('%" +
        std::to_string(n) + "s', ''), ' ', '\\') || '0' || replace(printf('%" + std::to_string(n) +
        "s', ''), ' ', char(0)));";
    const std::string command = "sqlite3 '" + p.string() + "' \"" + script + "\"";
    if (std::system(command.c_str()) != 0) std::abort();
    return p;
}

void BM_DumpAwkwardValue(benchmark::State& state) {
    const fs::path db = awkwardValueDatabase(state.range(0));
    const fs::path out = workDir() / "awkward.sql";
    for (auto _ : state) {
        CMLocalDatabase database(db);
        std::optional<SQLiteError> error;
        dumpDatabaseSQL(out, false, false, true, error, database);
        if (error) state.SkipWithError(error->errorDescription.c_str());
    }
    // n backslashes, one "0" and n NULs: 40001 bytes for n = 20000.
    const double valueBytes = 2.0 * static_cast<double>(state.range(0)) + 1.0;
    state.counters["ScriptBytes"] = static_cast<double>(fs::file_size(out));
    state.counters["ScriptPerValueByte"] = static_cast<double>(fs::file_size(out)) / valueBytes;
    // The rate counts bytes of the value, not of the script, so it can be compared between sizes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(valueBytes));
}

BENCHMARK(BM_DumpAwkwardValue)->Unit(benchmark::kMillisecond)->Arg(20000)->Arg(40000)->Arg(80000)->Arg(160000);
BENCHMARK(BM_Dump)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellDump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
