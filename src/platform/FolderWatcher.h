#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cobblemere {

struct MountEntry;

// One change inside a watched folder, as inotify reports it.
struct FolderEvent {
    enum class Kind {
        created,        // an entry appeared (also a hard link)
        deleted,        // an entry was removed
        modified,       // an entry's content was written (close after write, or a write)
        attributes,     // an entry's metadata changed
        movedOut,       // an entry left under `name`; a movedIn with the same cookie may follow
        movedIn,        // an entry arrived under `name`
        folderDeleted,  // the watched folder itself is gone; the watch has ended
        folderMoved,    // the watched folder itself was moved; its old path no longer applies
        overflow,       // events were dropped: rescan what matters
    };
    Kind kind = Kind::modified;
    std::filesystem::path folder;  // the watched folder, as given to watch()
    std::string name;              // the entry's name inside it (empty for folder events)
    std::uint32_t cookie = 0;      // pairs movedOut with movedIn
    bool isDirectory = false;
    // The net effect of this process's own write (see FolderWatcher::beginOwnWrite), not an
    // outside change.
    bool ownWrite = false;
    // A move's half whose other half (the same cookie) is still to come after other events: it
    // was told by its watch's end ahead of the events still queued, or its other half is held
    // for a watch being set up (or was queued behind others when that watch came in place). A
    // subscriber of the other folder hears that one later, however many other events come
    // between. Unset on every other half, whose other half, if it comes, comes next.
    bool otherHalfFollows = false;
    // Told by its watch's end, ahead of the events still queued (see FolderWatch): a move's half
    // told so without otherHalfFollows has its other half told before it, never, or (when another
    // program moved it as the end read the queue) in the queue's order.
    bool toldByEnd = false;

    std::filesystem::path path() const { return name.empty() ? folder : folder / name; }
};

class FolderWatcher;

// Marks files as being written by this process until it ends; movable, not copyable.
// Destroying it ends it.
class OwnWrite {
public:
    OwnWrite();
    ~OwnWrite();
    OwnWrite(OwnWrite&& other) noexcept;
    OwnWrite& operator=(OwnWrite&& other) noexcept;
    OwnWrite(const OwnWrite&) = delete;
    OwnWrite& operator=(const OwnWrite&) = delete;

    // Reads every event the writes made and queues their net effect for the subscribers (see
    // FolderWatcher::beginOwnWrite). It never waits for a handler.
    void end();
    bool isActive() const { return state_ != nullptr; }

    struct State;

private:
    friend class FolderWatcher;
    explicit OwnWrite(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Keeps one subscription alive; movable, not copyable. Destroying it (or remove()) ends the
// subscription. The events read for it before then that it has not been handed yet are handed
// to it first, on the calling thread (a long run of them as its moves and one overflow), while
// the watcher's thread hands no later event to others; nothing else is waited for but its own
// handler if that runs at the moment. So neither the caller, nor a handler told at its watch's
// end that ends another watch, may hold what the handler of the watch it ends takes; nor may a
// handler wait for another watch's event. Ended from a handler on the watcher's thread, it is
// handed nothing more. When it returns, the handler is not running and will not run again
// (called from the handler itself, it is let go as the handler returns).
class FolderWatch {
public:
    FolderWatch() = default;
    ~FolderWatch();
    FolderWatch(FolderWatch&& other) noexcept;
    FolderWatch& operator=(FolderWatch&& other) noexcept;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    void remove();
    bool isActive() const { return id_ != 0; }

    struct Core;

private:
    friend class FolderWatcher;
    FolderWatch(std::weak_ptr<Core> core, unsigned long long id) : core_(std::move(core)), id_(id) {}
    std::weak_ptr<Core> core_;
    unsigned long long id_ = 0;
};

// Watches folders (never single files) with inotify. Any number of subscribers share one
// kernel watch per folder. Handlers run on the watcher's own thread, one at a time, in the order
// the changes happened; they hand work to the queue they need. The one exception is a
// subscription's end (see FolderWatch), which hands it its last events on the thread that ends it,
// while other handlers may run: a handler must not wait for that thread.
class FolderWatcher {
public:
    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    static FolderWatcher& shared();
    // For a process that runs one command and ends: it hears of no change, so the shared
    // watcher opens no inotify and starts no thread, and every watch of it is inactive. Called
    // before the first use of shared().
    static void useNoWatching();

    // Subscribes to changes directly inside `folder` (not its sub-folders). On failure (no such
    // folder, not a folder, no inotify) the returned watch is inactive and `error`, when given,
    // says why; `errorNumber`, when given, is the kernel's errno (0 without one), so that a watch
    // refused at the kernel's limit (ENOSPC) can be asked for again once watches are let go.
    // Unless `followsLink`, a folder that is a symbolic link is not looked through: the watch
    // fails with ELOOP, having looked at nothing where the link leads. `mount`, when given, is
    // where the caller found the folder to lie: its type is trusted for a folder on its device.
    [[nodiscard]] FolderWatch watch(const std::filesystem::path& folder,
                                    std::function<void(const FolderEvent&)> handler, std::string* error = nullptr,
                                    int* errorNumber = nullptr, bool followsLink = true,
                                    const MountEntry* mount = nullptr);

    // Whether watches can be had at all (false without inotify, or after useNoWatching()).
    bool watches() const;
    // Kernel watches in use (one per distinct folder).
    std::size_t watchCount() const;
    // True on the watcher's own thread, where a watch's end is handed nothing more (see
    // FolderWatch): an owner letting a watch go there may hand it to another thread instead.
    bool isWatcherThread() const;

    // The application's own writes, so that subscribers do not take them for outside changes.
    // Events about `files` queued before the call are delivered as they are; from then until
    // the mark ends, events about them are held back. When it ends, once every event the writes
    // made has been read, each subscriber of a file's folder gets one event for the file with
    // `ownWrite` set, by its net effect: created, deleted or modified (a file made and removed
    // inside the mark, such as a journal, gets none). Marks of one file nest; the outermost
    // reports. A write by another process to a marked file while the mark lasts is taken for
    // ours, so marks should last no longer than the write. Beginning and ending a mark read the
    // kernel's queue on the caller's thread and hand the events on; neither waits for the
    // watcher's thread or a handler. While marks come and go or changes keep coming, the
    // watcher looks every few milliseconds instead of at each event, so outside changes may
    // reach subscribers that much later; equal events not yet handed over (such as the net
    // effects of several marks that ended meanwhile) are told once. An event reaches the
    // subscribers its folder has when it is handed over.
    [[nodiscard]] OwnWrite beginOwnWrite(const std::vector<std::filesystem::path>& files);

    // The call that asks the kernel for a folder's watch (inotify_add_watch): the watch
    // descriptor, or minus the errno. Tests put another in place (an empty one restores it).
    using AddWatchCall = std::function<int(int inotifyFd, const std::string& folder, std::uint32_t mask)>;
    static void setAddWatchCallForTesting(AddWatchCall call);

private:
    explicit FolderWatcher(bool watches);
    std::shared_ptr<FolderWatch::Core> core_;
};

}  // namespace cobblemere
