// The folder screen over folders of 10,000 and 50,000 files: the time from showing the folder to
// its first painted rows, and the cost of one scroll frame, which must not grow with the folder
// (each row's attributes are read once per reload, off the main thread, never while painting).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/ui/CMFileListBrowser.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// An existing folder is returned untouched, so the benchmarks share one folder per size and pay
// for its files once. The extension follows i modulo 5: of 10,000 files, 2,000 get each extension.
// A change to the extensions or contents takes effect only in a fresh home.
fs::path folderOf(std::int64_t files) {
    const fs::path folder = CobblemereConstants::documentsDirectoryURL() / ("files-" + std::to_string(files));
    if (fs::exists(folder)) return folder;
    fs::create_directories(folder);
    const char* extensions[] = {".db", ".sql", ".csv", ".cmfilter", ".db-wal"};
    for (std::int64_t i = 0; i < files; ++i) {
        std::ofstream(folder / ("file " + std::to_string(i) + extensions[i % 5])) << "content " << i;
    }
    return folder;
}

// Pumps events until the condition holds or ten minutes have passed, and returns false in the
// second case. The condition is tested first, so one that already holds returns at once. It must
// be called on the thread that owns the event loop.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 600000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Shown {
    Window window;
    CMFileListBrowser* browser = nullptr;
    explicit Shown(const fs::path& folder, std::size_t files) {
        window.resize(480, 800);
        browser = new CMFileListBrowser();
        browser->setDirectory(folder);
        browser->fileListCommon().setAllowedUTIs({CobblemereConstants::databaseTypeIdentifier()});
        window.setRootViewController(new NavigationController(browser));
        window.show();
        // Waits for one row per file in the folder, although only databases are an allowed type;
        // the list is expected to hold the other files too. The missing progress display alone
        // would not prove that the rows are in.
        waitUntil([&] { return !ProgressHUD::of(browser->progressHUDHost()) && browser->rows().size() == files; });
    }
};

void BM_FolderFirstPaintedRows(benchmark::State& state) {
    const std::int64_t files = state.range(0);
    const fs::path folder = folderOf(files);
    for (auto _ : state) {
        Shown shown(folder, static_cast<std::size_t>(files));
        QImage image(shown.window.size(), QImage::Format_ARGB32_Premultiplied);
        // render() paints straight away into the image, so the first rows are drawn within the
        // timed part without waiting for a paint event.
        shown.window.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        // Letting go of a screen with up to 50,000 rows is kept off the clock, along with the
        // deletions it defers.
        shown.window.setRootViewController(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_FolderScrollFrame(benchmark::State& state) {
    const std::int64_t files = state.range(0);
    Shown shown(folderOf(files), static_cast<std::size_t>(files));
    QTreeWidget* tree = shown.browser->tableView()->treeWidget();
    QScrollBar* bar = tree->verticalScrollBar();
    // The image is made once and reused, so a frame's time holds no allocation of its pixels.
    QImage image(tree->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // With a scroll maximum of 9,999 the positions run 0, 7919, 5838, 3757 and so on. As 7919 is
    // prime and does not divide 10,000, each position comes up once before one repeats. Adding 1
    // to the maximum makes the last position reachable and avoids a division by zero when there is
    // nothing to scroll.
    std::int64_t frame = 0;
    for (auto _ : state) {
        // Jump through the whole list, so no frame shows rows painted before.
        bar->setValue(static_cast<int>((frame * 7919) % (bar->maximum() + 1)));
        tree->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        ++frame;
    }
}

// For reference: the folder model's own reload, which the first rows wait for.
void BM_FolderModelReload(benchmark::State& state) {
    const std::int64_t files = state.range(0);
    const fs::path folder = folderOf(files);
    for (auto _ : state) {
        // A new list per iteration makes the reload start with nothing kept from the one before.
        auto list = CMFileList::make({CobblemereConstants::databaseTypeIdentifier()});
        list->setDirectoryFileItem(CMFileItem::make(folder));
        bool done = false;
        // The callback writes to a local variable by reference, so the wait below must not end
        // before it has run.
        list->reload([&](bool) { done = true; });
        waitUntil([&] { return done; });
    }
}

BENCHMARK(BM_FolderModelReload)
    ->ArgName("files")
    ->Arg(10'000)
    ->Arg(50'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderFirstPaintedRows)
    ->ArgName("files")
    ->Arg(10'000)
    ->Arg(50'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// No iteration count is fixed here: a frame is short, so the library chooses how many it needs for
// a steady figure. Comparing the two sizes shows whether the cost grows with the folder.
BENCHMARK(BM_FolderScrollFrame)->ArgName("files")->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cobblemere

int main(int argc, char** argv) {
    // A private home, so the documents folder and settings are the benchmark's own.
    char home[] = "/tmp/cobblemere-bench-XXXXXX";
    // mkdtemp replaces the X's in place, which is why home is a writable array and not a pointer
    // to a literal.
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    // Inherited XDG paths would take precedence over HOME and lead back to the user's own folders.
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR"}) {
        unsetenv(name);
    }
    // The final 0 keeps a platform the caller has already chosen. It must be set before
    // QApplication is constructed, which is when Qt picks its platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    cobblemere::installQtMainExecutor();
    // Initialize takes the flags it knows out of argv, so whatever remains is a mistyped option
    // and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    // The overload with an error code does not throw, so a failed clean-up leaves the exit status
    // at 0.
    std::filesystem::remove_all(home, error);
    return 0;
}
