#include "platform/FolderWatcher.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cobblemere {

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Subscription {
    std::filesystem::path folder;
    int wd = -1;
    std::function<void(const FolderEvent&)> handler;
};

// A folder by its identity on disk, whatever path names it.
struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FolderId&) const = default;
};

std::optional<FolderId> folderId(const std::filesystem::path& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    return FolderId{info.st_dev, info.st_ino};
}

bool fileExists(const std::filesystem::path& file) {
    struct stat info;
    return ::lstat(file.c_str(), &info) == 0;
}

using MarkKey = std::pair<FolderId, std::string>;  // folder and entry name

// A file this process is writing.
struct Mark {
    std::filesystem::path path;
    std::size_t count = 0;  // marks of the file not yet ended
    bool existedBefore = false;
    bool touched = false;  // an event about it was held back
};

// How long a writer waits for the watcher's thread; a handler stuck longer must not hang it.
constexpr auto kRoundTripLimit = std::chrono::seconds(2);

}  // namespace

// In a unity batch this file is included by the batch's file, and GCC then takes the members of
// these two structures that use this file's own unnamed namespace for a header's mistake.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct OwnWrite::State {
    std::weak_ptr<FolderWatch::Core> core;
    std::vector<MarkKey> keys;
};

struct FolderWatch::Core {
    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread thread;
    pid_t owner = ::getpid();  // a forked child has no watcher thread

    bool threadRunsHere() const { return thread.joinable() && ::getpid() == owner; }

    mutable std::mutex mutex;            // guards the maps below
    std::recursive_mutex dispatchMutex;  // held while handlers run
    std::map<unsigned long long, Subscription> subscriptions;
    std::map<int, int> wdUsers;         // watch descriptor → subscriptions using it
    std::map<int, FolderId> wdFolders;  // watch descriptor → its folder
    std::map<MarkKey, Mark> marks;
    unsigned long long nextId = 1;

    // Work run on the watcher's thread once it has read every event queued before the work.
    struct Task {
        std::function<void()> work;
        bool done = false;
    };
    std::mutex taskMutex;
    std::condition_variable taskDone;
    std::deque<std::shared_ptr<Task>> tasks;
    std::atomic<bool> stopping{false};

