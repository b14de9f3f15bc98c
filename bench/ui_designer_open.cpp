// The schema designer on a table of 500 columns with 50 indexes and 1,000 rows: opening it (two
// model loads and the Fields page painted), switching between pages, and the sqlite3 shell's
// reading of the same schema (table_xinfo, index_list and index_xinfo of every index) for scale.
#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "UiBenchSupport.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "designer/CMAlterTable.h"
#include "designer/ui/AlterTableContentEditTableViewController.h"
#include "designer/ui/CMAlterTableViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

namespace {

using namespace cobblemere;
using namespace cobblemere::bench;

// The static lambda runs on the first call only, so the file is built once per process and later
// calls just return its path. A benchmark that calls this before its loop keeps the building out
// of its timings.
std::filesystem::path databasePath() {
    static const std::filesystem::path path = [] {
        auto file = runScratchFolder("cobblemere_bench_ui_designer") / "wide.db";
        std::string script = "BEGIN; CREATE TABLE wide(id INTEGER PRIMARY KEY";
        // With id, c1 to c499 make 500 columns. Numbers divisible by 3 are INTEGER NOT NULL
        // DEFAULT 0 and the rest TEXT; without the default, the INSERT below, which names only id,
        // c1 and c2, would fail.
        for (int i = 1; i < 500; ++i)
            script += ", c" + std::to_string(i) + (i % 3 ? " TEXT" : " INTEGER NOT NULL DEFAULT 0");
        script += ");";
        // Index i covers columns 9i+1 and 9i+2, so wide_i0 takes c1 and c2, and wide_i49 takes
        // c442 and c443. More indexes or a wider step must stay within c499.
        for (int i = 0; i < 50; ++i) {
            script += "CREATE INDEX wide_i" + std::to_string(i) + " ON wide(c" + std::to_string(i * 9 + 1) + ", c" +
                      std::to_string(i * 9 + 2) + " DESC);";
        }
        // The recursion gives k from 1 to 1000, so row 7 holds id 7, 'a7' and 'b7'. The remaining
        // columns get 0 or NULL.
        script +=
            "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1000) "
            "INSERT INTO wide(id, c1, c2) SELECT k, 'a' || k, 'b' || k FROM n; COMMIT;";
        runScriptOrDie(file, script);
        return file;
    }();
    return path;
}

// designer is a plain pointer that this struct never deletes, so read it before window is reset.
// Members are destroyed in reverse order, which lets the window go before the database reference.
struct OpenDesigner {
    std::shared_ptr<CMLocalDatabase> database = std::make_shared<CMLocalDatabase>(databasePath());
    std::unique_ptr<Window> window = std::make_unique<Window>();
    CMAlterTableViewController* designer = nullptr;

    OpenDesigner() {
        std::optional<SQLiteError> error;
        auto table = CMLocalDatabaseTable::makeForLocalDatabase(*database, "wide", error);
        designer = static_cast<CMAlterTableViewController*>(makeAlterTableViewController(table, {}));
        window->setRootViewController(new NavigationController(designer));
        window->resize(1100, 800);
        window->show();
        paint();
    }
    void paint() {
        auto* page = dynamic_cast<TableViewController*>(designer->contentViewController());
        // repaint() draws before it returns, unlike update(), so the painting falls inside the
        // measured time. When the current page is not a TableViewController the cast gives null
        // and only pending events are handled.
        if (page) page->tableView()->treeWidget()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
};

void BM_OpenDesigner(benchmark::State& state) {
    databasePath();
    for (auto _ : state) {
        OpenDesigner open;
        state.PauseTiming();
        if (!open.designer->alterTable() || open.designer->alterTable()->fieldInfos.size() != 500 ||
            open.designer->alterTable()->indexesInfo.size() != 50)
            state.SkipWithError("model not loaded");
        // The window is torn down while the clock is stopped. The destructor of open runs after
        // timing resumes, with only the database reference left to drop.
        open.window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// One page switch: the new page made and filled from the model; DDL waits for its read.
void BM_SwitchPages(benchmark::State& state) {
    OpenDesigner open;
    // The index wraps round these five entries, so the 25 registered iterations make five full
    // rounds and each round weighs the pages alike. Changing the list length calls for a matching
    // iteration count.
    const std::int64_t pages[] = {0, 3, 6, 0, 7};
    std::size_t next = 0;
    for (auto _ : state) {
        const std::int64_t page = pages[next++ % std::size(pages)];
        open.designer->segmentedView()->setSelectedIndex(page, false);
        // The wait is timed on purpose: the page counts as switched only once its progress HUD is
        // gone.
        if (page == open.designer->ddlItemIndex()) {
            waitUntil([&] { return !ProgressHUD::of(open.designer->navigationController()->view()); });
        }
        open.paint();
    }
}

// The shell reading what the two loads read, once: columns, index list and index columns.
void BM_ShellReadsTheSchema(benchmark::State& state) {
    // The last query joins each index to its own columns. Every index yields its two key columns
    // and the rowid, so 50 indexes give 150 rows.
    const std::string command =
        "sqlite3 '" + databasePath().string() +
        "' \"SELECT * FROM pragma_table_xinfo('wide'); SELECT * FROM pragma_index_list('wide'); "
        "SELECT * FROM pragma_index_list('wide') l, pragma_index_xinfo(l.name);\" > /dev/null";
    runCommandPerIteration(state, command);
}

BENCHMARK(BM_OpenDesigner)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SwitchPages)->Unit(benchmark::kMillisecond)->Iterations(25);
BENCHMARK(BM_ShellReadsTheSchema)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    cobblemere::bench::usePrivateHome(runScratchFolder("cobblemere_bench_ui_designer") / "home");
    return cobblemere::bench::runUiBenchmarks(argc, argv);
}
