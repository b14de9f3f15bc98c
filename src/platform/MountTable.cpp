#include "platform/MountTable.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// mountinfo writes a space, tab, line end and backslash in a path as \040, \011, \012, \134.
std::string unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digit = [&](std::size_t k) { return field[i + k] >= '0' && field[i + k] <= '7'; };
            if (digit(1) && digit(2) && digit(3)) {
                out.push_back(
                    static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < line.size()) {
        auto end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The text under which a mount point is kept: normal, without a trailing separator.
std::string key(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Every mount of a mountinfo text by its mount point; the last line for a point wins, as the last
// mounted there covers the others.
using Mounts = std::unordered_map<std::string, MountEntry>;

Mounts parse(std::string_view mountinfo) {
    Mounts mounts;
    std::size_t start = 0;
    while (start < mountinfo.size()) {
        auto end = mountinfo.find('\n', start);
        if (end == std::string_view::npos) end = mountinfo.size();
        const auto line = fields(mountinfo.substr(start, end - start));
        start = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source options
        std::size_t separator = 6;
        while (separator < line.size() && line[separator] != "-") ++separator;
        if (line.size() < 5 || separator + 1 >= line.size()) continue;
        fs::path mountPoint = unescaped(line[4]);
        if (!mountPoint.is_absolute()) continue;
        std::uint64_t device = 0;
        const auto numbers = line[2];
        const auto colon = numbers.find(':');
        if (colon != std::string_view::npos) {
            const auto major = std::strtoul(std::string(numbers.substr(0, colon)).c_str(), nullptr, 10);
            const auto minor = std::strtoul(std::string(numbers.substr(colon + 1)).c_str(), nullptr, 10);
            device = static_cast<std::uint64_t>(makedev(major, minor));
        }
        auto point = key(mountPoint);
        mounts[std::move(point)] = MountEntry{std::move(mountPoint), unescaped(line[separator + 1]), device};
    }
    return mounts;
}

// The deepest mount point at or above the path, by whole components: each folder above it is
// asked for by name, so the cost follows the path's depth, not the number of mounts.
// The same for a path's key (see key()).
const MountEntry* deepestOfKey(const Mounts& mounts, std::string text) {
    if (mounts.empty()) return nullptr;
    while (true) {
        auto found = mounts.find(text);
        if (found != mounts.end()) return &found->second;
        if (text == "/" || text.empty()) return nullptr;
        const auto slash = text.rfind('/');
        if (slash == std::string::npos) return nullptr;
        text.resize(slash == 0 ? 1 : slash);
    }
}

std::optional<MountEntry> deepest(const Mounts& mounts, const fs::path& path) {
    if (const auto* found = deepestOfKey(mounts, key(path))) return *found;
    return std::nullopt;
}

// Whether the text is an absolute path in normal form: no empty, "." or ".." component and no
// trailing separator, so that it is its own key.
bool isNormalAbsolute(std::string_view text) {
    if (text.empty() || text.front() != '/') return false;
    if (text.size() == 1) return true;
    if (text.back() == '/') return false;
    std::size_t start = 1;
    while (start <= text.size()) {
        auto end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        const auto component = text.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        start = end + 1;
    }
    return true;
}

int systemStatus(const std::string& path, struct stat& info) { return ::lstat(path.c_str(), &info) == 0 ? 0 : errno; }

struct StatusSlot {
    std::mutex mutex;
    std::shared_ptr<const MountTableStatusCall> call;
};

StatusSlot& statusSlot() {
    static auto* slot = new StatusSlot;  // never destroyed: lookups may run while the process exits
    return *slot;
}

int status(const std::string& path, struct stat& info) {
    std::shared_ptr<const MountTableStatusCall> call;
    {
        auto& slot = statusSlot();
        std::lock_guard lock(slot.mutex);
        call = slot.call;
    }
    return call ? (*call)(path, info) : systemStatus(path, info);
}

bool statusCallReplaced() {
    auto& slot = statusSlot();
    std::lock_guard lock(slot.mutex);
    return slot.call != nullptr;
}

// Whether the kernel walks the whole path without meeting a link: it stops at the first one
// without following it (or at a missing component), so nothing a link leads to is entered. False
// too where the call is missing or refused (older kernels, sandboxes), or interrupted.
bool walksWithoutLinks(const std::string& path) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd < 0) return false;
    // A sandbox's filter may answer the call with a made-up success, which is 0: that number is
    // never taken as a walk, nor closed, as it may be another's (should the kernel really have
    // opened it, it stays taken, and the next walks get other numbers).
    if (fd == 0) return false;
    ::close(static_cast<int>(fd));
    return true;
#else
    (void)path;
    return false;
#endif
}

std::atomic<std::uint64_t> reads{0};

// This process's table, parsed once and read again only when a poll of the open file says the
// kernel's table changed since (mount and unmount raise it, as the system's own mount monitors
// use): a look costs a poll and a few hash lookups, however many mounts there are.
class CachedTable {
public:
    // The table as it is now; false when it cannot be read.
    template <typename Use>
    auto with(Use use) -> decltype(use(std::declval<const Mounts&>())) {
        auto mounts = current();
        if (!mounts) return {};
        return use(*mounts);
    }
    // The table as it is now (none when it cannot be read), and which reading of it that is.
    std::shared_ptr<const Mounts> current(std::uint64_t* reading = nullptr) {
        std::lock_guard lock(mutex_);
        if (!currentLocked()) return nullptr;
        if (reading) *reading = reading_;
        return mounts_;
    }

private:
    bool currentLocked() {
        // The open file keeps showing the mount namespace it was opened in: a forked child, which
        // may move to a namespace of its own (as a sandboxed helper does), opens it anew.
        if (fd_ >= 0 && !openedHere()) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0) {
            fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) return false;
            markOpenedHere();
            return readLocked();
        }
        pollfd changed{fd_, POLLPRI, 0};
        int ready;
        do ready = ::poll(&changed, 1, 0);
        while (ready < 0 && errno == EINTR);
        if (ready < 0) return readLocked();  // cannot tell: read it again
        if (ready > 0 && (changed.revents & (POLLPRI | POLLERR))) return readLocked();
        return loaded_;
    }

    bool readLocked() {
        std::string text;
        bool ok = ::lseek(fd_, 0, SEEK_SET) == 0;
        char buffer[65536];
        while (ok) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) ok = false;
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        reads.fetch_add(1, std::memory_order_relaxed);
        ++reading_;
        if (!ok) {
            // Opened anew at the next look.
            ::close(fd_);
            fd_ = -1;
            loaded_ = false;
            mounts_.reset();
            return false;
        }
        mounts_ = std::make_shared<const Mounts>(parse(text));
        loaded_ = true;
        return true;
    }

    // Whether this process opened the file, not a process it was forked from. The mark lies in a
    // page the kernel hands a forked child zeroed, so a look asks no system call to tell; where
    // no such page can be had, the process id tells.
    bool openedHere() {
        if (forkMark_ == nullptr) forkMark_ = newForkMark();
        if (forkMark_ != MAP_FAILED) return *static_cast<volatile char*>(forkMark_) != 0;
        return ::getpid() == openedBy_;
    }
    void markOpenedHere() {
        if (forkMark_ == nullptr) forkMark_ = newForkMark();
        if (forkMark_ != MAP_FAILED) *static_cast<volatile char*>(forkMark_) = 1;
        openedBy_ = ::getpid();
    }
    static void* newForkMark() {
        const long size = ::sysconf(_SC_PAGESIZE);
        void* page = ::mmap(nullptr, static_cast<std::size_t>(size > 0 ? size : 4096), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return MAP_FAILED;
        if (::madvise(page, static_cast<std::size_t>(size > 0 ? size : 4096), MADV_WIPEONFORK) != 0) {
            ::munmap(page, static_cast<std::size_t>(size > 0 ? size : 4096));
            return MAP_FAILED;
        }
        return page;
    }

    std::mutex mutex_;
    int fd_ = -1;
    bool loaded_ = false;
    std::uint64_t reading_ = 0;
    pid_t openedBy_ = 0;  // the process that opened the file
    void* forkMark_ = nullptr;  // none yet; MAP_FAILED when none can be had
    std::shared_ptr<const Mounts> mounts_;
};

