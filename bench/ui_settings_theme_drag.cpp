// A colour drag in the theme editor: 200 steps of the live colour picker on the keyword colour,
// while a 10,000-line SQL editor shows the same theme. Each sample is one picker step handled:
// the theme stored and announced, the editor re-coloured and repainted. Reports the median, the
// 95th percentile and the worst step.
#include <QApplication>
#include <QColorDialog>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "UiBenchSupport.h"
#include "editor/ui/CMQueryTextView.h"
#include "foundation/preferences/CMTextAppearance.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/ui/TextAppearanceQt.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "settings/ui/ThemeDetailTableViewController.h"

namespace {

using namespace cobblemere;

constexpr int kLines = 10000;
constexpr int kSteps = 200;

std::string script() {
    std::string text;
    for (int i = 0; i < kLines; ++i) {
        const std::string n = std::to_string(i);
        text +=
            "SELECT id, 'name " + n + "', total * 1.5 FROM orders_" + n + " WHERE id > " + n + "; -- line " + n + "\n";
    }
    return text;
}

void BM_ColourDragRecoloursEditor(benchmark::State& state) {
    CMTextAppearance theme = CMTextAppearance::lightAppearance();
    theme.textAppearanceName = "Drag";
    theme.creationTime = 10;
    theme.saveToThemes();
    Preferences::fontAndColor().setLightModeThemeName("Drag");

    CMQueryTextView editor;
    editor.resize(1000, 700);
    editor.setPlainText(script());
    editor.show();
    cobblemere::bench::waitUntil([&] { return editor.textAppearance().textAppearanceName == "Drag"; });

    auto* screen = new ThemeDetailTableViewController(Preferences::fontAndColor().textAppearances().at("Drag"));
    Window window;
    window.setRootViewController(new NavigationController(screen));
    window.resize(520, 640);
    window.show();
    QCoreApplication::processEvents();
    screen->didSelectRow(*screen->tableView(), {0, 1});  // the keyword row opens the picker
    QColorDialog* picker = screen->colorPicker();
    if (!picker) {
        state.SkipWithError("the keyword row opened no colour picker");
        return;
    }

    std::vector<double> steps;
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            const QColor colour = QColor::fromHsv((i * 360 / kSteps) % 360, 200, 180 + (i % 2) * 20);
            const auto start = std::chrono::steady_clock::now();
            picker->setCurrentColor(colour);
            QCoreApplication::processEvents();
            editor.viewport()->repaint();
            const auto stop = std::chrono::steady_clock::now();
            // A step that did not reach the editor measures nothing.
            if (toQColor(editor.textAppearance().keywordColor).name() != colour.name()) {
                state.SkipWithError("a colour step did not reach the editor");
                return;
            }
            steps.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        }
    }
    picker->hide();
    std::sort(steps.begin(), steps.end());
    state.counters["lines"] = kLines;
    state.counters["steps"] = static_cast<double>(steps.size());
    state.counters["p50_ms"] = steps[steps.size() / 2];
    state.counters["p95_ms"] = steps[steps.size() * 95 / 100];
    state.counters["max_ms"] = steps.back();
}
BENCHMARK(BM_ColourDragRecoloursEditor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    const cobblemere::bench::ScratchFolder home("cm_bench_theme_drag_");
    cobblemere::bench::usePrivateHome(home.path());
    return cobblemere::bench::runUiBenchmarks(argc, argv);
}
