// Start-up to the first painted browser window with 1,000 files in the documents folder.
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>

#include "UiBenchSupport.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowseSplitViewController.h"
#include "browser/ui/CMFileListBrowserCommon.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/MainExecutor.h"

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;

// The extension follows i modulo 4, so file 5 is "file 5.sql". Writing to an existing name
// truncates it, so a repeated call leaves the same set of files and the row count the benchmark
// waits for stays right.
void fillDocuments(int count) {
    const fs::path docs = CobblemereConstants::documentsDirectoryURL();
    static const char* extensions[] = {".db", ".sql", ".csv", ".cmfilter"};
    for (int i = 0; i < count; ++i) {
        std::ofstream(docs / ("file " + std::to_string(i) + extensions[i % 4])) << "x";
    }
}

void BM_StartToFirstPaintedBrowser(benchmark::State& state) {
    fillDocuments(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        AppDelegate delegate;
        auto* window = new MainWindow();
        delegate.setWindow(window);
        delegate.didFinishLaunching();
        window->makeKeyAndVisible();
        CMFileListBrowserCommon* list = delegate.rootBrowser()->browseSplitViewController()->currentFileListBrowser();
        QElapsedTimer timer;
        timer.start();
        // The rows arrive through the event loop, so it is pumped here in slices of at most 5 ms.
        // The 30-second limit keeps a list that stays short from hanging the run.
        while (list->rows().size() < static_cast<std::size_t>(state.range(0)) && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // The loop above also ends on its time limit, so the count is tested again to tell the two
        // endings apart.
        if (list->rows().size() < static_cast<std::size_t>(state.range(0))) state.SkipWithError("rows never arrived");
        benchmark::DoNotOptimize(window->grab());  // the first paint
        state.PauseTiming();
        delete window;
        // Flushes pending deleteLater() calls while the clock is stopped, so they do not land in
        // the next iteration's time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstPaintedBrowser)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The home has to be switched before a benchmark asks for the documents folder.
    cobblemere::bench::usePrivateHome(cobblemere::bench::makeScratchFolder("cobblemere-bench-"));
    return cobblemere::bench::runUiBenchmarks(argc, argv);
}