    ~Core() {
        if (thread.joinable()) {
            stopping = true;
            std::uint64_t one = 1;
            ssize_t written = ::write(wakeFd, &one, sizeof one);
            (void)written;
            thread.join();
        }
        if (inotifyFd >= 0) ::close(inotifyFd);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void remove(unsigned long long id) {
        // Waits for a running handler (unless called from one), so the subscriber's captures
        // are never used after this returns.
        std::lock_guard dispatch(dispatchMutex);
        std::lock_guard lock(mutex);
        auto it = subscriptions.find(id);
        if (it == subscriptions.end()) return;
        int wd = it->second.wd;
        subscriptions.erase(it);
        auto users = wdUsers.find(wd);
        if (users != wdUsers.end() && --users->second == 0) {
            wdUsers.erase(users);
            wdFolders.erase(wd);
            ::inotify_rm_watch(inotifyFd, wd);
        }
    }

    bool watchesAnyOf(const std::set<FolderId>& folders) const {
        std::lock_guard lock(mutex);
        for (const auto& [wd, folder] : wdFolders)
            if (folders.count(folder)) return true;
        return false;
    }

    // Runs `work` on the watcher's thread after it has read every event queued so far, and
    // waits for it (within a limit). On the watcher's own thread, or without one, runs it here.
    void roundTrip(std::function<void()> work) {
        if (!threadRunsHere() || std::this_thread::get_id() == thread.get_id()) {
            work();
            return;
        }
        auto task = std::make_shared<Task>();
        task->work = std::move(work);
        {
            std::lock_guard lock(taskMutex);
            tasks.push_back(task);
        }
        std::uint64_t one = 1;
        ssize_t written = ::write(wakeFd, &one, sizeof one);
        (void)written;
        std::unique_lock lock(taskMutex);
        taskDone.wait_for(lock, kRoundTripLimit, [&] { return task->done; });
    }

    // True when the event is about a marked file: it is held back, and noted when it changed
    // the file (closing a file opened for writing changes nothing by itself).
    bool holdBack(int wd, const std::string& name, bool changed) {
        if (name.empty()) return false;
        std::lock_guard lock(mutex);
        if (marks.empty()) return false;
        auto folder = wdFolders.find(wd);
        if (folder == wdFolders.end()) return false;
        auto mark = marks.find(MarkKey{folder->second, name});
        if (mark == marks.end()) return false;
        if (changed) mark->second.touched = true;
        return true;
    }

    // Ends one mark of each file; the files whose last mark ended report their net effect
    // (when `report`, which only the watcher's thread may do).
    void finishMarks(const std::vector<MarkKey>& keys, bool report) {
        std::vector<std::pair<FolderId, FolderEvent>> net;
        {
            std::lock_guard lock(mutex);
            for (const auto& key : keys) {
                auto it = marks.find(key);
                if (it == marks.end() || --it->second.count > 0) continue;
                const Mark mark = std::move(it->second);
                marks.erase(it);
                if (!report || !mark.touched) continue;
                const bool existsNow = fileExists(mark.path);
                FolderEvent event;
                event.name = key.second;
                event.ownWrite = true;
                if (existsNow)
                    event.kind = mark.existedBefore ? FolderEvent::Kind::modified : FolderEvent::Kind::created;
                else if (mark.existedBefore)
                    event.kind = FolderEvent::Kind::deleted;
                else
                    continue;  // made and removed while marked
                net.emplace_back(key.first, std::move(event));
            }
        }
        for (const auto& [folder, event] : net) {
            std::vector<int> wds;
            {
                std::lock_guard lock(mutex);
                for (const auto& [wd, id] : wdFolders)
                    if (id == folder) wds.push_back(wd);
            }
            for (int wd : wds) deliver(wd, event);
        }
    }

    void endOwnWrite(const std::vector<MarkKey>& keys) {
        std::set<FolderId> folders;
        for (const auto& key : keys) folders.insert(key.first);
        if (threadRunsHere() && watchesAnyOf(folders))
            roundTrip([this, keys] { finishMarks(keys, true); });
        else
            finishMarks(keys, false);  // nobody to tell
    }

    void deliver(int wd, const FolderEvent& base) {
        std::lock_guard dispatch(dispatchMutex);
        std::vector<std::pair<std::filesystem::path, std::function<void(const FolderEvent&)>>> targets;
        {
            std::lock_guard lock(mutex);
            for (auto& [id, sub] : subscriptions) {
                if (wd < 0 || sub.wd == wd) targets.emplace_back(sub.folder, sub.handler);
            }
        }
        for (auto& [folder, handler] : targets) {
            FolderEvent event = base;
            event.folder = folder;
            handler(event);
        }
    }

    void forgetWatch(int wd) {
        std::lock_guard lock(mutex);
        wdUsers.erase(wd);
        wdFolders.erase(wd);
        for (auto& [id, sub] : subscriptions) {
            if (sub.wd == wd) sub.wd = -1;
        }
    }

    void run() {
        for (;;) {
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            int ready = ::poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) {
                std::uint64_t count = 0;
                ssize_t got = ::read(wakeFd, &count, sizeof count);
                (void)got;
            }
            if (stopping) return;
            readEvents();
            runTasks();
        }
    }

    // Handles every event queued now.
    void readEvents() {
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
            if (length <= 0) return;
            for (char* p = buffer; p < buffer + length;) {
                auto* raw = reinterpret_cast<struct inotify_event*>(p);
                p += sizeof(struct inotify_event) + raw->len;
                handle(*raw);
            }
        }
    }

    void runTasks() {
        std::deque<std::shared_ptr<Task>> due;
        {
            std::lock_guard lock(taskMutex);
            due.swap(tasks);
        }
        if (due.empty()) return;
        // The events of writes made before these tasks were queued are all in the queue now.
        readEvents();
        for (auto& task : due) {
            task->work();
            std::lock_guard lock(taskMutex);
            task->done = true;
        }
        taskDone.notify_all();
    }

    void handle(const struct inotify_event& raw) {
        FolderEvent event;
        event.name = raw.len ? std::string(raw.name) : std::string();
        event.cookie = raw.cookie;
        event.isDirectory = (raw.mask & IN_ISDIR) != 0;
        if (raw.mask & IN_Q_OVERFLOW) {
            event.kind = FolderEvent::Kind::overflow;
            deliver(-1, event);
            return;
        }
        if (raw.mask & IN_IGNORED) {
            forgetWatch(raw.wd);
            return;
        }
        if (raw.mask & IN_CREATE)
            event.kind = FolderEvent::Kind::created;
        else if (raw.mask & IN_DELETE)
            event.kind = FolderEvent::Kind::deleted;
        else if (raw.mask & IN_MOVED_FROM)
            event.kind = FolderEvent::Kind::movedOut;
        else if (raw.mask & IN_MOVED_TO)
            event.kind = FolderEvent::Kind::movedIn;
        else if (raw.mask & (IN_MODIFY | IN_CLOSE_WRITE))
            event.kind = FolderEvent::Kind::modified;
        else if (raw.mask & IN_ATTRIB)
            event.kind = FolderEvent::Kind::attributes;
        else if (raw.mask & IN_DELETE_SELF)
            event.kind = FolderEvent::Kind::folderDeleted;
        else if (raw.mask & IN_MOVE_SELF)
            event.kind = FolderEvent::Kind::folderMoved;
        else
            return;
        if (holdBack(raw.wd, event.name, (raw.mask & ~(IN_CLOSE_WRITE | IN_ISDIR)) != 0)) return;
        deliver(raw.wd, event);
    }
};
#pragma GCC diagnostic pop

