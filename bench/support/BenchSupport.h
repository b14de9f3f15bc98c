#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace cobblemere::bench {

// One run of a piece of work in a child process: its wall time, the child's peak resident set
// (the same measure whichever tool runs there), and whether it exited with status 0.
struct ChildRun {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Forks, runs `work` in the child (true: success) and waits for it. The child leaves with
// _exit, so no exit handler of the parent runs there.
template <typename Work>
ChildRun inChild(Work work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ChildRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Runs a command line (redirections included) under /usr/bin/time, so that the peak measured
// is the command's own: a child forked from this process would count this process's pages too.
inline ChildRun timedCommand(const std::string& command) {
    char peakFile[] = "/tmp/cm_bench_peak_XXXXXX";
    const int fd = ::mkstemp(peakFile);
    if (fd >= 0) ::close(fd);
    const std::string line = "/usr/bin/time -f %M -o '" + std::string(peakFile) + "' " + command;
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(line.c_str());
    ChildRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = status == 0;
    std::ifstream peak(peakFile);
    long kibibytes = 0;
    peak >> kibibytes;
    run.peakMiB = static_cast<double>(kibibytes) / 1024.0;
    std::remove(peakFile);
    return run;
}

// A new private folder under the system's temporary folder; the run cannot go on without one.
inline std::filesystem::path makeScratchFolder(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// A private folder removed, with all it holds, when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* prefix) : path_(makeScratchFolder(prefix)) {}
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The program's one scratch folder, made on first use, also holding the settings
// (XDG_CONFIG_HOME). Generated fixtures are large, so it is removed when the run ends.
inline const std::filesystem::path& runScratchFolder(const char* prefix) {
    static const ScratchFolder folder(prefix);
    static const bool settingsMoved = ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1) == 0;
    (void)settingsMoved;
    return folder.path();
}

// Runs a script on a database file through the plain C API (creating the file); a fixture that
// cannot be built ends the run with SQLite's message.
inline void runScriptOrDie(const std::filesystem::path& file, const std::string& script) {
    sqlite3* db = nullptr;
    char* message = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "fixture %s: %s\n", file.c_str(),
                     message ? message : (db ? sqlite3_errmsg(db) : "cannot open"));
        std::abort();
    }
    sqlite3_close(db);
}

// Table "t<i>" of a large schema: 8 columns, a CHECK, a foreign key to the table before it and
// an index on two columns.
inline std::string linkedTableSchema(int i) {
    const std::string n = std::to_string(i), parent = std::to_string(i == 0 ? 0 : i - 1);
    return "CREATE TABLE t" + n +
           "(id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INTEGER DEFAULT 0, price REAL CHECK (price >= 0), "
           "note TEXT COLLATE NOCASE, created TEXT DEFAULT CURRENT_TIMESTAMP, flag INTEGER, parent INTEGER "
           "REFERENCES t" +
           parent +
           "(id) ON DELETE CASCADE);"
           "CREATE INDEX t" +
           n + "_name ON t" + n + "(name, qty DESC);";
}

// The runs of one benchmark in which our tool and a reference tool ran one after the other in
// each iteration: the time of ours goes to the iteration, and the counters give both mean times,
// their ratio and both peaks.
class SideBySideRuns {
public:
    explicit SideBySideRuns(std::string reference) : reference_(std::move(reference)) {}

    // False (the run is skipped with a message) when either tool failed.
    bool add(benchmark::State& state, const ChildRun& ours, const ChildRun& theirs) {
        if (!ours.ok || !theirs.ok) {
            state.SkipWithError(ours.ok ? (reference_ + " failed").c_str() : "our run failed");
            return false;
        }
        state.SetIterationTime(ours.seconds);
        ours_ += ours.seconds;
        theirs_ += theirs.seconds;
        oursPeak_ = std::max(oursPeak_, ours.peakMiB);
        theirsPeak_ = std::max(theirsPeak_, theirs.peakMiB);
        return true;
    }
    void report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        if (n == 0 || theirs_ == 0) return;
        state.counters["ours_ms"] = 1000 * ours_ / n;
        state.counters[reference_ + "_ms"] = 1000 * theirs_ / n;
        state.counters["ratio"] = ours_ / theirs_;
        state.counters["ours_peak_MiB"] = oursPeak_;
        state.counters[reference_ + "_peak_MiB"] = theirsPeak_;
    }

private:
    std::string reference_;
    double ours_ = 0, theirs_ = 0, oursPeak_ = 0, theirsPeak_ = 0;
};

// A field of /proc/self/status in KiB ("VmHWM:" the peak resident set, "VmRSS:" the current).
inline long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Lowers the recorded peak resident set to the current one, so a later peak measures one step.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// This process's peak and current resident sets in MB.
inline double peakMegabytes() { return static_cast<double>(statusKiB("VmHWM:")) / 1024.0; }
inline double residentMegabytes() { return static_cast<double>(statusKiB("VmRSS:")) / 1024.0; }

// Times a command (the sqlite3 shell as the reference) once per iteration under /usr/bin/time,
// for benchmarks with UseManualTime: each iteration takes the command's wall time, and the
// counter "peak_MiB" is the command's own peak resident set.
inline void timeCommandPerIteration(benchmark::State& state, const std::string& command) {
    double peak = 0;
    for (auto _ : state) {
        const auto run = timedCommand(command);
        if (!run.ok) {
            state.SkipWithError("the command failed");
            break;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakMiB);
    }
    state.counters["peak_MiB"] = peak;
}

// Times a shell command (the sqlite3 shell as the reference), once per iteration.
inline void runCommandPerIteration(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the command failed");
            break;
        }
    }
}

}  // namespace cobblemere::bench
