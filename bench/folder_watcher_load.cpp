// The shared folder watcher while another program is busy in a folder the window shows: a
// listing of the folder (its items presented), an open text document in it, a database window's
// presenter. Not a Google Benchmark: it prints two tables.
//   pace [SECONDS] [MS...]  CPU of the watcher's thread and of the window's thread (and of the
//                           whole process) while another process rewrites a presented file every
//                           MS milliseconds (1 2 5 10 20 100 1000 by default, 10 s each)
//   sweep [ROUNDS [LOAD [LISTED [FLOOD]]]]
//                           for each way a watch ends (leaving the folder, closing the document,
//                           removing the folder's last presenter, the folder deleted or
//                           unmounted (a tmpfs mounted there: needs root), quitting)
//                           under a flood of new files, a slow handler of another folder and a
//                           running script's own writes: how long the end held the window's
//                           thread, and whether the subscribers left heard what they should
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser/CMFileItem.h"
#include "browser/CMFileList.h"
#include "editor/CMTextDocument.h"
#include "foundation/CobblemereConstants.h"
#include "platform/DispatchQueue.h"
#include "platform/FolderWatcher.h"
#include "platform/PresenterRegistry.h"

namespace fs = std::filesystem;
using namespace cobblemere;
using Clock = std::chrono::steady_clock;

namespace {

std::set<std::string> tasks() {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) found.insert(entry.path().filename());
    return found;
}

// Nanoseconds a thread of this process has run, and the times it went to sleep.
struct ThreadUse {
    double cpuNs = 0;
    long sleeps = 0;
};
ThreadUse threadUse(const std::string& tid) {
    ThreadUse use;
    std::ifstream("/proc/self/task/" + tid + "/schedstat") >> use.cpuNs;
    std::ifstream status("/proc/self/task/" + tid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) use.sleeps = std::stol(line.substr(24));
    return use;
}

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The window's thread: the main queue's work runs here, one item at a time, as on the UI thread.
struct Window {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> work;
    std::string tid;
    std::thread thread;
    std::atomic<double> longestHold{0};  // of any one piece of work, since last reset