OwnWrite::OwnWrite(std::unique_ptr<State> state) : state_(std::move(state)) {}

OwnWrite::OwnWrite() = default;

OwnWrite::OwnWrite(OwnWrite&& other) noexcept = default;

OwnWrite::~OwnWrite() { end(); }

OwnWrite& OwnWrite::operator=(OwnWrite&& other) noexcept {
    if (this != &other) {
        end();
        state_ = std::move(other.state_);
    }
    return *this;
}

void OwnWrite::end() {
    if (!state_) return;
    auto state = std::move(state_);
    if (auto core = state->core.lock()) core->endOwnWrite(state->keys);
}

FolderWatch::~FolderWatch() { remove(); }

FolderWatch::FolderWatch(FolderWatch&& other) noexcept : core_(std::move(other.core_)), id_(other.id_) {
    other.id_ = 0;
}

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
    if (this != &other) {
        remove();
        core_ = std::move(other.core_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void FolderWatch::remove() {
    if (id_ == 0) return;
    if (auto core = core_.lock()) core->remove(id_);
    id_ = 0;
    core_.reset();
}

FolderWatcher::FolderWatcher() : FolderWatcher(true) {}

FolderWatcher::FolderWatcher(bool watches) : core_(std::make_shared<FolderWatch::Core>()) {
    if (!watches) return;  // no inotify and no thread: every watch fails as without inotify
    core_->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    core_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (core_->inotifyFd >= 0 && core_->wakeFd >= 0) {
        core_->thread = std::thread([core = core_.get()] { core->run(); });
    }
}

FolderWatcher::~FolderWatcher() = default;

namespace {
std::atomic<bool> processWatchesNothing{false};
}  // namespace

void FolderWatcher::useNoWatching() { processWatchesNothing = true; }

FolderWatcher& FolderWatcher::shared() {
    // Lives as long as the process.
    static FolderWatcher* watcher = new FolderWatcher(!processWatchesNothing);
    return *watcher;
}

FolderWatch FolderWatcher::watch(const std::filesystem::path& folder, std::function<void(const FolderEvent&)> handler,
                                 std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return FolderWatch();
    };
    if (!handler) return fail("no handler");
    if (core_->inotifyFd < 0 || !core_->thread.joinable()) return fail("inotify is not available");
    int wd = ::inotify_add_watch(core_->inotifyFd, folder.c_str(), kWatchMask);
    if (wd < 0) return fail(std::strerror(errno));
    auto identity = folderId(folder);
    std::lock_guard lock(core_->mutex);
    unsigned long long id = core_->nextId++;
    core_->subscriptions[id] = Subscription{folder, wd, std::move(handler)};
    ++core_->wdUsers[wd];
    if (identity) core_->wdFolders[wd] = *identity;
    if (error) error->clear();
    return FolderWatch(core_, id);
}

std::size_t FolderWatcher::watchCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->wdUsers.size();
}

OwnWrite FolderWatcher::beginOwnWrite(const std::vector<std::filesystem::path>& files) {
    struct Entry {
        MarkKey key;
        std::filesystem::path path;
        bool existed = false;
    };
    std::vector<Entry> entries;
    std::set<FolderId> folders;
    std::map<std::filesystem::path, std::optional<FolderId>> identities;
    for (const auto& file : files) {
        auto parent = file.parent_path();
        if (parent.empty()) parent = ".";
        auto [it, added] = identities.try_emplace(parent);
        if (added) it->second = folderId(parent);
        if (!it->second || file.filename().empty()) continue;  // no folder: nothing to watch there
        folders.insert(*it->second);
        entries.push_back({MarkKey{*it->second, file.filename().string()}, file, fileExists(file)});
    }
    if (entries.empty()) return OwnWrite();
    // Whatever happened to the files before now is told as it is.
    if (core_->watchesAnyOf(folders)) core_->roundTrip([] {});
    auto state = std::make_unique<OwnWrite::State>();
    state->core = core_;
    std::lock_guard lock(core_->mutex);
    for (auto& entry : entries) {
        auto& mark = core_->marks[entry.key];
        if (mark.count++ == 0) {
            mark.path = std::move(entry.path);
            mark.existedBefore = entry.existed;
            mark.touched = false;
        }
        state->keys.push_back(std::move(entry.key));
    }
    return OwnWrite(std::move(state));
}

}  // namespace cobblemere
