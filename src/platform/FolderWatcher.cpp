#include "platform/FolderWatcher.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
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

}  // namespace

struct FolderWatch::Core {
    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread thread;

    mutable std::mutex mutex;            // guards the maps below
    std::recursive_mutex dispatchMutex;  // held while handlers run
    std::map<unsigned long long, Subscription> subscriptions;
    std::map<int, int> wdUsers;  // watch descriptor → subscriptions using it
    unsigned long long nextId = 1;

    ~Core() {
        if (thread.joinable()) {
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
            ::inotify_rm_watch(inotifyFd, wd);
        }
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
        for (auto& [id, sub] : subscriptions) {
            if (sub.wd == wd) sub.wd = -1;
        }
    }

    void run() {
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (;;) {
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            int ready = ::poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
            if (length <= 0) continue;
            for (char* p = buffer; p < buffer + length;) {
                auto* raw = reinterpret_cast<struct inotify_event*>(p);
                p += sizeof(struct inotify_event) + raw->len;
                handle(*raw);
            }
        }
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
        deliver(raw.wd, event);
    }
};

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

FolderWatcher::FolderWatcher() : core_(std::make_shared<FolderWatch::Core>()) {
    core_->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    core_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (core_->inotifyFd >= 0 && core_->wakeFd >= 0) {
        core_->thread = std::thread([core = core_.get()] { core->run(); });
    }
}

FolderWatcher::~FolderWatcher() = default;

FolderWatcher& FolderWatcher::shared() {
    static FolderWatcher* watcher = new FolderWatcher();  // lives as long as the process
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
    std::lock_guard lock(core_->mutex);
    unsigned long long id = core_->nextId++;
    core_->subscriptions[id] = Subscription{folder, wd, std::move(handler)};
    ++core_->wdUsers[wd];
    if (error) error->clear();
    return FolderWatch(core_, id);
}

std::size_t FolderWatcher::watchCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->wdUsers.size();
}

}  // namespace cobblemere
