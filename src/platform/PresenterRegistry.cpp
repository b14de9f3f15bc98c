#include "platform/PresenterRegistry.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/DispatchQueue.h"
#include "platform/FolderWatcher.h"

namespace cobblemere {

namespace {

// `path` relative to `folder` when it is the folder or lies below it (whole components).
bool relativeInsideByComponents(const std::filesystem::path& path, const std::filesystem::path& folder,
                                std::filesystem::path& rest) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    rest.clear();
    for (; p != path.end(); ++p) rest /= *p;
    return true;
}

// The same, compared as text: the registry's paths are normal, so a folder's components are a
// prefix of a path's exactly when its text is, up to a separator. Paths spelt with repeated
// separators are compared by components.
bool relativeInside(const std::filesystem::path& path, const std::filesystem::path& folder,
                    std::filesystem::path& rest) {
    const std::string_view p = path.native();
    std::string_view f = folder.native();
    if (f.empty() || p.find("//") != std::string_view::npos || f.find("//") != std::string_view::npos)
        return relativeInsideByComponents(path, folder, rest);
    if (f.size() > 1 && f.back() == '/') f.remove_suffix(1);
    if (p.substr(0, f.size()) != f) return false;
    std::string_view tail = p.substr(f.size());
    if (!tail.empty() && f.back() != '/') {
        if (tail.front() != '/') return false;
        tail.remove_prefix(1);
    }
    rest = std::filesystem::path(tail);
    return true;
}

std::filesystem::path normal(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal();
}

}  // namespace

struct PresenterRegistry::Core : std::enable_shared_from_this<PresenterRegistry::Core> {
    struct Entry {
        std::weak_ptr<FilePresenter> presenter;
        std::filesystem::path path;  // where the registry believes the item is now
    };
    struct WatchedFolder {
        FolderWatch watch;
        std::size_t users = 0;
    };

    mutable std::mutex mutex;
    // Keyed by presenter so adding and removing stay O(1) for folders of many files; entries
    // whose presenter died unannounced are pruned lazily, when the map has doubled.
    std::unordered_map<const FilePresenter*, Entry> entries;
    std::size_t pruneAt = 64;
    std::map<std::filesystem::path, WatchedFolder> folders;
    // A move's halves by inotify cookie, each kept until the other comes: a watch that ends is
    // told its last events on its own, so either half may come first.
    std::map<std::uint32_t, std::filesystem::path> pendingMoves;  // → old path
    std::map<std::uint32_t, std::filesystem::path> arrivals;      // → new path

    // Keeps one half of a move; the oldest go first (a half whose other one never comes: moved
    // from or to an unwatched folder).
    static void keepHalf(std::map<std::uint32_t, std::filesystem::path>& halves, std::uint32_t cookie,
                         const std::filesystem::path& path) {
        halves[cookie] = path;
        if (halves.size() > 256) halves.erase(halves.begin());
    }

    void pruneLocked() {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.presenter.expired()) {
                releaseFolderLocked(it->second.path.parent_path());
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        pruneAt = std::max<std::size_t>(64, entries.size() * 2);
    }

    void retainFolderLocked(const std::filesystem::path& folder) {
        auto& watched = folders[folder];
        if (watched.users++ == 0) {
            std::weak_ptr<Core> weak = weak_from_this();
            watched.watch = FolderWatcher::shared().watch(folder, [weak](const FolderEvent& event) {
                if (auto core = weak.lock()) core->outsideChange(event);
            });
        }
    }

    void releaseFolderLocked(const std::filesystem::path& folder) {
        auto it = folders.find(folder);
        if (it == folders.end()) return;
        if (--it->second.users == 0) {
            // Removing a watch waits for its running handler, which may wait for our lock:
            // hand the watch out and let it go after unlocking.
            retired.push_back(std::move(it->second.watch));
            folders.erase(it);
        }
    }
    std::vector<FolderWatch> retired;

    void dropRetired(std::unique_lock<std::mutex>& lock) {
        auto old = std::move(retired);
        retired.clear();
        lock.unlock();
        old.clear();
    }

    // Moves every presenter at `from` or below it; announces each on the main queue.
    void moved(const std::filesystem::path& from, const std::filesystem::path& to) {
        std::vector<std::pair<std::shared_ptr<FilePresenter>, std::filesystem::path>> told;
        std::unique_lock lock(mutex);
        pruneLocked();
        for (auto& [key, entry] : entries) {
            std::filesystem::path rest;
            if (!relativeInside(entry.path, from, rest)) continue;
            auto target = rest.empty() ? to : to / rest;
            if (auto presenter = entry.presenter.lock()) {
                releaseFolderLocked(entry.path.parent_path());
                entry.path = target;
                retainFolderLocked(entry.path.parent_path());
                told.emplace_back(std::move(presenter), target);
            }
        }
        dropRetired(lock);
        for (auto& [presenter, target] : told) {
            std::weak_ptr<FilePresenter> weak = presenter;
            presenter.reset();
            DispatchQueue::main().async([weak, destination = target] {
                if (auto alive = weak.lock()) alive->presentedItemDidMove(destination);
            });
        }
    }

