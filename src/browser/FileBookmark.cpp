#include "browser/FileBookmark.h"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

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

// One look at the disk, shared by every lookup of the same bookmark while it runs.
struct Look {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    FileBookmark::Lookup result;
    std::chrono::steady_clock::time_point deadline;
};

struct LookRegistry {
    std::mutex mutex;
    std::map<FileBookmark::Data, std::shared_ptr<Look>> running;
};

LookRegistry& lookRegistry() {
    static auto* registry = new LookRegistry;  // never destroyed: a hung look may outlive main
    return *registry;
}

std::shared_ptr<Look> startLook(const FileBookmark::Data& data) {
    auto& registry = lookRegistry();
    std::lock_guard lock(registry.mutex);
    auto& slot = registry.running[data];
    if (slot) return slot;
    auto look = std::make_shared<Look>();
    look->deadline = std::chrono::steady_clock::now() + FileBookmark::lookUpPatience;
    slot = look;
    auto run = [look, data] {
        auto result = lookUpNow(data);
        {
            std::lock_guard lookLock(look->mutex);
            look->result = std::move(result);
            look->done = true;
        }
        look->finished.notify_all();
        auto& registry = lookRegistry();
        std::lock_guard registryLock(registry.mutex);
        auto found = registry.running.find(data);
        if (found != registry.running.end() && found->second == look) registry.running.erase(found);
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        // No thread to spare: unreachable for now, looked at again next time.
        registry.running.erase(data);
        look->done = true;
    }
    return look;
}

}  // namespace

std::vector<FileBookmark::Lookup> FileBookmark::lookUp(const std::vector<Data>& bookmarks) {
    std::vector<std::shared_ptr<Look>> looks;
    looks.reserve(bookmarks.size());
    for (const auto& bookmark : bookmarks) looks.push_back(startLook(bookmark));
    std::vector<Lookup> lookups;
    lookups.reserve(looks.size());
    for (const auto& look : looks) {
        std::unique_lock lock(look->mutex);
        look->finished.wait_until(lock, look->deadline, [&] { return look->done; });
        lookups.push_back(look->done ? look->result : Lookup{});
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
