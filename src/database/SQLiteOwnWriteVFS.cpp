/*
 * Registers a SQLite VFS layer over the system's default one, so that the folder watcher can tell
 * this process's own file changes from others. The layer forwards each call to the system's file
 * object and puts an own-write mark around those that may change a database or its companions. The
 * mark belongs to a Group shared by the connections to one database path, and lasts while a call
 * is in flight or a connection holds a write lock. Such locks are seen on the database file and,
 * in WAL mode, on shared memory. Files opened before install() has run do not pass through the
 * layer.
 */
#include "database/SQLiteOwnWriteVFS.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/CobblemereConstants.h"
#include "platform/FolderWatcher.h"

namespace cobblemere {

namespace {

// The files of one database this process has open: the database and its companions. Every
// connection to the database shares it.
class Group {
public:
    // The file list is fixed here, so a mark covers the database and its companions together,
    // whichever of them a call touches.
    explicit Group(const std::string& database) {
        files_.emplace_back(database);
        for (const auto& suffix : CobblemereConstants::sidecarFileSuffixes()) files_.emplace_back(database + suffix);
    }

    // Around every call that can change a file on disk.
    void enter() {
        std::lock_guard lock(mutex_);
        // The mark begins before the caller reaches the system, so no change gets to the disk
        // ahead of it. Overlapping calls from several threads share the one mark and only raise
        // the count.
        if (!mark_.isActive()) mark_ = FolderWatcher::shared().beginOwnWrite(files_);
        ++inFlight_;
    }
    void leave() {
        std::unique_lock lock(mutex_);
        --inFlight_;
        endIfIdle(lock);
    }

    // A connection took or left a write lock; while any holds one, the mark lasts.
    void writerEntered() {
        std::lock_guard lock(mutex_);
        // Starts no mark by itself; the first enter() does. For example, a lock makes writers_ 1,
        // a write then begins the mark, its leave() finds writers_ still 1 and keeps it, and
        // writerLeft() brings it to 0 and ends it.
        ++writers_;
    }
    void writerLeft() {
        std::unique_lock lock(mutex_);
        --writers_;
        endIfIdle(lock);
    }

private:
    // Must be called with the lock held. When it ends the mark it returns with the lock released,
    // so callers may not touch the members afterwards.
    void endIfIdle(std::unique_lock<std::mutex>& lock) {
        if (inFlight_ > 0 || writers_ > 0 || !mark_.isActive()) return;
        // Moved to a local under the lock, so that ending it after the unlock touches no shared
        // member.
        OwnWrite ending = std::move(mark_);
        lock.unlock();
        ending.end();  // reads the watcher's queue: not under the lock
    }

