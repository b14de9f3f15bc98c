// Runs a SQL script too large to edit from its read-only query screen against a database file,
// as a person does (open the script on the database, Run), in an offscreen window, and prints
// how long the run took. bench/scripts/large_script_vs_sqlite3.sh runs it under /usr/bin/time
// beside `sqlite3 db < script.sql` for the peak memory of each program.
// Usage: bench_ui_query_large_script SCRIPT DATABASE
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "UiBenchSupport.h"
#include "database/CMLocalDatabase.h"
#include "editor/ui/LargeTextViewController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "query/ui/LargeScriptViewController.h"
#include "query/ui/QueryDocumentOpener.h"
#include "query/ui/ResultsViewController.h"

int main(int argc, char** argv) {
    using namespace cobblemere;
    const auto launched = std::chrono::steady_clock::now();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCRIPT DATABASE\n", argv[0]);
        return 2;
    }
    const std::filesystem::path script = std::filesystem::absolute(argv[1]);
    const std::filesystem::path database = std::filesystem::absolute(argv[2]);
    bench::usePrivateHome(std::filesystem::temp_directory_path() / "cobblemere_bench_large_script_home");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    installQtMainExecutor();

    Window window;
    window.resize(1100, 800);
    auto* presenter = new ViewController();
    window.setRootViewController(new NavigationController(presenter));
    window.show();
    openQueryDocument(*presenter, script, std::make_shared<CMLocalDatabase>(database), true);
    LargeScriptViewController* screen = nullptr;
    bench::waitUntil([&] { return (screen = window.findChild<LargeScriptViewController*>()) != nullptr; });
    if (!screen->textScreen()->showsFile()) {
        std::fprintf(stderr, "the script is not shown\n");
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    screen->runQuery();
    bench::waitUntil([&] { return !screen->isRunning(); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto& model = screen->resultsViewController()->model();
    const double before = std::chrono::duration<double>(start - launched).count();
    std::printf("shown after %.2f s; run %.2f s, %lld statements, %s\n", before, seconds,
                static_cast<long long>(model.numberOfRows(0)), screen->textScreen()->progressText().c_str());
    return 0;
}