CachedTable& table() {
    static auto* cached = new CachedTable;  // never destroyed: looks may run while the process exits
    return *cached;
}

fs::path absoluteNormal(const fs::path& path) {
    std::error_code error;
    auto absolute = path.is_absolute() ? path : fs::absolute(path, error);
    if (error) absolute = path;
    return absolute.lexically_normal();
}

}  // namespace

std::optional<MountEntry> mountOf(const fs::path& path, std::string_view mountinfo) {
    return deepest(parse(mountinfo), path);
}

bool isShareFileSystemType(std::string_view type) {
    if (type.substr(0, 4) == "fuse") return true;  // fuse, fuseblk, fuse.sshfs, fuse.bindfs, ...
    static constexpr std::array<std::string_view, 15> shares{"nfs",       "nfs4",   "cifs",     "smb3",  "smbfs",
                                                             "9p",        "ceph",   "afs",      "coda",  "ncpfs",
                                                             "glusterfs", "lustre", "virtiofs", "davfs", "autofs"};
    for (auto share : shares)
        if (type == share) return true;
    return false;
}

namespace {

std::optional<MountEntry> deepestOfPath(const Mounts& mounts, const fs::path& path) {
    // Told from the text alone where it can be: most callers' paths are normal already.
    if (isNormalAbsolute(path.native())) {
        if (const auto* found = deepestOfKey(mounts, path.native())) return *found;
        return std::nullopt;
    }
    return deepest(mounts, absoluteNormal(path));
}

}  // namespace