    std::vector<std::filesystem::path> files_;
    std::mutex mutex_;
    int inFlight_ = 0;
    int writers_ = 0;
    OwnWrite mark_;
};

// The groups by database path. Never destroyed: connections may close while the process exits.
struct Groups {
    std::mutex mutex;
    // Weak, because the open files own the groups: a group goes away with the last file that holds
    // it, and its expired entry is refilled or swept by groupFor.
    std::map<std::string, std::weak_ptr<Group>> byDatabase;
};
Groups& groups() {
    static auto& value = *new Groups();
    return value;
}

std::shared_ptr<Group> groupFor(const std::string& database) {
    std::lock_guard lock(groups().mutex);
    auto& all = groups().byDatabase;
    // The sweep has to come before the reference to the slot is taken, since erasing that entry
    // afterwards would leave the reference dangling. Live groups are kept, so the map may still
    // exceed 64 entries.
    if (all.size() > 64) std::erase_if(all, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = all[database];
    if (auto group = slot.lock()) return group;
    auto group = std::make_shared<Group>(database);
    slot = group;
    return group;
}

// The open group of a companion file's database, by the companion's name.
std::shared_ptr<Group> openGroupOfCompanion(const char* name) {
    if (!name) return nullptr;
    const std::string path(name);
    for (const auto& suffix : CobblemereConstants::sidecarFileSuffixes()) {
        // The size test demands at least one character before the suffix. With a suffix of "-wal",
        // "/t/a.db-wal" leads to "/t/a.db", while "-wal" alone is passed over.
        if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::lock_guard lock(groups().mutex);
        auto& all = groups().byDatabase;
        auto found = all.find(path.substr(0, path.size() - suffix.size()));
        // Looks up without adding an entry. A database that is not open here, or whose group has
        // expired, gives null and the caller then marks nothing.
        return found == all.end() ? nullptr : found->second.lock();
    }
    return nullptr;
}

// Marks the group (if any) for the length of one call.
class Writing {
public:
    // A return expression is evaluated before the destructor runs, so in the methods below the
    // whole forwarded call lies inside the mark.
    explicit Writing(Group* group) : group_(group) {
        if (group_) group_->enter();
    }
    ~Writing() {
        if (group_) group_->leave();
    }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

private:
    // Not owned: whoever makes the object must keep the group alive until it is destroyed.
    Group* group_;
};

sqlite3_vfs* system = nullptr;  // the layer below
sqlite3_vfs layer;

// An open file: this header, then the system's own file object.
struct File {
    // Must stay the first member: SQLite knows the file by this address, and asFile casts it back
    // to the header.
    sqlite3_file base;
    // Points into the same allocation, just behind the header, so it is never freed on its own.
    sqlite3_file* real;
    // A pointer to a shared_ptr because SQLite supplies raw memory, on which no constructor or
    // destructor runs. layerOpen allocates it and fileClose deletes it.
    std::shared_ptr<Group>* group;  // null for files of no database (temporary files)
    bool isDatabase;
    bool readWrite;
    bool holdsWriteLock;         // a RESERVED or stronger lock on the database file
    unsigned exclusiveShmLocks;  // the writer, checkpointer and recovery locks held
};

// Rounded up to a multiple of 8 so that the system's object behind the header is aligned: 33 would
// become 40, and 32 stays 32.
constexpr int kHeaderSize = static_cast<int>((sizeof(File) + 7) & ~std::size_t(7));
// The shared-memory lock slots that writers, checkpoints and recovery take exclusively.
constexpr int kWritingShmLocks = 3;

File* asFile(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
sqlite3_file* real(sqlite3_file* file) { return asFile(file)->real; }
Group* groupOf(sqlite3_file* file) { return asFile(file)->group ? asFile(file)->group->get() : nullptr; }

// Acts only on a change, so a connection that climbs from RESERVED to EXCLUSIVE counts as one
// writer, and a second release counts for nothing.
void setWriteLock(File* file, bool held) {
    if (!file->group || file->holdsWriteLock == held) return;
    file->holdsWriteLock = held;
    if (held)
        (*file->group)->writerEntered();
    else
        (*file->group)->writerLeft();
}

// Counts the file once however many slots it holds: only the step from none to some enters, and
// only the step back to none leaves.
void setExclusiveShmLocks(File* file, unsigned locks) {
    if (!file->group) return;
    const bool before = file->exclusiveShmLocks != 0;
    file->exclusiveShmLocks = locks;
    if (!before && locks)
        (*file->group)->writerEntered();
    else if (before && !locks)
        (*file->group)->writerLeft();
}

int fileClose(sqlite3_file* file) {
    File* self = asFile(file);
    int rc;
    {
        // Closing a file opened for writing is reported as a change: it is ours.
        Writing writing(self->readWrite ? groupOf(file) : nullptr);
        rc = self->real->pMethods->xClose(self->real);
    }
    // Closing gives up whatever locks were still held. Without these two calls the group's writer
    // count would stay above zero and its mark would never end. They need the group, so they come
    // before the delete, which in turn must follow the scope above, where Writing uses the raw
    // pointer.
    setWriteLock(self, false);
    setExclusiveShmLocks(self, 0);
    delete self->group;
    self->group = nullptr;
    return rc;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    Writing writing(groupOf(file));
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    Writing writing(groupOf(file));
    return real(file)->pMethods->xTruncate(real(file), size);
}

int fileSync(sqlite3_file* file, int flags) { return real(file)->pMethods->xSync(real(file), flags); }

int fileSize(sqlite3_file* file, sqlite3_int64* size) { return real(file)->pMethods->xFileSize(real(file), size); }

int fileLock(sqlite3_file* file, int level) {
    int rc = real(file)->pMethods->xLock(real(file), level);
    // Counted only once the lock is granted; a busy answer leaves the count alone. A SHARED lock
    // lets a connection only read, so it is not counted.
    if (rc == SQLITE_OK && asFile(file)->isDatabase && level >= SQLITE_LOCK_RESERVED) setWriteLock(asFile(file), true);
    return rc;
}

int fileUnlock(sqlite3_file* file, int level) {
    int rc = real(file)->pMethods->xUnlock(real(file), level);
    // Counted as left even when unlocking failed: a mark must not outlive the transaction.
    if (asFile(file)->isDatabase && level <= SQLITE_LOCK_SHARED) setWriteLock(asFile(file), false);
    return rc;
}

int fileCheckReservedLock(sqlite3_file* file, int* result) {
    return real(file)->pMethods->xCheckReservedLock(real(file), result);
}

int fileControl(sqlite3_file* file, int op, void* argument) {
    // A size hint may grow the file.
    Writing writing(op == SQLITE_FCNTL_SIZE_HINT ? groupOf(file) : nullptr);
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}

int fileSectorSize(sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); }

int fileDeviceCharacteristics(sqlite3_file* file) { return real(file)->pMethods->xDeviceCharacteristics(real(file)); }

int fileShmMap(sqlite3_file* file, int page, int pageSize, int extend, void volatile** memory) {
    Writing writing(groupOf(file));  // may make or grow the shared-memory file
    return real(file)->pMethods->xShmMap(real(file), page, pageSize, extend, memory);
}

int fileShmLock(sqlite3_file* file, int offset, int count, int flags) {
    int rc = real(file)->pMethods->xShmLock(real(file), offset, count, flags);
    // SQLite passes the exclusive flag when releasing such a lock too, so releases also get past
    // this test. Slots from kWritingShmLocks upwards are the readers' and do not make a writer.
    if (!(flags & SQLITE_SHM_EXCLUSIVE) || offset >= kWritingShmLocks) return rc;
    unsigned slots = 0;
    // Makes a bit mask of the slots: offset 1 with count 2 gives 2 | 4 = 6. The second bound cuts
    // off reader slots when the range reaches past the writing ones.
    for (int slot = offset; slot < offset + count && slot < kWritingShmLocks; ++slot) slots |= 1u << slot;
    File* self = asFile(file);
    // A release is taken as done whatever rc says, as in fileUnlock, while a lock counts only if
    // it was granted.
    if (flags & SQLITE_SHM_UNLOCK)
        setExclusiveShmLocks(self, self->exclusiveShmLocks & ~slots);
    else if (rc == SQLITE_OK)
        setExclusiveShmLocks(self, self->exclusiveShmLocks | slots);
    return rc;
}

void fileShmBarrier(sqlite3_file* file) { real(file)->pMethods->xShmBarrier(real(file)); }

int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    Writing writing(groupOf(file));  // closes, and may remove, the shared-memory file
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
    return real(file)->pMethods->xFetch(real(file), offset, amount, page);
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

// One table per method version of the files below, so SQLite sees the methods they have.
sqlite3_io_methods methodsOfVersion(int version) {
    sqlite3_io_methods methods{};
    methods.iVersion = version;
    methods.xClose = fileClose;
    methods.xRead = fileRead;
    methods.xWrite = fileWrite;
    methods.xTruncate = fileTruncate;
    methods.xSync = fileSync;
    methods.xFileSize = fileSize;
    methods.xLock = fileLock;
    methods.xUnlock = fileUnlock;
    methods.xCheckReservedLock = fileCheckReservedLock;
    methods.xFileControl = fileControl;
    methods.xSectorSize = fileSectorSize;
    methods.xDeviceCharacteristics = fileDeviceCharacteristics;
    // SQLite looks at the shared-memory methods only from version 2 and at the fetch methods only
    // from version 3, so they may stay null in the lower tables.
    if (version >= 2) {
        methods.xShmMap = fileShmMap;
        methods.xShmLock = fileShmLock;
        methods.xShmBarrier = fileShmBarrier;
        methods.xShmUnmap = fileShmUnmap;
    }
    if (version >= 3) {
        methods.xFetch = fileFetch;
        methods.xUnfetch = fileUnfetch;
    }
    return methods;
}

const sqlite3_io_methods* methodsFor(const sqlite3_io_methods* below) {
    // Static because open files keep pointers into this array. Versions outside 1 to 3 are
    // clamped: 0 uses the first table and 4 the third.
    static const sqlite3_io_methods versions[] = {methodsOfVersion(1), methodsOfVersion(2), methodsOfVersion(3)};
    const int version = below->iVersion < 1 ? 1 : below->iVersion > 3 ? 3 : below->iVersion;
    return &versions[version - 1];
}

int layerOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    File* self = asFile(file);
    // There is room behind the header because install() asks SQLite for kHeaderSize plus the
    // system's own file size.
    self->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kHeaderSize);
    self->group = nullptr;
    self->isDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    self->readWrite = (flags & SQLITE_OPEN_READWRITE) != 0;
    self->holdsWriteLock = false;
    self->exclusiveShmLocks = 0;
    std::shared_ptr<Group> group;
    if (name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL))) {
        // SQLite can derive the database's name from a journal or WAL name, but only from one it
        // passed to xOpen itself, as here.
        const char* database = self->isDatabase ? name : sqlite3_filename_database(name);
        if (database && *database) group = groupFor(database);
    }
    int rc;
    {
        // Opening with the create flag may make the file, so it is marked. The local group is used
        // because self->group is not set yet.
        Writing writing(group && (flags & SQLITE_OPEN_CREATE) ? group.get() : nullptr);
        rc = system->xOpen(system, name, self->real, flags, outFlags);
    }
    // SQLite calls xClose after a failed open too if the methods are set, so their absence, not
    // rc, decides. The group is stored only past this point, where fileClose is sure to free it.
    if (!self->real->pMethods) {
        self->base.pMethods = nullptr;  // nothing to close
        return rc;
    }
    self->base.pMethods = methodsFor(self->real->pMethods);
    if (group) self->group = new std::shared_ptr<Group>(std::move(group));
    return rc;
}

