// The shared folder watcher while another program is busy in a folder the window shows: a
// listing of the folder (its items presented), an open text document in it, a database window's
// presenter. Not a Google Benchmark: it prints tables.
//   pace [SECONDS] [MS...]  CPU of the watcher's thread and of the window's thread (and of the
//                           whole process) while another process rewrites a presented file every
//                           MS milliseconds (1 2 5 10 20 100 1000 by default, 10 s each)
//   sweep [ROUNDS [LOAD [LISTED [FLOOD [MOVES]]]]]
//                           for each way a watch ends (leaving the folder, closing the document,
//                           removing the folder's last presenter, the folder deleted, moved away
//                           or unmounted (a tmpfs mounted there: needs root), quitting, which
//                           also destroys a watcher of the program's own)
//                           under each load: another program's flood of FLOOD (10000) new files,
//                           renames inside the folder or deletions, or a mix of the three; a slow
//                           handler of another folder; a running script's own writes. The folder
//                           lists LISTED (2000) presented files, and the database window's
//                           registry presents as many in another folder. Right before the end,
//                           another program moves a presented file from that other folder in,
//                           then MOVES (300; -1: none of it) files from an unwatched folder.
//                           Per cell: how long the end held the window's thread, whether the
//                           subscribers left heard what they should, and what went wrong (see
//                           Verdict); ROUNDS (3) rounds, LOAD one load only
//   resubscribe [ROUNDS [process|thread [SEED]]]
//                           rounds of: watch a fresh folder, another process (or a thread of
//                           ours with plain writes) makes files in it while a writer thread
//                           makes its own under marks, end the watch and watch the folder again
//                           at once; then the same three counts
// What goes wrong, counted per round:
//   lost      a change by someone else, made before a watch ended, that reached neither that
//             watch nor the watch of the same folder begun right after (unless either was told
//             that events were dropped)
//   mistaken  one of our own marked writes told with ownWrite unset
//   late      a handler call begun, or still running, after its watch's remove() returned
//   unfollowed  (sweep) a round where the presented file moved in was not told it moved, once,
//             to exactly where it went
// The folders are made in $TMPDIR (/tmp by default), so TMPDIR picks the file system.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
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
#include <random>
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

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The window's thread: the main queue's work runs here, one item at a time, as on the UI thread.
struct Window {
    struct Item {
        std::function<void()> work;
        bool timed = true;  // counted in longestHold by the loop
    };
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Item> work;
    std::string tid;
    std::thread thread;
    std::atomic<double> longestHold{0};  // of any one piece of work, since last reset

    Window() {
        std::promise<std::string> started;
        thread = std::thread([&] {
            started.set_value(std::to_string(::gettid()));
            for (;;) {
                Item next;
                {
                    std::unique_lock lock(mutex);
                    arrived.wait(lock, [&] { return !work.empty(); });
                    next = std::move(work.front());
                    work.pop_front();
                }
                if (!next.work) return;
                const auto start = Clock::now();
                next.work();
                if (next.timed) noteHold(msSince(start));
            }
        });
        tid = started.get_future().get();
        DispatchQueue::setMainExecutor([this](std::function<void()> item) { post(std::move(item)); });
    }
    ~Window() {
        post({});
        thread.join();
    }
    void noteHold(double held) {
        double longest = longestHold.load();
        while (held > longest && !longestHold.compare_exchange_weak(longest, held)) {
        }
    }
    void post(std::function<void()> item, bool timed = true) {
        std::lock_guard lock(mutex);
        work.push_back({std::move(item), timed});
        arrived.notify_one();
    }
    // Runs `action` on the window's thread and returns how long it held it, in milliseconds.
    double run(const std::function<void()>& action) {
        std::promise<double> held;
        post([&] {
            const auto start = Clock::now();
            action();
            held.set_value(msSince(start));
        });
        return held.get_future().get();
    }
    // Runs `action` on the window's thread without counting it in longestHold (it times what
    // it wants itself).
    void runUntimed(const std::function<void()>& action) {
        std::promise<void> done;
        post(
            [&] {
                action();
                done.set_value();
            },
            false);
        done.get_future().wait();
    }
};

