// What watching the presented files' folders costs on a machine with many mounts: for each count
// of mounts (tmpfs added in a private mount namespace of a child process until the table holds
// that many lines; needs root), in milliseconds, the median of ROUNDS rounds:
//   register        1,000 presenters registered, each in a folder of its own (and let go again,
//                   untimed)
//   recents_first   a Recents list of 50 recent documents in 21 folders loaded for the first time
//   recents_again   the same list reloaded (every item presented again)
//   rename_told     another program renames a folder holding 1,000 sub-folders, each with a
//                   presented file: from the rename until every presenter was told it moved
//   rename_hold     meanwhile, the longest a call into the registry from another thread waited
//   start           `cobblemere run-query --folder F --database f.db --query 'select 1'`, from
//                   its start to its end (the mean of START_RUNS runs per round)
// Not a Google Benchmark: it prints one table. Usage:
//   bench_presenter_registry_mounts [MOUNTS,...] [ROUNDS] [START_RUNS] [MEASURES]
// (50,500,2000 5 20, and every measure; MEASURES: some of register,recents,rename,start)
// The executable started: $COBBLEMERE_BINARY, else `cobblemere` in the build folder above this
// program. Measure a release build (RelWithDebInfo).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsList.h"
#include "browser/CMRecentsManager.h"
#include "foundation/CobblemereConstants.h"
#include "platform/DispatchQueue.h"
#include "platform/PresenterRegistry.h"
#include "platform/UserDefaults.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace cobblemere;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void touch(const fs::path& file) { std::ofstream(file) << "x"; }

std::size_t mountCount() {
    std::ifstream table("/proc/self/mountinfo");
    std::size_t lines = 0;
    for (std::string line; std::getline(table, line);) ++lines;
    return lines;
}

class Shown : public FilePresenter {
public:
    explicit Shown(fs::path url) : url_(std::move(url)) {}
    fs::path presentedItemURL() const override { return url_; }
    void presentedItemDidMove(const fs::path& url) override {
        url_ = url;  // on the main queue, this thread
        ++moves;
    }
    int moves = 0;

private:
    fs::path url_;
};

double registerInFolders(const fs::path& root) {
    std::vector<std::shared_ptr<Shown>> shown;
    for (int i = 0; i < 1000; ++i) {
        const fs::path folder = root / std::to_string(i);
        fs::create_directories(folder);
        touch(folder / "a.db");
        shown.push_back(std::make_shared<Shown>(folder / "a.db"));
    }
    PresenterRegistry registry;
    const auto start = Clock::now();
    for (const auto& presenter : shown) registry.addFilePresenter(presenter);
    const double ms = msSince(start);
    for (const auto& presenter : shown) registry.removeFilePresenter(presenter.get());
    fs::remove_all(root);
    return ms;
}

bool reload(CMRecentsList& list) {
    bool loaded = false;
    list.reload([&] { loaded = true; });
    return RunLoop::runUntil([&] { return loaded; }, std::chrono::minutes(5));
}

// One recents list of 50 documents in 21 folders of the documents folder: its first load and a
// reload.
std::pair<double, double> recentsReload(const fs::path& documents, UserDefaults& store) {
    PropertyValue::Array entries;
    for (int i = 0; i < 50; ++i) {
        const fs::path file = documents / ("folder " + std::to_string(i % 21)) / ("doc " + std::to_string(i) + ".db");
        fs::create_directories(file.parent_path());
        touch(file);
        entries.emplace_back(*FileBookmark::create(file));
    }
    store.set(CMRecentsManager::storageKey, PropertyValue(entries));
    auto recents = CMRecentsManager::make(store, [] { return CMFileItemSet{}; });
    auto list = CMRecentsList::make({"unrelated.type"}, recents);
    auto start = Clock::now();
    if (!reload(*list)) std::fprintf(stderr, "recents: the list did not load\n");
    const double first = msSince(start);
    start = Clock::now();
    reload(*list);
    const double again = msSince(start);
    if (list->fileItems().size() != 50) std::fprintf(stderr, "recents: %zu listed\n", list->fileItems().size());
    list.reset();
    recents.reset();
    return {first, again};
}