std::optional<MountEntry> mountOf(const fs::path& path) {
    return table().with([&](const Mounts& mounts) { return deepestOfPath(mounts, path); });
}

std::vector<std::optional<MountEntry>> mountsOf(const std::vector<fs::path>& paths) {
    std::vector<std::optional<MountEntry>> found(paths.size());
    const auto mounts = table().current();
    if (!mounts) return found;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!paths[i].empty()) found[i] = deepestOfPath(*mounts, paths[i]);
    return found;
}

namespace {

// Where a path really lies, as far as the way there tells: the path it reaches once its links are
// followed (normal), or the share it enters on the way (nothing on a share is looked at).
struct Reached {
    std::string path;
    std::optional<MountEntry> share;
};

// The folder above a normal absolute path ("/" above "/").
std::string above(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The way to a normal absolute path told in one walk, where it can be: every component lies on a
// local mount by its name, so the walk enters no share, and the kernel meets no link on the way,
// so each lies where it is named, as looking at each in turn would tell. None otherwise (a share
// or link on the way, a component missing, the call refused, the status call replaced).
std::optional<Reached> followedInOneWalk(const Mounts& mounts, const std::string& path) {
    if (path.size() <= 1 || !isNormalAbsolute(path) || statusCallReplaced()) return std::nullopt;
    const MountEntry* under = deepestOfKey(mounts, "/");
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const auto mountedHere = mounts.find(path.substr(0, end));
        if (mountedHere != mounts.end()) under = &mountedHere->second;
        if (!under || isShareFileSystemType(under->type)) return std::nullopt;
        if (end == std::string::npos) break;
    }
    if (!walksWithoutLinks(path)) return std::nullopt;
    return Reached{path, std::nullopt};
}

// Follows the links of an absolute, normal path one component at a time: each is looked at only
// once the mount it lies on is known to be local, so a link onto a share is found without asking
// the share anything. None when a component lies on no mount of the table.
std::optional<Reached> follow(const Mounts& mounts, const fs::path& path) {
    if (auto walked = followedInOneWalk(mounts, path.native())) return walked;
    std::deque<std::string> rest;
    for (const auto& component : path.relative_path()) rest.push_back(component.string());
    std::string reached = "/";
    // The mount `reached` lies on: a component lies on the mount made right there, or on that.
    const MountEntry* under = deepestOfKey(mounts, reached);
    int links = 0;
    while (!rest.empty()) {
        const std::string component = std::move(rest.front());
        rest.pop_front();
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            reached = above(reached);
            under = deepestOfKey(mounts, reached);
            continue;
        }
        std::string next = reached == "/" ? "/" + component : reached + "/" + component;
        const auto mountedHere = mounts.find(next);
        const MountEntry* mount = mountedHere != mounts.end() ? &mountedHere->second : under;
        if (!mount) return std::nullopt;
        if (isShareFileSystemType(mount->type)) return Reached{next, *mount};
        struct stat info {};
        if (status(next, info) != 0 || !S_ISLNK(info.st_mode) || ++links > 40) {
            // Not there (the rest would lie where it is named), a folder or file, or a link past
            // the 40 the kernel follows: go on by name.
            reached = std::move(next);
            under = mount;
            continue;
        }
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length <= 0) {
            reached = std::move(next);
            under = mount;
            continue;
        }
        target.resize(static_cast<std::size_t>(length));
        const fs::path linked(target);
        std::deque<std::string> followed;
        for (const auto& part : linked.relative_path()) followed.push_back(part.string());
        rest.insert(rest.begin(), std::make_move_iterator(followed.begin()), std::make_move_iterator(followed.end()));
        if (linked.is_absolute()) {
            reached = "/";
            under = deepestOfKey(mounts, reached);
        }
    }
    return Reached{reached, std::nullopt};
}

