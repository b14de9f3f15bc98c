// The Recents screen reloaded with 50 local documents: the whole reload (the list read on its
// queue, the rows made and painted), and the part of it spent on the window's thread.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/CMRecentsManager.h"
#include "browser/ui/RecentsTableViewController.h"
#include "foundation/CobblemereConstants.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Returns false after ten minutes without success. A pass handles events for at most 1 ms before
// the condition is tested again, which keeps the delay between the end of a reload and its being
// noticed small.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 600000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void BM_RecentsReload(benchmark::State& state) {
    const auto documents = static_cast<std::size_t>(state.range(0));
    const fs::path folder = CobblemereConstants::documentsDirectoryURL() / "recents";
    fs::create_directories(folder);
    // The recents are kept in a store of their own, in a file beside the documents, and the
    // callback adds an empty set, so the list holds only what is recorded below.
    UserDefaults store(folder / "standard.json");
    auto recents = CMRecentsManager::make(store, [] { return CMFileItemSet{}; });
    const char* extensions[] = {".db", ".sql"};
    for (std::size_t i = 0; i < documents; ++i) {
        const fs::path file = folder / ("document " + std::to_string(i) + extensions[i % 2]);
        std::ofstream(file) << "content " << i;
        // The file is written and closed before it is recorded, so the manager is given a path
        // that exists.
        recents->addRecentDocument(file);
    }
    // The screen is built only once the manager reports the full number of documents; otherwise
    // the first reloads would work on a shorter list. Nothing has been timed yet, so the benchmark
    // can simply return.
    if (!waitUntil([&] { return recents->recentDocumentURLs().size() == documents; })) {
        state.SkipWithError("the documents were not recorded");
        return;
    }
    Window window;
    window.resize(480, 800);
    auto* screen = new RecentsTableViewController(recents);
    screen->fileListCommon().setAllowedUTIs(
        {CobblemereConstants::databaseTypeIdentifier(), CobblemereConstants::sqlScriptTypeIdentifier()});
    window.setRootViewController(new NavigationController(screen));
    window.show();
    // The result is not looked at here; the row count is checked after the loop.
    waitUntil([&] { return !ProgressHUD::of(screen->progressHUDHost()) && screen->rows().size() == documents; });
    QTreeWidget* tree = screen->tableView()->treeWidget();
    QImage image(tree->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double windowThreadSeconds = 0;
    for (auto _ : state) {
        bool done = false;
        // The completion callback does the window's share of the work: it makes the rows and
        // paints them, with a timer around just those two steps. It captures locals of the
        // iteration by reference, so the iteration has to wait for done before it ends.
        screen->recentsList().reload([&] {
            QElapsedTimer timer;
            timer.start();
            screen->reloadRows(false);
            tree->viewport()->render(&image);
            windowThreadSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
            done = true;
        });
        waitUntil([&] { return done; });
        benchmark::DoNotOptimize(image.constBits());
    }
    // A reload that lost rows would look faster than it is, so the run is marked as failed when
    // the count is off.
    if (screen->rows().size() != documents) state.SkipWithError("not every document was listed");
    // The sum is in seconds and is turned into milliseconds, and kAvgIterations divides it by the
    // iterations: 0.1 s over 50 reloads is shown as 2 ms.
    state.counters["window_thread_ms"] =
        benchmark::Counter(windowThreadSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["rows"] = static_cast<double>(screen->rows().size());
}

// Wall-clock time is used because part of a reload runs away from this thread, and the thread's
// processor time would leave that part out.
BENCHMARK(BM_RecentsReload)
    ->ArgName("documents")
    ->Arg(50)
    ->Iterations(50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cobblemere

int main(int argc, char** argv) {
    // A private home, so the documents folder and settings are the benchmark's own.
    char home[] = "/tmp/cobblemere-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    // HOME is replaced before Qt starts and before the documents folder is first asked for, so no
    // path is worked out from the old value.
    setenv("HOME", home, 1);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR"}) {
        unsetenv(name);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Installed once the application exists and before a benchmark runs, since the reloads hand
    // their results back to this thread.
    cobblemere::installQtMainExecutor();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return 0;
}