int layerDelete(sqlite3_vfs*, const char* name, int syncFolder) {
    // The name here need not come from xOpen, so the database is found by the companion's suffix.
    // The shared pointer keeps the group alive until Writing, declared after it, has been
    // destroyed.
    auto group = openGroupOfCompanion(name);
    Writing writing(group.get());
    return system->xDelete(system, name, syncFolder);
}

int layerAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
    return system->xAccess(system, name, flags, result);
}

int layerFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return system->xFullPathname(system, name, size, out);
}

void* layerDlOpen(sqlite3_vfs*, const char* name) { return system->xDlOpen(system, name); }
void layerDlError(sqlite3_vfs*, int size, char* message) { system->xDlError(system, size, message); }
void (*layerDlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
    return system->xDlSym(system, library, symbol);
}
void layerDlClose(sqlite3_vfs*, void* library) { system->xDlClose(system, library); }
int layerRandomness(sqlite3_vfs*, int size, char* out) { return system->xRandomness(system, size, out); }
int layerSleep(sqlite3_vfs*, int microseconds) { return system->xSleep(system, microseconds); }
int layerCurrentTime(sqlite3_vfs*, double* now) { return system->xCurrentTime(system, now); }
int layerGetLastError(sqlite3_vfs*, int size, char* message) {
    return system->xGetLastError ? system->xGetLastError(system, size, message) : 0;
}
int layerCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return system->xCurrentTimeInt64(system, now); }
int layerSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
    return system->xSetSystemCall(system, name, call);
}
sqlite3_syscall_ptr layerGetSystemCall(sqlite3_vfs*, const char* name) { return system->xGetSystemCall(system, name); }
const char* layerNextSystemCall(sqlite3_vfs*, const char* name) { return system->xNextSystemCall(system, name); }

}  // namespace