// Where folders lie that were followed a moment ago, for a run of looks at folders in one place
// (a list's items, the sub-folders of a folder just renamed): kept for kKept, and only for the
// reading of the mount table they were followed in.
class FollowedFolders {
public:
    static constexpr auto kKept = std::chrono::milliseconds(100);
    static constexpr std::size_t kMost = 1024;

    // The key of the path the folder reaches, or the share it enters; none when not kept.
    std::optional<std::pair<std::string, std::optional<MountEntry>>> find(const std::string& folder,
                                                                          std::uint64_t reading) {
        std::lock_guard lock(mutex_);
        auto found = kept_.find(folder);
        if (found == kept_.end()) return std::nullopt;
        if (found->second.reading != reading || std::chrono::steady_clock::now() - found->second.at > kKept) {
            kept_.erase(found);
            return std::nullopt;
        }
        return std::pair{found->second.reached, found->second.share};
    }
    void keep(const std::string& folder, std::uint64_t reading, std::string reached, std::optional<MountEntry> share) {
        std::lock_guard lock(mutex_);
        if (kept_.size() >= kMost) kept_.clear();
        kept_[folder] = Kept{std::move(reached), std::move(share), reading, std::chrono::steady_clock::now()};
    }

private:
    struct Kept {
        std::string reached;
        std::optional<MountEntry> share;
        std::uint64_t reading = 0;
        std::chrono::steady_clock::time_point at;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Kept> kept_;
};

FollowedFolders& followedFolders() {
    static auto* folders = new FollowedFolders;  // never destroyed: looks may run while the process exits
    return *folders;
}

}  // namespace

std::optional<MountEntry> mountWhere(const fs::path& path) {
    const auto mounts = table().current();
    if (!mounts) return std::nullopt;
    auto reached = follow(*mounts, absoluteNormal(path));
    if (!reached) return std::nullopt;
    if (reached->share) return reached->share;
    return deepest(*mounts, reached->path);
}

std::optional<MountEntry> mountWhereUnlessLinked(const fs::path& path) {
    // Each look asks the kernel whether its table changed (a poll): a share mounted a moment ago
    // counts as a share.
    std::uint64_t reading = 0;
    const auto mounts = table().current(&reading);
    if (!mounts) return std::nullopt;
    // Told from the text alone where it can be: a registry's folders are normal already.
    const std::string text = isNormalAbsolute(path.native()) ? path.native() : key(absoluteNormal(path));
    const auto slash = text.rfind('/');
    if (text.size() <= 1 || slash == std::string::npos) return mountWhere(text);
    const std::string above = text.substr(0, slash == 0 ? 1 : slash);
    auto reached = followedFolders().find(above, reading);
    if (!reached) {
        auto followed = follow(*mounts, fs::path(above));
        if (!followed) return std::nullopt;
        reached.emplace(std::move(followed->path), std::move(followed->share));
        followedFolders().keep(above, reading, reached->first, reached->second);
    }
    if (reached->second) return reached->second;
    // By name: a share mounted right there counts as that share.
    std::string here = reached->first;
    if (here.back() != '/') here += '/';
    here.append(text, slash + 1, std::string::npos);
    if (const auto* found = deepestOfKey(*mounts, std::move(here))) return *found;
    return std::nullopt;
}

bool mayStopAnswering(const fs::path& path) {
    auto mount = mountWhere(path);
    return !mount || isShareFileSystemType(mount->type);
}

std::uint64_t mountTableReadsForTesting() { return reads.load(std::memory_order_relaxed); }

void setMountTableStatusCallForTesting(MountTableStatusCall call) {
    auto& slot = statusSlot();
    std::lock_guard lock(slot.mutex);
    slot.call = call ? std::make_shared<const MountTableStatusCall>(std::move(call)) : nullptr;
}

}  // namespace cobblemere
