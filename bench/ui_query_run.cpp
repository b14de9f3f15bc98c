// "SELECT * FROM t" over 1,000,000 rows run from the SQL editor of the query screen, until the
// results pane has painted its first rows, beside the sqlite3 shell reading the same rows.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "database/CMLocalDatabase.h"
#include "editor/ui/CMTextView.h"
#include "grid/ui/SpreadsheetView.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryResultViewController.h"
#include "query/ui/ResultsViewController.h"

namespace {

using namespace cobblemere;

constexpr int kRows = 1'000'000;

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "cobblemere_bench_query_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return path;
}

std::filesystem::path databasePath() {
    static const std::filesystem::path path = [] {
        auto file = folder() / "rows.db";
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
        const std::string script =
            "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, score REAL, note TEXT);"
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(kRows) + ")"
            " INSERT INTO t SELECT i, 'name ' || i, i * 0.5, CASE WHEN i % 3 = 0 THEN NULL ELSE 'note' END FROM c;";
        if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        sqlite3_close(db);
        return file;
    }();
    return path;
}

long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_RunSelectAllFromEditor(benchmark::State& state) {
    databasePath();
    auto database = std::make_shared<CMLocalDatabase>(databasePath());
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        auto* screen = new QueryResultViewController();
        screen->queryEditor()->setDatabase(database);
        screen->queryEditor()->setPresetText("SELECT * FROM t");
        window->setRootViewController(new NavigationController(screen));
        window->resize(1000, 700);
        window->show();
        screen->loadQueryEditor();
        waitUntil([&] { return !ProgressHUD::of(screen->progressHUDHost()); });
        state.ResumeTiming();

        screen->runQuery();
        waitUntil([&] {
            return !ProgressHUD::of(screen->progressHUDHost()) && !screen->resultsViewController()->sqliteResults().empty();
        });
        screen->resultsViewController()->spreadsheetView()->viewport()->repaint();  // the first painted rows

        state.PauseTiming();
        if (screen->resultsViewController()->model().numberOfRows(1) != kRows) state.SkipWithError("rows missing");
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = static_cast<double>(peakKilobytes()) / 1024.0;
}

// The pane's share: handing the 1,000,000-row result of the same statement to the results pane
// until the grid has painted.
void BM_HandOverToPane(benchmark::State& state) {
    auto database = std::make_shared<CMLocalDatabase>(databasePath());
    std::optional<SQLiteError> error;
    auto results = database->executeSQLWithoutPrepare("SELECT * FROM t", error);
    if (!results) {
        state.SkipWithError("query failed");
        return;
    }
    auto window = std::make_unique<Window>();
    auto* screen = new QueryResultViewController();
    window->setRootViewController(new NavigationController(screen));
    window->resize(1000, 700);
    window->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        screen->showResults(*results);
        screen->resultsViewController()->spreadsheetView()->viewport()->repaint();
        state.PauseTiming();
        screen->showResults({});
        state.ResumeTiming();
    }
}

// The reference: the sqlite3 shell printing the same rows to /dev/null.
void BM_Sqlite3Shell(benchmark::State& state) {
    const std::string command = "sqlite3 '" + databasePath().string() + "' 'select * from t' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_Sqlite3Shell)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunSelectAllFromEditor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HandOverToPane)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto home = folder() / "home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    QApplication app(argc, argv);
    installQtMainExecutor();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}
