#include "browser/FileBookmark.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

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

// A path written into a record as it is: printable ASCII other than a quote and a backslash,
// which JSON writes without escapes.
bool writtenAsIs(std::string_view path) {
    return std::all_of(path.begin(), path.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
}

// Reads a record in the form this build writes when its path is written as is, without the JSON
// parser (a list's load reads one for each row): {"path":"..."} or
// {"path":"...","device":N,"inode":N}. False for any other form, which the parser then reads.
bool readWritten(std::string_view text, Record& record, bool& numbered) {
    const auto take = [&](std::string_view expected) {
        if (text.substr(0, expected.size()) != expected) return false;
        text.remove_prefix(expected.size());
        return true;
    };
    // A JSON number that fits: no sign, no leading zero, at most 19 digits.
    const auto number = [&](std::uint64_t& value) {
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits == 0 || digits > 19 || (digits > 1 && text[0] == '0')) return false;
        value = 0;
        for (std::size_t i = 0; i < digits; ++i) value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        text.remove_prefix(digits);
        return true;
    };
    if (!take("{\"path\":\"")) return false;
    const auto end = text.find('"');
    if (end == std::string_view::npos || !writtenAsIs(text.substr(0, end))) return false;
    record.path.assign(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (text == "}") {
        numbered = false;
        return true;
    }
    numbered = true;
    return take(",\"device\":") && number(record.device) && take(",\"inode\":") && number(record.inode) &&
           text == "}";
}

std::optional<Record> parse(const FileBookmark::Data& data) {
    Record record;
    bool numbered = false;
    if (readWritten(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), record, numbered)) {
        if (record.path.empty() || record.path.front() != '/') return std::nullopt;
        record.known = numbered && record.inode != 0;
        return record;
    }
    auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto path = json.find("path");
    auto device = json.find("device");
    auto inode = json.find("inode");
    if (path == json.end() || !path->is_string()) return std::nullopt;
    record = Record{path->get<std::string>()};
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
    std::string bytes;
    if (writtenAsIs(path)) {
        // What the JSON writer makes of it, without building a document.
        bytes = "{\"path\":\"" + path + "\",\"device\":" + std::to_string(device) + ",\"inode\":" + std::to_string(inode) + "}";
    } else {
        nlohmann::ordered_json json;
        json["path"] = path;
        json["device"] = device;
        json["inode"] = inode;
        bytes = json.dump();
    }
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

using Clock = std::chrono::steady_clock;

// What one look is at: a path, and for a bookmark the device it was made on (none for a plain
// path or a bookmark that records the path alone).
struct Target {
    std::string path;
    bool bookmark = false;
    std::optional<std::uint64_t> device;
};

// Looks at the same target tell the same: one look serves every lookup that wants it.
std::string keyOf(const Target& target) {
    std::string key = target.path;
    key += target.bookmark ? "\nb" : "\np";
    if (target.device) key += std::to_string(*target.device);
    return key;
}

// Where the item is, by one status call (and when nothing is there, the folders above), waiting
// for it as long as it takes. An item that is no link is told a folder or not by the same call.
FileBookmark::Lookup whereaboutsNow(const Target& target, bool& isLink) {
    struct stat info {};
    int error = status(target.path, false, info);
    isLink = false;
    if (error == 0) {
        FileBookmark::Lookup found = outcome(W::found, fs::path(target.path), true);
        found.device = static_cast<std::uint64_t>(info.st_dev);
        found.inode = static_cast<std::uint64_t>(info.st_ino);
        isLink = S_ISLNK(info.st_mode);
        found.isDirectory = S_ISDIR(info.st_mode);
        return found;
    }
    if (error != ENOENT && error != ENOTDIR) return outcome(W::unreachable, {}, true);
    // Without the device it was made on, a missing bookmarked item may be on a drive that is away.
    if (!target.device) return outcome(target.bookmark ? W::unreachable : W::gone, {}, true);
    // The nearest folder above that exists tells whether the item's file system is still there:
    // on the device the item was on, the item is gone; on another, its drive is away.
    fs::path up = fs::path(target.path).parent_path();
    while (true) {
        error = status(up.string(), true, info);
        if (error == 0)
            return outcome(static_cast<std::uint64_t>(info.st_dev) == *target.device ? W::gone : W::unreachable, {},
                           true);
        if ((error != ENOENT && error != ENOTDIR) || up == up.parent_path()) return outcome(W::unreachable, {}, true);
        up = up.parent_path();
    }
}

// What is told of a found item beyond where it is: whether it can be read, whether it is a folder
// (a final link followed) and its path with links resolved. One walk of the path opens it
// without reading it; the rest asks the open file, so a share is asked about as often as a
// status call and a readability check would ask it. Nothing that can be opened: not readable.
void detailsNow(FileBookmark::Lookup& found, bool isLink) {
    const int fd = ::open(found.url.c_str(), O_PATH | O_CLOEXEC);
    found.detailsKnown = true;
    if (fd < 0) {
        found.readable = false;
        if (isLink) found.isDirectory = false;
        return;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (isLink) {
        struct stat followed {};
        found.isDirectory = ::fstat(fd, &followed) == 0 && S_ISDIR(followed.st_mode);
    }
    found.readable = ::access(self.c_str(), R_OK) == 0;
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(self.c_str(), target.data(), target.size());
    if (length > 0 && static_cast<std::size_t>(length) < target.size() && target.front() == '/') {
        target.resize(static_cast<std::size_t>(length));
        found.resolved = fs::path(target);
    } else {
        // No /proc: resolved by a walk of its own.
        std::error_code ignored;
        found.resolved = fs::weakly_canonical(found.url, ignored);
    }
    ::close(fd);
}

struct Group;

// A lookup waiting for its looks (under the lock of every look): how many it waits for that have
// not ended, and whether it wants to hear of every change.
struct Waiter {
    std::size_t open = 0;
    bool eager = false;
};

// One look at one target, shared by every lookup that waits for it.
struct Look {
    enum class Phase { queued, locating, detailing, done, dropped };
    Target target;
    std::string key;
    bool details = false;
    Phase phase = Phase::queued;
    Clock::time_point started, located;  // when it began; when it told where the item is
    FileBookmark::Lookup result;         // once located: where; once done: everything
    std::size_t waiters = 0;             // lookups waiting for it now
    bool missed = false;                 // its answer is to be announced: it runs in the background,
                                         // or a lookup stopped waiting for it
    std::shared_ptr<Group> group;
    std::vector<std::shared_ptr<Waiter>> watchers;  // lookups waiting for its end, once per wait

    bool overdue(Clock::time_point now) const {
        if (phase == Phase::locating) return now >= started + FileBookmark::lookUpPatience;
        if (phase == Phase::detailing) return now >= located + FileBookmark::detailsAllowance;
        return false;
    }
};

// Looks taken one at a time by its workers: those of one lookup on one mount, or a share's
// looks in the background. When the one running is overdue, a lookup waiting for the rest has
// them made side by side.
struct Group {
    std::deque<std::shared_ptr<Look>> queue;
    std::vector<std::shared_ptr<Look>> current;  // running now
    std::size_t workers = 0;
    bool background = false;  // never side by side: one look at a time on the share

    bool stalled(Clock::time_point now) const {
        return std::any_of(current.begin(), current.end(), [&](const auto& look) { return look->overdue(now); });
    }
    // When the first look running now runs past its patience; none when none runs.
    std::optional<Clock::time_point> nextOverdue() const {
        std::optional<Clock::time_point> next;
        for (const auto& look : current) {
            const auto at = look->phase == Look::Phase::detailing ? look->located + FileBookmark::detailsAllowance
                                                                  : look->started + FileBookmark::lookUpPatience;
            if (!next || at < *next) next = at;
        }
        return next;
    }
};

// Every look in flight, the answers of the last looks, paths on a share whose last look ran
// past its patience, and the background looks per share.
struct Looks {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_map<std::string, std::shared_ptr<Look>> inflight;  // by key: queued or running
    std::multiset<std::string> running;                               // paths
    struct Answer {
        FileBookmark::Lookup lookup;
        Clock::time_point at;
    };
    std::unordered_map<std::string, Answer> answers;           // by key
    std::unordered_map<std::string, std::string> late;         // path -> the mount point of its share
    std::map<std::string, std::shared_ptr<Group>> background;  // by mount point
    std::vector<std::weak_ptr<const FileBookmark::AnswerObserver>> observers;
    std::size_t eager = 0;  // lookups that want to hear of every change
};

// Whether waiting lookups are to be woken for a change to the look (under the lock): one that
// wants every change is; before its budget a lookup waiting only for looks begun by itself or
// running needs only the end of the last of them, as every other change sets a time that lies
// past the budget, when it wakes anyway. `ended`: the look is done or dropped now.
static_assert(FileBookmark::lookUpPatience >= FileBookmark::lookUpBudget &&
                  FileBookmark::detailsAllowance >= FileBookmark::lookUpBudget,
              "a look begun or located while a lookup sleeps must run over past that lookup's budget");
bool tellLocked(Looks& all, Look& look, bool ended) {
    bool tell = all.eager > 0;
    if (ended) {
        for (const auto& waiter : look.watchers)
            if (--waiter->open == 0) tell = true;
        look.watchers.clear();
    }
    return tell;
}

Looks& looks() {
    static auto* all = new Looks;  // never destroyed: a hung look may outlive main
    return *all;
}

// Looks of one lookup made at once on one share.
constexpr std::size_t shareLooksSideBySide = 16;

// Answers kept at most; the oldest go first.
constexpr std::size_t keptAnswers = 4096;

void keepAnswerLocked(Looks& all, const std::string& key, const FileBookmark::Lookup& lookup, Clock::time_point at) {
    all.answers[key] = {lookup, at};
    if (all.answers.size() <= keptAnswers) return;
    std::vector<Clock::time_point> times;
    for (const auto& [k, answer] : all.answers) times.push_back(answer.at);
    auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    for (auto it = all.answers.begin(); it != all.answers.end();)
        it = it->second.at < *middle ? all.answers.erase(it) : std::next(it);
}

void announce(const std::string& path) {
    std::vector<std::shared_ptr<const FileBookmark::AnswerObserver>> observers;
    {
        auto& all = looks();
        std::lock_guard lock(all.mutex);
        auto& list = all.observers;
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& weak) { return weak.expired(); }),
                   list.end());
        for (const auto& weak : list)
            if (auto observer = weak.lock()) observers.push_back(std::move(observer));
    }
    for (const auto& observer : observers) (*observer)(path);
}

