// Time and peak memory of the SQLite file models on generated files: a 1 MB and a 100 MB
// database, a write-ahead log of 10,000 frames and one of 1 GiB. Run one benchmark per process
// (--benchmark_filter) to read its own peak resident size.
#include "hexeditor/inspector/SQLite3MainFile.h"
#include "hexeditor/inspector/SQLite3WALFile.h"
#include "platform/Folders.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;

fs::path benchDir() {
    static fs::path dir = [] {
        // Kept between runs: generating the 100 MB database takes longer than reading it.
        fs::path d = Folders::temporary() / "hex_inspect";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void sqlite(const fs::path& db, const std::string& script) {
    fs::path file = db.string() + ".sql";
    std::ofstream(file) << script;
    std::string command = "sqlite3 '" + db.string() + "' < '" + file.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sqlite3 failed: " + command);
}

// A database of about `megabytes` MB: a rowid table with an index, rows of mixed sizes.
fs::path database(int megabytes) {
    fs::path db = benchDir() / ("db" + std::to_string(megabytes) + ".db");
    if (!fs::exists(db)) {
        int rows = megabytes * 3300;
        sqlite(db,
               "pragma journal_mode=off; pragma synchronous=off; create table t(a integer primary key, b, c);"
               "create index tc on t(c);"
               "with recursive n(i) as (select 1 union all select i+1 from n where i<" +
                   std::to_string(rows) +
                   ") insert into t select i, randomblob(150 + i % 100), 'row ' || i from n;"
                   "insert into t values(-1, randomblob(20000), 'overflowing');");
    }
    return db;
}

fs::path wal10k() {
    fs::path copy = benchDir() / "copy.db-wal";
    if (!fs::exists(copy)) {
        fs::path db = benchDir() / "w.db";
        std::string script =
            "pragma page_size=1024; pragma journal_mode=wal; pragma wal_autocheckpoint=0;"
            "pragma synchronous=off; create table t(a, b);\n";
        for (int i = 0; i < 9999; ++i) script += "insert into t values(" + std::to_string(i) + ", 'x');\n";
        script += ".shell cp '" + (benchDir() / "w.db-wal").string() + "' '" + copy.string() + "'\n";
        sqlite(db, script);
    }
    return copy;
}

void reportMemory(benchmark::State& state, std::int64_t fileBytes) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
}

std::size_t describeAll(const std::vector<std::unique_ptr<SQLite3PageProtocol>>& pages) {
    std::size_t fields = 0;
    for (const auto& page : pages) fields += page->sqlite3BytesArray().size();
    return fields;
}

void BM_OpenDatabase(benchmark::State& state) {
    fs::path db = database(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string error;
        auto file = SQLite3MainFile::open(db, error);
        if (!file) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(file->pages().size());
    }
    reportMemory(state, static_cast<std::int64_t>(fs::file_size(db)));
}

void BM_OpenDatabaseAndDescribeEveryPage(benchmark::State& state) {
    fs::path db = database(static_cast<int>(state.range(0)));
    std::size_t fields = 0;
    for (auto _ : state) {
        std::string error;
        auto file = SQLite3MainFile::open(db, error);
        if (!file) state.SkipWithError(error.c_str());
        fields = 0;
        file->describeEveryPage(
            [&](const SQLite3PageProtocol&, const std::vector<SQLite3Bytes>& f) { fields += f.size(); });
    }
    state.counters["fields"] = static_cast<double>(fields);
    reportMemory(state, static_cast<std::int64_t>(fs::file_size(db)));
}

void BM_OpenWalAndDescribeEveryFrame(benchmark::State& state) {
    fs::path wal = wal10k();
    std::size_t frames = 0, fields = 0;
    for (auto _ : state) {
        std::string error;
        auto file = SQLite3WALFile::open(wal, error);
        if (!file) state.SkipWithError(error.c_str());
        frames = static_cast<std::size_t>(file->maxFrameNumber());
        fields = 0;
        file->describeEveryPage(
            [&](const SQLite3PageProtocol&, const std::vector<SQLite3Bytes>& f) { fields += f.size(); });
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["fields"] = static_cast<double>(fields);
    reportMemory(state, static_cast<std::int64_t>(fs::file_size(wal)));
}

// A 1 GiB log (the 10,000-frame log followed by empty frames, a sparse file): opening it and
// describing the frames of a first screen (titles of 40 frames, the fields of the first).
void BM_OpenGigabyteWalToFirstScreen(benchmark::State& state) {
    fs::path big = benchDir() / "big.db-wal";
    if (!fs::exists(big)) {
        fs::copy_file(wal10k(), big);
        fs::resize_file(big, std::uintmax_t{1} << 30);
    }
    std::size_t frames = 0, made = 0;
    for (auto _ : state) {
        std::string error;
        auto file = SQLite3WALFile::open(big, error);
        if (!file) state.SkipWithError(error.c_str());
        frames = static_cast<std::size_t>(file->maxFrameNumber());
        for (std::size_t k = 1; k <= 40; ++k) benchmark::DoNotOptimize(file->pages()[k]->pageBriefInfo());
        benchmark::DoNotOptimize(file->pages()[1]->sqlite3BytesArray().size());
        made = file->pages().madeCount();
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frames_made"] = static_cast<double>(made);
    reportMemory(state, static_cast<std::int64_t>(fs::file_size(big)));
}

BENCHMARK(BM_OpenDatabase)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDatabaseAndDescribeEveryPage)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWalAndDescribeEveryFrame)->Unit(benchmark::kMillisecond);
// One iteration, so that the process's own time and peak are those of one open.
BENCHMARK(BM_OpenGigabyteWalToFirstScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
