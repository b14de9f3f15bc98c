// Opening the database window on 2,000 tables (8 columns, an index, a foreign key, a CHECK and
// 10 rows each) and 1,000 views: the time until the sidebar has painted its lists, with record
// counts on (the dbstat query and one count per table) and off; and the search per keystroke.
#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/preferences/Preferences.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "workspace/ui/DatabasePrimaryViewController.h"
#include "workspace/ui/DatabaseViewController.h"

namespace {

using namespace cobblemere;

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
        std::filesystem::remove(file);
        std::string script = "BEGIN;";
        for (int i = 0; i < 2000; ++i) {
            const std::string n = std::to_string(i), parent = std::to_string(i == 0 ? 0 : i - 1);
            script += "CREATE TABLE t" + n +
                      "(id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INTEGER DEFAULT 0, price REAL CHECK (price >= 0), "
                      "note TEXT COLLATE NOCASE, created TEXT DEFAULT CURRENT_TIMESTAMP, flag INTEGER, parent INTEGER "
                      "REFERENCES t" + parent + "(id) ON DELETE CASCADE);";
            script += "CREATE INDEX t" + n + "_name ON t" + n + "(name, qty DESC);";
            script += "WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 10) INSERT INTO t" + n +
                      "(name, qty, price, flag) SELECT 'row ' || k, k, k * 1.5, k % 2 FROM c;";
            if (i % 2 == 0) script += "CREATE VIEW v" + n + " AS SELECT id, name FROM t" + n + " WHERE flag = 1;";
        }
        script += "COMMIT;";
        sqlite3* db = nullptr;
        char* message = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", message ? message : "cannot build the fixture");
            std::abort();
        }
        sqlite3_close(db);
        return file;
    }();
    return path;
}

void waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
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
        waitUntil([&] { return !sidebar->isLoading() && sidebar->shownItems(CellSection::table).size() == 2000; });
        sidebar->tableView()->treeWidget()->viewport()->repaint();  // the painted sidebar
    }
};

void openUntilPainted(benchmark::State& state, bool counts) {
    databasePath();
    Preferences::general().setShowTableRecordCountsWhenOpenDatabase(counts);
    for (auto _ : state) {
        OpenWindow open;
        benchmark::DoNotOptimize(open.sidebar->shownItems(CellSection::view).size());
        state.PauseTiming();
        if (open.sidebar->shownItems(CellSection::view).size() != 1000) state.SkipWithError("wrong view count");
        if (counts && open.sidebar->shownItems(CellSection::table)[0].subTitle == "-") state.SkipWithError("no counts");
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
    Preferences::general().setShowTableRecordCountsWhenOpenDatabase(false);
    OpenWindow open;
    QLineEdit* field = open.sidebar->navigationItem().searchField();
    const std::string word = "t1234";
    std::size_t typed = 0;
    for (auto _ : state) {
        typed = typed == word.size() ? 0 : typed + 1;
        field->setText(QString::fromStdString(word.substr(0, typed)));
        open.sidebar->tableView()->treeWidget()->viewport()->repaint();
    }
}

BENCHMARK(BM_OpenSidebarCountsOn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenSidebarCountsOff)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto home = folder() / "home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home / "docs").c_str(), 1);
    QApplication app(argc, argv);
    installQtMainExecutor();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
