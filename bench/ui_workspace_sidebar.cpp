// Opening the database window on 2,000 tables (8 columns, an index, a foreign key, a CHECK and
// 10 rows each) and 1,000 views: the time until the sidebar has painted its lists, with record
// counts on (the dbstat query and one count per table) and off; and the search per keystroke.
#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "UiBenchSupport.h"
#include "foundation/preferences/Preferences.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "workspace/ui/DatabasePrimaryViewController.h"
#include "workspace/ui/DatabaseViewController.h"

namespace {

using namespace cobblemere;
using namespace cobblemere::bench;

// Times real windows over one generated database. The folder and the file are function-local
// statics, so they are made on the first call and reused by later benchmarks in the same process.
// The two opening benchmarks share one loop that builds and closes a window per iteration, while
// the keystroke benchmark opens a single window before its loop and times only typing.
std::filesystem::path folder() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "cobblemere_bench_ui_workspace";
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

std::filesystem::path databasePath() {
    static const std::filesystem::path path = [] {
        auto file = folder() / "many.db";
        // The path is the same on every run, so a file left by an earlier one would already hold
        // these tables.
        std::filesystem::remove(file);
        std::string script = "BEGIN;";
        for (int i = 0; i < 2000; ++i) {
            const std::string n = std::to_string(i);
            script += linkedTableSchema(i);
            // The recursive query yields k = 1 to 10; k = 3, for example, inserts 'row 3', 3, 4.5
            // and flag 1.
            script += "WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 10) INSERT INTO t" + n +
                      "(name, qty, price, flag) SELECT 'row ' || k, k, k * 1.5, k % 2 FROM c;";
            // Even numbers only, which makes 1,000 views for 2,000 tables.
            if (i % 2 == 0) script += "CREATE VIEW v" + n + " AS SELECT id, name FROM t" + n + " WHERE flag = 1;";
        }
        script += "COMMIT;";
        runScriptOrDie(file, script);
        return file;
    }();
    return path;
}

struct OpenWindow {
    std::unique_ptr<Window> window = std::make_unique<Window>();
    DatabaseViewController* screen = new DatabaseViewController;
    DatabasePrimaryViewController* sidebar = nullptr;

    OpenWindow() {
        screen->setUrl(databasePath());
        window->setRootViewController(screen);
        window->resize(1100, 800);
        window->show();
        sidebar = screen->primaryViewController();
        // An idle sidebar alone would not prove that the tables have arrived, so the full count is
        // awaited as well.
        waitUntil([&] { return !sidebar->isLoading() && sidebar->shownItems(CellSection::table).size() == 2000; });
        // repaint() paints before it returns, where update() would only schedule it, so the
        // painting falls inside the measured time.
        sidebar->tableView()->treeWidget()->viewport()->repaint();  // the painted sidebar
    }
};

void openUntilPainted(benchmark::State& state, bool counts) {
    // Called for its side effect: the file is built before the loop, or the first iteration would
    // be charged for it.
    databasePath();
    Preferences::general().setShowTableRecordCountsWhenOpenDatabase(counts);
    for (auto _ : state) {
        OpenWindow open;
        benchmark::DoNotOptimize(open.sidebar->shownItems(CellSection::view).size());
        state.PauseTiming();
        if (open.sidebar->shownItems(CellSection::view).size() != 1000) state.SkipWithError("wrong view count");
        if (counts && open.sidebar->shownItems(CellSection::table)[0].subTitle == "-") state.SkipWithError("no counts");
        // Closed by hand while the clock is stopped; left to the destructor of open, the window
        // would go after ResumeTiming and be timed.
        open.window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_OpenSidebarCountsOn(benchmark::State& state) { openUntilPainted(state, true); }
void BM_OpenSidebarCountsOff(benchmark::State& state) { openUntilPainted(state, false); }

// One keystroke in the search field: filtering, rebuilding the list and painting it. Types
// "t1234" character by character, then clears it, over and over.
void BM_SearchKeystroke(benchmark::State& state) {
    // Set before the window opens, so that no record counts are asked for while keystrokes are
    // timed.
    Preferences::general().setShowTableRecordCountsWhenOpenDatabase(false);
    OpenWindow open;
    QLineEdit* field = open.sidebar->navigationItem().searchField();
    const std::string word = "t1234";
    std::size_t typed = 0;
    for (auto _ : state) {
        // The length runs 1, 2, 3, 4, 5, 0 and round again, with 0 clearing the field.
        typed = typed == word.size() ? 0 : typed + 1;
        field->setText(QString::fromStdString(word.substr(0, typed)));
        open.sidebar->tableView()->treeWidget()->viewport()->repaint();
    }
}

BENCHMARK(BM_OpenSidebarCountsOn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenSidebarCountsOff)->Unit(benchmark::kMillisecond)->Iterations(3);
// Sixty iterations are ten full rounds of the six steps, so each prefix length weighs the same.
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    cobblemere::bench::usePrivateHome(folder() / "home");
    return cobblemere::bench::runUiBenchmarks(argc, argv);
}
