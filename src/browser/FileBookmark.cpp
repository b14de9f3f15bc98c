#include "browser/FileBookmark.h"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "browser/BrowserPathRules.h"
#include "foundation/UTF8Text.h"

namespace cobblemere {

namespace {

struct Record {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

std::optional<Record> parse(const FileBookmark::Data& data) {
    auto json = nlohmann::ordered_json::parse(data.begin(), data.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto path = json.find("path");
    auto device = json.find("device");
    auto inode = json.find("inode");
    if (path == json.end() || !path->is_string() || device == json.end() || !device->is_number_unsigned() ||
        inode == json.end() || !inode->is_number_unsigned())
        return std::nullopt;
    Record record{path->get<std::string>(), device->get<std::uint64_t>(), inode->get<std::uint64_t>()};
    if (record.path.empty() || record.path.front() != '/') return std::nullopt;
    return record;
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
    if (status(path.string(), false, info) != 0) return false;
    return static_cast<std::uint64_t>(info.st_dev) == record.device &&
           static_cast<std::uint64_t>(info.st_ino) == record.inode;
}

// Where the item is, looking at the disk (and waiting for it as long as it takes).
FileBookmark::Lookup lookUpNow(const FileBookmark::Data& data) {
    using W = FileBookmark::Whereabouts;
    auto record = parse(data);
    if (!record) return {W::gone, {}};
    struct stat info {};
    int error = status(record->path, false, info);
    if (error == 0) return {W::found, std::filesystem::path(record->path)};
    if (error != ENOENT && error != ENOTDIR) return {W::unreachable, {}};
    // The nearest folder above that exists tells whether the item's file system is still there:
    // on the device the item was on, the item is gone; on another, its drive is away.
    std::filesystem::path up = std::filesystem::path(record->path).parent_path();
    while (true) {
        error = status(up.string(), true, info);
        if (error == 0)
            return {static_cast<std::uint64_t>(info.st_dev) == record->device ? W::gone : W::unreachable, {}};
        if ((error != ENOENT && error != ENOTDIR) || up == up.parent_path()) return {W::unreachable, {}};
        up = up.parent_path();
    }
}

// The looks of one lookUp: a worker takes them in turn; when one hangs past its patience, the
// caller leaves it behind and starts a worker for each look not begun yet.
struct LookBatch {
    struct Look {
        bool started = false, done = false;
        std::chrono::steady_clock::time_point deadline;
        FileBookmark::Lookup result;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<FileBookmark::Data> bookmarks;
    std::vector<Look> looks;
    std::size_t next = 0;
};

// Bookmarks whose look hung and has not returned yet: later lookups take them as unreachable
// at once rather than waiting for them again.
struct HungLooks {
    std::mutex mutex;
    std::set<FileBookmark::Data> bookmarks;
};

HungLooks& hungLooks() {
    static auto* hung = new HungLooks;  // never destroyed: a hung look may outlive main
    return *hung;
}

bool isHung(const FileBookmark::Data& bookmark) {
    auto& hung = hungLooks();
    std::lock_guard lock(hung.mutex);
    return hung.bookmarks.count(bookmark) > 0;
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
        batch->changed.notify_all();
        auto result = lookUpNow(batch->bookmarks[index]);
        {
            // Under the batch's lock, so that a caller giving up on this look at the same moment
            // marks it hung before the mark is taken away here, never after.
            std::lock_guard lock(batch->mutex);
            batch->looks[index].result = std::move(result);
            batch->looks[index].done = true;
            auto& hung = hungLooks();
            std::lock_guard hungLock(hung.mutex);
            hung.bookmarks.erase(batch->bookmarks[index]);  // it answers again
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

}  // namespace

std::vector<FileBookmark::Lookup> FileBookmark::lookUp(const std::vector<Data>& bookmarks,
                                                       const std::filesystem::path& seenNow) {
    std::vector<Lookup> lookups(bookmarks.size());
    auto batch = std::make_shared<LookBatch>();
    std::vector<std::size_t> positions;  // of each look in `lookups`
    const std::string seenKey = seenNow.empty() ? std::string() : normalisedItemPath(seenNow);
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        if (!seenKey.empty()) {
            // A look at the path just seen could only tell what the caller has just been told.
            auto recorded = recordedPath(bookmarks[i]);
            if (recorded && normalisedItemPath(*recorded) == seenKey) {
                lookups[i] = {Whereabouts::found, std::move(*recorded), true};
                continue;
            }
        }
        if (isHung(bookmarks[i])) continue;  // unreachable for now
        batch->bookmarks.push_back(bookmarks[i]);
        positions.push_back(i);
    }
    batch->looks.resize(batch->bookmarks.size());
    if (batch->looks.empty() || !startWorker(batch)) return lookups;
    std::unique_lock lock(batch->mutex);
    for (std::size_t i = 0; i < batch->looks.size(); ++i) {
        auto& look = batch->looks[i];
        batch->changed.wait(lock, [&] { return look.started; });
        if (!batch->changed.wait_until(lock, look.deadline, [&] { return look.done; })) {
            // Hung: the rest go on without it.
            {
                auto& hung = hungLooks();
                std::lock_guard hungLock(hung.mutex);
                hung.bookmarks.insert(batch->bookmarks[i]);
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
    auto absolute = std::filesystem::absolute(url, error).lexically_normal();
    if (error) return std::nullopt;
    struct stat info {};
    if (status(absolute.string(), false, info) != 0) return std::nullopt;
    nlohmann::ordered_json json;
    std::string text = absolute.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // The record is JSON text, which cannot hold a name that is not UTF-8.
    if (!isValidUTF8(text)) return std::nullopt;
    json["path"] = text;
    json["device"] = static_cast<std::uint64_t>(info.st_dev);
    json["inode"] = static_cast<std::uint64_t>(info.st_ino);
    std::string bytes = json.dump();
    return Data(bytes.begin(), bytes.end());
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
