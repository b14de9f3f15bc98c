// Import of a generated 1,000,000-row CSV (quoted fields with embedded commas, quotes and line
// breaks) into a new table, beside `sqlite3 .import --csv` of the same file. Each run happens
// in a child process, so peak_MiB is that child's peak resident set, the same measure for both.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"

#include "database/CMLocalDatabase.h"
#include "transfer/DataImportCSV.h"

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;

const fs::path& workDir() { return bench::runScratchFolder("bench_csv_import_"); }

const fs::path& csvPath() {
    static const fs::path path = [] {
        fs::path p = workDir() / "rows.csv";
        std::ofstream out(p, std::ios::binary);
        out << "id,name,amount,note\n";
        std::string line;
        for (int i = 0; i < 1000000; ++i) {
            line = std::to_string(i);
            line += ",\"Name ";
            line += std::to_string(i % 9973);
            line += ", Jr.\",";
            line += std::to_string(i * 0.25);
            line += ",\"said \"\"hi\"\"\nthen left, quietly\"\n";
            out << line;
        }
        return p;
    }();
    return path;
}

struct ChildRun {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

template <typename Work>
ChildRun inChild(Work work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ChildRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void report(benchmark::State& state, const ChildRun& run, double& peak) {
    if (!run.ok) state.SkipWithError("the import failed");
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakMiB);
}

void importWith(benchmark::State& state, bool useVirtualTable) {
    const fs::path csv = csvPath();
    double peak = 0;
    for (auto _ : state) {
        const fs::path db = workDir() / "ours.db";
        fs::remove(db);
        { std::ofstream touch(db); }
        report(state, inChild([&] {
                   auto database = std::make_shared<CMLocalDatabase>(db);
                   DataImportCSVSettings settings(DataImportSource::fromFile(csv), false, true, std::nullopt,
                                                  CSVDelimiter::comma, "rows", database, false);
                   try {
                       return DataImportCSV::importNow(settings, useVirtualTable) == 1000000;
                   } catch (...) {
                       return false;
                   }
               }),
               peak);
    }
    state.counters["peak_MiB"] = peak;
}

void BM_ImportCSVReader(benchmark::State& state) { importWith(state, false); }
void BM_ImportVirtualTable(benchmark::State& state) { importWith(state, true); }

void BM_ShellImport(benchmark::State& state) {
    const fs::path csv = csvPath();
    double peak = 0;
    for (auto _ : state) {
        const fs::path db = workDir() / "shell.db";
        fs::remove(db);
        const std::string command = ".import --csv " + csv.string() + " rows";
        report(state, inChild([&] {
                   ::execlp("sqlite3", "sqlite3", db.c_str(), command.c_str(), static_cast<char*>(nullptr));
                   return false;
               }),
               peak);
    }
    state.counters["peak_MiB"] = peak;
}

BENCHMARK(BM_ImportCSVReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportVirtualTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