    template <typename Call>
    void tell(const std::filesystem::path& path, Call call) {
        std::vector<std::shared_ptr<FilePresenter>> told;
        {
            std::lock_guard lock(mutex);
            for (auto& [key, entry] : entries) {
                std::filesystem::path rest;
                if (!relativeInside(entry.path, path, rest)) continue;
                if (auto presenter = entry.presenter.lock()) told.push_back(std::move(presenter));
            }
        }
        for (auto& presenter : told) {
            std::weak_ptr<FilePresenter> weak = presenter;
            presenter.reset();
            DispatchQueue::main().async([weak, call] {
                if (auto alive = weak.lock()) call(*alive);
            });
        }
    }

    void outsideChange(const FolderEvent& event) {
        using Kind = FolderEvent::Kind;
        auto path = event.path();
        switch (event.kind) {
        case Kind::movedOut: {
            std::filesystem::path to;
            {
                std::lock_guard lock(mutex);
                auto it = arrivals.find(event.cookie);
                if (it == arrivals.end()) {
                    keepHalf(pendingMoves, event.cookie, path);
                    break;
                }
                to = it->second;
                arrivals.erase(it);
            }
            moved(path, to);
            break;
        }
        case Kind::movedIn: {
            // What arrived replaced the file of any presenter at the name (an editor saves by
            // writing a copy and renaming it over the file): that presenter's file changed.
            tell(path, [](FilePresenter& p) { p.presentedItemDidChange(); });
            std::filesystem::path from;
            {
                std::lock_guard lock(mutex);
                auto it = pendingMoves.find(event.cookie);
                if (it == pendingMoves.end()) {
                    keepHalf(arrivals, event.cookie, path);  // from an unwatched folder, or told first
                    break;
                }
                from = it->second;
                pendingMoves.erase(it);
            }
            moved(from, path);
            break;
        }
        case Kind::deleted:
            tell(path, [](FilePresenter& p) { p.accommodatePresentedItemDeletion(); });
            break;
        case Kind::modified:
            tell(path, [](FilePresenter& p) { p.presentedItemDidChange(); });
            break;
        default:
            break;
        }
    }
};

PresenterRegistry::PresenterRegistry() : core_(std::make_shared<Core>()) {}

PresenterRegistry::~PresenterRegistry() {
    std::unique_lock lock(core_->mutex);
    for (auto& [folder, watched] : core_->folders) core_->retired.push_back(std::move(watched.watch));
    core_->folders.clear();
    core_->dropRetired(lock);
}

PresenterRegistry& PresenterRegistry::shared() {
    static PresenterRegistry* registry = new PresenterRegistry();
    return *registry;
}

void PresenterRegistry::addFilePresenter(const std::shared_ptr<FilePresenter>& presenter) {
    if (!presenter) return;
    auto path = normal(presenter->presentedItemURL());
    std::unique_lock lock(core_->mutex);
    if (core_->entries.size() >= core_->pruneAt) core_->pruneLocked();
    auto [it, inserted] = core_->entries.try_emplace(presenter.get(), Core::Entry{presenter, path});
    if (!inserted) {
        if (!it->second.presenter.expired()) return;  // already registered
        // A dead presenter's address reused by a new one: replace the stale entry.
        core_->releaseFolderLocked(it->second.path.parent_path());
        it->second = Core::Entry{presenter, path};
    }
    core_->retainFolderLocked(path.parent_path());
    core_->dropRetired(lock);
}

void PresenterRegistry::removeFilePresenter(const FilePresenter* presenter) {
    std::unique_lock lock(core_->mutex);
    auto it = core_->entries.find(presenter);
    if (it != core_->entries.end()) {
        core_->releaseFolderLocked(it->second.path.parent_path());
        core_->entries.erase(it);
    }
    core_->dropRetired(lock);
}

std::vector<std::shared_ptr<FilePresenter>> PresenterRegistry::filePresenters() const {
    std::vector<std::shared_ptr<FilePresenter>> result;
    std::lock_guard lock(core_->mutex);
    for (auto& [key, entry] : core_->entries) {
        if (auto presenter = entry.presenter.lock()) result.push_back(std::move(presenter));
    }
    return result;
}

void PresenterRegistry::itemDidMove(const std::filesystem::path& from, const std::filesystem::path& to) {
    core_->moved(normal(from), normal(to));
}

void PresenterRegistry::itemWasDeleted(const std::filesystem::path& path) {
    core_->tell(normal(path), [](FilePresenter& p) { p.accommodatePresentedItemDeletion(); });
}

void PresenterRegistry::itemDidChange(const std::filesystem::path& path) {
    core_->tell(normal(path), [](FilePresenter& p) { p.presentedItemDidChange(); });
}

std::size_t PresenterRegistry::watchedFolderCount() const {
    std::unique_lock lock(core_->mutex);
    core_->pruneLocked();  // presenters that died unannounced hold no watch
    auto count = core_->folders.size();
    core_->dropRetired(lock);
    return count;
}

}  // namespace cobblemere