// Another program renames a folder of 1,000 sub-folders, each with a presented file (and the
// folder above presented too, so that the rename is heard).
std::pair<double, double> renameFolder(const fs::path& root) {
    const fs::path folder = root / "Folder", renamed = root / "Renamed";
    std::vector<std::shared_ptr<Shown>> shown;
    for (int i = 0; i < 1000; ++i) {
        const fs::path sub = folder / std::to_string(i);
        fs::create_directories(sub);
        touch(sub / "a.db");
        shown.push_back(std::make_shared<Shown>(sub / "a.db"));
    }
    touch(root / "anchor.db");
    auto anchor = std::make_shared<Shown>(root / "anchor.db");
    PresenterRegistry registry;
    registry.addFilePresenter(anchor);
    for (const auto& presenter : shown) registry.addFilePresenter(presenter);

    // A call into the registry from another thread, again and again: the longest one is how long
    // the registry was held.
    std::atomic<bool> probing{true};
    std::atomic<double> longest{0};
    const fs::path elsewhere = root / "elsewhere.db";
    std::thread probe([&] {
        while (probing) {
            const auto start = Clock::now();
            registry.itemDidChange(elsewhere);
            longest = std::max(longest.load(), msSince(start));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    longest = 0;
    const auto start = Clock::now();
    // Another program, started as one: a fork of this process would leave every page of it to be
    // copied on its next write, a cost no other program puts on the workbench.
    std::string from = folder.string(), to = renamed.string();
    char mv[] = "mv", noTarget[] = "-T", end[] = "--";
    char* arguments[] = {mv, noTarget, end, from.data(), to.data(), nullptr};
    pid_t other = 0;
    int status = 0;
    const bool moved = posix_spawnp(&other, "mv", nullptr, nullptr, arguments, environ) == 0 &&
                       ::waitpid(other, &status, 0) == other && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!moved) std::fprintf(stderr, "rename: mv did not rename the folder\n");
    const bool told =
        moved &&
        RunLoop::runUntil(
            [&] { return std::all_of(shown.begin(), shown.end(), [](const auto& p) { return p->moves == 1; }); },
            std::chrono::minutes(5));
    const double ms = msSince(start);
    probing = false;
    probe.join();
    if (!told) std::fprintf(stderr, "rename: not every presenter was told\n");
    for (const auto& presenter : shown) registry.removeFilePresenter(presenter.get());
    registry.removeFilePresenter(anchor.get());
    fs::remove_all(root);
    return {ms, longest.load()};
}

fs::path cobblemereBinary() {
    if (const char* given = std::getenv("COBBLEMERE_BINARY")) return given;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "cobblemere";
}

// The mean time of `runs` starts of run-query on the bookmarked folder.
double commandStart(const fs::path& folder, int runs) {
    const std::string binary = cobblemereBinary().string();
    std::vector<std::string> arguments{binary,       "run-query", "--folder", folder.string(),
                                       "--database", "f.db",      "--query",  "select 1"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        total += msSince(start);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "run-query failed (%s)\n", binary.c_str());
            return -1;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return total / runs;
}

// In a child of its own: a private mount namespace holding `mounts` mounts, and every measure.
int measureWith(std::size_t mounts, const fs::path& scratch, int rounds, int startRuns, const std::string& measures) {
    auto measured = [&](const char* name) { return measures.empty() || measures.find(name) != std::string::npos; };
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::perror("a private mount namespace (needs root)");
        return 1;
    }
    const fs::path points = scratch / "mounts";
    for (std::size_t i = 0; mountCount() < mounts; ++i) {
        const fs::path point = points / std::to_string(i);
        fs::create_directories(point);
        if (::mount("bench", point.c_str(), "tmpfs", 0, "size=64k") != 0) {
            std::perror("tmpfs");
            return 1;
        }
    }
    const std::size_t held = mountCount();

    // The command's settings (XDG_CONFIG_HOME) bookmark the folder of its database.
    const fs::path commandFolder = scratch / "command";
    fs::create_directories(commandFolder);
    std::system(("sqlite3 '" + (commandFolder / "f.db").string() + "' 'CREATE TABLE IF NOT EXISTS t(a);'").c_str());
    CMExternalFilesManager::shared().addExternalURL(commandFolder, false);

    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / ("bench-" + std::to_string(mounts));
    UserDefaults store(scratch / ("recents-" + std::to_string(mounts) + ".json"));
    std::map<std::string, std::vector<double>> taken;
    for (int round = 0; round < rounds; ++round) {
        const std::string r = std::to_string(mounts) + "-" + std::to_string(round);
        if (measured("register")) taken["register"].push_back(registerInFolders(scratch / ("register-" + r)));
        if (measured("recents")) {
            const auto [first, again] = recentsReload(documents, store);
            taken["recents_first"].push_back(first);
            taken["recents_again"].push_back(again);
        }
        if (measured("rename")) {
            const auto [told, hold] = renameFolder(scratch / ("rename-" + r));
            taken["rename_told"].push_back(told);
            taken["rename_hold"].push_back(hold);
        }
        if (measured("start")) taken["start"].push_back(commandStart(commandFolder, startRuns));
    }
    std::printf("%zu", held);
    for (const char* name : {"register", "recents_first", "recents_again", "rename_told", "rename_hold", "start"})
        std::printf("\t%.2f", median(taken[name]));
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> counts{50, 500, 2000};
    if (argc > 1) {
        counts.clear();
        std::stringstream list(argv[1]);
        for (std::string count; std::getline(list, count, ',');) counts.push_back(std::stoul(count));
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int startRuns = argc > 3 ? std::atoi(argv[3]) : 20;
    const std::string measures = argc > 4 ? argv[4] : "";
    // A home of its own: the documents folder and the stores are made there.
    char home[] = "/tmp/cobblemere-bench-XXXXXX";
    if (!::mkdtemp(home)) return 1;
    const fs::path scratch(home);
    ::setenv("HOME", home, 1);
    ::setenv("XDG_DATA_HOME", (scratch / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch / ".config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (scratch / "Documents").c_str(), 1);
    std::printf("mounts\tregister\trecents_first\trecents_again\trename_told\trename_hold\tstart\n");
    std::fflush(stdout);
    int failed = 0;
    for (const auto count : counts) {
        // No thread runs in this process yet: the child can take a mount namespace of its own.
        const pid_t child = ::fork();
        if (child == 0) ::_exit(measureWith(count, scratch, rounds, startRuns, measures));
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return failed ? 1 : 0;
}
