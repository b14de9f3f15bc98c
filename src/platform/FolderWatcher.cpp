#include "platform/FolderWatcher.h"

#include "platform/MountTable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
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
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace cobblemere {

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

using Handler = std::function<void(const FolderEvent&)>;

// One subscription. Its handler runs only under `running`: on the watcher's thread, or on the
// thread that ends it while it is told what was read for it before its end.
struct Subscriber {
    std::filesystem::path folder;
    int wd = -1;  // guarded by the core's mutex
    std::mutex running;
    Handler handler;         // guarded by `running`
    std::uint64_t told = 0;  // the last event handed to it; guarded by `running`
    bool ended = false;      // guarded by `running`
};

// The subscribers whose handlers run on this thread now, innermost last.
thread_local std::vector<const Subscriber*> runningHere;

bool runsHere(const Subscriber* subscriber) {
    return std::find(runningHere.begin(), runningHere.end(), subscriber) != runningHere.end();
}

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

// The same, without following a link at the last component: a link is no folder (`isLink`).
std::optional<FolderId> folderIdNotFollowing(const std::filesystem::path& folder, bool& isLink) {
    struct stat info;
    isLink = false;
    if (::lstat(folder.c_str(), &info) != 0) return std::nullopt;
    isLink = S_ISLNK(info.st_mode);
    if (isLink) return std::nullopt;
    return FolderId{info.st_dev, info.st_ino};
}

bool fileExists(const std::filesystem::path& file) {
    struct stat info;
    return ::lstat(file.c_str(), &info) == 0;
}

using MarkKey = std::pair<FolderId, std::string>;  // folder and entry name

// Whether the watch reports every change to the folder's entries under the names they are
// looked up by: true of local file systems whose names are exact. Not of network or FUSE ones
// (whose other side changes files unseen), overlays (whose layers change unseen), nor of folders
// that ignore case (FAT, exFAT, XFS made so, or a case-folded folder), where a change reported
// under "D" is one to "d".
// The type is taken from `mount` (the mount table's, without asking the file system) when the
// folder's device is that mount's and the table names one of these types; else the folder's file
// system is asked.
unsigned long fileSystemMagic(const std::filesystem::path& folder, dev_t device, const MountEntry* mount) {
    if (mount && mount->device == static_cast<std::uint64_t>(device)) {
        const std::string& type = mount->type;
        if (type == "ext4" || type == "ext3" || type == "ext2") return EXT4_SUPER_MAGIC;
        if (type == "tmpfs") return TMPFS_MAGIC;
        if (type == "btrfs") return BTRFS_SUPER_MAGIC;
        if (type == "ramfs") return RAMFS_MAGIC;
        if (type == "f2fs") return F2FS_SUPER_MAGIC;
    }
    struct statfs info;
    if (::statfs(folder.c_str(), &info) != 0) return 0;
    return static_cast<unsigned long>(info.f_type);
}

bool reportsEveryChange(const std::filesystem::path& folder, dev_t device, const MountEntry* mount) {
    switch (fileSystemMagic(folder, device, mount)) {
    case BTRFS_SUPER_MAGIC:
    case RAMFS_MAGIC:
        return true;
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: {
        // These fold case folder by folder.
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        ::close(fd);
        return read && !(flags & FS_CASEFOLD_FL);
    }
    default:
        return false;
    }
}

// A file this process is writing.
struct Mark {
    std::filesystem::path path;
    std::size_t count = 0;  // marks of the file not yet ended
    bool existedBefore = false;
    bool touched = false;  // an event about it was held back
};

// While marks come and go, the watcher's thread leaves the reading of the queue to the writers
// and looks at it this often, so that a run of many small writes does not wake it for each.
// Outside changes then reach subscribers at most this much later.
constexpr int kGatherMilliseconds = 5;

// Events owed to a subscription that ends, told one by one; past it, its moves and one overflow.
constexpr std::size_t kMostOwed = 64;

// Events read but not yet handed over, at most (the kernel's own default limit): past it, as
// when the kernel's queue overflows, subscribers are told to look again for themselves.
constexpr std::size_t kMaxPending = 16384;

struct AddWatchSlot {
    std::mutex mutex;
    std::shared_ptr<const FolderWatcher::AddWatchCall> call;
};

AddWatchSlot& addWatchSlot() {
    static auto* slot = new AddWatchSlot;  // never destroyed: watches may be set up while the process exits
    return *slot;
}

// The kernel's watch of the folder: its descriptor, or minus the errno.
int addWatch(int inotifyFd, const std::filesystem::path& folder, std::uint32_t mask) {
    std::shared_ptr<const FolderWatcher::AddWatchCall> call;
    {
        auto& slot = addWatchSlot();
        std::lock_guard lock(slot.mutex);
        call = slot.call;
    }
    if (call) return (*call)(inotifyFd, folder.string(), mask);
    const int wd = ::inotify_add_watch(inotifyFd, folder.c_str(), mask);
    return wd >= 0 ? wd : -errno;
}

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

    pid_t owner = ::getpid();  // a forked child has no watcher thread, and must not read its queue

    bool threadRunsHere() const { return thread.joinable() && ::getpid() == owner; }

    // One reader of the kernel's queue at a time: the watcher's thread, or a writer beginning or
    // ending a mark. Held only while events are read and sorted, never while a handler runs, so
    // a writer never waits for a handler.
    std::mutex readMutex;
    mutable std::mutex mutex;  // guards the maps and the queue below
    std::map<unsigned long long, std::shared_ptr<Subscriber>> subscriptions;
    std::map<int, int> wdUsers;         // watch descriptor → subscriptions using it, and watches being set up with it
    std::map<int, int> wdSubscribers;   // watch descriptor → subscriptions using it
    std::map<int, FolderId> wdFolders;  // watch descriptor → its folder
    std::map<MarkKey, Mark> marks;
    unsigned long long nextId = 1;

    std::size_t settingUp = 0;  // watches between asking the kernel and being counted
    // Watch descriptors let go while watches were being set up: one of them may have been handed
    // to a setting up just before.
    std::set<int> letGo;
    // Events of watch descriptors no subscription uses, read while watches are being set up: the
    // folder of one being set up is not known yet. Sorted once it is; the rest are dropped when
    // no watch is being set up any more. With each, the folders whose marks held a file of its
    // name when it was read.
    struct Parked {
        std::vector<char> raw;
        std::vector<FolderId> marked;
    };
    std::map<int, std::vector<Parked>> parked;

    // Whether marked entries exist, as of the last read of the queue: a mark takes them from here
    // instead of the disk. Kept only for folders with a watch in `completeWatches`, and brought up
    // to date by every event that makes or removes a name (each sets the answer outright, or
    // lets it go, so reading events older than a look at the disk still ends on the truth).
    // Dropped for a folder whose watch ends, and wholly when the kernel drops events.
    std::map<MarkKey, bool> known;
    std::set<int> completeWatches;           // live watches of folders that report every change
    std::uint64_t completeWatchesAdded = 0;  // counts additions to it

    // A file about to be looked up on disk, outside every lock, for `known`: the events read
    // meanwhile are noted on it, so that what it finds can be brought up to the read that
    // follows. Spoilt when its folder's watch ends, events are lost, or a watch begins.
    struct Lookup {
        MarkKey key;
        std::optional<bool> lastEvent;  // as the last event read since it was registered told
        bool spoilt = false;
        std::uint64_t watchesAdded = 0;  // completeWatchesAdded when registered
    };
    std::vector<Lookup*> lookups;

    bool isCompleteLocked(const FolderId& folder) const {
        for (int wd : completeWatches) {
            auto found = wdFolders.find(wd);
            if (found != wdFolders.end() && found->second == folder) return true;
        }
        return false;
    }

    // Whether the entry exists: as known, or looked up (and known from now on when its folder
    // reports every change). The caller holds `mutex`, and `readMutex` with the queue read up to
    // now, so that every later event about the entry finds it known. Only the process that reads
    // the queue (`reads`) keeps what it knows.
    bool existsLocked(const MarkKey& key, const std::filesystem::path& path, bool reads) {
        if (reads) {
            auto found = known.find(key);
            if (found != known.end()) return found->second;
        }
        const bool exists = fileExists(path);
        if (reads && isCompleteLocked(key.first)) known[key] = exists;
        return exists;
    }

    // The watch no longer reports: forget what it told about its folder.
    void watchEndedLocked(int wd) {
        completeWatches.erase(wd);
        auto folder = wdFolders.find(wd);
        if (folder == wdFolders.end()) return;
        std::erase_if(known, [&](const auto& entry) { return entry.first.first == folder->second; });
        for (auto* lookup : lookups)
            if (lookup->key.first == folder->second) lookup->spoilt = true;
    }

    // Events read and sorted, in the order they happened, waiting for the watcher's thread to
    // hand them to subscribers. A watch's end (IN_IGNORED) waits here too, so the events before
    // it still reach its subscribers.
    struct Pending {
        int wd = -1;  // -1: every subscriber
        FolderEvent event;
        bool watchEnded = false;
        std::uint64_t sequence = 0;  // in the order queued
        bool standIn = false;        // the overflow an end tells for the rest of a long run it owes
    };
    std::deque<Pending> pending;
    // The halves of moves in `pending` and `parked`, by cookie and direction (true: arriving), so
    // that a half an end tells ahead of them can say whether its other half is still to come.
    std::map<std::pair<std::uint32_t, bool>, int> queuedHalves;

    static std::optional<std::pair<std::uint32_t, bool>> halfOf(FolderEvent::Kind kind, std::uint32_t cookie) {
        if (cookie == 0) return std::nullopt;
        if (kind == FolderEvent::Kind::movedOut) return std::pair{cookie, false};
        if (kind == FolderEvent::Kind::movedIn) return std::pair{cookie, true};
        return std::nullopt;
    }
    static std::optional<std::pair<std::uint32_t, bool>> halfOf(const struct inotify_event& raw) {
        if (raw.mask & IN_MOVED_FROM) return halfOf(FolderEvent::Kind::movedOut, raw.cookie);
        if (raw.mask & IN_MOVED_TO) return halfOf(FolderEvent::Kind::movedIn, raw.cookie);
        return std::nullopt;
    }
    void countHalfLocked(std::optional<std::pair<std::uint32_t, bool>> half, int by) {
        if (!half) return;
        auto it = queuedHalves.try_emplace(*half, 0).first;
        if ((it->second += by) <= 0) queuedHalves.erase(it);
    }
    // Whether the other half of this move is still queued, or being handed over now.
    bool otherHalfQueuedLocked(const FolderEvent& event) const {
        const auto half = halfOf(event.kind, event.cookie);
        if (!half) return false;
        const std::pair other{half->first, !half->second};
        if (queuedHalves.count(other)) return true;
        return inFlight && halfOf(inFlight->event.kind, inFlight->event.cookie) == other;
    }
    std::uint64_t lastQueued = 0;  // sequence of the last event queued
    // The event the watcher's thread hands over now, and to whom (its own, while it does).
    const Pending* inFlight = nullptr;
    const std::vector<std::shared_ptr<Subscriber>>* inFlightTargets = nullptr;
    // The first event owed to each subscription whose end tells it what it is owed now: later
    // events wait for it.
    std::multiset<std::uint64_t> tellingFrom;
    std::condition_variable toldOwed;
    // The watcher's thread will look at `pending` without being woken (it waits with a time
    // limit); when false, whoever queues wakes it.
    bool watcherLooksSoon = false;
    std::chrono::steady_clock::time_point lastMarkBeganOrEnded;
    std::atomic<bool> stopping{false};

    ~Core() {
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            toldOwed.notify_all();
            wake();
            thread.join();
        }
        if (inotifyFd >= 0) ::close(inotifyFd);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void wake() {
        std::uint64_t one = 1;
        ssize_t written = ::write(wakeFd, &one, sizeof one);
        (void)written;
    }

    // Ends the subscription. It is told first what was read for it before its end, on this
    // thread, after its handler returns if that runs now; nothing else is waited for, and the
    // watcher's thread hands no later event to others meanwhile, so that the halves of moves stay
    // in order. Called from a handler (on the watcher's thread, where another handler may hold
    // what its handler needs) it is told nothing more, as before. From then on its handler never
    // runs, and the handler is let go here (or, when it ends itself, as it returns).
    void remove(unsigned long long id) {
        const bool reads = threadRunsHere();
        const bool tells = reads && std::this_thread::get_id() != thread.get_id();
        // What happened before the end is read now, so that it is owed to the subscription.
        if (tells) {
            std::lock_guard reading(readMutex);
            readEvents();
        }
        std::shared_ptr<Subscriber> subscriber;
        std::vector<Pending> owed;
        {
            std::lock_guard lock(mutex);
            auto it = subscriptions.find(id);
            if (it == subscriptions.end()) return;
            subscriber = std::move(it->second);
            subscriptions.erase(it);
            const int wd = subscriber->wd;
            if (tells) owed = owedLocked(*subscriber);
            for (auto& item : owed) item.event.toldByEnd = true;
            if (!owed.empty()) tellingFrom.insert(owed.front().sequence);
            if (auto subscribers = wdSubscribers.find(wd);
                subscribers != wdSubscribers.end() && --subscribers->second == 0)
                wdSubscribers.erase(subscribers);
            auto users = wdUsers.find(wd);
            if (users != wdUsers.end() && --users->second == 0) {
                wdUsers.erase(users);
                watchEndedLocked(wd);
                wdFolders.erase(wd);
                ::inotify_rm_watch(inotifyFd, wd);
                if (settingUp > 0) letGo.insert(wd);
            }
        }
        Handler doomed;
        if (runsHere(subscriber.get())) {
            subscriber->ended = true;  // from its own handler: let go as it returns
            return;
        }
        if (!reads) {
            // A forked child runs no handler, and the parent's thread may have held the lock at
            // the fork.
            subscriber->ended = true;
            doomed = std::move(subscriber->handler);
            return;
        }
        struct Told {
            Core& core;
            const std::vector<Pending>& owed;
            ~Told() {
                if (owed.empty()) return;
                {
                    std::lock_guard lock(core.mutex);
                    core.tellingFrom.erase(core.tellingFrom.find(owed.front().sequence));
                }
                core.toldOwed.notify_all();
            }
        } told{*this, owed};
        std::lock_guard running(subscriber->running);
        // Only the event in flight may have been handed to it already; the stand-in, which shares
        // its sequence with the last event it stands for, is owed whatever was told before it.
        for (const auto& item : owed)
            if (item.standIn || item.sequence > subscriber->told) call(*subscriber, item);
        subscriber->ended = true;
        doomed = std::move(subscriber->handler);
    }

    // The events read for a subscription and not yet handed to it, in order. A long run of those
    // waiting is told as its moves (whose other halves other subscribers may wait for, and which
    // no look at the folder finds again) and then one overflow, which stands for the rest.
    std::vector<Pending> owedLocked(const Subscriber& subscriber) const {
        auto owes = [&](const Pending& item) {
            return !item.watchEnded && (item.wd < 0 || (subscriber.wd >= 0 && item.wd == subscriber.wd));
        };
        std::vector<Pending> owed;
        if (inFlight && inFlightTargets && owes(*inFlight) &&
            std::any_of(inFlightTargets->begin(), inFlightTargets->end(),
                        [&](const auto& target) { return target.get() == &subscriber; })) {
            // Told ahead of what is queued as well, among which its other half may be.
            owed.push_back(*inFlight);
            owed.back().event.otherHalfFollows = otherHalfQueuedLocked(inFlight->event);
        }
        auto owe = [&](const Pending& item) {
            owed.push_back(item);
            owed.back().event.otherHalfFollows = otherHalfQueuedLocked(item.event);
        };
        const auto waiting = std::count_if(pending.begin(), pending.end(), owes);
        if (waiting <= static_cast<std::ptrdiff_t>(kMostOwed)) {
            for (const auto& item : pending)
                if (owes(item)) owe(item);
            return owed;
        }
        Pending overflow;
        overflow.event.kind = FolderEvent::Kind::overflow;
        overflow.standIn = true;
        for (const auto& item : pending) {
            if (!owes(item)) continue;
            // After every event it stands for, whatever kind the last is.
            overflow.sequence = item.sequence;
            const auto kind = item.event.kind;
            if (kind == FolderEvent::Kind::movedOut || kind == FolderEvent::Kind::movedIn) owe(item);
        }
        owed.push_back(std::move(overflow));
        return owed;
    }

    // Hands one event to a subscriber whose `running` the caller holds.
    static void call(Subscriber& subscriber, const Pending& item) {
        subscriber.told = std::max(subscriber.told, item.sequence);
        FolderEvent event = item.event;
        event.folder = subscriber.folder;
        runningHere.push_back(&subscriber);
        struct Pop {
            ~Pop() { runningHere.pop_back(); }
        } pop;
        subscriber.handler(event);
    }

    // Whether events about these folders may be queued: one of them is watched, or a watch is
    // being set up (of which folder is not known yet).
    bool mayHearOf(const std::set<FolderId>& folders) const {
        std::lock_guard lock(mutex);
        if (settingUp > 0) return true;
        for (const auto& [wd, folder] : wdFolders)
            if (folders.count(folder)) return true;
        return false;
    }

    static bool sameEvent(const Pending& a, const Pending& b) {
        return a.wd == b.wd && a.watchEnded == b.watchEnded && a.event.kind == b.event.kind &&
               a.event.name == b.event.name && a.event.cookie == b.event.cookie &&
               a.event.isDirectory == b.event.isDirectory && a.event.ownWrite == b.event.ownWrite;
    }

    // Queues sorted events for the watcher's thread and wakes it unless it looks soon anyway.
    void enqueue(std::vector<Pending>&& items) {
        if (items.empty()) return;
        bool wakeIt;
        {
            std::lock_guard lock(mutex);
            wakeIt = enqueueLocked(std::move(items));
        }
        if (wakeIt) wakeFromElsewhere();
    }

    void wakeFromElsewhere() {
        if (threadRunsHere() && std::this_thread::get_id() != thread.get_id()) wake();
    }

    // Queues the events; true when the watcher's thread must be woken for them.
    bool enqueueLocked(std::vector<Pending>&& items) {
        for (auto& item : items) {
            // An event equal to the one before it, not yet handed over, tells nothing new (the
            // kernel merges such events too): a run of small writes is told once per look of the
            // watcher, not once per write.
            if (!pending.empty() && sameEvent(pending.back(), item)) continue;
            if (pending.size() >= kMaxPending && !item.watchEnded) {
                if (pending.back().event.kind != FolderEvent::Kind::overflow || pending.back().wd != -1) {
                    Pending overflow;
                    overflow.event.kind = FolderEvent::Kind::overflow;
                    overflow.sequence = ++lastQueued;
                    pending.push_back(std::move(overflow));
                }
                continue;
            }
            item.sequence = ++lastQueued;
            countHalfLocked(halfOf(item.event.kind, item.event.cookie), 1);
            pending.push_back(std::move(item));
        }
        return !items.empty() && !watcherLooksSoon;
    }

    // True when the event is about a marked file: it is held back, and noted when it changed
    // the file (closing a file opened for writing changes nothing by itself).
    bool holdBackLocked(int wd, const std::string& name, bool changed) {
        if (name.empty() || marks.empty()) return false;
        auto folder = wdFolders.find(wd);
        if (folder == wdFolders.end()) return false;
        auto mark = marks.find(MarkKey{folder->second, name});
        if (mark == marks.end()) return false;
        if (changed) mark->second.touched = true;
        return true;
    }

    // Whether the last event of a read is a move's first half.
    static bool endsOnMoveOut(const char* buffer, ssize_t length) {
        const struct inotify_event* last = nullptr;
        for (const char* p = buffer; p < buffer + length;) {
            last = reinterpret_cast<const struct inotify_event*>(p);
            p += sizeof(struct inotify_event) + last->len;
        }
        return last && (last->mask & IN_MOVED_FROM);
    }

    // Reads every event queued now and sorts it: held back for a mark, or queued for the
    // subscribers. What another program adds meanwhile is left for the next read, so that a
    // folder being flooded holds no reader longer than the queue's length (the kernel bounds it).
    // The caller holds readMutex. True when there was any.
    bool readEvents() {
        int queued = 0;
        const bool measured = ::ioctl(inotifyFd, FIONREAD, &queued) == 0;
        if (measured && queued <= 0) return false;
        bool any = false;
        std::size_t taken = 0;
        int extra = 0;
        alignas(struct inotify_event) char buffer[64 * 1024];
        std::vector<Pending> sorted;
        for (;;) {
            ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
            if (length <= 0) break;
            any = true;
            {
                std::lock_guard lock(mutex);
                for (char* p = buffer; p < buffer + length;) {
                    auto* raw = reinterpret_cast<struct inotify_event*>(p);
                    p += sizeof(struct inotify_event) + raw->len;
                    sortLocked(*raw, sorted);
                }
            }
            taken += static_cast<std::size_t>(length);
            if (measured) {
                // A move's first half read last: its second is read with it when the kernel has
                // queued it, a few reads at most, so that the halves reach subscribers together.
                if (taken >= static_cast<std::size_t>(queued) && (!endsOnMoveOut(buffer, length) || ++extra > 4)) break;
                continue;
            }
            // Not measured: a read that left room for another whole event emptied the queue.
            if (static_cast<std::size_t>(length) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buffer) break;
        }
        enqueue(std::move(sorted));
        return any;
    }

    // Ends one mark of each file; the files whose last mark ended report their net effect
    // (when `report`). The caller holds readMutex when reporting.
    void finishMarks(const std::vector<MarkKey>& keys, bool report) {
        std::vector<Pending> net;
        {
            std::lock_guard lock(mutex);
            lastMarkBeganOrEnded = std::chrono::steady_clock::now();
            for (const auto& key : keys) {
                auto it = marks.find(key);
                if (it == marks.end() || --it->second.count > 0) continue;
                const Mark mark = std::move(it->second);
                marks.erase(it);
                if (!report || !mark.touched) continue;
                const bool existsNow = existsLocked(key, mark.path, true);
                FolderEvent event;
                event.name = key.second;
                event.ownWrite = true;
                if (existsNow)
                    event.kind = mark.existedBefore ? FolderEvent::Kind::modified : FolderEvent::Kind::created;
                else if (mark.existedBefore)
                    event.kind = FolderEvent::Kind::deleted;
                else
                    continue;  // made and removed while marked
                for (const auto& [wd, id] : wdFolders)
                    if (id == key.first) net.push_back(Pending{wd, event, false});
            }
        }
        enqueue(std::move(net));
    }

    void endOwnWrite(const std::vector<MarkKey>& keys) {
        std::set<FolderId> folders;
        for (const auto& key : keys) folders.insert(key.first);
        if (threadRunsHere() && mayHearOf(folders)) {
            // Every event the writes made is in the kernel's queue by now: read it here, so the
            // net effect follows them in order.
            std::lock_guard reading(readMutex);
            readEvents();
            finishMarks(keys, true);
        } else {
            finishMarks(keys, false);  // nobody to tell
        }
    }

    // Hands each queued event to its subscribers, in order (the watcher's thread only). A
    // subscriber whose end is telling it what it is owed is waited for, then skipped.
    void dispatch() {
        while (!stopping) {
            Pending item;
            std::vector<std::shared_ptr<Subscriber>> targets;
            {
                std::unique_lock lock(mutex);
                toldOwed.wait(lock, [&] {
                    return stopping || pending.empty() || tellingFrom.empty() ||
                           *tellingFrom.begin() >= pending.front().sequence;
                });
                if (pending.empty() || stopping) return;
                item = std::move(pending.front());
                pending.pop_front();
                const auto half = halfOf(item.event.kind, item.event.cookie);
                countHalfLocked(half, -1);
                // Its other half held for a watch being set up, or queued behind other events (it
                // was, and came in place since): it comes later, after however many others, and
                // is flagged so that a subscriber keeps this one until then. One queued next comes
                // next, as every other does.
                if (half && queuedHalves.count({half->first, !half->second}) &&
                    !(!pending.empty() && halfOf(pending.front().event.kind, pending.front().event.cookie) ==
                                              std::pair{half->first, !half->second}))
                    item.event.otherHalfFollows = true;
                if (item.watchEnded) {
                    forgetWatchLocked(item.wd);
                    continue;
                }
                for (const auto& [id, subscriber] : subscriptions)
                    if (item.wd < 0 || subscriber->wd == item.wd) targets.push_back(subscriber);
                if (targets.empty()) continue;
                inFlight = &item;
                inFlightTargets = &targets;
            }
            for (const auto& subscriber : targets) {
                Handler doomed;
                std::lock_guard running(subscriber->running);
                if (subscriber->ended || subscriber->told >= item.sequence) continue;
                call(*subscriber, item);
                if (subscriber->ended) doomed = std::move(subscriber->handler);  // it ended itself
            }
            std::lock_guard lock(mutex);
            inFlight = nullptr;
            inFlightTargets = nullptr;
        }
    }

    void forgetWatchLocked(int wd) {
        watchEndedLocked(wd);
        wdUsers.erase(wd);
        wdSubscribers.erase(wd);
        wdFolders.erase(wd);
        for (auto& [id, subscriber] : subscriptions)
            if (subscriber->wd == wd) subscriber->wd = -1;
    }

    // Whether marks come and go: one began or ended a moment ago.
    bool marksComeAndGoLocked() const {
        return std::chrono::steady_clock::now() - lastMarkBeganOrEnded < std::chrono::milliseconds(kGatherMilliseconds);
    }

    void run() {
        bool lastLookFound = false;
        for (;;) {
            bool due, gather;
            {
                std::lock_guard lock(mutex);
                due = !pending.empty();
                // Also while changes keep coming (a long transaction's writes, a copy): then too
                // one look every few milliseconds sees them all. Once a look finds nothing, the
                // thread waits for the next event, however long that takes.
                gather = !due && (marksComeAndGoLocked() || lastLookFound);
                // Only before a wait without a limit must whoever queues an event wake this thread.
                watcherLooksSoon = due || gather;
            }
            if (!due) {
                // While writers are at work they read the queue themselves when a mark begins
                // and ends: look at it now and then instead of at every event.
                // The queue is left out of the wait then: a waiter on it, even one asking for
                // nothing, is woken by every event.
                pollfd fds[2] = {{wakeFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
                int ready = ::poll(fds, gather ? 1 : 2, gather ? kGatherMilliseconds : -1);
                if (ready < 0 && errno != EINTR) return;
                if (ready > 0 && fds[0].revents) {
                    std::uint64_t count = 0;
                    ssize_t got = ::read(wakeFd, &count, sizeof count);
                    (void)got;
                }
            }
            if (stopping) return;
            {
                std::lock_guard reading(readMutex);
                lastLookFound = readEvents();
            }
            dispatch();
        }
    }

    // Keeps `known` true to the event: a name made or removed, a watch that ended, events lost.
    void noteExistenceLocked(const struct inotify_event& raw) {
        if (raw.mask & IN_Q_OVERFLOW) {
            known.clear();
            for (auto* lookup : lookups) lookup->spoilt = true;
            return;
        }
        // The folder's own attributes changed: it may have begun to fold case. It is looked at
        // on disk from now on.
        if ((raw.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) || (!raw.len && (raw.mask & IN_ATTRIB))) {
            watchEndedLocked(raw.wd);
            return;
        }
        if (!raw.len || (known.empty() && lookups.empty()) ||
            !(raw.mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)))
            return;
        auto folder = wdFolders.find(raw.wd);
        if (folder == wdFolders.end()) return;
        const MarkKey key{folder->second, std::string(raw.name)};
        // A name moved away may have another entry moved in at once, told first (two entries
        // swapped): the disk is asked again.
        const bool movedAway = (raw.mask & IN_MOVED_FROM) != 0;
        const bool exists = (raw.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        for (auto* lookup : lookups) {
            if (lookup->key != key) continue;
            if (movedAway)
                lookup->spoilt = true;
            else
                lookup->lastEvent = exists;
        }
        auto entry = known.find(key);
        if (entry == known.end()) return;
        if (movedAway)
            known.erase(entry);
        else
            entry->second = exists;
    }

    // Whether the event changed the entry (closing a file opened for writing changes nothing by
    // itself).
    static bool changes(const struct inotify_event& raw) { return (raw.mask & ~(IN_CLOSE_WRITE | IN_ISDIR)) != 0; }

    // Sorts an event read from the queue: parked while its watch is being set up, held back for a
    // mark, or queued for the subscribers.
    void sortLocked(const struct inotify_event& raw, std::vector<Pending>& sorted) {
        noteExistenceLocked(raw);
        if (settingUp > 0 && raw.wd >= 0 && !wdSubscribers.count(raw.wd)) {
            // A watch whose folder is known (its subscribers left while another is set up with
            // it) holds back for marks as any.
            if (raw.len && holdBackLocked(raw.wd, raw.name, changes(raw))) return;
            Parked item;
            const auto* bytes = reinterpret_cast<const char*>(&raw);
            item.raw.assign(bytes, bytes + sizeof raw + raw.len);
            if (raw.len)
                for (const auto& [key, mark] : marks)
                    if (key.second == raw.name) item.marked.push_back(key.first);
            parked[raw.wd].push_back(std::move(item));
            countHalfLocked(halfOf(raw), 1);
            return;
        }
        sortKnownLocked(raw, sorted, true);
    }

    // Sorts the events of a watch read while it was set up, now that its folder is known (to its
    // subscriber just counted, in order, ahead of what is read from now on). One about a file that
    // a mark of the folder held when it was read is that mark's: held back if the mark lasts; if
    // it ended before the watch was counted, its net effect reached no subscriber of this watch,
    // which finds the file as written when it looks. Any other is another program's, as it was
    // when read, whatever marks began since.
    void resolveParkedLocked(int wd, std::vector<Pending>& sorted) {
        auto found = parked.find(wd);
        if (found == parked.end()) return;
        const auto items = std::move(found->second);
        parked.erase(found);
        const auto folder = wdFolders.find(wd);
        for (const auto& item : items) {
            const auto& raw = *reinterpret_cast<const struct inotify_event*>(item.raw.data());
            countHalfLocked(halfOf(raw), -1);
            // What it told of entries was noted when it was read; the end of the watch, or a
            // change to the folder's own attributes, tells that the watch just counted no longer
            // reports every change.
            if (!raw.len && (raw.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT | IN_ATTRIB))) watchEndedLocked(wd);
            if (folder != wdFolders.end() &&
                std::find(item.marked.begin(), item.marked.end(), folder->second) != item.marked.end()) {
                holdBackLocked(wd, raw.name, changes(raw));
                continue;
            }
            sortKnownLocked(raw, sorted, false);
        }
    }

    void sortKnownLocked(const struct inotify_event& raw, std::vector<Pending>& sorted, bool marksHold) {
        FolderEvent event;
        event.name = raw.len ? std::string(raw.name) : std::string();
        event.cookie = raw.cookie;
        event.isDirectory = (raw.mask & IN_ISDIR) != 0;
        if (raw.mask & IN_Q_OVERFLOW) {
            event.kind = FolderEvent::Kind::overflow;
            sorted.push_back(Pending{-1, std::move(event), false});
            return;
        }
        if (raw.mask & IN_IGNORED) {
            sorted.push_back(Pending{raw.wd, std::move(event), true});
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
        if (marksHold && holdBackLocked(raw.wd, event.name, changes(raw))) return;
        sorted.push_back(Pending{raw.wd, std::move(event), false});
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

void FolderWatcher::setAddWatchCallForTesting(AddWatchCall call) {
    auto& slot = addWatchSlot();
    std::lock_guard lock(slot.mutex);
    slot.call = call ? std::make_shared<const AddWatchCall>(std::move(call)) : nullptr;
}

FolderWatch FolderWatcher::watch(const std::filesystem::path& folder, std::function<void(const FolderEvent&)> handler,
                                 std::string* error, int* errorNumber, bool followsLink, const MountEntry* mount) {
    if (errorNumber) *errorNumber = 0;
    auto fail = [&](std::string why, int number = 0) {
        if (error) *error = std::move(why);
        if (errorNumber) *errorNumber = number;
        return FolderWatch();
    };
    if (!handler) return fail("no handler");
    if (core_->inotifyFd < 0 || !core_->thread.joinable()) return fail("inotify is not available");
    auto& core = *core_;
    bool isLink = false;
    const auto before = followsLink ? folderId(folder) : folderIdNotFollowing(folder, isLink);
    if (isLink) return fail(std::strerror(ELOOP), ELOOP);
    // Asked before the kernel's watch is taken and outside every lock: a network or FUSE mount
    // may answer slowly, and no other watch waits for it.
    const bool reports = before && reportsEveryChange(folder, before->device, mount);
    {
        std::lock_guard lock(core.mutex);
        ++core.settingUp;
    }
    // Counts the setting up as done; what only watches being set up need goes with the last.
    auto doneLocked = [&] {
        if (--core.settingUp > 0) return;
        for (const auto& [parkedWd, items] : core.parked)
            for (const auto& item : items)
                core.countHalfLocked(
                    FolderWatch::Core::halfOf(*reinterpret_cast<const struct inotify_event*>(item.raw.data())), -1);
        core.parked.clear();
        core.letGo.clear();
    };
    int wd = -1;
    for (;;) {
        wd = addWatch(core.inotifyFd, folder, followsLink ? kWatchMask : kWatchMask | IN_DONT_FOLLOW);
        if (wd < 0) {
            const int why = -wd;
            std::lock_guard lock(core.mutex);
            doneLocked();
            return fail(std::strerror(why), why);
        }
        std::lock_guard lock(core.mutex);
        // The kernel's watch was let go by an end that came between its answer and this: it is
        // asked again, as often as that happens (each time another end made progress). The kernel
        // never hands a number out again before it wraps, after billions of watches.
        if (!core.letGo.count(wd)) {
            ++core.wdUsers[wd];  // in use from now on: no end lets it go
            break;
        }
    }
    auto identity = followsLink ? folderId(folder) : folderIdNotFollowing(folder, isLink);
    // The watch is trusted to report every change only when it surely watches the folder that
    // the path names before and after.
    const bool complete = identity && before == identity && reports;
    bool wakeIt;
    unsigned long long id;
    {
        std::lock_guard lock(core.mutex);
        id = core.nextId++;
        auto subscriber = std::make_shared<Subscriber>();
        subscriber->folder = folder;
        subscriber->wd = wd;
        subscriber->handler = std::move(handler);
        core.subscriptions[id] = std::move(subscriber);
        if (identity) core.wdFolders[wd] = *identity;
        if (complete && core.completeWatches.insert(wd).second) ++core.completeWatchesAdded;
        ++core.wdSubscribers[wd];
        std::vector<FolderWatch::Core::Pending> sorted;
        core.resolveParkedLocked(wd, sorted);
        wakeIt = core.enqueueLocked(std::move(sorted));
        doneLocked();
    }
    if (wakeIt) core.wakeFromElsewhere();
    if (error) error->clear();
    return FolderWatch(core_, id);
}

bool FolderWatcher::watches() const { return core_->inotifyFd >= 0 && core_->thread.joinable(); }

std::size_t FolderWatcher::watchCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->wdUsers.size();
}

bool FolderWatcher::isWatcherThread() const {
    return core_->threadRunsHere() && std::this_thread::get_id() == core_->thread.get_id();
}

OwnWrite FolderWatcher::beginOwnWrite(const std::vector<std::filesystem::path>& files) {
    struct Entry {
        MarkKey key;
        std::filesystem::path path;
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
        entries.push_back({MarkKey{*it->second, file.filename().string()}, file});
    }
    if (entries.empty()) return OwnWrite();
    auto state = std::make_unique<OwnWrite::State>();
    state->core = core_;
    const bool reads = core_->threadRunsHere();
    // Whether each file existed: in folders whose every change the queue reports, from what it
    // told (`known`); otherwise, and the first time, from the disk, looked at before any lock is
    // taken, so that a slow file system holds up no other thread. A file of a complete folder
    // looked up now is registered first: the events read from then on are noted on it.
    using Lookup = FolderWatch::Core::Lookup;
    const std::size_t count = entries.size();
    std::vector<std::optional<bool>> looked(count);  // as the disk showed
    for (int attempt = 0;; ++attempt) {
        // However the round ends, the watcher keeps none of its tickets.
        struct Tickets {
            FolderWatch::Core& core;
            std::vector<std::unique_ptr<Lookup>> all;
            bool registered = true;
            void unregisterLocked() {
                for (auto& lookup : all)
                    if (lookup) std::erase(core.lookups, lookup.get());
                registered = false;
            }
            ~Tickets() {
                if (!registered) return;
                std::lock_guard lock(core.mutex);
                unregisterLocked();
            }
        } tickets{*core_, std::vector<std::unique_ptr<Lookup>>(count)};
        auto& lookups = tickets.all;
        std::vector<bool> toLook(count, false);
        {
            std::lock_guard lock(core_->mutex);
            for (std::size_t i = 0; i < count; ++i) {
                auto mark = core_->marks.find(entries[i].key);
                if (looked[i] || (mark != core_->marks.end() && mark->second.count > 0) ||
                    (reads && core_->known.count(entries[i].key)))
                    continue;
                toLook[i] = true;
                if (reads && core_->isCompleteLocked(entries[i].key.first)) {
                    lookups[i] = std::make_unique<Lookup>();
                    lookups[i]->key = entries[i].key;
                    lookups[i]->watchesAdded = core_->completeWatchesAdded;
                    core_->lookups.push_back(lookups[i].get());
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i)
            if (toLook[i]) looked[i] = fileExists(entries[i].path);
        std::lock_guard reading(core_->readMutex);
        // Whatever happened to the files before now is told as it is.
        if (reads && core_->mayHearOf(folders)) core_->readEvents();
        std::lock_guard lock(core_->mutex);
        tickets.unregisterLocked();
        // Every file that begins a mark needs an answer: known now, brought up to now by its
        // lookup, or (elsewhere) as the disk showed. One known before and let go since, or whose
        // lookup was spoilt, is looked up on another round, outside the locks; after a few, here.
        std::vector<std::optional<bool>> existed(count);
        bool again = false;
        for (std::size_t i = 0; i < count; ++i) {
            auto mark = core_->marks.find(entries[i].key);
            if (mark != core_->marks.end() && mark->second.count > 0) continue;
            auto known = reads ? core_->known.find(entries[i].key) : core_->known.end();
            const Lookup* lookup = lookups[i].get();
            if (known != core_->known.end()) {
                existed[i] = known->second;
            } else if (lookup && !lookup->spoilt && lookup->watchesAdded == core_->completeWatchesAdded &&
                       core_->isCompleteLocked(entries[i].key.first)) {
                existed[i] = lookup->lastEvent.value_or(*looked[i]);
                core_->known[entries[i].key] = *existed[i];
            } else if (looked[i] && !lookup) {
                existed[i] = *looked[i];
            } else if (attempt < 3) {
                looked[i].reset();
                again = true;
            } else {
                existed[i] = core_->existsLocked(entries[i].key, entries[i].path, reads);
            }
        }
        if (again) continue;
        core_->lastMarkBeganOrEnded = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            auto& mark = core_->marks[entries[i].key];
            if (mark.count++ == 0) {
                mark.existedBefore = existed[i].value_or(false);
                mark.path = std::move(entries[i].path);
                mark.touched = false;
            }
            state->keys.push_back(std::move(entries[i].key));
        }
        break;
    }
    return OwnWrite(std::move(state));
}

}  // namespace cobblemere