void touch(const fs::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// Makes `file` with plain system calls, as any other program would.
void writePlain(const char* file) {
    int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, "theirs\n", 7);
    ::close(fd);
}

// One change another program makes in a folder: a new file, a rename (from a name in the
// folder, or from an unwatched folder into it) or a deletion. `names` are the entries of the
// watched folder it concerns, each of which its watchers should hear of.
struct Change {
    enum class Kind { make, rename, remove } kind = Kind::make;
    std::string path, to;
    std::vector<std::string> names;
    // Only system calls: it runs in a forked child.
    void make() const {
        if (kind == Kind::make) {
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        } else if (kind == Kind::rename) {
            (void)!::rename(path.c_str(), to.c_str());
        } else {
            (void)!::unlink(path.c_str());
        }
    }
};

// Another program, in a process of its own. The child makes only system calls.
struct OtherProgram {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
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
    // Makes `changes` in order as fast as it can, then ends. `made`, when given (in memory shared
    // with the child), counts the changes made so far.
    static OtherProgram changing(const std::vector<Change>& changes, std::atomic<long>* made = nullptr) {
        OtherProgram program;
        program.pid = ::fork();
        if (program.pid == 0) {
            for (const auto& change : changes) {
                change.make();
                if (made) made->fetch_add(1);
            }
            ::_exit(0);
        }
        return program;
    }
    // Makes the files it is sent, one path a line, and answers each once it is closed.
    static OtherProgram serving() {
        OtherProgram program;
        int down[2], up[2];
        if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) return program;
        program.pid = ::fork();
        if (program.pid == 0) {
            char line[4096];
            std::size_t used = 0;
            for (;;) {
                const ssize_t got = ::read(down[0], line + used, sizeof line - 1 - used);
                if (got <= 0) ::_exit(0);
                used += static_cast<std::size_t>(got);
                for (char* end; (end = static_cast<char*>(std::memchr(line, '\n', used)));) {
                    *end = 0;
                    writePlain(line);
                    (void)!::write(up[1], "k", 1);
                    const std::size_t rest = used - static_cast<std::size_t>(end + 1 - line);
                    std::memmove(line, end + 1, rest);
                    used = rest;
                }
            }
        }
        ::close(down[0]);
        ::close(up[1]);
        program.toChild = down[1];
        program.fromChild = up[0];
        return program;
    }
    // Has the serving child make `file`; returns once it is closed.
    bool make(const fs::path& file) {
        const std::string line = file.string() + "\n";
        if (::write(toChild, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
        char answer;
        return ::read(fromChild, &answer, 1) == 1;
    }
    void stop() {
        if (toChild >= 0) ::close(toChild), toChild = -1;
        if (fromChild >= 0) ::close(fromChild), fromChild = -1;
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

// A presented file that another program may move: where it was told it went.
struct Followed : FilePresenter {
    explicit Followed(fs::path url) : url(std::move(url)) {}
    fs::path presentedItemURL() const override {
        std::lock_guard lock(mutex);
        return url;
    }
    void presentedItemDidMove(const fs::path& newURL) override {
        std::lock_guard lock(mutex);
        url = newURL;
        moves.push_back(newURL);
    }
    // Told it went to `to` exactly once, and of no other move.
    bool followedTo(const fs::path& to) {
        std::lock_guard lock(mutex);
        return moves.size() == 1 && moves.front().lexically_normal() == to.lexically_normal();
    }
    mutable std::mutex mutex;
    fs::path url;
    std::vector<fs::path> moves;
};

// What the window shows of a folder: its listing (each listed file a presenter of the shared
// registry), an open text document in it, a database window's presenter (the only one of its
// registry in the folder, so removing it ends that registry's watch of the folder). The database
// window's registry also presents `elsewhere` files in another folder, as many as are listed.
struct Shows {
    std::shared_ptr<CMFileList> list;
    std::shared_ptr<CMTextDocument> document;
    std::unique_ptr<PresenterRegistry> databaseWindow;
    std::shared_ptr<Shown> database;
    std::vector<std::shared_ptr<Shown>> others;

    Shows(Window& window, const fs::path& folder, const fs::path& elsewhere = {}, int presentedElsewhere = 0) {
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
        for (int i = 0; i < presentedElsewhere; ++i) {
            others.push_back(std::make_shared<Shown>(elsewhere / ("File " + std::to_string(i) + ".db")));
            databaseWindow->addFilePresenter(others.back());
        }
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
    std::printf("%zu presenters; %zu kernel watches; %.1f s each\n",
                PresenterRegistry::shared().filePresenters().size(), FolderWatcher::shared().watchCount(), seconds);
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

// Late calls over the whole run: a call may come any time after its round.
std::atomic<long> lateCalls{0};

// Set on the window's thread while it ends a watch: a handler called then is called by the end.
thread_local bool endingHere = false;

// What one subscriber hears, and whether it heard anything after its watch ended. Its handler
// holds it, so a late call finds it alive.
struct Heard {
    struct Told {
        std::string name;
        FolderEvent::Kind kind;
        bool ownWrite;
    };
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<std::string> names;  // created
    std::vector<Told> told;       // everything told before the watch ended
    std::set<std::string> toldNames;
    bool overflow = false;
    std::atomic<bool> removed{false};
    std::atomic<int> late{0};
    std::atomic<int> byEnd{0};  // calls made by an end, on the ending thread
    std::chrono::milliseconds slowness{0};

    static std::shared_ptr<Heard> make(std::chrono::milliseconds slowness = {}) {
        auto heard = std::make_shared<Heard>();
        heard->slowness = slowness;
        return heard;
    }
    static std::function<void(const FolderEvent&)> handler(const std::shared_ptr<Heard>& heard) {
        return [heard](const FolderEvent& event) { heard->hear(event); };
    }
    void hear(const FolderEvent& event) {
        bool isLate = removed.load();
        if (endingHere) ++byEnd;
        if (slowness.count() > 0) std::this_thread::sleep_for(slowness);
        {
            std::lock_guard lock(mutex);
            if (!isLate) {
                if (event.kind == FolderEvent::Kind::overflow) overflow = true;
                if (event.kind == FolderEvent::Kind::created) names.insert(event.name);
                told.push_back({event.name, event.kind, event.ownWrite});
                toldNames.insert(event.name);
            }
            arrived.notify_all();
        }
        // Still running when remove() returned counts as well.
        isLate = isLate || removed.load();
        if (isLate) {
            ++late;
            ++lateCalls;
        }
    }
    // Ends `watch`; from then on a call is late.
    void end(FolderWatch& watch) {
        watch.remove();
        removed = true;
    }
    bool waitFor(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, limit, [&] { return names.count(name) > 0; });
    }
    std::size_t count(const std::string& prefix) {
        std::lock_guard lock(mutex);
        return std::count_if(names.begin(), names.end(), [&](const auto& n) { return n.rfind(prefix, 0) == 0; });
    }
    // Any event about `name` told in time.
    bool heardOf(const std::string& name) {
        std::lock_guard lock(mutex);
        return toldNames.count(name) > 0;
    }
    bool heardOverflow() {
        std::lock_guard lock(mutex);
        return overflow;
    }
    // Events about our own marked files told as someone else's; `what`, when given, gets
    // their kinds and names.
    int mistaken(const std::function<bool(const Told&)>& ours, std::string* what = nullptr) {
        std::lock_guard lock(mutex);
        int found = 0;
        for (const auto& t : told)
            if (!t.ownWrite && ours(t)) {
                ++found;
                if (what) *what += " " + kindName(t.kind) + ":" + t.name;
            }
        return found;
    }
    static std::string kindName(FolderEvent::Kind kind) {
        static const char* const names[] = {"created", "deleted",       "modified",    "attributes", "movedOut",
                                            "movedIn", "folderDeleted", "folderMoved", "overflow"};
        return names[static_cast<int>(kind)];
    }
};

// The counts of one kind of round.
struct Verdict {
    long lost = 0, mistaken = 0, late = 0, rounds = 0, badRounds = 0;
    void add(long roundLost, long roundMistaken, long roundLate) {
        lost += roundLost;
        mistaken += roundMistaken;
        late += roundLate;
        ++rounds;
        if (roundLost || roundMistaken || roundLate) ++badRounds;
    }
};

// Everything queued before it has been handed over once the sentinel arrives.
bool drained(const fs::path& folder) {
    auto heard = Heard::make();
    auto watch = FolderWatcher::shared().watch(folder, Heard::handler(heard));
    const auto name = "sentinel-" + std::to_string(Clock::now().time_since_epoch().count());
    touch(folder / name);
    const bool ok = heard->waitFor(name, std::chrono::seconds(60)) ||
                    heard->heardOverflow();  // the sentinel was among the events lost to a full queue
    heard->end(watch);
    return ok;
}

// What another program does in a shown folder during a round: `changes`, made by a child while
// the round goes on; the files they start from are made before the folder is shown.
struct Activity {
    std::vector<Change> changes;
    std::vector<fs::path> startFiles;
};

// A flood of new files, a flood of renames inside the folder (as saves and unpacks do), a flood
// of deletions, or a mix of the three in turn.
Activity activity(const std::string& load, const fs::path& folder, std::size_t count) {
    Activity made;
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = std::to_string(i);
        std::string kind = load;
        if (load == "mix") kind = i % 3 == 0 ? "flood" : i % 3 == 1 ? "renames" : "deletions";
        Change change;
        if (kind == "flood") {
            change = {Change::Kind::make, (folder / ("flood-" + n)).string(), {}, {"flood-" + n}};
        } else if (kind == "renames") {
            made.startFiles.push_back(folder / ("saving-" + n));
            change = {Change::Kind::rename, (folder / ("saving-" + n)).string(), (folder / ("renamed-" + n)).string(),
                      {"saving-" + n, "renamed-" + n}};
        } else if (kind == "deletions") {
            made.startFiles.push_back(folder / ("old-" + n));
            change = {Change::Kind::remove, (folder / ("old-" + n)).string(), {}, {"old-" + n}};
        } else {
            continue;
        }
        made.changes.push_back(std::move(change));
    }
    return made;
}

// Runs `changes` in another process and waits for it.
void changedByOthers(const std::vector<Change>& changes) {
    auto program = OtherProgram::changing(changes);
    program.wait();
}

int sweep(const fs::path& root, int rounds, const std::string& only, int listed, std::size_t floodFiles,
          int followMoves) {
    Window window;
    const std::vector<std::string> loads = {"flood", "renames", "deletions", "mix", "slow handler", "script"};
    const std::vector<std::string> ends = {"leave folder",   "close document", "last presenter",  "folder deleted",
                                           "folder moved",   "folder unmounted", "quit"};
    fs::create_directories(root / "drain");
    // The folder where the database window's registry presents as many files as are listed, and
    // the file that another program moves into the shown folder.
    const auto elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    // A flood's child counts the changes it made in memory both processes see.
    auto* made = static_cast<std::atomic<long>*>(
        ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (made == MAP_FAILED) return 1;
    new (made) std::atomic<long>(0);
    // end: the end itself on the window's thread; any: the longest piece of work the window's
    // thread did from the end until every event before it was told (a list let go later, or
    // applying a reload the flood asked for). lost/mistaken/late: summed over the rounds, by a
    // subscriber of the folder that ends right after the end (on the window's thread, in the
    // same piece of work) and one that begins right after that, besides those that stay.
    // unfol: rounds where the file moved in from elsewhere was not followed exactly once ("-":
    // the folder or the registry does not outlive the end). by_end: calls of the slow handler
    // (another folder's) that the end made on the window's thread. ovf_r: rounds where a
    // subscriber was told that events were dropped.
    std::printf("%zu presented in the folder and %zu elsewhere; %zu changes by the other program; %s; %d rounds\n",
                static_cast<std::size_t>(listed), static_cast<std::size_t>(listed), floodFiles,
                followMoves < 0 ? "no file moved in"
                                : ("a presented file moved in with " + std::to_string(followMoves) + " other moves")
                                      .c_str(),
                rounds);
    std::printf("%-14s %-16s %10s %10s %10s %6s %6s %6s %6s %6s %6s %6s %6s  %s\n", "load", "end", "end_max_ms",
                "end_med_ms", "any_max_ms", "wrong", "lost", "mistkn", "late", "unfol", "by_end", "ovf_r", "bad_r",
                "heard");
    int round = 0;
    for (const auto& load : loads) {
        if (!only.empty() && load != only) continue;
        for (const auto& end : ends) {
            std::vector<double> holds, longest;
            int wrong = 0;
            long unfollowed = 0, byEnd = 0, overflowed = 0;
            bool followable = false;
            Verdict verdict;
            std::string heardText;
            for (int r = 0; r < rounds; ++r, ++round) {
                const auto folder = root / ("shown-" + std::to_string(round));
                const bool mounted = end == "folder unmounted";
                const bool gone = end == "folder deleted" || end == "folder moved" || mounted;
                fs::create_directories(folder);
                if (mounted && ::mount("none", folder.c_str(), "tmpfs", 0, nullptr) != 0) {
                    std::printf("%-14s %-16s cannot mount a tmpfs: %s\n", load.c_str(), end.c_str(),
                                std::strerror(errno));
                    break;
                }
                folderOf(root, folder.filename(), listed);
                const auto other = root / ("other-" + std::to_string(round));
                fs::create_directories(other);
                auto theirChanges = activity(load, folder, floodFiles);
                for (const auto& file : theirChanges.startFiles) touch(file);
                // The moves that come last: a presented file from elsewhere (when the folder and
                // the database window's registry outlive the end), then others from an unwatched
                // folder beside it, as an unpacker places its files.
                std::vector<Change> movesIn;
                followable = followMoves >= 0 && !gone && end != "quit";
                const auto moving = "moving-" + std::to_string(round) + ".db";
                std::shared_ptr<Followed> followed;
                if (followable) {
                    touch(elsewhere / moving);
                    followed = std::make_shared<Followed>(elsewhere / moving);
                    movesIn.push_back({Change::Kind::rename, (elsewhere / moving).string(), (folder / moving).string(),
                                       {moving}});
                }
                // A tmpfs mounted on the folder is a file system of its own: there the unwatched
                // folder is inside it.
                const auto unpacked = mounted ? folder / ".unpacking" : root / ("unpacking-" + std::to_string(round));
                fs::create_directories(unpacked);
                for (int i = 0; i < followMoves; ++i) {
                    const auto name = "unpacked-" + std::to_string(i);
                    touch(unpacked / name);
                    movesIn.push_back(
                        {Change::Kind::rename, (unpacked / name).string(), (folder / name).string(), {name}});
                }
                const std::size_t watchesBefore = FolderWatcher::shared().watchCount();
                auto shows = std::make_unique<Shows>(window, folder, elsewhere, listed);
                if (followed) shows->databaseWindow->addFilePresenter(followed);
                auto stays = Heard::make(), slowHeard = Heard::make(std::chrono::milliseconds(50));
                auto before = Heard::make(), after = Heard::make(), quitting = Heard::make();
                auto staysWatch = FolderWatcher::shared().watch(folder, Heard::handler(stays));
                auto beforeWatch = FolderWatcher::shared().watch(folder, Heard::handler(before));
                FolderWatch afterWatch;
                // Another folder's subscriber whose handler takes 50 ms.
                auto slowWatch = FolderWatcher::shared().watch(other, Heard::handler(slowHeard));
                // At quit the program's watcher goes too: one of its own, with a subscriber.
                std::unique_ptr<FolderWatcher> ownWatcher;
                FolderWatch quittingWatch;
                if (end == "quit") {
                    ownWatcher = std::make_unique<FolderWatcher>();
                    quittingWatch = ownWatcher->watch(folder, Heard::handler(quitting));
                }
                OtherProgram program;
                std::atomic<bool> scriptStops{false};
                std::thread script;
                made->store(0);
                const bool changing = !theirChanges.changes.empty();
                if (changing) {
                    program = OtherProgram::changing(theirChanges.changes, made);
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    changedByOthers(movesIn);
                } else if (load == "slow handler") {
                    for (int i = 0; i < 40; ++i) touch(other / ("slow-" + std::to_string(i)));
                    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the first is being told
                    touch(folder / "late-1");
                    changedByOthers(movesIn);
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
                    changedByOthers(movesIn);
                }
                // What the other program made counts up to the folder's going: after an unmount
                // its changes land in the folder beneath, which nobody watched then.
                const long madeBefore = made->load();
                const auto away = root / ("away-" + std::to_string(round));
                if (end == "folder deleted") {
                    std::error_code ignored;
                    fs::remove_all(folder, ignored);
                }
                if (end == "folder moved") fs::rename(folder, away);
                if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
                // Changes by others made before the end: late-1, what the other program made by
                // now and the moves in.
                std::vector<std::string> theirs, everything;
                if (!changing) theirs.push_back("late-1");
                for (long i = 0; i < madeBefore; ++i)
                    for (const auto& name : theirChanges.changes[static_cast<std::size_t>(i)].names)
                        theirs.push_back(name);
                for (const auto& move : movesIn) theirs.push_back(move.names.front());
                window.longestHold = 0;
                double held = 0;
                window.runUntimed([&] {
                    const auto start = Clock::now();
                    endingHere = true;
                    if (end == "leave folder" || gone) shows->leaveFolder();
                    if (end == "close document") shows->closeDocument();
                    if (end == "last presenter") shows->closeDatabase();
                    if (end == "quit") {
                        shows->quit();
                        ownWatcher.reset();
                        quitting->removed = true;
                    }
                    endingHere = false;
                    held = msSince(start);
                    before->end(beforeWatch);
                    afterWatch = FolderWatcher::shared().watch(folder, Heard::handler(after));
                });
                holds.push_back(held);
                window.noteHold(held);
                program.wait();
                scriptStops = true;
                if (script.joinable()) script.join();
                if (!gone) touch(folder / "late-2");
                const bool drainedOk = drained(root / "drain");
                // What the end left for later on the window's thread (a list let go after the
                // work that still held it, a move told to a presenter) counts too.
                window.run([] {});
                longest.push_back(std::max(holds.back(), window.longestHold.load()));
                if (followed && !followed->followedTo(folder / moving)) ++unfollowed;
                // The subscribers left hear what they should: the slow one every change of its
                // folder, the one that stays every change (or that events were lost).
                // Events lost to a full queue are told as such: then the subscriber looks again.
                bool staysOk = gone || stays->heardOverflow() || stays->waitFor("late-2");
                std::size_t staysHeard = 0, total = 0;
                if (!gone) {
                    for (const auto& change : theirChanges.changes)
                        for (const auto& name : change.names) ++total, staysHeard += stays->heardOf(name);
                    for (const auto& move : movesIn) ++total, staysHeard += stays->heardOf(move.names.front());
                    if (!changing) ++total, staysHeard += stays->heardOf("late-1");
                    staysOk = staysOk && (stays->heardOverflow() || staysHeard == total);
                }
                const bool slowOk = load != "slow handler" || slowHeard->count("slow-") == 40;
                // After late-2 (or the sentinel) the new subscriber has had its chance.
                if (!gone) after->waitFor("late-2", std::chrono::seconds(10));
                window.run([&] { shows.reset(); });
                stays->end(staysWatch);
                slowHeard->end(slowWatch);
                after->end(afterWatch);
                quittingWatch = FolderWatch();
                overflowed += stays->heardOverflow() || before->heardOverflow() || after->heardOverflow();
                long roundLost = 0, beforeHeard = 0, afterHeard = 0;
                for (const auto& name : theirs) {
                    const bool old = before->heardOf(name), fresh = after->heardOf(name);
                    beforeHeard += old;
                    afterHeard += fresh;
                    if (!old && !fresh && !before->heardOverflow() && !after->heardOverflow()) ++roundLost;
                }
                // The script's files are only ever written under marks; deleting or moving the
                // folder is ours but not marked.
                const auto ours = [&](const Heard::Told& t) {
                    return (t.name == "run.db" || t.name == "run.db-journal") &&
                           !(gone && (t.kind == FolderEvent::Kind::deleted || t.kind == FolderEvent::Kind::movedOut));
                };
                const long roundMistaken = stays->mistaken(ours) + before->mistaken(ours) + after->mistaken(ours);
                // A list still held by work under way lets its watch go when that work ends.
                const auto until = Clock::now() + std::chrono::seconds(60);
                while (FolderWatcher::shared().watchCount() != watchesBefore && Clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const bool watchesBack = FolderWatcher::shared().watchCount() == watchesBefore;
                if (!(drainedOk && staysOk && slowOk && watchesBack)) ++wrong;
                heardText = "stays " + (gone ? std::string("-") : std::to_string(staysHeard) + "/" + std::to_string(total)) +
                            (stays->heardOverflow() ? "+overflow" : "") + ", slow " +
                            std::to_string(slowHeard->count("slow-")) + ", before/after " +
                            std::to_string(beforeHeard) + "/" + std::to_string(afterHeard) + " of " +
                            std::to_string(theirs.size()) +
                            (before->heardOverflow() || after->heardOverflow() ? "+overflow" : "") +
                            (watchesBack ? "" : ", watches left over");
                std::error_code ignored;
                fs::remove_all(folder, ignored);
                fs::remove_all(away, ignored);
                fs::remove_all(other, ignored);
                fs::remove_all(unpacked, ignored);
                fs::remove(elsewhere / moving, ignored);
                // Late calls of this round's subscribers so far (the cleanup above makes events).
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                byEnd += slowHeard->byEnd;
                verdict.add(roundLost, roundMistaken,
                            stays->late + slowHeard->late + before->late + after->late + quitting->late);
            }
            if (holds.empty()) continue;
            std::sort(holds.begin(), holds.end());
            const std::size_t middle = holds.size() / 2;
            const double median = holds.size() % 2 ? holds[middle] : (holds[middle - 1] + holds[middle]) / 2;
            std::printf("%-14s %-16s %10.1f %10.1f %10.1f %6d %6ld %6ld %6ld %6s %6ld %6ld %6ld  %s\n",
                        load.c_str(), end.c_str(), holds.back(), median,
                        *std::max_element(longest.begin(), longest.end()), wrong, verdict.lost, verdict.mistaken,
                        verdict.late, followable ? std::to_string(unfollowed).c_str() : "-", byEnd, overflowed,
                        verdict.badRounds, heardText.c_str());
            std::fflush(stdout);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("late calls over the whole run: %ld\n", lateCalls.load());
    return 0;
}

// Rounds of ending a watch while others change its folder and our writer marks its own writes,
// then watching the folder again at once.
int resubscribe(const fs::path& root, int rounds, bool otherProcess, unsigned seed) {
    fs::create_directories(root);
    OtherProgram outside;
    if (otherProcess) {
        outside = OtherProgram::serving();
        if (outside.pid <= 0) return 1;
    }
    const auto makeTheirs = [&](const fs::path& file) {
        if (otherProcess) return outside.make(file);
        writePlain(file.c_str());
        return true;
    };
    std::mt19937 random(seed);
    Verdict verdict;
    long theirsMade = 0, heardByOld = 0, heardByNew = 0, overflowRounds = 0, stalled = 0, failedWatches = 0;
    long marksDone = 0;
    std::vector<std::string> badRounds;
    const int theirsPerRound = 3;
    for (int round = 0; round < rounds; ++round) {
        const auto folder = root / ("folder-" + std::to_string(round));
        fs::create_directories(folder);
        auto before = Heard::make(), after = Heard::make();
        auto beforeWatch = FolderWatcher::shared().watch(folder, Heard::handler(before));
        if (!beforeWatch.isActive()) {
            ++failedWatches;
            continue;
        }
        // Our writer: one new file per mark, as a database's writes are marked.
        std::atomic<bool> writerStops{false};
        std::atomic<long> marks{0};
        std::thread writer([&] {
            for (long i = 0; !writerStops; ++i) {
                const auto file = folder / ("mine-" + std::to_string(i) + ".db");
                auto mark = FolderWatcher::shared().beginOwnWrite({file});
                writePlain(file.c_str());
                mark.end();
                ++marks;
            }
        });
        // Their changes, each closed before the end; a mark of ours may read them before it.
        for (int k = 0; k < theirsPerRound; ++k) makeTheirs(folder / ("theirs-" + std::to_string(k)));
        const long marksWanted = marks + static_cast<long>(random() % 3);
        while (marks < marksWanted) std::this_thread::yield();
        const auto pause = std::chrono::microseconds(random() % 3000);
        if (pause.count() > 1500) std::this_thread::sleep_for(pause - std::chrono::microseconds(1500));
        before->end(beforeWatch);
        auto afterWatch = FolderWatcher::shared().watch(folder, Heard::handler(after));
        if (!afterWatch.isActive()) ++failedWatches;
        const long marksThen = marks;
        while (marks < marksThen + 2) std::this_thread::yield();
        writerStops = true;
        writer.join();
        marksDone += marks;
        // Told in order: once the sentinel is heard, everything before it has been handed over.
        makeTheirs(folder / "sentinel");
        if (!after->waitFor("sentinel", std::chrono::seconds(10))) ++stalled;
        after->end(afterWatch);
        long roundLost = 0;
        std::string what;
        const bool overflowed = before->heardOverflow() || after->heardOverflow();
        overflowRounds += overflowed;
        for (int k = 0; k < theirsPerRound; ++k) {
            const auto name = "theirs-" + std::to_string(k);
            const bool old = before->heardOf(name), fresh = after->heardOf(name);
            heardByOld += old;
            heardByNew += fresh && !old;
            if (!old && !fresh && !overflowed) {
                ++roundLost;
                what += " lost:" + name;
            }
        }
        theirsMade += theirsPerRound;
        const auto ours = [](const Heard::Told& t) { return t.name.rfind("mine-", 0) == 0; };
        std::string oldMistaken, newMistaken;
        const long roundMistaken = before->mistaken(ours, &oldMistaken) + after->mistaken(ours, &newMistaken);
        if (!oldMistaken.empty()) what += " ended watch:" + oldMistaken;
        if (!newMistaken.empty()) what += " new watch:" + newMistaken;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        const long roundLate = before->late + after->late;
        verdict.add(roundLost, roundMistaken, roundLate);
        if (roundLate) what += " late calls:" + std::to_string(roundLate);
        if (!what.empty() && badRounds.size() < 10) badRounds.push_back("round " + std::to_string(round) + what);
    }
    outside.stop();
    // A call may still come for an ended watch after its round (the folders' removal makes events).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("resubscribe: %ld rounds, their changes by %s, seed %u\n", verdict.rounds,
                otherProcess ? "another process" : "a thread of ours", seed);
    std::printf("%-28s %ld\n", "their changes", theirsMade);
    std::printf("%-28s %ld\n", "  heard by the ended watch", heardByOld);
    std::printf("%-28s %ld\n", "  heard only by the new one", heardByNew);
    std::printf("%-28s %ld\n", "our marked writes", marksDone);
    std::printf("%-28s %ld\n", "lost", verdict.lost);
    std::printf("%-28s %ld\n", "mistaken", verdict.mistaken);
    std::printf("%-28s %ld\n", "late (in their round)", verdict.late);
    std::printf("%-28s %ld\n", "late (whole run)", lateCalls.load());
    std::printf("%-28s %ld\n", "rounds with any of these", verdict.badRounds);
    std::printf("%-28s %ld\n", "rounds told of an overflow", overflowRounds);
    std::printf("%-28s %ld\n", "sentinel not heard in 10 s", stalled);
    std::printf("%-28s %ld\n", "watches that failed", failedWatches);
    for (const auto& line : badRounds) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Never touch the user's own folders: work in a private home.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cobblemere-watch-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) return 1;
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
                       argc > 4 ? std::atoi(argv[4]) : 2000, argc > 5 ? std::stoul(argv[5]) : 10000,
                       argc > 6 ? std::atoi(argv[6]) : 300);
    } else if (mode == "resubscribe") {
        const std::string by = argc > 3 ? argv[3] : "process";
        status = resubscribe(home / "work", argc > 2 ? std::atoi(argv[2]) : 2000, by != "thread",
                             argc > 4 ? static_cast<unsigned>(std::stoul(argv[4])) : 1);
    } else {
        std::fprintf(stderr,
                     "usage: %s pace [SECONDS] [MS...] | sweep [ROUNDS [LOAD [LISTED [FLOOD [MOVES]]]]] | "
                     "resubscribe [ROUNDS [process|thread [SEED]]]\n",
                     argv[0]);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return status;
}