bool SQLiteOwnWriteVFS::install() {
    // The static initializer runs once, even when several threads call together, and its outcome
    // is kept: a failed install is not tried again.
    static const bool installed = [] {
        if (sqlite3_initialize() != SQLITE_OK) return false;
        // Must be looked up before the layer is registered as the default, or it would find the
        // layer itself and every call would forward to itself without end.
        system = sqlite3_vfs_find(nullptr);
        if (!system) return false;
        layer = sqlite3_vfs{};
        // Never above the system's version, so SQLite does not call a method the system lacks, nor
        // above 3, the last version whose methods are filled in here.
        layer.iVersion = system->iVersion < 3 ? system->iVersion : 3;
        layer.szOsFile = kHeaderSize + system->szOsFile;
        layer.mxPathname = system->mxPathname;
        layer.zName = name();
        layer.xOpen = layerOpen;
        layer.xDelete = layerDelete;
        layer.xAccess = layerAccess;
        layer.xFullPathname = layerFullPathname;
        layer.xDlOpen = layerDlOpen;
        layer.xDlError = layerDlError;
        layer.xDlSym = layerDlSym;
        layer.xDlClose = layerDlClose;
        layer.xRandomness = layerRandomness;
        layer.xSleep = layerSleep;
        layer.xCurrentTime = layerCurrentTime;
        layer.xGetLastError = layerGetLastError;
        if (layer.iVersion >= 2) layer.xCurrentTimeInt64 = layerCurrentTimeInt64;
        if (layer.iVersion >= 3) {
            layer.xSetSystemCall = layerSetSystemCall;
            layer.xGetSystemCall = layerGetSystemCall;
            layer.xNextSystemCall = layerNextSystemCall;
        }
        // The 1 makes the layer the default, so connections that name no VFS go through it. SQLite
        // keeps the pointer, which is why the layer is a global.
        return sqlite3_vfs_register(&layer, 1) == SQLITE_OK;
    }();
    return installed;
}

}  // namespace cobblemere