void run(const std::shared_ptr<Look>& look) {
    auto& all = looks();
    bool tell = false;
    bool isLink = false;
    auto result = whereaboutsNow(look->target, isLink);
    const auto located = Clock::now();
    bool wantDetails = false;
    {
        std::lock_guard lock(all.mutex);
        look->result = result;
        look->located = located;
        wantDetails = look->details && result.whereabouts == W::found;
        look->phase = wantDetails ? Look::Phase::detailing : Look::Phase::done;
        tell = tellLocked(all, *look, !wantDetails);
    }
    if (tell) all.changed.notify_all();
    // Only a path past its patience needs to know whether it lies on a share: its links are
    // followed by the mount table, looking at nothing on a share.
    const bool overran = located >= look->started + FileBookmark::lookUpPatience;
    std::optional<MountEntry> share;
    if (overran) {
        auto mount = mountWhere(fs::path(look->target.path));
        if (!mount || isShareFileSystemType(mount->type)) share = mount ? *mount : MountEntry{};
    }
    if (wantDetails) detailsNow(result, isLink);
    bool missed = false;
    {
        std::lock_guard lock(all.mutex);
        look->result = result;
        look->phase = Look::Phase::done;
        missed = look->missed;
        auto path = all.running.find(look->target.path);
        if (path != all.running.end()) all.running.erase(path);
        auto inflight = all.inflight.find(look->key);
        if (inflight != all.inflight.end() && inflight->second == look) all.inflight.erase(inflight);
        keepAnswerLocked(all, look->key, result, Clock::now());
        if (share)
            all.late[look->target.path] = share->mountPoint.string();
        else if (!overran)
            all.late.erase(look->target.path);  // it answers in time again
        tell = tellLocked(all, *look, wantDetails);
    }
    if (tell) all.changed.notify_all();
    if (missed) announce(look->target.path);
}
// Takes a look out of flight without making it (under the lock); the caller wakes its waiters.
void dropLocked(Looks& all, const std::shared_ptr<Look>& look) {
    look->phase = Look::Phase::dropped;
    tellLocked(all, *look, true);
    auto inflight = all.inflight.find(look->key);
    if (inflight != all.inflight.end() && inflight->second == look) all.inflight.erase(inflight);
}

