// The comparison engine side by side with sqldiff on a generated pair of 1,000,000 rows
// (1% updated, 0.5% deleted, 0.5% inserted): the change script (written to /dev/null as it is
// made, in the order that always applies) and the summary. Each run happens in a child process,
// so peak_MiB is that child's peak resident set, the same measure for both tools.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BenchSupport.h"
#include "DiffBenchPair.h"
#include "workspace/SQLiteDiff.h"

namespace {

using namespace cobblemere;
using Pair = bench::DiffBenchPair;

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
