#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

#include "BenchSupport.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere::bench {

// Points HOME and the XDG folders into `home`, so a run never touches the user's files.
inline void usePrivateHome(const std::filesystem::path& home) {
    for (auto [name, sub] : {std::pair{"HOME", ""},
                             {"XDG_CONFIG_HOME", ".config"},
                             {"XDG_DATA_HOME", ".local/share"},
                             {"XDG_CACHE_HOME", ".cache"},
                             {"XDG_RUNTIME_DIR", "run"},
                             {"XDG_DOCUMENTS_DIR", "Documents"}}) {
        std::filesystem::create_directories(home / sub);
        setenv(name, (home / sub).c_str(), 1);
    }
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

// Processes events until `done` holds. The main thread sleeps between events, as in the
// application, instead of spinning beside the worker it waits for; a short tick wakes it for
// conditions that no event announces.
inline void waitUntil(const std::function<bool()>& done) {
    QTimer tick;
    tick.start(2);
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs the registered benchmarks in an offscreen application; with `mainExecutor`, main-queue
// work runs on the Qt event loop as in the application.
inline int runUiBenchmarks(int argc, char** argv, bool mainExecutor = true) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (mainExecutor) installQtMainExecutor();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace cobblemere::bench
