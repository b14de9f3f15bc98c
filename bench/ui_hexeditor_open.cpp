// The hex editor on large blobs: opening (to the first painted frame, with the peak resident
// size), one scroll frame at several sizes (its cost must not grow with the size), an insertion
// at the front of 100 MB, and Select All with Copy of 10 MB. Run one opening per process
// (--benchmark_filter) to read its own peak.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <random>
#include <sys/resource.h>

#include "UiBenchSupport.h"
#include "hexeditor/ui/CMHexEditorView.h"
#include "hexeditor/ui/CMHexEditorViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

// The fixed seed gives the same bytes in every run, so results can be compared. A megabyte here is
// 1,000,000 bytes: blob(16) holds 16,000,000, not 16,777,216.
std::vector<std::uint8_t> blob(std::int64_t megabytes) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(megabytes) * 1'000'000);
    std::mt19937 random(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Linux gives ru_maxrss in kilobytes, so 250,000 is returned as 250. It is a high-water mark for
// the whole process and does not drop when memory is freed.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1e3;
}

void BM_OpenBlobToFirstFrame(benchmark::State& state) {
    const double before = peakMegabytes();
    for (auto _ : state) {
        // Making the blob and showing an empty window are left out of the time. The clock covers
        // building the editor, loading the data and drawing the first frame. The peak does include
        // the blob, because before was read ahead of it.
        state.PauseTiming();
        auto bytes = blob(state.range(0));
        Window window;
        auto* root = new ViewController;
        auto* navigation = new NavigationController(root);
        window.setRootViewController(navigation);
        window.resize(800, 600);
        window.show();
        state.ResumeTiming();
        auto* editor = new CMHexEditorViewController;
        // bytes must not be read after this move; each iteration makes its own.
        editor->setPresetData(std::move(bytes));
        editor->setReadonlyMode(false);
        navigation->pushViewController(editor, false);
        // Both conditions matter, since the lines below use the editor's view as well as its
        // loaded data.
        bench::waitUntil([&] { return editor->isViewLoaded() && !editor->isLoading(); });
        QImage frame(editor->hexEditorView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // Rendering into an image draws the frame at once, without waiting for a paint event.
        editor->hexEditorView()->viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        state.counters["peak_RSS_MB"] = peakMegabytes();
        state.counters["before_MB"] = before;
        // The screens are detached while the clock is stopped; the emptied window itself is
        // destroyed after timing resumes.
        window.setRootViewController(nullptr);
        state.ResumeTiming();
    }
    state.counters["blob_MB"] = static_cast<double>(state.range(0));
}

void BM_ScrollFrame(benchmark::State& state) {
    CMHexEditorView view;
    view.resize(800, 600);
    view.setBytes(std::make_shared<const std::vector<std::uint8_t>>(blob(state.range(0))));
    view.model().overwrite(5, 0xEE);  // an edit, painted red
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int maximum = view.verticalScrollBar()->maximum();
    std::int64_t frame = 0;
    for (auto _ : state) {
        // The remainder lies between 0 and maximum, so it fits an int and is a valid scroll
        // position. With a maximum of 9999, frames 0, 1 and 2 go to 0, 7919 and 5838, so
        // successive frames land far apart instead of scrolling by a line.
        view.verticalScrollBar()->setValue(static_cast<int>((frame * 7919) % (maximum + 1)));
        view.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        ++frame;
    }
    state.counters["blob_MB"] = static_cast<double>(state.range(0));
}

void BM_InsertAtTheFront(benchmark::State& state) {
    CMHexByteModel model;
    model.replaceBytes(std::make_shared<const std::vector<std::uint8_t>>(blob(100)));
    // The model is not reset between iterations, so each insertion works on what the earlier ones
    // left. The pieces counter shows the piece count after the last one.
    for (auto _ : state) benchmark::DoNotOptimize(model.insert(0, 0x41));
    state.counters["pieces"] = static_cast<double>(model.pieceCount());
}

void BM_SelectAllAndCopy(benchmark::State& state) {
    CMHexByteModel model;
    model.replaceBytes(std::make_shared<const std::vector<std::uint8_t>>(blob(10)));
    // One overwrite and one insertion come first, so that the copy has to run across edited data
    // and not just the untouched blob.
    model.overwrite(1000, 0);
    model.insert(5000, 1);
    for (auto _ : state) {
        model.selectAll();
        auto text = model.copySelection(CMHexByteModel::Column::hex);
        benchmark::DoNotOptimize(text->data());
    }
}

// A single iteration per size keeps repeated openings from adding to the peak that the case
// reports.
BENCHMARK(BM_OpenBlobToFirstFrame)->Arg(1)->Arg(16)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame)->Arg(1)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertAtTheFront)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectAllAndCopy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cobblemere

int main(int argc, char** argv) { return cobblemere::bench::runUiBenchmarks(argc, argv); }
