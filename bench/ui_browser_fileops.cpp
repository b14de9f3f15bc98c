// Files coming into a folder screen: importing a 1 GiB database through the screen's import
// path, and dropping 200 small files onto its list (one queued operation each), beside `cp`
// doing the same copies. Each run reports its time and the bytes it wrote to storage
// (write_bytes of /proc/<pid>/io): every byte should be written once, never staged on the way.
#include <QApplication>
#include <QMimeData>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "UiBenchSupport.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/FileListItemOperation.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Used both to make the files and as the row count the drop waits for, so the two cannot drift
// apart.
constexpr int smallFiles = 200;

const fs::path& workDir() { return bench::runScratchFolder("bench_ui_browser_fileops_"); }

// A database of 1024 one-MiB blobs (1 GiB and a little), made once per run.
const fs::path& bigDatabase() {
    // The static initialiser builds the database on the first call and later calls return the
    // stored path. Callers make that first call before their timed loop, which keeps the building
    // out of the results.
    static const fs::path path = [] {
        const fs::path p = workDir() / "source" / "Big.db";
        fs::create_directories(p.parent_path());
        // The page size has to be set before the first table is created, because SQLite applies it
        // only while the database is still empty. The recursive query counts from 1 to 1024 and
        // inserts one blob for each number.
        bench::runScriptOrDie(p,
                              "PRAGMA page_size = 65536; CREATE TABLE blobs(id INTEGER PRIMARY KEY, b BLOB);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1024)"
                              "INSERT INTO blobs(b) SELECT zeroblob(1048576) FROM n;");
        return p;
    }();
    return path;
}

const fs::path& smallFolder() {
    static const fs::path path = [] {
        const fs::path folder = workDir() / "small";
        fs::create_directories(folder);
        // File 7 holds "SELECT 7, 'a small script';" and a newline, 28 bytes. The stream is a
        // temporary, so it is flushed and closed at the end of the statement, before anyone asks
        // for the file's size.
        for (int i = 0; i < smallFiles; ++i) {
            std::ofstream(folder / ("query " + std::to_string(i) + ".sql"))
                << "SELECT " << i << ", 'a small script';\n";
        }
        return folder;
    }();
    return path;
}

// Bytes this process (with its finished children) caused to be written to storage.
std::uint64_t storageBytesWritten(const char* pid = "self") {
    std::ifstream io(std::string("/proc/") + pid + "/io");
    std::string key;
    std::uint64_t value = 0;
    // The entry is made of pairs such as "write_bytes: 4096". Extraction stops at white space, so
    // the colon stays part of the key, and comparing the whole word keeps "cancelled_write_bytes:"
    // from matching. A missing entry or key gives 0.
    while (io >> key >> value) {
        if (key == "write_bytes:") return value;
    }
    return 0;
}

// sync() covers the whole system and on Linux waits for the writing to finish. Called before a
// measurement, it keeps data left over from the preparation from being written out during it.
void syncFiles() { ::sync(); }

// A shown folder screen on an emptied folder.
struct Shown {
    Window window;
    CMFileListBrowser* browser = nullptr;
    fs::path folder;
    explicit Shown(const char* name) : folder(CobblemereConstants::documentsDirectoryURL() / name) {
        // Leftovers from an earlier run would add rows, and the import waits for exactly one row,
        // the drop for exactly 200.
        fs::remove_all(folder);
        fs::create_directories(folder);
        window.resize(480, 800);
        browser = new CMFileListBrowser();
        browser->setDirectory(folder);
        // Both kinds of source used below must be allowed here: the .db file of the import and the
        // .sql files of the drop.
        browser->fileListCommon().setAllowedUTIs(
            {CobblemereConstants::databaseTypeIdentifier(), CobblemereConstants::sqlScriptTypeIdentifier()});
        window.setRootViewController(new NavigationController(browser));
        window.show();
        bench::waitUntil([&] { return !ProgressHUD::of(browser->progressHUDHost()); });
    }
    // The screen is let go first and its deferred deletions are run, so that the folder is removed
    // only after the objects showing it have been released.
    ~Shown() {
        window.setRootViewController(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fs::remove_all(folder);
    }
};

// Both counters are averages per iteration. With 3 GiB written over 3 iterations and a payload of
// 1 GiB, written_MiB is 1024 and written_per_payload is 1.0; a second copy made on the way would
// push the ratio to about 2. A payload of 0 reports 0 instead of dividing by it.
void reportBytes(benchmark::State& state, std::uint64_t written, std::uint64_t payload, int iterations) {
    state.counters["written_MiB"] = static_cast<double>(written) / iterations / (1024.0 * 1024.0);
    state.counters["written_per_payload"] = payload ? static_cast<double>(written) / iterations / payload : 0;
}

void BM_ImportDatabase(benchmark::State& state) {
    const fs::path source = bigDatabase();
    // The database may have been created just above, and its pages should reach the disk before
    // the first import starts.
    syncFiles();
    std::uint64_t written = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Shown shown("import");
        syncFiles();
        const std::uint64_t before = storageBytesWritten();
        state.ResumeTiming();
        shown.browser->importPickedDocuments({source});
        // Both conditions are needed: the row shows that the file is listed, and the missing
        // progress display shows that the screen has finished its work.
        bench::waitUntil(
            [&] { return shown.browser->rows().size() == 1 && !ProgressHUD::of(shown.browser->progressHUDHost()); });
        state.PauseTiming();
        syncFiles();
        // The process counter only grows, so a run's share is the difference between two readings.
        // The clock is already stopped, which leaves the sync above out of the time.
        written += storageBytesWritten() - before;
        ++runs;
        state.ResumeTiming();
    }
    reportBytes(state, written, fs::file_size(source), runs);
}

