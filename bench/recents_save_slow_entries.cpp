// A recent documents' save while 0, 1 or 10 of the entries lie on a slow share (a bindfs mount,
// each status call there held 0.7 s through the bookmark's status call): the first save after the
// share slowed down, and the saves after it (a local document recorded, a file deleted in the
// browser each wait for one). Reports how many of the slow entries stay listed and stored, and
// whether the share was mounted (it needs root and bindfs; otherwise a local folder stands in).
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "browser/CMRecentsManager.h"
#include "foundation/CobblemereConstants.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;
using namespace cobblemere;

namespace {

int systemStatus(const std::string& path, bool followLinks, struct stat& info) {
    const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    return result == 0 ? 0 : errno;
}

// One re-check of every entry, as each save makes; the seconds it took.
double timedSave(CMRecentsManager& recents) {
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    recents.removeRecentDocuments({}, [&] { done = true; });
    while (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RecentsSaveWithSlowEntries(benchmark::State& state) {
    const long slowCount = state.range(0);
    static int round = 0;
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / ("bench-" + std::to_string(++round));
    const fs::path slow = documents / "Slow", source = documents / ".slow-source";
    fs::create_directories(slow);
    fs::create_directories(source);
    const bool mounted = std::system(("bindfs " + source.string() + " " + slow.string() + " 2>/dev/null").c_str()) == 0;
    PropertyValue::Array entries;
    for (long i = 0; i < 5; ++i) {
        const fs::path local = documents / ("local" + std::to_string(i) + ".db");
        std::ofstream(local) << "x";
        entries.emplace_back(*FileBookmark::create(local));
    }
    for (long i = 0; i < slowCount; ++i) {
        const fs::path file = slow / ("s" + std::to_string(i) + ".db");
        std::ofstream(file) << "x";
        entries.emplace_back(*FileBookmark::create(file));
    }
    UserDefaults store(documents / "standard.json");
    store.set(CMRecentsManager::storageKey, PropertyValue(entries));
    auto recents = CMRecentsManager::make(store, [] { return CMFileItemSet{}; });

    const std::string root = slow.string() + "/";
    FileBookmark::setStatusCallForTesting([root](const std::string& path, bool followLinks, struct stat& info) {
        if (path.rfind(root, 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return systemStatus(path, followLinks, info);
    });
    double first = 0, later = 0;
    long laterCount = 0;
    for (auto _ : state) {
        first = timedSave(*recents);
        for (int i = 0; i < 3; ++i, ++laterCount) later += timedSave(*recents);
        state.SetIterationTime(first);
    }
    FileBookmark::setStatusCallForTesting({});
    const auto listed = static_cast<long>(recents->recentDocumentURLs().size()) - 5;
    const auto stored = static_cast<long>(store.arrayValue(CMRecentsManager::storageKey)->size()) - 5;
    state.counters["first_save_s"] = first;
    state.counters["later_save_s"] = laterCount ? later / double(laterCount) : 0;
    state.counters["slow_listed"] = double(listed);
    state.counters["slow_stored"] = double(stored);
    state.counters["share_mounted"] = mounted ? 1 : 0;
    // Hung looks finish before the next case.
    std::this_thread::sleep_for(std::chrono::seconds(3 + slowCount));
    recents.reset();
    if (mounted) std::system(("umount " + slow.string()).c_str());
    fs::remove_all(documents);
}
BENCHMARK(RecentsSaveWithSlowEntries)->Arg(0)->Arg(1)->Arg(10)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // A home of its own: the documents folder and the stores are made there.
    char home[] = "/tmp/cobblemere-bench-XXXXXX";
    if (!::mkdtemp(home)) return 1;
    ::setenv("HOME", home, 1);
    ::setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(home);
    return 0;
}