    Window() {
        std::promise<std::string> started;
        thread = std::thread([&] {
            started.set_value(std::to_string(::gettid()));
            for (;;) {
                std::function<void()> next;
                {
                    std::unique_lock lock(mutex);
                    arrived.wait(lock, [&] { return !work.empty(); });
                    next = std::move(work.front());
                    work.pop_front();
                }
                if (!next) return;
                const auto start = Clock::now();
                next();
                const double held = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                double longest = longestHold.load();
                while (held > longest && !longestHold.compare_exchange_weak(longest, held)) {
                }
            }
        });
        tid = started.get_future().get();
        DispatchQueue::setMainExecutor([this](std::function<void()> item) { post(std::move(item)); });
    }
    ~Window() {
        post({});
        thread.join();
    }
    void post(std::function<void()> item) {
        std::lock_guard lock(mutex);
        work.push_back(std::move(item));
        arrived.notify_one();
    }
    // Runs `action` on the window's thread and returns how long it held it, in milliseconds.
    double run(const std::function<void()>& action) {
        std::promise<double> held;
        post([&] {
            const auto start = Clock::now();
            action();
            held.set_value(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        });
        return held.get_future().get();
    }
};

void touch(const fs::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// Another program, in a process of its own. The child makes only system calls.
struct OtherProgram {
    pid_t pid = -1;
    // Rewrites `file` every `ms` milliseconds until stopped.
    static OtherProgram rewriting(const fs::path& file, int ms) {
        OtherProgram program;
        program.pid = ::fork();
        if (program.pid == 0) {
            timespec next{};
            ::clock_gettime(CLOCK_MONOTONIC, &next);
            for (;;) {
                int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) {
                    (void)!::write(fd, "changed by them\n", 16);
                    ::close(fd);
                }
                next.tv_nsec += static_cast<long>(ms) * 1000000L;
                while (next.tv_nsec >= 1000000000L) {
                    next.tv_nsec -= 1000000000L;
                    ++next.tv_sec;
                }
                ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
        }
        return program;
    }
    // Makes `count` new files in `folder` as fast as it can, then ends.
    static OtherProgram flooding(const fs::path& folder, std::size_t count) {
        OtherProgram program;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) names.push_back((folder / ("flood-" + std::to_string(i))).string());
        program.pid = ::fork();
        if (program.pid == 0) {
            for (const auto& name : names) {
                int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
                if (fd >= 0) ::close(fd);
            }
            ::_exit(0);
        }
        return program;
    }
    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    void wait() {
        if (pid <= 0) return;
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

struct Shown : FilePresenter {
    explicit Shown(fs::path url) : url(std::move(url)) {}
    fs::path presentedItemURL() const override { return url; }
    const fs::path url;
};

// What the window shows of a folder: its listing, an open text document, a database window's
// presenter (the only one of its registry, so removing it ends its folder's watch).
struct Shows {
    std::shared_ptr<CMFileList> list;
    std::shared_ptr<CMTextDocument> document;
    std::unique_ptr<PresenterRegistry> databaseWindow;
    std::shared_ptr<Shown> database;

    Shows(Window& window, const fs::path& folder) {
        window.run([&] {
            list = CMFileList::make({CobblemereConstants::databaseTypeIdentifier()});
            list->setDirectoryFileItem(CMFileItem::make(folder));
            list->observeDirectoryFileItem();
        });
        std::promise<void> loaded, opened;
        window.run([&] { list->reload([&](bool) { loaded.set_value(); }); });
        loaded.get_future().wait();
        std::ofstream(folder / "notes.sql") << "SELECT 1;\n";
        window.run([&] {
            document = CMTextDocument::make(folder / "notes.sql");
            document->open([&](bool) { opened.set_value(); });
        });
        opened.get_future().wait();
        databaseWindow = std::make_unique<PresenterRegistry>();
        database = std::make_shared<Shown>(folder / "solo.db");
        databaseWindow->addFilePresenter(database);
    }
    void leaveFolder() { list.reset(); }
    void closeDocument() {
        if (document) document->close();
        document.reset();
    }
    void closeDatabase() {
        if (database) databaseWindow->removeFilePresenter(database.get());
        database.reset();
    }
    void quit() {
        leaveFolder();
        closeDocument();
        closeDatabase();
        databaseWindow.reset();
    }
};

fs::path folderOf(const fs::path& root, const std::string& name, int files) {
    auto folder = root / name;
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i) touch(folder / ("File " + std::to_string(i) + ".db"));
    return folder;
}

int pace(const fs::path& root, double seconds, std::vector<int> paces, const std::string& watcherTid) {
    Window window;
    auto folder = folderOf(root, "paced", 500);
    std::ofstream(folder / "theirs.db") << "x";
    Shows shows(window, folder);
    std::printf("%zu presenters; %zu kernel watches\n", PresenterRegistry::shared().filePresenters().size(),
                FolderWatcher::shared().watchCount());
    std::printf("%8s %8s %12s %14s %12s %12s %12s\n", "pace_ms", "changes", "watcher_ms", "watcher_sleeps", "window_ms",
                "window_runs", "process_ms");
    for (int ms : paces) {
        const auto watcher0 = threadUse(watcherTid), window0 = threadUse(window.tid);
        const double process0 = processCpuSeconds();
        auto other = OtherProgram::rewriting(folder / "theirs.db", ms);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        other.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last change told
        const auto watcher1 = threadUse(watcherTid), window1 = threadUse(window.tid);
        std::printf("%8d %8.0f %12.1f %14ld %12.1f %12ld %12.1f\n", ms, seconds * 1000 / ms,
                    (watcher1.cpuNs - watcher0.cpuNs) / 1e6, watcher1.sleeps - watcher0.sleeps,
                    (window1.cpuNs - window0.cpuNs) / 1e6, window1.sleeps - window0.sleeps,
                    (processCpuSeconds() - process0) * 1000);
        std::fflush(stdout);
    }
    window.run([&] { shows.quit(); });
    return 0;
}

// Counts what a subscriber that stays hears.
struct Heard {
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<std::string> names;
    bool overflow = false;
    std::function<void(const FolderEvent&)> handler() {
        return [this](const FolderEvent& event) {
            std::lock_guard lock(mutex);
            if (event.kind == FolderEvent::Kind::overflow) overflow = true;
            if (event.kind == FolderEvent::Kind::created) names.insert(event.name);
            arrived.notify_all();
        };
    }
    bool waitFor(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, limit, [&] { return names.count(name) > 0; });
    }
    std::size_t count(const std::string& prefix) {
        std::lock_guard lock(mutex);
        return std::count_if(names.begin(), names.end(), [&](const auto& n) { return n.rfind(prefix, 0) == 0; });
    }
};

// Everything queued before it has been handed over once the sentinel arrives.
bool drained(const fs::path& folder) {
    Heard heard;
    auto watch = FolderWatcher::shared().watch(folder, heard.handler());
    const auto name = "sentinel-" + std::to_string(Clock::now().time_since_epoch().count());
    touch(folder / name);
    if (heard.waitFor(name, std::chrono::seconds(60))) return true;
    std::lock_guard lock(heard.mutex);
    return heard.overflow;  // the sentinel was among the events lost to a full queue
}

int sweep(const fs::path& root, int rounds, const std::string& only, int listed, std::size_t floodFiles) {
    Window window;
    const std::vector<std::string> loads = {"flood", "slow handler", "script"};
    const std::vector<std::string> ends = {"leave folder",   "close document",   "last presenter",
                                           "folder deleted", "folder unmounted", "quit"};
    fs::create_directories(root / "drain");
    // end: the end itself on the window's thread; any: the longest piece of work the window's
    // thread did from the end until every event before it was told (a list let go later, or
    // applying a reload the flood asked for).
    std::printf("%-14s %-16s %10s %10s %10s %8s  %s\n", "load", "end", "end_max_ms", "end_med_ms", "any_max_ms",
                "wrong", "heard");
    int round = 0;
    for (const auto& load : loads) {
        if (!only.empty() && load != only) continue;
        for (const auto& end : ends) {
            std::vector<double> holds, longest;
            int wrong = 0;
            std::string heardText;
            for (int r = 0; r < rounds; ++r, ++round) {
                const auto folder = root / ("shown-" + std::to_string(round));
                const bool mounted = end == "folder unmounted";
                fs::create_directories(folder);
                if (mounted && ::mount("none", folder.c_str(), "tmpfs", 0, nullptr) != 0) {
                    std::printf("%-14s %-16s cannot mount a tmpfs: %s\n", load.c_str(), end.c_str(),
                                std::strerror(errno));
                    break;
                }
                folderOf(root, folder.filename(), listed);
                const auto other = root / ("other-" + std::to_string(round));
                fs::create_directories(other);
                const std::size_t watchesBefore = FolderWatcher::shared().watchCount();
                auto shows = std::make_unique<Shows>(window, folder);
                Heard stays, slowHeard;
                auto staysWatch = FolderWatcher::shared().watch(folder, stays.handler());
                // Another folder's subscriber whose handler takes 50 ms.
                auto slowWatch = FolderWatcher::shared().watch(other, [&](const FolderEvent& event) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    slowHeard.handler()(event);
                });
                OtherProgram flood;
                std::atomic<bool> scriptStops{false};
                std::thread script;
                if (load == "flood") {
                    flood = OtherProgram::flooding(folder, floodFiles);
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                } else if (load == "slow handler") {
                    for (int i = 0; i < 40; ++i) touch(other / ("slow-" + std::to_string(i)));
                    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the first is being told
                    touch(folder / "late-1");
                    FolderWatcher::shared().beginOwnWrite({folder / "x.db"}).end();  // reads the queue
                } else {
                    script = std::thread([&] {
                        // A script's statements, each written as the database's own writes are.
                        for (int i = 0; !scriptStops; ++i) {
                            auto mark =
                                FolderWatcher::shared().beginOwnWrite({folder / "run.db", folder / "run.db-journal"});
                            std::ofstream(folder / "run.db-journal") << i;
                            std::ofstream(folder / "run.db", std::ios::app) << i;
                            fs::remove(folder / "run.db-journal");
                        }
                    });
                    touch(folder / "late-1");
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                }
                if (end == "folder deleted") {
                    std::error_code ignored;
                    fs::remove_all(folder, ignored);
                }
                if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
                window.longestHold = 0;
                holds.push_back(window.run([&] {
                    if (end == "leave folder" || end == "folder deleted" || mounted) shows->leaveFolder();
                    if (end == "close document") shows->closeDocument();
                    if (end == "last presenter") shows->closeDatabase();
                    if (end == "quit") shows->quit();
                }));
                flood.wait();
                scriptStops = true;
                if (script.joinable()) script.join();
                const bool deleted = end == "folder deleted" || mounted;
                if (!deleted) touch(folder / "late-2");
                const bool drainedOk = drained(root / "drain");
                // What the end left for later on the window's thread (a list let go after the
                // work that still held it) counts too.
                window.run([] {});
                longest.push_back(std::max(holds.back(), window.longestHold.load()));
                // The subscribers left hear what they should: the slow one every change of its
                // folder, the one that stays every file made (or that events were lost).
                // Events lost to a full queue are told as such: then the subscriber looks again.
                bool staysOk = deleted || stays.overflow || stays.waitFor("late-2");
                if (load == "flood" && !deleted)
                    staysOk = staysOk && (stays.overflow || stays.count("flood-") == floodFiles);
                if (load != "flood" && !deleted) staysOk = staysOk && stays.count("late-1") == 1;
                const bool slowOk = load != "slow handler" || slowHeard.count("slow-") == 40;
                window.run([&] { shows.reset(); });
                staysWatch.remove();
                slowWatch.remove();
                // A list still held by work under way lets its watch go when that work ends.
                const auto until = Clock::now() + std::chrono::seconds(60);
                while (FolderWatcher::shared().watchCount() != watchesBefore && Clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const bool watchesBack = FolderWatcher::shared().watchCount() == watchesBefore;
                if (!(drainedOk && staysOk && slowOk && watchesBack)) ++wrong;
                heardText = "stays " + std::to_string(stays.count("flood-") + stays.count("late-")) +
                            (stays.overflow ? "+overflow" : "") + ", slow " + std::to_string(slowHeard.count("slow-")) +
                            (watchesBack ? "" : ", watches left over");
                std::error_code ignored;
                fs::remove_all(folder, ignored);
                fs::remove_all(other, ignored);
            }
            if (holds.empty()) continue;
            std::sort(holds.begin(), holds.end());
            std::printf("%-14s %-16s %10.1f %10.1f %10.1f %8d  %s\n", load.c_str(), end.c_str(), holds.back(),
                        holds[holds.size() / 2], *std::max_element(longest.begin(), longest.end()), wrong,
                        heardText.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Never touch the user's own folders: work in a private home.
    char pattern[] = "/tmp/cobblemere-watch-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path home(pattern);
    ::setenv("HOME", home.c_str(), 1);
    for (auto [name, sub] : {std::pair{"XDG_DATA_HOME", ".local/share"},
                             {"XDG_CONFIG_HOME", ".config"},
                             {"XDG_CACHE_HOME", ".cache"},
                             {"XDG_DOCUMENTS_DIR", "Documents"}})
        ::setenv(name, (home / sub).c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");

    const auto before = tasks();
    FolderWatcher::shared();
    std::string watcherTid;
    for (const auto& tid : tasks())
        if (!before.count(tid)) watcherTid = tid;

    const std::string mode = argc > 1 ? argv[1] : "pace";
    int status = 2;
    if (mode == "pace") {
        const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
        std::vector<int> paces;
        for (int i = 3; i < argc; ++i) paces.push_back(std::atoi(argv[i]));
        if (paces.empty()) paces = {1, 2, 5, 10, 20, 100, 1000};
        status = pace(home / "work", seconds, paces, watcherTid);
    } else if (mode == "sweep") {
        status = sweep(home / "work", argc > 2 ? std::atoi(argv[2]) : 3, argc > 3 ? argv[3] : "",
                       argc > 4 ? std::atoi(argv[4]) : 2000, argc > 5 ? std::stoul(argv[5]) : 10000);
    } else {
        std::fprintf(stderr, "usage: %s pace [SECONDS] [MS...] | sweep [ROUNDS [LOAD [LISTED [FLOOD]]]]\n", argv[0]);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return status;
}