// A worker of a group: makes its queued looks one at a time until none is left.
void work(const std::shared_ptr<Group>& group) {
    auto& all = looks();
    while (true) {
        std::shared_ptr<Look> look;
        bool tell = false;
        {
            std::lock_guard lock(all.mutex);
            while (!group->queue.empty() && !look) {
                auto next = std::move(group->queue.front());
                group->queue.pop_front();
                if (next->phase == Look::Phase::queued) look = std::move(next);
            }
            if (!look) {
                --group->workers;
                if (group->background && group->workers == 0)
                    for (auto it = all.background.begin(); it != all.background.end(); ++it)
                        if (it->second == group) {
                            all.background.erase(it);
                            break;
                        }
                return;
            }
            look->phase = Look::Phase::locating;
            look->started = Clock::now();
            all.running.insert(look->target.path);
            group->current.push_back(look);
            tell = tellLocked(all, *look, false);
        }
        if (tell) all.changed.notify_all();
        run(look);
        {
            std::lock_guard lock(all.mutex);
            group->current.erase(std::find(group->current.begin(), group->current.end(), look));
        }
    }
}

// Starts `count` more workers on the group; false when no thread could be had (the looks the
// group still holds are then dropped, unless a worker is left to make them).
bool startWorkers(const std::shared_ptr<Group>& group, std::size_t count) {
    auto& all = looks();
    std::size_t started = 0;
    for (; started < count; ++started) {
        {
            std::lock_guard lock(all.mutex);
            ++group->workers;
        }
        try {
            std::thread([group] { work(group); }).detach();
        } catch (const std::system_error&) {
            std::lock_guard lock(all.mutex);
            if (--group->workers == 0) {
                for (const auto& look : group->queue)
                    if (look->phase == Look::Phase::queued) dropLocked(all, look);
                group->queue.clear();
            }
            break;
        }
    }
    all.changed.notify_all();
    return started == count;
}

