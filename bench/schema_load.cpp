// Loading the schema model of a large database: the full table and view lists of 2,000 tables
// (8 columns, an index, a foreign key, a CHECK and a view each) against `sqlite3 db .schema`
// (wall times: the shell's work runs in a child), and the indexes of one table with 50 indexes,
// counting the connections opened.
//
// `bench_schema_load --load-schema FILE` is the small program a person's session amounts to:
// open the file, load both lists, print every CREATE text (as `.schema` does) and exit. The
// side-by-side benchmark starts it afresh, like the shell, rather than forking this large process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "BenchSupport.h"

#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "database/CMLocalDatabaseTables.h"
#include "database/SQLiteLocalDatabase.h"

using namespace cobblemere;

namespace {

std::filesystem::path scratchFolder() { return bench::runScratchFolder("cm-bench-schema-"); }

std::filesystem::path makeDatabase(const char* fileName, const std::string& script) {
    auto path = scratchFolder() / fileName;
    if (std::filesystem::exists(path)) return path;
    bench::runScriptOrDie(path, "BEGIN;" + script + "COMMIT;");
    return path;
}

std::filesystem::path manyTables() {
    std::string script;
    for (int i = 0; i < 2000; ++i) {
        const std::string n = std::to_string(i);
        script += bench::linkedTableSchema(i);
        script += "CREATE VIEW v" + n + " AS SELECT id, name FROM t" + n + " WHERE flag = 1;";
    }
    return makeDatabase("many.db", script);
}

std::filesystem::path fiftyIndexes() {
    std::string script = "CREATE TABLE wide(";
    for (int i = 0; i < 50; ++i) script += (i ? ", c" : "c") + std::to_string(i);
    script += ");";
    for (int i = 0; i < 50; ++i)
        script += "CREATE INDEX wide_" + std::to_string(i) + " ON wide(c" + std::to_string(i) + ", c0 DESC);";
    return makeDatabase("wide.db", script);
}

// A document that counts the connections its units of work open.
std::atomic<int> connectionsOpened{0};

std::shared_ptr<SQLiteDatabase> createCounted(const std::filesystem::path& url, const SQLite3Lib& lib) {
    ++connectionsOpened;
    return SQLiteLocalDatabase::type().create(url, lib);
}

const SQLiteDatabaseType countedType{"counted", createCounted};

class CountingDatabase : public CMDatabaseProtocol {
public:
    explicit CountingDatabase(std::filesystem::path url) : url_(std::move(url)) {}
    std::filesystem::path url() const override { return url_; }
    std::string name() const override { return url_.stem().string(); }
    std::vector<std::shared_ptr<CMAttachedDatabase>> attachedDatabases() const override { return {}; }
    const SQLiteDatabaseType& sqliteDatabaseType() const override { return countedType; }

private:
    std::filesystem::path url_;
};

void BM_FullSchemaLoad(benchmark::State& state) {
    const auto path = manyTables();
    for (auto _ : state) {
        CMLocalDatabase db(path);
        std::optional<SQLiteError> error;
        db.reloadTablesAndViews(error);
        if (error || db.tables()->tables().size() != 2000 || db.views()->tables().size() != 2000) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(db.tables()->tables());
    }
}
BENCHMARK(BM_FullSchemaLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The reference: the sqlite3 shell printing the same schema. Its work runs in a child, so the
// time is the wall time (this process's own CPU time hardly moves).
void BM_Sqlite3ShellSchema(benchmark::State& state) {
    const auto path = manyTables();
    const std::string command = "sqlite3 '" + path.string() + "' .schema > /dev/null";
    bench::runCommandPerIteration(state, command);
}
BENCHMARK(BM_Sqlite3ShellSchema)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Opens, loads and prints the schema as a separate program would; 0 when both lists loaded.
int loadAndShowSchema(const char* file) {
    CMLocalDatabase db{std::filesystem::path(file)};
    std::optional<SQLiteError> error;
    db.reloadTablesAndViews(error);
    if (error) {
        std::fprintf(stderr, "%s\n", error->description().c_str());
        return 1;
    }
    for (const auto* list : {&db.tables(), &db.views()}) {
        for (const auto& object : (*list)->tables()) std::printf("%s;\n", object->sql().c_str());
    }
    return 0;
}

std::string thisProgram() {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string();
}

// The same load as a program of its own beside the sqlite3 shell printing the same schema, both
// started the same way (a shell line under /usr/bin/time, output to /dev/null): both wall
// times, their ratio and both peaks.
void BM_FullSchemaLoadBesideShell(benchmark::State& state) {
    const auto path = manyTables();
    const std::string shell = "sqlite3 '" + path.string() + "' .schema > /dev/null";
    const std::string ours = "'" + thisProgram() + "' --load-schema '" + path.string() + "' > /dev/null";
    bench::SideBySideRuns runs("sqlite3");
    for (auto _ : state) {
        if (!runs.add(state, bench::timedCommand(ours), bench::timedCommand(shell))) break;
    }
    runs.report(state);
}
BENCHMARK(BM_FullSchemaLoadBesideShell)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

void BM_FiftyIndexes(benchmark::State& state) {
    const auto path = fiftyIndexes();
    CountingDatabase db(path);
    CMLocalDatabaseTable table(&db, "wide");
    int loads = 0;
    connectionsOpened = 0;
    for (auto _ : state) {
        std::optional<SQLiteError> error;
        table.initIndexesInfo(error);
        if (error || table.indexesInfo().size() != 50) {
            state.SkipWithError("index load failed");
            break;
        }
        ++loads;
    }
    state.counters["connections_per_load"] = loads ? static_cast<double>(connectionsOpened) / loads : 0;
}
BENCHMARK(BM_FiftyIndexes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--load-schema") return loadAndShowSchema(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
