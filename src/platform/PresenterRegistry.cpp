#include "platform/PresenterRegistry.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/DispatchQueue.h"
#include "platform/FolderWatcher.h"
#include "platform/MountTable.h"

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
    // Orders paths as text with the separator before every other character, so that the paths at
    // or below a folder follow it without a gap: "a/b", "a/b/c", then "a/b-c".
    struct PathOrder {
        bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
            const std::string_view x = a.native(), y = b.native();
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
                auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
                return rank(l) < rank(r);
            });
        }
    };
    using ByPath = std::multimap<std::filesystem::path, const FilePresenter*, PathOrder>;
    struct Entry {
        std::weak_ptr<FilePresenter> presenter;
        std::filesystem::path path;  // where the registry believes the item is now
        ByPath::iterator indexed;    // its place in `byPath`
    };
    // The setting up of a share folder's watch, which registrations wait for until its deadline:
    // its start plus PresenterRegistry::watchPatience, or its start when its share is taken as not
    // answering (see `overran`), so that an action presenting many items of a share that does not
    // answer waits two patiences in all.
    struct Setting {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::chrono::steady_clock::time_point deadline;
        bool patient = true;  // its deadline is a patience after its start
        void waitUntilDeadline() {
            std::unique_lock lock(mutex);
            ended.wait_until(lock, deadline, [&] { return done; });
        }
        bool isDone() {
            std::lock_guard lock(mutex);
            return done;
        }
    };
    struct WatchedFolder {
        FolderWatch watch;  // on a share, empty until its setting up ends
        std::size_t users = 0;
        std::uint64_t ticket = 0;            // of this folder's watch: a later one is of another
        std::shared_ptr<Setting> settingUp;  // while it is set up off the lock
        bool refused = false;                // by the kernel at its limit: asked for again (see Retry)
    };
    std::uint64_t nextTicket = 1;
    // Per share (its mount point and device, so a share mounted again at the same point is another;
    // empty when the mount table cannot be read): the folders whose settings up there ran past
    // their patience with none ending since. One may be a single folder that hangs while the rest
    // of the share answers, so each folder is waited for until a second one has overrun too; from
    // then on the share is taken as not answering and new folders there wait for nothing. Let go
    // when any setting up on the share ends (the share answered).
    std::map<std::string, std::set<std::filesystem::path>> overran;
    static constexpr std::size_t overrunsOfAShareNotAnswering = 2;

    // Asks again, off the lock, for the watches the kernel refused at its limit: every
    // retryInterval, and at once when a watch of this registry is let go, while any is refused.
    struct Retry {
        std::mutex mutex;
        std::condition_variable wake;
        bool woken = false;
        void nudge() {
            {
                std::lock_guard lock(mutex);
                woken = true;
            }
            wake.notify_all();
        }
    };
    static constexpr std::chrono::milliseconds retryInterval{1000};
    std::shared_ptr<Retry> retry = std::make_shared<Retry>();
    bool retrying = false;  // a retry thread runs

    mutable std::mutex mutex;
    // Keyed by presenter so adding and removing stay O(1) for folders of many files; entries
    // whose presenter died unannounced are pruned lazily, when the map has doubled.
    std::unordered_map<const FilePresenter*, Entry> entries;
    // The same entries by path: the presenters at or below a path are found without looking at
    // the others, so an event costs the same however many files are presented elsewhere.
    ByPath byPath;
    std::size_t pruneAt = 64;
    std::map<std::filesystem::path, WatchedFolder> folders;
    // A move's halves by inotify cookie, each kept until the other comes: a watch that ends is
    // told its last events on its own, so either half may come first.
    struct Halves {
        using Kept = std::map<std::uint32_t, std::filesystem::path>;
        // Halves told in the queue's order: the other one, if it comes, comes next, so only the
        // newest few can still pair; the oldest go first (moved from or to an unwatched folder).
        Kept inOrder;
        // Halves an end told ahead of their other ones (FolderEvent::otherHalfFollows): those come
        // later, after however many others, and are kept until then. The watcher holds at most
        // 16,384 events queued, so this bound is never reached by halves that will pair.
        Kept ahead;
        // Halves an end told whose other one is not to come as far as the watcher knew: kept
        // apart, so that the run an end owes (thousands moved out to an unwatched folder, say)
        // pushes out none of the halves above, whose other ones are still to come.
        Kept unpaired;

        // One half is kept per cookie (a half told twice, to two subscriptions of one folder,
        // replaces the first), so a move is applied once.
        void keep(std::uint32_t cookie, const std::filesystem::path& path, const FolderEvent& event) {
            Kept& halves = event.otherHalfFollows ? ahead : event.toldByEnd ? unpaired : inOrder;
            for (Kept* other : {&inOrder, &ahead, &unpaired})
                if (other != &halves) other->erase(cookie);
            halves[cookie] = path;
            if (halves.size() > (&halves == &ahead ? 32768u : 256u)) halves.erase(halves.begin());
        }
        // The kept half of this cookie, taken out.
        std::optional<std::filesystem::path> take(std::uint32_t cookie) {
            std::optional<std::filesystem::path> path;
            for (Kept* halves : {&ahead, &inOrder, &unpaired}) {
                auto it = halves->find(cookie);
                if (it == halves->end()) continue;
                path = std::move(it->second);
                halves->erase(it);
            }
            return path;
        }
    };
    Halves pendingMoves;  // → old path
    Halves arrivals;      // → new path

    // The registry lets go of no presenter while it holds `mutex` (those it tells are let go
    // after unlocking), so a presenter's end, which forgets it here, never finds the lock held by
    // its own thread.
    // `onlyIfDead`: the entry goes only while no live presenter has taken its address.
    void forget(const FilePresenter* presenter, bool onlyIfDead = false) {
        std::unique_lock lock(mutex);
        auto it = entries.find(presenter);
        if (it != entries.end() && !(onlyIfDead && !it->second.presenter.expired())) {
            releaseFolderLocked(it->second.path.parent_path());
            eraseLocked(it);
        }
        dropRetired(lock);
    }

    // A presenter's end. On the watcher's thread (a presenter let go in a handler) its folder's
    // watch, ended there, would be handed none of the events still queued for the folder, a
    // move's other half among them: it is forgotten on another thread, where the watch's end is
    // told them first. Meanwhile its entry is a dead one, skipped as before.
    void forgetDead(const FilePresenter* presenter) {
        if (!FolderWatcher::shared().isWatcherThread()) return forget(presenter, true);
        std::weak_ptr<Core> weak = weak_from_this();
        DispatchQueue::global().async([weak, presenter] {
            if (auto core = weak.lock()) core->forget(presenter, true);
        });
    }

    void eraseLocked(std::unordered_map<const FilePresenter*, Entry>::iterator it) {
        byPath.erase(it->second.indexed);
        entries.erase(it);
    }

    void pruneLocked() {
        for (auto it = entries.begin(); it != entries.end();) {
            auto next = std::next(it);
            if (it->second.presenter.expired()) {
                releaseFolderLocked(it->second.path.parent_path());
                eraseLocked(it);
            }
            it = next;
        }
        pruneAt = std::max<std::size_t>(64, entries.size() * 2);
    }

    // The entries at `path` or below it, in path order.
    std::vector<const FilePresenter*> atOrBelowLocked(const std::filesystem::path& path) const {
        std::vector<const FilePresenter*> found;
        std::filesystem::path rest;
        if (path.native().find("//") != std::string::npos) {  // not a normal path: look at each
            for (const auto& [key, entry] : entries)
                if (relativeInside(entry.path, path, rest)) found.push_back(key);
            return found;
        }
        std::filesystem::path start = path;
        if (start.native().size() > 1 && start.native().back() == '/') start = start.parent_path();
        for (auto it = byPath.lower_bound(start); it != byPath.end() && relativeInside(it->first, start, rest); ++it)
            found.push_back(it->second);
        return found;
    }

    // The kernel refuses a watch at its limit of watches (ENOSPC), or short of memory: one may be
    // had once others are let go.
    static bool refusedAtLimit(int errorNumber) { return errorNumber == ENOSPC || errorNumber == ENOMEM; }

    FolderWatch watchFolder(const std::filesystem::path& folder, int* errorNumber, bool followsLink = true,
                            const MountEntry* mount = nullptr) {
        std::weak_ptr<Core> weak = weak_from_this();
        return FolderWatcher::shared().watch(
            folder,
            [weak](const FolderEvent& event) {
                if (auto core = weak.lock()) core->outsideChange(event);
            },
            nullptr, errorNumber, followsLink, mount);
    }

    void retainFolderLocked(const std::filesystem::path& folder) {
        auto& watched = folders[folder];
        if (watched.users++ == 0) {
            watched.ticket = nextTicket++;
            // A local folder's watch is set up here, under the lock, and waited for whatever the
            // machine's pace: a presenter's events from its registration on need it, and a second
            // registration in the folder finds it in place. A process that watches nothing (a
            // command) asks no one where the folder lies.
            // Where the folder lies is told without a look at the folder itself (a run of folders
            // in one place costs one look at the way there), and its watch does not look through
            // it if it turns out to be a link: then where the link leads decides.
            auto& watcher = FolderWatcher::shared();
            int errorNumber = 0;
            if (!watcher.watches()) {
                watched.watch = watchFolder(folder, &errorNumber);
                return;
            }
            auto mount = mountWhereUnlessLinked(folder);
            bool local = mount && !isShareFileSystemType(mount->type);
            if (local) {
                watched.watch = watchFolder(folder, &errorNumber, false, &*mount);
                if (errorNumber == ELOOP) {
                    mount = mountWhere(folder);
                    local = mount && !isShareFileSystemType(mount->type);
                    if (local) watched.watch = watchFolder(folder, &errorNumber, true, &*mount);
                }
            }
            if (local) {
                if (!watched.watch.isActive() && refusedAtLimit(errorNumber)) refusedLocked(watched);
                return;
            }
            // On a share, set up after unlocking (dropRetired): watching asks the folder's file
            // system, which a share that stopped answering never answers.
            auto setting = std::make_shared<Setting>();
            std::string share =
                mount ? mount->mountPoint.string() + '\0' + std::to_string(mount->device) : std::string();
            const auto overruns = overran.find(share);
            setting->patient = overruns == overran.end() || overruns->second.size() < overrunsOfAShareNotAnswering;
            setting->deadline = std::chrono::steady_clock::now();
            if (setting->patient) setting->deadline += PresenterRegistry::watchPatience;
            watched.settingUp = setting;
            starting.push_back({folder, watched.ticket, std::move(setting), std::move(share)});
        } else if (watched.settingUp) {
            // Being set up for an earlier registration: this one waits for it as well.
            waiting.push_back(watched.settingUp);
        }
    }
    struct Starting {
        std::filesystem::path folder;
        std::uint64_t ticket;
        std::shared_ptr<Setting> setting;
        std::string share;
    };
    std::vector<Starting> starting;
    std::vector<std::shared_ptr<Setting>> waiting;

    // Sets a share folder's watch up on a thread of its own, waited for until the setting up's
    // deadline: past that the presenter is registered all the same, and the watch is put in place
    // when the folder's file system answers (unless the folder was let go meanwhile).
    void startWatch(const Starting& start) {
        std::weak_ptr<Core> weak = weak_from_this();
        auto setUp = [weak, folder = start.folder, ticket = start.ticket, setting = start.setting,
                      share = start.share] {
            FolderWatch watch;
            int errorNumber = 0;
            if (auto core = weak.lock()) watch = core->watchFolder(folder, &errorNumber);
            if (auto core = weak.lock()) {
                std::unique_lock lock(core->mutex);
                // The share answered: its next folders are waited for again. Told done under the
                // registry's lock, so that a registration that stopped waiting for it counts it
                // as overrun only while it has not ended.
                core->overran.erase(share);
                auto it = core->folders.find(folder);
                if (it != core->folders.end() && it->second.ticket == ticket) {
                    it->second.settingUp.reset();
                    if (watch.isActive())
                        it->second.watch = std::move(watch);
                    else if (refusedAtLimit(errorNumber))
                        core->refusedLocked(it->second);
                }
                std::lock_guard settingLock(setting->mutex);
                setting->done = true;
            }
            {
                std::lock_guard lock(setting->mutex);
                setting->done = true;
            }
            setting->ended.notify_all();
            // A watch not put in place (its folder was let go meanwhile) ends here, unlocked.
        };
        try {
            std::thread(setUp).detach();
        } catch (const std::system_error&) {
            setUp();
            return;
        }
        start.setting->waitUntilDeadline();
        if (!start.setting->patient) return;
        std::lock_guard lock(mutex);
        if (!start.setting->isDone()) overran[start.share].insert(start.folder);
    }

    // The folder's watch was refused at the kernel's limit: it is asked for again while the
    // folder has presenters.
    void refusedLocked(WatchedFolder& watched) {
        watched.refused = true;
        if (retrying) return;
        retrying = true;
        std::weak_ptr<Core> weak = weak_from_this();
        auto loop = [weak, retry = retry] {
            for (;;) {
                {
                    std::unique_lock lock(retry->mutex);
                    retry->wake.wait_for(lock, retryInterval, [&] { return retry->woken; });
                    retry->woken = false;
                }
                auto core = weak.lock();
                if (!core || !core->retryRefused()) return;
            }
        };
        try {
            std::thread(loop).detach();
        } catch (const std::system_error&) {
            retrying = false;  // asked for again at the next refusal
        }
    }

    // One round of asking again for the refused watches; false (and the retry thread ends) when
    // none is left.
    bool retryRefused() {
        std::vector<std::pair<std::filesystem::path, std::uint64_t>> asked;
        {
            std::lock_guard lock(mutex);
            for (const auto& [folder, watched] : folders)
                if (watched.refused) asked.emplace_back(folder, watched.ticket);
            if (asked.empty()) {
                retrying = false;
                return false;
            }
        }
        std::vector<FolderWatch> unused;
        for (const auto& [folder, ticket] : asked) {
            int errorNumber = 0;
            FolderWatch watch = watchFolder(folder, &errorNumber);
            std::lock_guard lock(mutex);
            auto it = folders.find(folder);
            if (it == folders.end() || it->second.ticket != ticket || !it->second.refused) {
                unused.push_back(std::move(watch));  // the folder was let go meanwhile
                continue;
            }
            if (watch.isActive()) it->second.watch = std::move(watch);
            // Refused for another reason (the folder is gone, say): not asked for again, as any
            // folder whose watch could not be had.
            if (watch.isActive() || !refusedAtLimit(errorNumber)) it->second.refused = false;
        }
        return true;  // the next round ends the thread when none is left
    }

    void releaseFolderLocked(const std::filesystem::path& folder) {
        auto it = folders.find(folder);
        if (it == folders.end()) return;
        if (--it->second.users == 0) {
            // Removing a watch waits for its running handler, which may wait for our lock:
            // hand the watch out and let it go after unlocking. A kernel watch let go may make
            // room for one refused at the limit.
            if (it->second.watch.isActive() && retrying) nudgeRetry = true;
            retired.push_back(std::move(it->second.watch));
            folders.erase(it);
        }
    }
    std::vector<FolderWatch> retired;
    bool nudgeRetry = false;  // once the retired watches are let go

    void dropRetired(std::unique_lock<std::mutex>& lock) {
        auto old = std::move(retired);
        retired.clear();
        auto toStart = std::move(starting);
        starting.clear();
        auto toWait = std::move(waiting);
        waiting.clear();
        const bool nudge = std::exchange(nudgeRetry, false);
        lock.unlock();
        old.clear();
        if (nudge) retry->nudge();
        for (const auto& start : toStart) startWatch(start);
        for (const auto& setting : toWait) setting->waitUntilDeadline();
    }

    // Moves every presenter at `from` or below it; announces each on the main queue.
    void moved(const std::filesystem::path& from, const std::filesystem::path& to) {
        std::vector<std::pair<std::shared_ptr<FilePresenter>, std::filesystem::path>> told;
        std::unique_lock lock(mutex);
        for (const auto* key : atOrBelowLocked(from)) {
            auto it = entries.find(key);
            auto& entry = it->second;
            auto presenter = entry.presenter.lock();
            if (!presenter) {  // died unannounced
                releaseFolderLocked(entry.path.parent_path());
                eraseLocked(it);
                continue;
            }
            std::filesystem::path rest;
            relativeInside(entry.path, from, rest);
            auto target = rest.empty() ? to : to / rest;
            // The new folder is taken before the old one is let go: a rename within a folder
            // keeps its watch, rather than ending it (and being told what it still owes, moves of
            // this very file among them) only to watch the folder again.
            const auto oldFolder = entry.path.parent_path();
            retainFolderLocked(target.parent_path());
            releaseFolderLocked(oldFolder);
            byPath.erase(entry.indexed);
            entry.path = target;
            entry.indexed = byPath.emplace(target, key);
            told.emplace_back(std::move(presenter), target);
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
            for (const auto* key : atOrBelowLocked(path))
                if (auto presenter = entries.at(key).presenter.lock()) told.push_back(std::move(presenter));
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
            std::optional<std::filesystem::path> to;
            {
                std::lock_guard lock(mutex);
                to = arrivals.take(event.cookie);
                if (!to) {
                    pendingMoves.keep(event.cookie, path, event);
                    break;
                }
            }
            moved(path, *to);
            break;
        }
        case Kind::movedIn: {
            // What arrived replaced the file of any presenter at the name (an editor saves by
            // writing a copy and renaming it over the file): that presenter's file changed.
            tell(path, [](FilePresenter& p) { p.presentedItemDidChange(); });
            std::optional<std::filesystem::path> from;
            {
                std::lock_guard lock(mutex);
                from = pendingMoves.take(event.cookie);
                if (!from) {
                    arrivals.keep(event.cookie, path, event);  // from an unwatched folder, or told first
                    break;
                }
            }
            moved(*from, path);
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

FilePresenter::~FilePresenter() {
    std::vector<std::weak_ptr<PresenterRegistry::Core>> registries;
    {
        std::lock_guard lock(registeredInMutex_);
        registries.swap(registeredIn_);
    }
    for (const auto& registry : registries)
        if (auto core = registry.lock()) core->forgetDead(this);
}

void PresenterRegistry::addFilePresenter(const std::shared_ptr<FilePresenter>& presenter) {
    if (!presenter) return;
    auto path = normal(presenter->presentedItemURL());
    {
        // So that its end forgets it here, whether or not it is removed first.
        std::lock_guard lock(presenter->registeredInMutex_);
        auto& registries = presenter->registeredIn_;
        std::erase_if(registries, [](const auto& registry) { return registry.expired(); });
        if (std::none_of(registries.begin(), registries.end(),
                         [&](const auto& registry) { return registry.lock() == core_; }))
            registries.push_back(core_);
    }
    std::unique_lock lock(core_->mutex);
    if (core_->entries.size() >= core_->pruneAt) core_->pruneLocked();
    auto [it, inserted] = core_->entries.try_emplace(presenter.get(), Core::Entry{presenter, path, {}});
    if (!inserted) {
        if (!it->second.presenter.expired()) return;  // already registered
        // A dead presenter's address reused by a new one: replace the stale entry.
        core_->releaseFolderLocked(it->second.path.parent_path());
        core_->byPath.erase(it->second.indexed);
        it->second = Core::Entry{presenter, path, {}};
    }
    it->second.indexed = core_->byPath.emplace(path, presenter.get());
    core_->retainFolderLocked(path.parent_path());
    core_->dropRetired(lock);
}

void PresenterRegistry::removeFilePresenter(const FilePresenter* presenter) { core_->forget(presenter); }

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