// Looks again at paths whose last look ran past its patience, in the background: one look at a
// time on each share, after the lookup that asked has its own answers.
void lookAgainInBackground(const std::vector<Target>& targets, bool details) {
    auto& all = looks();
    std::vector<std::shared_ptr<Group>> toStart;
    {
        std::lock_guard lock(all.mutex);
        for (const auto& target : targets) {
            const std::string key = keyOf(target);
            if (all.inflight.count(key)) continue;  // one is queued or running already
            auto late = all.late.find(target.path);
            auto& group = all.background[late == all.late.end() ? std::string() : late->second];
            if (!group) {
                group = std::make_shared<Group>();
                group->background = true;
            }
            auto look = std::make_shared<Look>();
            look->target = target;
            look->key = key;
            look->details = details;
            look->missed = true;
            look->group = group;
            group->queue.push_back(look);
            all.inflight.emplace(key, look);
            if (group->workers == 0 && std::find(toStart.begin(), toStart.end(), group) == toStart.end())
                toStart.push_back(group);
        }
    }
    for (const auto& group : toStart) startWorkers(group, 1);
}

// Looks at the targets that have no result yet (`pending`), bounded as lookUp says.
void lookUpTargets(const std::vector<Target>& targets, const std::vector<bool>& pending,
                   const FileBookmark::Options& options, std::vector<FileBookmark::Lookup>& lookups) {
    auto& all = looks();
    const auto begun = Clock::now();
    // No look is begun to be waited for past `soft`, but those this lookup's own have made side
    // by side when one ran past its patience; nothing is waited for past `hard`.
    const auto soft = begun + FileBookmark::lookUpBudget, hard = begun + 2 * FileBookmark::lookUpBudget;
    struct Wanted {
        std::size_t index;
        std::shared_ptr<Look> look;
        bool own;  // made for this lookup (in one of its groups)
        bool settled = false;
    };
    std::vector<Wanted> wanted;
    std::vector<Target> lateOnes;
    const auto me = std::make_shared<Waiter>();
    // This lookup's new looks by the mount their paths name: one at a time on a local one, where
    // a look takes microseconds; on a share, up to `shareLooksSideBySide` at once, as a share
    // answers each request a round trip late and serves many at a time. A path that leads
    // elsewhere through a link is found out by its own look, which, running past its patience,
    // has the rest made side by side.
    std::map<std::string, std::shared_ptr<Group>> groups;
    std::set<std::string> shareMounts;
    // A single path needs no grouping (its look is made alone either way), so a lookup of one,
    // as a command's start makes, does not read the mount table.
    std::vector<std::string> mounts(targets.size());
    if (std::count(pending.begin(), pending.end(), true) > 1) {
        std::vector<fs::path> paths(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (pending[i]) paths[i] = targets[i].path;
        const auto found = mountsOf(paths);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!found[i]) continue;
            mounts[i] = found[i]->mountPoint.string();
            if (isShareFileSystemType(found[i]->type)) shareMounts.insert(mounts[i]);
        }
    }
    {
        std::lock_guard lock(all.mutex);
        const auto now = Clock::now();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!pending[i]) continue;
            const Target& target = targets[i];
            const std::string key = keyOf(target);
            auto answer = all.answers.find(key);
            if (options.answersSince && answer != all.answers.end() && answer->second.at >= *options.answersSince &&
                (!options.details || answer->second.lookup.detailsKnown || answer->second.lookup.assumed ||
                 answer->second.lookup.whereabouts != W::found)) {
                lookups[i] = answer->second.lookup;
                continue;
            }
            auto inflight = all.inflight.find(key);
            if (all.late.count(target.path)) {
                // Not waited for: what its last look told, unless a look at it runs past its
                // patience now (its share does not answer); that look's answer is announced.
                const bool stalled = inflight != all.inflight.end() && inflight->second->overdue(now);
                if (stalled) inflight->second->missed = true;
                if (!stalled && answer != all.answers.end()) {
                    lookups[i] = answer->second.lookup;
                    lookups[i].earlier = true;
                }
                if (options.background && inflight == all.inflight.end()) lateOnes.push_back(target);
                continue;
            }
            // A look not begun yet is waited for as this lookup's own; one running past its
            // patience tells that the path does not answer now; one that began since the answers
            // this lookup takes is as good as its own. Any other began before and may tell of the
            // moment before a change the caller has just made: a look of this lookup's own is
            // made. A look without details serves no lookup that wants them once it has begun.
            std::shared_ptr<Look> look;
            bool own = false;
            const auto usable = [&](const Look& running) {
                if (running.phase == Look::Phase::queued) return true;
                if (options.details && !running.details) return false;
                return running.overdue(now) || (options.answersSince && running.started >= *options.answersSince);
            };
            if (inflight != all.inflight.end() && usable(*inflight->second)) {
                look = inflight->second;
                if (options.details && look->phase == Look::Phase::queued) look->details = true;
            } else {
                look = std::make_shared<Look>();
                look->target = target;
                look->key = key;
                look->details = options.details;
                auto& group = groups[mounts[i]];
                if (!group) group = std::make_shared<Group>();
                look->group = group;
                group->queue.push_back(look);
                all.inflight[key] = look;
                own = true;
            }
            ++look->waiters;
            if (look->phase != Look::Phase::done && look->phase != Look::Phase::dropped) {
                look->watchers.push_back(me);
                ++me->open;
            }
            wanted.push_back({i, std::move(look), own});
        }
    }
    for (const auto& [mount, group] : groups)
        startWorkers(group, shareMounts.count(mount) ? std::min(group->queue.size(), shareLooksSideBySide) : 1);

    std::vector<std::shared_ptr<Group>> spread;  // groups whose rest are made side by side now
    std::set<Group*> spreadAlready;
    std::unique_lock lock(all.mutex);
    while (true) {
        const auto now = Clock::now();
        const bool outOfTime = now >= hard;
        auto wake = hard;
        bool waiting = false;
        bool othersQueued = false;  // it waits for a look another lookup queued
        for (auto& w : wanted) {
            if (w.settled) continue;
            Look& look = *w.look;
            auto settle = [&] {
                w.settled = true;
                --look.waiters;
                auto watching = std::find(look.watchers.begin(), look.watchers.end(), me);
                if (watching != look.watchers.end()) {
                    look.watchers.erase(watching);
                    --me->open;
                }
            };
            // Stops waiting: the look's answer is announced once it comes. One not begun that
            // nobody else waits for is dropped by a lookup that leaves nothing behind.
            auto giveUp = [&] {
                settle();
                if (options.background || look.phase != Look::Phase::queued || look.waiters > 0)
                    look.missed = true;
                else if (!look.missed)
                    dropLocked(all, w.look);
            };
            if (look.phase == Look::Phase::done) {
                lookups[w.index] = look.result;
                settle();
                continue;
            }
            if (look.phase == Look::Phase::dropped) {
                settle();
                continue;
            }
            if (look.phase == Look::Phase::detailing) {
                if (outOfTime || look.overdue(now)) {
                    // Where it is was told in time: found, its details unknown. A look that told
                    // it before this lookup began and is stuck since tells nothing of now.
                    if (look.located >= begun) lookups[w.index] = look.result;
                    giveUp();
                    continue;
                }
                wake = std::min(wake, look.located + FileBookmark::detailsAllowance);
            } else if (look.phase == Look::Phase::locating) {
                const bool begunLate = look.started >= soft && !spreadAlready.count(look.group.get());
                if (outOfTime || look.overdue(now) || begunLate) {
                    giveUp();
                    continue;
                }
                wake = std::min(wake, look.started + FileBookmark::lookUpPatience);
            } else if (look.group->stalled(now)) {
                // Its share does not answer now: a look queued by another lookup is not waited
                // for; this lookup's own are made side by side.
                if (!w.own || look.group->background || outOfTime) {
                    giveUp();
                    continue;
                }
                if (spreadAlready.insert(look.group.get()).second) spread.push_back(look.group);
            } else if (now < soft) {
                wake = std::min(wake, soft);
            } else if (!spreadAlready.count(look.group.get())) {
                // Past the budget, a look not begun is waited for only while the one ahead of it
                // may yet run past its patience and have it made side by side.
                const auto next = w.own ? look.group->nextOverdue() : std::nullopt;
                if (!next) {
                    giveUp();
                    continue;
                }
                wake = std::min(wake, *next);
            }
            if (look.phase == Look::Phase::queued && !w.own) othersQueued = true;
            waiting = true;
        }
        if (!spread.empty()) {
            auto toSpread = std::move(spread);
            spread.clear();
            std::vector<std::size_t> counts;
            for (const auto& group : toSpread)
                counts.push_back(static_cast<std::size_t>(
                    std::count_if(group->queue.begin(), group->queue.end(),
                                  [](const auto& look) { return look->phase == Look::Phase::queued; })));
            lock.unlock();
            for (std::size_t g = 0; g < toSpread.size(); ++g) startWorkers(toSpread[g], counts[g]);
            lock.lock();
            continue;
        }
        if (!waiting) break;
        // Woken by the end of the last look it waits for; past the budget, or while it waits for
        // a look another lookup queued (behind looks begun before it, which may run over before
        // its budget and which nothing tells it of), by every change. The wake is the next
        // deadline of a look running now.
        if ((now >= soft || othersQueued) && !me->eager) {
            me->eager = true;
            ++all.eager;
        }
        all.changed.wait_until(lock, wake);
    }
    if (me->eager) --all.eager;
    lock.unlock();
    if (!lateOnes.empty()) lookAgainInBackground(lateOnes, options.details);
}

}  // namespace

