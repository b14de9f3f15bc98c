// Reloading a large folder: the first load of a list (listing, items, sorting, presenting) and
// a reload that finds nothing changed (listing and one set comparison). Reports the kernel
// watches in use, which must stay at one per listed folder plus the folders holding presented
// items, whatever the number of files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "browser/CMFileList.h"
#include "foundation/CobblemereConstants.h"
#include "platform/DispatchQueue.h"
#include "platform/FolderWatcher.h"
#include "platform/PresenterRegistry.h"

namespace fs = std::filesystem;
using namespace cobblemere;

namespace {

// Returns a folder holding `count` entries, reusing one left by an earlier benchmark in this run
// when its entry count matches and otherwise building it again from nothing.
fs::path folderWith(long count) {
    auto folder = CobblemereConstants::documentsDirectoryURL() / ("bench-" + std::to_string(count));
    if (fs::exists(folder) && static_cast<long>(std::distance(fs::directory_iterator(folder), {})) == count)
        return folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (long i = 0; i < count; ++i) {
        const char* extension = i % 3 == 0 ? ".db" : i % 3 == 1 ? ".sql" : ".csv";
        // Multiplying by the prime 7919 modulo `count` scrambles the creation order without
        // repeating a number, as long as `count` is not a multiple of 7919. With 10000 files, i =
        // 1 makes "File 7919.sql" and i = 2 makes "File 5838.csv". A repeated name could leave
        // fewer files than `count`, and the reuse check above would then fail each time.
        std::ofstream(folder / ("File " + std::to_string((i * 7919) % count) + extension)) << "x";
    }
    return folder;
}

std::shared_ptr<CMFileList> listOf(const fs::path& folder) {
    auto list = CMFileList::make({CobblemereConstants::databaseTypeIdentifier()});
    list->setDirectoryFileItem(CMFileItem::make(folder));
    // Takes no folder argument, so the directory item has to be set first.
    list->observeDirectoryFileItem();
    return list;
}

// Turns the callback-style reload into a blocking call by running the loop until the result
// arrives. A wait that runs out after five minutes gives false, the same as "nothing changed".
bool reload(CMFileList& list) {
    std::optional<bool> changed;
    list.reload([&](bool result) { changed = result; });
    RunLoop::runUntil([&] { return changed.has_value(); }, std::chrono::minutes(5));
    return changed.value_or(false);
}

// `files` is the number of items the list holds, which the callers pass in, not the benchmark's
// argument. The watch counts are read from shared objects, so call this while the list is still
// alive.
void setCounters(benchmark::State& state, long files) {
    state.counters["files"] = static_cast<double>(files);
    state.counters["inotify_watches"] = static_cast<double>(FolderWatcher::shared().watchCount());
    state.counters["presenter_folders"] = static_cast<double>(PresenterRegistry::shared().watchedFolderCount());
}

void BM_FirstLoad(benchmark::State& state) {
    auto folder = folderWith(state.range(0));
    for (auto _ : state) {
        auto list = listOf(folder);
        if (!reload(*list)) state.SkipWithError("the first load reported no change");
        // Reading the counters and destroying the list stay outside the measured time; the next
        // iteration starts from a new list.
        state.PauseTiming();
        setCounters(state, static_cast<long>(list->fileItems().size()));
        list.reset();
        state.ResumeTiming();
    }
}

void BM_UnchangedReload(benchmark::State& state) {
    auto folder = folderWith(state.range(0));
    auto list = listOf(folder);
    // The untimed first load fills the list, so the timed reloads have an unchanged state to
    // compare with.
    reload(*list);
    for (auto _ : state) {
        if (reload(*list)) state.SkipWithError("an unchanged folder reported a change");
    }
    setCounters(state, static_cast<long>(list->fileItems().size()));
}

BENCHMARK(BM_FirstLoad)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnchangedReload)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // Never touch the user's own folders: work in a private home.
    char pattern[] = "/tmp/cobblemere-bench-XXXXXX";
    // mkdtemp writes the final name into `pattern`, which is why it is a writable array.
    if (!::mkdtemp(pattern)) return 1;
    fs::path home(pattern);
    ::setenv("HOME", home.c_str(), 1);
    // Inherited XDG variables would take precedence over HOME, so each is pointed into the private
    // home before any benchmark runs.
    for (auto [name, sub] : {std::pair{"XDG_DATA_HOME", ".local/share"},
                             {"XDG_CONFIG_HOME", ".config"},
                             {"XDG_CACHE_HOME", ".cache"},
                             {"XDG_DOCUMENTS_DIR", "Documents"}}) {
        ::setenv(name, (home / sub).c_str(), 1);
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error_code overload keeps a failed clean-up from throwing after the results are out.
    fs::remove_all(home, ignored);
    return 0;
}
