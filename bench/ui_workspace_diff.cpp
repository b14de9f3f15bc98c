// The Diff Result screen on the 1,000,000-row pair of the comparison engine's benchmark, side by
// side with sqldiff writing the same comparison to /dev/null: the time from pushing the screen
// until its text is shown and painted, the memory the screen took above what the process held
// before (its peak and what it still holds while showing the text), and the longest stall of
// the UI thread meanwhile. The cases: the change script, the summary, and a long output: the
// whole table dumped, compared with an empty database (about 93 MB of INSERTs).
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "DiffBenchPair.h"
#include "UiBenchSupport.h"
#include "editor/ui/CMTextView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "workspace/ui/DatabaseDiffOutputViewController.h"

namespace {

using namespace cobblemere;
using namespace cobblemere::bench;
namespace fs = std::filesystem;

struct Files {
    DiffBenchPair pair;
    fs::path empty = pair.folder.path() / "empty.db";
    Files() { runScriptOrDie(empty, "PRAGMA user_version = 1;"); }
};

Files& files() {
    static Files instance;
    return instance;
}

struct Comparison {
    fs::path first, second;
    std::string table;  // empty: all tables
    bool summary = false;
};

struct Shown {
    double seconds = 0;
    double firstTextSeconds = 0;  // until the first lines show
    double peakMiB = 0;           // above the resident set before the screen
    double heldMiB = 0;           // still held while the text shows
    double stallMs = 0;           // the longest time the UI thread did not turn
    double textMiB = 0;
    bool ok = false;
};

Shown showOutput(const Comparison& c) {
    Shown shown;
    resetPeak();
    const double before = residentMegabytes();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, stall = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        stall = std::max(stall, now - last);
        last = now;
    });
    ticker.start();

    auto window = std::make_unique<Window>();
    auto* output = new DatabaseDiffOutputViewController;
    output->url1 = c.first;
    output->url2 = c.second;
    output->tableName = c.table;
    output->onlyShowSummary = c.summary;
    window->setRootViewController(new NavigationController(output));
    window->resize(1000, 700);
    window->show();
    waitUntil([&] { return output->isViewLoaded() && !output->textView()->document()->isEmpty(); });
    output->textView()->viewport()->repaint();
    shown.firstTextSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    waitUntil([&] { return !output->isRunning(); });
    output->textView()->viewport()->repaint();
    shown.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    stall = std::max(stall, clock.elapsed() - last);
    ticker.stop();

    shown.peakMiB = peakMegabytes() - before;
    shown.heldMiB = residentMegabytes() - before;
    shown.stallMs = static_cast<double>(stall);
    const QString text = output->textView()->toPlainText();
    shown.textMiB = static_cast<double>(text.toUtf8().size()) / (1024.0 * 1024.0);
    shown.ok = !text.isEmpty() && !text.startsWith("cannot") && text.contains(c.summary ? ": " : "COMMIT;");
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shown;
}

// sqldiff under /usr/bin/time, which reports the peak resident set of sqldiff alone (a child
// forked from this large process would count its pages too).
bool sqldiffToDevNull(const Comparison& c, const fs::path& peakFile) {
    if (!std::freopen("/dev/null", "w", stdout)) return false;
    const char* time = "/usr/bin/time";
    if (c.summary) {
        ::execl(time, time, "-f", "%M", "-o", peakFile.c_str(), "sqldiff", "--summary", c.first.c_str(),
                c.second.c_str(), static_cast<char*>(nullptr));
    } else if (!c.table.empty()) {
        ::execl(time, time, "-f", "%M", "-o", peakFile.c_str(), "sqldiff", "--table", c.table.c_str(), c.first.c_str(),
                c.second.c_str(), static_cast<char*>(nullptr));
    } else {
        ::execl(time, time, "-f", "%M", "-o", peakFile.c_str(), "sqldiff", c.first.c_str(), c.second.c_str(),
                static_cast<char*>(nullptr));
    }
    return false;
}

double peakKiBIn(const fs::path& file) {
    std::ifstream in(file);
    double kib = 0;
    in >> kib;
    return kib;
}

// Each iteration shows the screen and runs sqldiff one after the other, so a drifting load
// weighs on both alike; the time reported is ours.
void sideBySide(benchmark::State& state, const Comparison& c) {
    double ours = 0, first = 0, theirs = 0, peak = 0, held = 0, stall = 0, text = 0, theirsPeak = 0;
    const fs::path peakFile = files().pair.folder.path() / "sqldiff-peak.txt";
    for (auto _ : state) {
        const Shown shown = showOutput(c);
        const ChildRun reference = inChild([&c, &peakFile] { return sqldiffToDevNull(c, peakFile); });
        if (!shown.ok || !reference.ok) {
            state.SkipWithError(shown.ok ? "sqldiff failed" : "the screen showed no comparison");
            return;
        }
        state.SetIterationTime(shown.seconds);
        ours += shown.seconds;
        first += shown.firstTextSeconds;
        theirs += reference.seconds;
        peak = std::max(peak, shown.peakMiB);
        held = std::max(held, shown.heldMiB);
        stall = std::max(stall, shown.stallMs);
        text = shown.textMiB;
        theirsPeak = std::max(theirsPeak, peakKiBIn(peakFile) / 1024.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1000 * ours / n;
    state.counters["first_text_ms"] = 1000 * first / n;
    state.counters["sqldiff_ms"] = 1000 * theirs / n;
    state.counters["ratio"] = ours / theirs;
    state.counters["view_peak_MiB"] = peak;
    state.counters["view_held_MiB"] = held;
    state.counters["ui_stall_ms"] = stall;
    state.counters["text_MiB"] = text;
    state.counters["sqldiff_peak_MiB"] = theirsPeak;
}

void BM_DiffScreenScript(benchmark::State& state) {
    sideBySide(state, {files().pair.first, files().pair.second, "", false});
}
void BM_DiffScreenSummary(benchmark::State& state) {
    sideBySide(state, {files().pair.first, files().pair.second, "", true});
}
void BM_DiffScreenWholeTableDump(benchmark::State& state) {
    sideBySide(state, {files().empty, files().pair.first, "items", false});
}

BENCHMARK(BM_DiffScreenScript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DiffScreenSummary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DiffScreenWholeTableDump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    const fs::path home = makeScratchFolder("cm-bench-ui-diff-");
    cobblemere::bench::usePrivateHome(home);
    const int status = cobblemere::bench::runUiBenchmarks(argc, argv);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return status;
}
