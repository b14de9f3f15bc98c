#include "browser/FileBookmark.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "browser/BrowserPathRules.h"
#include "platform/MountTable.h"
#include "foundation/UTF8Text.h"

namespace cobblemere {

namespace {

namespace fs = std::filesystem;
using W = FileBookmark::Whereabouts;

// A bookmark's record. One made while its file system did not answer records inode 0 (no file
// has it) and the device of the mount the path lay on, from the mount table: `known` is false.
// Older builds read it as a bookmark of a file that is no longer there under that inode.
struct Record {
    std::string path;
    bool known = false;
    std::uint64_t device = 0;  // 0: not known
    std::uint64_t inode = 0;
};

std::optional<Record> parse(const FileBookmark::Data& data) {
    auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto path = json.find("path");
    auto device = json.find("device");
    auto inode = json.find("inode");
    if (path == json.end() || !path->is_string()) return std::nullopt;
    Record record{path->get<std::string>()};
    if (record.path.empty() || record.path.front() != '/') return std::nullopt;
    if (device == json.end() && inode == json.end()) return record;
    if (device == json.end() || !device->is_number_unsigned() || inode == json.end() || !inode->is_number_unsigned())
        return std::nullopt;
    record.device = device->get<std::uint64_t>();
    record.inode = inode->get<std::uint64_t>();
    record.known = record.inode != 0;
    return record;
}

FileBookmark::Data encode(const std::string& path, std::uint64_t device, std::uint64_t inode) {
    nlohmann::ordered_json json;
    json["path"] = path;
    json["device"] = device;
    json["inode"] = inode;
    std::string bytes = json.dump();
    return FileBookmark::Data(bytes.begin(), bytes.end());
}

int systemStatus(const std::string& path, bool followLinks, struct stat& info) {
    const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    return result == 0 ? 0 : errno;
}

// The installed status call; a copy is taken for each use, so a replacement never pulls one
// out from under a look still running.
struct StatusCallSlot {
    std::mutex mutex;
    std::shared_ptr<const FileBookmark::StatusCall> call;
};

StatusCallSlot& statusCallSlot() {
    static auto* slot = new StatusCallSlot;  // never destroyed: a hung look may outlive main
    return *slot;
}

std::shared_ptr<const FileBookmark::StatusCall> statusCall() {
    auto& slot = statusCallSlot();
    std::lock_guard lock(slot.mutex);
    return slot.call;
}

int status(const std::string& path, bool followLinks, struct stat& info) {
    if (auto call = statusCall()) return (*call)(path, followLinks, info);
    return systemStatus(path, followLinks, info);
}

bool sameFile(const std::filesystem::path& path, const Record& record) {
    struct stat info {};
    if (!record.known || status(path.string(), false, info) != 0) return false;
    return static_cast<std::uint64_t>(info.st_dev) == record.device &&
           static_cast<std::uint64_t>(info.st_ino) == record.inode;
}

FileBookmark::Lookup outcome(W whereabouts, std::filesystem::path url = {}, bool answered = false) {
    FileBookmark::Lookup lookup;
    lookup.whereabouts = whereabouts;
    lookup.url = std::move(url);
    lookup.answered = answered;
    return lookup;
}

// What one look is at: a path, and for a bookmark the device it was made on (none for a plain
// path or a bookmark that records the path alone).
struct Target {
    std::string path;
    bool bookmark = false;
    std::optional<std::uint64_t> device;
};

// Where the item is, looking at the disk (and waiting for it as long as it takes).
FileBookmark::Lookup lookUpNow(const Target& target, bool details) {
    struct stat info {};
    int error = status(target.path, false, info);
    if (error == 0) {
        FileBookmark::Lookup found = outcome(W::found, fs::path(target.path));
        found.device = static_cast<std::uint64_t>(info.st_dev);
        found.inode = static_cast<std::uint64_t>(info.st_ino);
        if (details) {
            found.readable = ::access(target.path.c_str(), R_OK) == 0;
            struct stat followed {};
            found.isDirectory = status(target.path, true, followed) == 0 && S_ISDIR(followed.st_mode);
            std::error_code ignored;
            found.resolved = fs::weakly_canonical(fs::path(target.path), ignored);
        }
        return found;
    }
    if (error != ENOENT && error != ENOTDIR) return outcome(W::unreachable);
    // Without the device it was made on, a missing bookmarked item may be on a drive that is away.
    if (!target.device) return outcome(target.bookmark ? W::unreachable : W::gone);
    // The nearest folder above that exists tells whether the item's file system is still there:
    // on the device the item was on, the item is gone; on another, its drive is away.
    fs::path up = fs::path(target.path).parent_path();
    while (true) {
        error = status(up.string(), true, info);
        if (error == 0)
            return outcome(static_cast<std::uint64_t>(info.st_dev) == *target.device ? W::gone : W::unreachable);
        if ((error != ENOENT && error != ENOTDIR) || up == up.parent_path()) return outcome(W::unreachable);
        up = up.parent_path();
    }
}

// The looks of one lookUp: a worker takes them in turn; when one hangs past its patience, the
// caller leaves it behind and starts a worker for each look not begun yet.
struct LookBatch {
    struct Look {
        bool started = false, done = false, abandoned = false;
        std::chrono::steady_clock::time_point deadline;
        FileBookmark::Lookup result;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Target> targets;
    std::vector<Look> looks;
    bool details = false;
    std::size_t next = 0;
};

// Paths with a look running; paths whose look was given up on and has not returned (any file
// system: later lookups take them as unreachable at once until it returns); and paths on a share
// whose last look ran past its patience (later lookups take them as unreachable at once, and
// look at them again in the background, until a look answers in time).
struct LookTracker {
    std::mutex mutex;
    std::multiset<std::string> running;
    std::multiset<std::string> hung;
    std::set<std::string> late;
};

LookTracker& tracker() {
    static auto* tracked = new LookTracker;  // never destroyed: a hung look may outlive main
    return *tracked;
}

void work(const std::shared_ptr<LookBatch>& batch) {
    while (true) {
        std::size_t index = 0;
        {
            std::lock_guard lock(batch->mutex);
            if (batch->next == batch->looks.size()) return;
            index = batch->next++;
            batch->looks[index].started = true;
            batch->looks[index].deadline = std::chrono::steady_clock::now() + FileBookmark::lookUpPatience;
        }
        const std::string& path = batch->targets[index].path;
        {
            auto& tracked = tracker();
            std::lock_guard lock(tracked.mutex);
            tracked.running.insert(path);
        }
        batch->changed.notify_all();
        auto result = lookUpNow(batch->targets[index], batch->details);
        // Read off the lock: the mount table is a file of the kernel's, and only a path past its
        // patience needs it.
        const bool overdue = std::chrono::steady_clock::now() >= batch->looks[index].deadline;
        std::optional<bool> onShare;
        if (overdue) onShare = mayStopAnswering(fs::path(path));
        {
            // Under the batch's lock, so that a caller giving up on this look at the same moment
            // marks it abandoned before it is judged here, never after.
            std::lock_guard lock(batch->mutex);
            auto& look = batch->looks[index];
            const bool late = look.abandoned || overdue;
            if (late && !onShare) onShare = mayStopAnswering(fs::path(path));
            look.result = std::move(result);
            look.done = true;
            auto& tracked = tracker();
            std::lock_guard trackedLock(tracked.mutex);
            tracked.running.erase(tracked.running.find(path));
            if (look.abandoned) tracked.hung.erase(tracked.hung.find(path));  // it answers again
            if (late && *onShare)
                tracked.late.insert(path);
            else
                tracked.late.erase(path);  // it answers in time again, or is local
        }
        batch->changed.notify_all();
    }
}

// False when no thread can be had; the looks not started then count as unreachable.
bool startWorker(const std::shared_ptr<LookBatch>& batch) {
    try {
        std::thread([batch] { work(batch); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Whether the path is not to be waited for now: its look hangs, or it is late; when it is late
// and no look at it runs, one is started that nobody waits for, to tell when it answers in time
// again.
bool skipLate(const Target& target) {
    auto& tracked = tracker();
    std::unique_lock lock(tracked.mutex);
    if (tracked.hung.count(target.path)) return true;
    if (!tracked.late.count(target.path)) return false;
    if (tracked.running.count(target.path)) return true;
    lock.unlock();
    auto batch = std::make_shared<LookBatch>();
    batch->targets.push_back(target);
    batch->looks.resize(1);
    startWorker(batch);
    return true;
}

// Looks at the targets that have no result yet (`pending`), bounded as lookUp says.
void lookUpTargets(const std::vector<Target>& targets, const std::vector<bool>& pending, bool details,
                   std::vector<FileBookmark::Lookup>& lookups) {
    auto batch = std::make_shared<LookBatch>();
    batch->details = details;
    std::vector<std::size_t> positions;  // of each look in `lookups`
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!pending[i] || skipLate(targets[i])) continue;
        batch->targets.push_back(targets[i]);
        positions.push_back(i);
    }
    batch->looks.resize(batch->targets.size());
    if (batch->looks.empty() || !startWorker(batch)) return;
    std::unique_lock lock(batch->mutex);
    for (std::size_t i = 0; i < batch->looks.size(); ++i) {
        auto& look = batch->looks[i];
        batch->changed.wait(lock, [&] { return look.started; });
        if (!batch->changed.wait_until(lock, look.deadline, [&] { return look.done; })) {
            // Hung: the rest go on without it.
            look.abandoned = true;
            const std::string& path = batch->targets[i].path;
            const bool onShare = mayStopAnswering(fs::path(path));
            {
                auto& tracked = tracker();
                std::lock_guard trackedLock(tracked.mutex);
                tracked.hung.insert(path);
                if (onShare) tracked.late.insert(path);
            }
            // The rest may lie on the same file system: each gets a worker of its own, so that
            // they hang side by side, not one after the other.
            std::size_t started = 0;
            const std::size_t left = batch->looks.size() - batch->next;
            while (started < left && startWorker(batch)) ++started;
            if (started == 0) batch->next = batch->looks.size();  // nothing left to look with
            continue;
        }
        lookups[positions[i]] = look.result;
        lookups[positions[i]].answered = true;
    }
}

}  // namespace

std::vector<FileBookmark::Lookup> FileBookmark::lookUp(const std::vector<Data>& bookmarks,
                                                       const std::filesystem::path& seenNow, bool details) {
    return lookUp(bookmarks, Seen{seenNow, {}}, details);
}

std::vector<FileBookmark::Lookup> FileBookmark::lookUp(const std::vector<Data>& bookmarks, const Seen& seenNow,
                                                       bool details) {
    std::vector<Lookup> lookups(bookmarks.size());
    std::vector<Target> targets(bookmarks.size());
    std::vector<bool> pending(bookmarks.size(), false);
    const std::string seenKey = seenNow.path.empty() ? std::string() : normalisedItemPath(seenNow.path);
    const bool seenLooked = seenNow.look.answered && seenNow.look.whereabouts == W::found;
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        auto record = parse(bookmarks[i]);
        if (!record) {
            lookups[i] = outcome(W::gone, {}, true);  // malformed
            continue;
        }
        if (!seenKey.empty() && normalisedItemPath(record->path) == seenKey) {
            // A look at the path just seen could only tell what the caller has just been told:
            // what its own look found, or, when that gave no answer in time, that it is there.
            Lookup seen = seenLooked ? seenNow.look : outcome(W::found);
            seen.url = fs::path(record->path);
            seen.answered = true;
            if (!seenLooked) {
                seen.readable = true;
                seen.assumed = true;
            }
            lookups[i] = std::move(seen);
            continue;
        }
        targets[i] = {record->path, true, record->device ? std::optional(record->device) : std::nullopt};
        pending[i] = true;
    }
    lookUpTargets(targets, pending, details, lookups);
    return lookups;
}

std::vector<FileBookmark::Lookup> FileBookmark::lookUpPaths(const std::vector<std::filesystem::path>& paths,
                                                            bool details) {
    std::vector<Lookup> lookups(paths.size());
    std::vector<Target> targets;
    for (const auto& path : paths) {
        std::error_code error;
        auto absolute = path.empty() ? path : fs::absolute(path, error).lexically_normal();
        std::string text = absolute.string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        targets.push_back({text, false, std::nullopt});
    }
    std::vector<bool> pending(paths.size(), true);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].path.empty()) {
            lookups[i] = outcome(W::gone, {}, true);
            pending[i] = false;
        }
    }
    lookUpTargets(targets, pending, details, lookups);
    return lookups;
}