std::vector<FileBookmark::Lookup> FileBookmark::lookUp(const std::vector<Data>& bookmarks,
                                                       const std::filesystem::path& seenNow, bool details) {
    Options options;
    options.details = details;
    options.seenNow.path = seenNow;
    return lookUp(bookmarks, options);
}

std::vector<FileBookmark::Lookup> FileBookmark::lookUp(const std::vector<Data>& bookmarks, const Seen& seenNow,
                                                       bool details) {
    Options options;
    options.details = details;
    options.seenNow = seenNow;
    return lookUp(bookmarks, options);
}

std::vector<FileBookmark::Lookup> FileBookmark::lookUp(const std::vector<Data>& bookmarks, const Options& options) {
    std::vector<Lookup> lookups(bookmarks.size());
    std::vector<Target> targets(bookmarks.size());
    std::vector<bool> pending(bookmarks.size(), false);
    const Seen& seenNow = options.seenNow;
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
            // It is this lookup's answer: a re-check after it takes it as the add's look found it.
            const Target target{record->path, true, record->device ? std::optional(record->device) : std::nullopt};
            auto& all = looks();
            {
                std::lock_guard lock(all.mutex);
                keepAnswerLocked(all, keyOf(target), seen, Clock::now());
            }
            lookups[i] = std::move(seen);
            continue;
        }
        targets[i] = {record->path, true, record->device ? std::optional(record->device) : std::nullopt};
        pending[i] = true;
    }
    lookUpTargets(targets, pending, options, lookups);
    return lookups;
}

