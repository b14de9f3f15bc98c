// The fixed start of a command, which scripts pay once per call: `cobblemere run-query … --query
// 'select 1'` and `cobblemere list-folders`, each beside `sqlite3 FILE 'select 1'`. Every
// program runs alone under /usr/bin/time (so the peak is its own); the counters give both mean
// times, their ratio and both peaks, and "harness_ms", the time of the same harness running
// `true`, which both times include ("net_ratio" leaves it out of both).
// The executable measured: $COBBLEMERE_BINARY, else `cobblemere` in the build folder above this
// program. Measure a release build (RelWithDebInfo, as `./run` builds it).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "browser/CMExternalFilesManager.h"

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;

fs::path cobblemereBinary() {
    if (const char* given = std::getenv("COBBLEMERE_BINARY")) return given;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "cobblemere";
}

const fs::path& folder() {
    static const fs::path made = [] {
        const fs::path path = bench::runScratchFolder("cm_bench_cli_start_");
        bench::runScriptOrDie(path / "f.db", "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
        // The command's own settings (XDG_CONFIG_HOME, set above) bookmark the folder.
        CMExternalFilesManager::shared().addExternalURL(path, false);
        return path;
    }();
    return made;
}

void startBesideShell(benchmark::State& state, const std::string& arguments) {
    const std::string ours = "'" + cobblemereBinary().string() + "' " + arguments + " >/dev/null";
    const std::string theirs = "sqlite3 '" + (folder() / "f.db").string() + "' 'select 1' >/dev/null";
    bench::SideBySideRuns runs("sqlite3");
    double harness = 0, oursTotal = 0, theirsTotal = 0;
    for (auto _ : state) {
        const auto ourRun = bench::timedCommand(ours);
        const auto theirRun = bench::timedCommand(theirs);
        const auto emptyRun = bench::timedCommand("true");
        if (!runs.add(state, ourRun, theirRun)) break;
        oursTotal += ourRun.seconds;
        theirsTotal += theirRun.seconds;
        harness += emptyRun.seconds;
    }
    runs.report(state);
    const double n = static_cast<double>(state.iterations());
    if (n == 0) return;
    state.counters["harness_ms"] = 1000 * harness / n;
    if (theirsTotal > harness) state.counters["net_ratio"] = (oursTotal - harness) / (theirsTotal - harness);
}

void BM_RunQuerySelectOne(benchmark::State& state) {
    startBesideShell(state, "run-query --folder '" + folder().string() + "' --database f.db --query 'select 1'");
}
BENCHMARK(BM_RunQuerySelectOne)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_ListFolders(benchmark::State& state) {
    folder();
    startBesideShell(state, "list-folders");
}
BENCHMARK(BM_ListFolders)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