void FileBookmark::setStatusCallForTesting(StatusCall call) {
    auto& slot = statusCallSlot();
    std::lock_guard lock(slot.mutex);
    slot.call = call ? std::make_shared<const StatusCall>(std::move(call)) : nullptr;
}

std::optional<FileBookmark::Data> FileBookmark::create(const std::filesystem::path& url) {
    if (url.empty()) return std::nullopt;
    std::error_code error;
    auto absolute = fs::absolute(url, error).lexically_normal();
    if (error) return std::nullopt;
    struct stat info {};
    if (status(absolute.string(), false, info) != 0) return std::nullopt;
    std::string text = absolute.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // The record is JSON text, which cannot hold a name that is not UTF-8.
    if (!isValidUTF8(text)) return std::nullopt;
    return encode(text, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
}

std::optional<FileBookmark::Data> FileBookmark::createWithin(const std::filesystem::path& url, Lookup& lookup) {
    if (url.empty()) return std::nullopt;
    auto look = lookUpPaths({url}, true).at(0);
    lookup = look;
    std::error_code error;
    std::string text = fs::absolute(url, error).lexically_normal().string();
    if (error) return std::nullopt;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // The record is JSON text, which cannot hold a name that is not UTF-8.
    if (!isValidUTF8(text)) return std::nullopt;
    if (!look.answered) {
        // The device its path's mount has now, told without asking the file system: a later
        // look that finds nothing there tells by it whether the item is gone or its drive away.
        auto mount = mountOf(fs::path(text));
        return encode(text, mount ? mount->device : 0, 0);
    }
    if (look.whereabouts != Whereabouts::found) return std::nullopt;
    return encode(text, look.device, look.inode);
}

FileBookmark::Data FileBookmark::current(const Data& data, const Lookup& lookup) {
    auto record = parse(data);
    if (!record || lookup.whereabouts != Whereabouts::found || !lookup.answered || lookup.assumed) return data;
    return encode(record->path, lookup.device, lookup.inode);
}

std::size_t FileBookmark::looksRunningForTesting() {
    auto& tracked = tracker();
    std::lock_guard lock(tracked.mutex);
    return tracked.running.size();
}

bool FileBookmark::recordsPathAlone(const Data& data) {
    auto record = parse(data);
    return record && !record->known;
}

std::optional<std::filesystem::path> FileBookmark::resolve(const Data& data, const std::filesystem::path* movedTo) {
    auto record = parse(data);
    if (!record) return std::nullopt;
    if (movedTo && sameFile(*movedTo, *record)) return *movedTo;
    struct stat info {};
    if (status(record->path, false, info) == 0) return std::filesystem::path(record->path);
    return std::nullopt;
}

std::optional<std::filesystem::path> FileBookmark::recordedPath(const Data& data) {
    auto record = parse(data);
    if (!record) return std::nullopt;
    return std::filesystem::path(record->path);
}

}  // namespace cobblemere