std::vector<FileBookmark::Lookup> FileBookmark::lookUpPaths(const std::vector<std::filesystem::path>& paths,
                                                            bool details) {
    Options options;
    options.details = details;
    return lookUpPaths(paths, options);
}

std::vector<FileBookmark::Lookup> FileBookmark::lookUpPaths(const std::vector<std::filesystem::path>& paths,
                                                            const Options& options) {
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
    lookUpTargets(targets, pending, options, lookups);
    return lookups;
}

namespace {

// Tells the observers, with an empty path, whenever the kernel's mount table changes: a share or
// drive that was away may be back (or the other way), which no look in flight would announce.
void watchMounts() {
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        ::close(fd);
        return;
    }
    try {
        std::thread([fd, device = opened.st_dev, inode = opened.st_ino] {
            while (true) {
                // Nothing is read: the kernel tells each change since the file was opened or last
                // told one, and reading a table of thousands of mounts costs milliseconds.
                pollfd changed{fd, POLLPRI, 0};
                int ready;
                do ready = ::poll(&changed, 1, -1);
                while (ready < 0 && errno == EINTR);
                if (ready < 0) break;
                // Its number closed by a fault elsewhere, or taken since by another file: the watch
                // ends and leaves the number to its owner.
                struct stat now {};
                if ((changed.revents & POLLNVAL) || ::fstat(fd, &now) != 0 || now.st_dev != device ||
                    now.st_ino != inode)
                    return;
                // Anything else would wake it again at once: the watch ends.
                if (!(changed.revents & (POLLPRI | POLLERR))) break;
                announce(std::string());
            }
            ::close(fd);
        }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

}  // namespace

std::shared_ptr<const FileBookmark::AnswerObserver> FileBookmark::observeAnswers(AnswerObserver observer) {
    static std::once_flag watching;
    std::call_once(watching, watchMounts);
    auto held = std::make_shared<const AnswerObserver>(std::move(observer));
    auto& all = looks();
    std::lock_guard lock(all.mutex);
    all.observers.push_back(held);
    return held;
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
    return createWithin(url, lookup, Options{});
}

std::optional<FileBookmark::Data> FileBookmark::createWithin(const std::filesystem::path& url, Lookup& lookup,
                                                             const Options& options) {
    if (url.empty()) return std::nullopt;
    Options look = options;
    look.details = true;
    lookup = lookUpPaths({url}, look).at(0);
    std::error_code error;
    std::string text = fs::absolute(url, error).lexically_normal().string();
    if (error) return std::nullopt;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // The record is JSON text, which cannot hold a name that is not UTF-8.
    if (!isValidUTF8(text)) return std::nullopt;
    if (!lookup.answered) {
        // The device of the mount its links lead to, told without asking a share anything: a
        // later look that finds nothing there tells by it whether the item is gone or its drive
        // (or share) away, also for a path that reaches a share through a link.
        auto mount = mountWhere(fs::path(text));
        return encode(text, mount ? mount->device : 0, 0);
    }
    if (lookup.whereabouts != Whereabouts::found) return std::nullopt;
    return encode(text, lookup.device, lookup.inode);
}

std::optional<FileBookmark::Data> FileBookmark::movedTo(const Data& data, const std::filesystem::path& url) {
    auto record = parse(data);
    if (!record || url.empty()) return std::nullopt;
    std::error_code error;
    std::string text = fs::absolute(url, error).lexically_normal().string();
    if (error) return std::nullopt;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (!isValidUTF8(text)) return std::nullopt;
    return encode(text, record->device, record->inode);
}

FileBookmark::Data FileBookmark::current(const Data& data, const Lookup& lookup) {
    auto record = parse(data);
    if (!record || lookup.whereabouts != Whereabouts::found || !lookup.answered || lookup.assumed) return data;
    return encode(record->path, lookup.device, lookup.inode);
}

std::size_t FileBookmark::looksRunningForTesting() {
    auto& all = looks();
    std::lock_guard lock(all.mutex);
    const auto queued = std::count_if(all.inflight.begin(), all.inflight.end(),
                                      [](const auto& look) { return look.second->phase == Look::Phase::queued; });
    return all.running.size() + static_cast<std::size_t>(queued);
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
