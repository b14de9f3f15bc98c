// A folder of 3,000 small files moved to another file system by the browser's move, beside
// `mv` followed by `sync -f` on the destination doing the same in the same run (mv alone leaves
// the copy in memory; the move makes it durable before it removes the source). The counter
// `vs_mv_sync` is the move's time over theirs; the goal is at most 1.5.
//
// The files come from CM_BENCH_OTHER_FS (default /dev/shm, a tmpfs) and go to the system's
// temporary folder, which must be on another file system (a disk, where flushing costs).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "browser/CompanionFileOperations.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

constexpr int fileCount = 3000;

void makeSmallFiles(const fs::path& folder) {
    const std::string bytes(1500, 'x');
    for (int i = 0; i < fileCount; ++i) {
        const fs::path sub = folder / ("d" + std::to_string(i / 100));
        fs::create_directories(sub);
        std::ofstream(sub / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << bytes << i;
    }
}

fs::path otherFileSystem() {
    const char* chosen = std::getenv("CM_BENCH_OTHER_FS");
    return chosen && *chosen ? fs::path(chosen) : fs::path("/dev/shm");
}

void BM_CrossFileSystemMove(benchmark::State& state) {
    bench::ScratchFolder scratch("bench_cross_fs_move_");
    const fs::path other = otherFileSystem();
    struct stat here {
    }, there{};
    if (::stat(scratch.path().c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev) {
        state.SkipWithError("CM_BENCH_OTHER_FS must name a folder on another file system");
        return;
    }
    const fs::path origin = bench::makeScratchFolder((other / "bench_cross_fs_move_").c_str());
    const fs::path destination = scratch.path();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const fs::path source = origin / "Project";
        makeSmallFiles(source);
        ::sync();
        const auto start = std::chrono::steady_clock::now();
        const auto error = CompanionFileOperations::moveItem(source, destination / "Project");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (error) {
            state.SkipWithError(error->message.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        ours += seconds;
        fs::remove_all(destination / "Project");

        makeSmallFiles(source);
        ::sync();
        const auto mv = bench::timedCommand("sh -c 'mv \"" + source.string() + "\" \"" + destination.string() +
                                            "/Project\" && sync -f \"" + destination.string() + "/Project\"'");
        if (!mv.ok) {
            state.SkipWithError("mv or sync failed");
            break;
        }
        theirs += mv.seconds;
        fs::remove_all(destination / "Project");
    }
    std::error_code ignored;
    fs::remove_all(origin, ignored);
    state.counters["mv_sync_s"] = benchmark::Counter(theirs / static_cast<double>(state.iterations()));
    state.counters["vs_mv_sync"] = benchmark::Counter(theirs > 0 ? ours / theirs : 0);
}
BENCHMARK(BM_CrossFileSystemMove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace cobblemere

BENCHMARK_MAIN();