// The URLs and the payload are collected once, outside the loop, so that walking the folder costs
// the measured drop nothing.
void BM_DropSmallFiles(benchmark::State& state) {
    QList<QUrl> urls;
    std::uint64_t payload = 0;
    for (const auto& entry : fs::directory_iterator(smallFolder())) {
        urls.append(QUrl::fromLocalFile(QString::fromStdString(entry.path().string())));
        payload += entry.file_size();
    }
    std::uint64_t written = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Shown shown("drop");
        QMimeData data;
        data.setUrls(urls);
        syncFiles();
        const std::uint64_t before = storageBytesWritten();
        state.ResumeTiming();
        shown.browser->performDrop(*shown.browser->tableView(), data, std::nullopt,
                                   TableViewDropProposal::copyProposal());
        // An empty queue alone does not show that the list has caught up with the copies, so the
        // row count has to match too.
        bench::waitUntil([&] {
            return FileListItemOperationQueue::main().operationCount() == 0 &&
                   shown.browser->rows().size() == static_cast<std::size_t>(smallFiles);
        });
        state.PauseTiming();
        syncFiles();
        written += storageBytesWritten() - before;
        ++runs;
        state.ResumeTiming();
    }
    reportBytes(state, written, payload, runs);
}

// The reference: cp in a child process; its bytes are read from its own /proc entry before it
// is reaped, by way of the parent's counters of finished children.
template <typename Args>
void copyWithCp(benchmark::State& state, const char* targetName, Args args, std::uint64_t payload) {
    std::uint64_t written = 0;
    int runs = 0;
    for (auto _ : state) {
        const fs::path target = workDir() / targetName;
        // Starting from an empty target makes cp create its files in every run instead of
        // overwriting those of the run before.
        fs::remove_all(target);
        fs::create_directories(target);
        syncFiles();
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child builds its own argument list. The pointers in argv lead into the strings
            // of words, so words must stay alive and unchanged until execvp. That call returns
            // only on failure; _exit(127) then ends the child without running the parent's exit
            // handlers, and the status check below reports it.
            std::vector<std::string> words = args(target);
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            ::execvp("cp", argv.data());
            ::_exit(127);
        }
        // write_bytes of a child is added to the parent's only through its exit; read it first.
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        // WNOWAIT leaves the exited child unreaped, so its /proc entry still exists here. After
        // the waitpid below the entry would be gone and the reading would be 0.
        const std::uint64_t childBytes = storageBytesWritten(std::to_string(pid).c_str());
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The time runs from just before the fork to the reaping of the child. The sync comes
        // afterwards, as it does in the screen benchmarks, so neither side is charged for it.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("cp failed");
        syncFiles();
        written += childBytes;
        ++runs;
    }
    reportBytes(state, written, payload, runs);
}

void BM_CpDatabase(benchmark::State& state) {
    const fs::path source = bigDatabase();
    copyWithCp(
        state, "cp-import",
        [&](const fs::path& target) {
            // The trailing slash makes cp treat the target as a directory, so the copy keeps its
            // file name.
            return std::vector<std::string>{"cp", source.string(), target.string() + "/"};
        },
        fs::file_size(source));
}

void BM_CpSmallFiles(benchmark::State& state) {
    std::vector<std::string> files;
    std::uint64_t payload = 0;
    for (const auto& entry : fs::directory_iterator(smallFolder())) {
        files.push_back(entry.path().string());
        payload += entry.file_size();
    }
    copyWithCp(
        state, "cp-drop",
        [&](const fs::path& target) {
            // One cp process receives the whole list of sources, so the cost of starting a process
            // is paid once per run and not once per file.
            std::vector<std::string> words{"cp"};
            words.insert(words.end(), files.begin(), files.end());
            words.push_back(target.string() + "/");
            return words;
        },
        payload);
}

BENCHMARK(BM_ImportDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
// UseManualTime makes the library report the values given to SetIterationTime, which leave out
// preparing the target and the sync.
BENCHMARK(BM_CpDatabase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DropSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CpSmallFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace cobblemere

int main(int argc, char** argv) {
    cobblemere::bench::usePrivateHome(cobblemere::bench::runScratchFolder("bench_ui_browser_fileops_") / "home");
    return cobblemere::bench::runUiBenchmarks(argc, argv);
}
