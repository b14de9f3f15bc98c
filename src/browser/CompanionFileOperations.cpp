#include "browser/CompanionFileOperations.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <utility>

#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemCalls.h"
#include "platform/LocalizedString.h"
#include "platform/PresenterRegistry.h"
#include "platform/RenameWithoutReplacing.h"
#include "platform/SaveProcess.h"

namespace cobblemere {

namespace {

namespace fs = std::filesystem;

bool entryExists(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

fs::path withSuffix(const fs::path& path, const std::string& suffix) { return fs::path(path.string() + suffix); }

struct Pair {
    fs::path from;
    fs::path to;
};

// The item and its companions, with their destinations.
std::vector<Pair> groupFor(const fs::path& from, const fs::path& to) {
    std::vector<Pair> pairs{{from, to}};
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(from, error))) return pairs;
    for (const auto& suffix : CobblemereConstants::sidecarFileSuffixes()) {
        auto companion = withSuffix(from, suffix);
        if (entryExists(companion)) pairs.push_back({companion, withSuffix(to, suffix)});
    }
    return pairs;
}

std::optional<FileError> checkGroup(const std::vector<Pair>& pairs) {
    if (!entryExists(pairs.front().from))
        return FileError::fromErrorCode(std::make_error_code(std::errc::no_such_file_or_directory),
                                        localizedString("Cannot find"), pairs.front().from);
    for (const auto& pair : pairs) {
        if (entryExists(pair.to))
            return FileError::fromErrorCode(std::make_error_code(std::errc::file_exists),
                                            localizedString("Cannot write"), pair.to);
    }
    return std::nullopt;
}

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// The mode a copy is given: the source's own, without set-user and set-group bits where the copy
// has another owner or group (as cp -a does when it cannot keep the owner).
mode_t modeForCopy(const struct stat& source, const struct stat& copy) {
    mode_t mode = source.st_mode & 07777;
    if (source.st_uid != copy.st_uid || source.st_gid != copy.st_gid) mode &= ~mode_t(S_ISUID | S_ISGID);
    return mode;
}

// What one copy shares between its entries: the copies of files with several links, so every
// further link arrives as a link again, and which entry failed.
struct CopyRun {
    std::map<std::pair<dev_t, ino_t>, fs::path> linked;
    fs::path failed;
    // Whether the kernel copies between these file systems; the buffer used where it does not.
    bool inKernel = true;
    std::vector<char> buffer;

    std::error_code fail(const fs::path& entry, std::error_code error) {
        if (failed.empty()) failed = entry;
        return error;
    }
};

// A property the destination's file system does not hold (an attribute namespace it lacks, an
// owner the user may not give): mv goes on without it.
bool notHeldThere(int code) { return code == ENOTSUP || code == EPERM || code == EACCES; }

// An extended attribute the destination's file system has no room for (ext4 keeps a file's
// attributes in one block; others limit a value's size): mv drops it and moves the file.
bool attributeNotHeldThere(int code) { return notHeldThere(code) || code == ENOSPC || code == E2BIG; }

// Copies the extended attributes (user attributes, ACLs) of an entry, links not followed.
std::error_code copyAttributes(const fs::path& from, const fs::path& to) {
    ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? std::error_code() : lastError();
    if (size == 0) return {};
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::llistxattr(from.c_str(), names.data(), names.size());
    if (size < 0) return lastError();
    names.resize(static_cast<std::size_t>(size));
    std::string value;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        const ssize_t length = ::lgetxattr(from.c_str(), name, nullptr, 0);
        if (length < 0) {
            if (errno == ENODATA) continue;
            return lastError();
        }
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::lgetxattr(from.c_str(), name, value.data(), value.size());
        if (got < 0) return lastError();
        if (fileSystemCalls()->lsetxattr(to.c_str(), name, value.data(), static_cast<std::size_t>(got), 0) != 0 &&
            !attributeNotHeldThere(errno))
            return lastError();
    }
    return {};
}

// Gives a finished copy the source's mode, extended attributes (ACLs among them), times and,
// where the user may give it, its owner. The owner comes last: once the copy is another user's,
// only its owner may change the rest; a change of owner drops set-user bits, so the mode is
// given again after it where that is allowed.
std::error_code finishCopy(const fs::path& from, const fs::path& to, const struct stat& source) {
    const bool link = S_ISLNK(source.st_mode);
    struct stat copy {};
    if (::lstat(to.c_str(), &copy) != 0) return lastError();
    if (!link && ::chmod(to.c_str(), modeForCopy(source, copy)) != 0) return lastError();
    if (auto error = copyAttributes(from, to)) return error;
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    if (copy.st_uid == source.st_uid && copy.st_gid == source.st_gid) return {};
    if (::lchown(to.c_str(), source.st_uid, source.st_gid) != 0) {
        if (!notHeldThere(errno)) return lastError();
        (void)::lchown(to.c_str(), static_cast<uid_t>(-1), source.st_gid);  // at least the group
    }
    if (link || (source.st_mode & (S_ISUID | S_ISGID)) == 0) return {};
    if (::lstat(to.c_str(), &copy) != 0) return lastError();
    // Set-user and set-group bits only where the copy has the source's owner and group.
    if (::chmod(to.c_str(), modeForCopy(source, copy)) != 0 && !notHeldThere(errno)) return lastError();
    return {};
}

// Removes a file or a folder with everything in it. A folder of ours that we may not empty (a
// read-only one) is made writable first; the removal stops at the first entry that cannot go.
std::error_code removeTree(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return lastError();
    if (!S_ISDIR(info.st_mode)) return fileSystemCalls()->unlink(path.c_str()) == 0 ? std::error_code() : lastError();
    const mode_t owner = S_IRUSR | S_IWUSR | S_IXUSR;
    if (info.st_uid == ::geteuid() && (info.st_mode & owner) != owner) {
        if (::chmod(path.c_str(), (info.st_mode & 07777) | owner) != 0) return lastError();
    }
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) return error;
    for (const fs::path& entry : entries) {
        if ((error = removeTree(entry))) return error;
    }
    return ::rmdir(path.c_str()) == 0 ? std::error_code() : lastError();
}

// Flushes a folder's entries to the disk.
std::error_code flushFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    std::error_code error;
    if (::fsync(fd) != 0) error = lastError();
    ::close(fd);
    return error;
}

// Flushes everything written to the file system a folder is on, in one go (one flush instead of
// one per file, as mv followed by sync -f).
std::error_code flushFileSystem(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    std::error_code error;
    if (::syncfs(fd) != 0) error = lastError();
    ::close(fd);
    return error;
}

// Copies `length` bytes at `offset` from one file to the same place in another: in the kernel
// where it can, else by reading and writing.
std::error_code copyRange(int in, int out, off_t offset, off_t length, bool& inKernel, std::vector<char>& buffer) {
    // Sized for the biggest piece met so far: most files are small.
    off_t done = 0;
    while (done < length) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(length - done, 1 << 20));
        ssize_t n = -1;
        if (inKernel) {
            loff_t inAt = offset + done;
            loff_t outAt = offset + done;
            n = ::copy_file_range(in, &inAt, out, &outAt, want, 0);
            // Not offered between these two files: plain reads and writes do the same.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
        } else {
            if (buffer.size() < want) buffer.resize(want);
            n = ::pread(in, buffer.data(), want, offset + done);
            for (ssize_t written = 0; n > 0 && written < n;) {
                const ssize_t w = ::pwrite(out, buffer.data() + written, static_cast<std::size_t>(n - written),
                                           offset + done + written);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    if (w == 0) errno = EIO;
                    n = -1;
                    break;
                }
                written += w;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) break;  // the file shrank meanwhile
        done += n;
    }
    return {};
}

// Copies a file's bytes into a new file, holes left as holes (only the parts holding data are
// copied), then its owner, attributes, mode and times; the system's reason on failure (a full
// disk is ENOSPC, not a short copy), with the new file removed.
std::error_code copyFileContents(const fs::path& from, const fs::path& to, const struct stat& info, CopyRun& run) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return lastError();
    // Only we may read the copy until it is whole; it gets the source's mode at the end.
    const int out = fileSystemCalls()->open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (out < 0) {
        auto error = lastError();
        ::close(in);
        return error;
    }
    std::error_code error;
    for (off_t at = 0; !error && at < info.st_size;) {
        off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // only a hole is left
        if (data < 0) data = at;                // no holes told here: all of it is data
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > info.st_size) hole = info.st_size;
        if (hole <= data) break;
        error = copyRange(in, out, data, hole - data, run.inKernel, run.buffer);
        at = hole;
    }
    if (!error && ::ftruncate(out, info.st_size) != 0) error = lastError();
    if (::close(out) != 0 && !error) error = lastError();
    ::close(in);
    if (!error) error = finishCopy(from, to, info);
    if (error) ::unlink(to.c_str());
    return error;
}

std::error_code copyOne(const fs::path& from, const fs::path& to, CopyRun& run);

// Copies a folder with everything in it into a new folder. The new folder is writable while it
// fills and gets the source's owner, mode and times last, so a read-only folder is copied too;
// on failure the new folder goes again.
std::error_code copyFolder(const fs::path& from, const fs::path& to, const struct stat& info, CopyRun& run) {
    if (::mkdir(to.c_str(), S_IRWXU) != 0) return run.fail(from, lastError());
    std::error_code error;
    fs::directory_iterator it(from, error);
    if (error) run.fail(from, error);
    for (const fs::directory_iterator end; !error && it != end;) {
        error = copyOne(it->path(), to / it->path().filename(), run);
        if (!error) {
            it.increment(error);
            if (error) run.fail(from, error);
        }
    }
    if (!error && (error = finishCopy(from, to, info))) run.fail(from, error);
    if (error) (void)removeTree(to);
    return error;
}

// Copies without replacing anything, as mv does: a folder with everything in it, links as
// links, a file with several links as one file with those links, holes as holes, FIFOs,
// sockets and devices as new ones of the same kind, each with its owner (where the user may
// give it), extended attributes, mode and times. Nothing is flushed: the caller flushes the
// file system once. A copy that fails leaves nothing behind at the destination and names the
// entry that failed.
std::error_code copyOne(const fs::path& from, const fs::path& to, CopyRun& run) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return run.fail(from, lastError());
    if (S_ISDIR(info.st_mode)) return copyFolder(from, to, info, run);
    if (info.st_nlink > 1) {
        const auto key = std::make_pair(info.st_dev, info.st_ino);
        const auto found = run.linked.find(key);
        if (found != run.linked.end()) {
            if (::link(found->second.c_str(), to.c_str()) == 0) return {};
            if (!notHeldThere(errno) && errno != EMLINK) return run.fail(from, lastError());
            // No links there: a copy of its own, as mv makes one.
        } else {
            run.linked.emplace(key, to);
        }
    }
    std::error_code error;
    if (S_ISREG(info.st_mode)) {
        error = copyFileContents(from, to, info, run);
    } else if (S_ISLNK(info.st_mode)) {
        fs::copy_symlink(from, to, error);
        if (!error && (error = finishCopy(from, to, info))) ::unlink(to.c_str());
    } else {
        // A FIFO, a socket or a device: made anew, as only the kernel can fill one.
        if (::mknod(to.c_str(), (info.st_mode & S_IFMT) | S_IRUSR | S_IWUSR, info.st_rdev) != 0) {
            error = lastError();
        } else if ((error = finishCopy(from, to, info))) {
            ::unlink(to.c_str());
        }
    }
    if (error) {
        run.linked.erase(std::make_pair(info.st_dev, info.st_ino));
        return run.fail(from, error);
    }
    return {};
}

std::atomic<unsigned> copyCounter{0};

// What a copy's hidden name says besides its destination's name: ".<name>.cm-copy.cm-tmp-<pid>-<n>",
// so a copy tried again tells what an earlier copy left from a save's temporary.
constexpr std::string_view copyMark = ".cm-copy";

fs::path copyTemporaryFor(const fs::path& to) {
    return to.parent_path() / saveTemporaryName(to.filename().string() + std::string(copyMark),
                                                SaveTemporaryKind::written, static_cast<long>(::getpid()),
                                                copyCounter++);
}

bool sameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether a hidden copy found beside a destination is a source of this move or copy, or a
// folder holding one: never taken for a leftover. Told by name along the source's path as
// given and as resolved (another mount shows other numbers), and by identity (a bind mount or
// a link shows another name).
bool isOrHoldsASource(const fs::path& found, const std::vector<Pair>& pairs) {
    struct stat entry {};
    if (::lstat(found.c_str(), &entry) != 0) return true;
    const fs::path name = found.filename();
    for (const Pair& pair : pairs) {
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(fs::absolute(pair.from, error).parent_path(), error);
        for (const fs::path& path : {fs::absolute(pair.from, error), resolved})
            for (const fs::path& part : path)
                if (part == name) return true;
        struct stat source {};
        if (::lstat(pair.from.c_str(), &source) == 0 && sameEntry(source, entry)) return true;
        for (fs::path at = resolved; !at.empty(); at = at.parent_path()) {
            struct stat folder {};
            if (::stat(at.c_str(), &folder) == 0 && sameEntry(folder, entry)) return true;
            if (at == at.parent_path()) break;
        }
    }
    return false;
}

// Removes what earlier copies to the group's destinations, cut short (a kill, a power cut), left
// beside them: copies whose process has ended, and copies that nothing changed for a day. It runs
// only inside a copy whose names passed their check, so a copy still at work under those names
// elsewhere (another PID namespace answers as ended) has placed none of them yet and fails whole
// if it comes later. Their sources were never touched (a move removes its sources only once every
// copy has its name), so nothing is lost. A source of this move or copy is never taken for a
// leftover. Each is first renamed to a name of this process, so a copy still at work elsewhere
// either takes its name before or fails whole; it is never emptied while it takes its name.
void removeAbandonedCopies(const std::vector<Pair>& pairs) {
    for (const Pair& pair : pairs) {
        const std::string wanted = pair.to.filename().string() + std::string(copyMark);
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator it(pair.to.parent_path(), error), end; !error && it != end; it.increment(error)) {
            const auto parsed = parseSaveTemporaryName(it->path().filename().string());
            if (!parsed || parsed->kind != SaveTemporaryKind::written || !parsed->wholeName || parsed->name != wanted)
                continue;
            const bool ended = ::kill(static_cast<pid_t>(parsed->pid), 0) != 0 && errno == ESRCH;
            if ((ended || oldEnoughToBeStale(it->path().string())) && !isOrHoldsASource(it->path(), pairs))
                found.push_back(it->path());
        }
        for (const fs::path& leftover : found) {
            const fs::path taken = copyTemporaryFor(pair.to);
            if (renameWithoutReplacing(leftover, taken) == 0) (void)removeTree(taken);
        }
    }
}

// An entry held open (without reading it) while a move needs to know it again: the entry it
// copied, or the copy it made. Its identity is asked of the entry itself each time, so a file
// system that numbers entries anew (a FUSE one may, once nobody holds an entry, or after a
// rename) never makes it another's.
class HeldEntry {
public:
    explicit HeldEntry(const fs::path& path) : fd_(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) {}
    HeldEntry(HeldEntry&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HeldEntry& operator=(HeldEntry&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~HeldEntry() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }
    // Whether the path names this very entry now.
    bool isAt(const fs::path& path) const {
        struct stat held {};
        struct stat now {};
        return fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && sameEntry(now, held);
    }
    // Whether both hold one entry (as far as the file system tells).
    bool isSameAs(const HeldEntry& other) const {
        struct stat mine {};
        struct stat theirs {};
        return fd_ >= 0 && other.fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::fstat(other.fd_, &theirs) == 0 &&
               sameEntry(mine, theirs);
    }
    // The held entry's status now (all zero where it cannot be told).
    struct stat status() const {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0) info = {};
        return info;
    }
    // Holds the entry under `path`, the name it has just been given. A FUSE file system that looks
    // entries up by path (ntfs-3g, fuse2fs, bindfs, sshfs) refuses the no-replace rename, so the
    // name is given by a link and the old name goes: the entry held under the old name is then
    // gone for it. There the new name counts as this entry where it shows what the entry showed
    // just before (`before`: device, type, size and modification time). Anything else, such as
    // another mount put over the folder meanwhile, keeps the old hold, so the entry is not found
    // at `path`.
    void follow(const fs::path& path, const struct stat& before) {
        HeldEntry placed(path);
        struct stat now {};
        if (!placed.held() || ::fstat(placed.fd_, &now) != 0) return;
        struct stat held {};
        if (::fstat(fd_, &held) == 0) {
            if (!sameEntry(held, now)) return;
        } else if ((errno != ENOENT && errno != ESTALE) || before.st_dev == 0 || !looksAlike(before, now)) {
            return;
        }
        std::swap(fd_, placed.fd_);
    }

private:
    static bool looksAlike(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }

    int fd_ = -1;
};

// Copies a group (an item and its companions) to their destinations, each under a hidden
// temporary name beside its destination until every one is whole and flushed to the disk; only
// then do they take their names, never replacing anything. A copy cut short (a kill, a full
// disk) never shows under a final name, so a move tried again finds its names free, and what it
// left hidden is removed then. Nothing this copy made stays at the destination on failure;
// `failed` names the entry that failed. `copies` holds each copy made, in the group's order.
std::error_code copyGroup(const std::vector<Pair>& pairs, fs::path& failed, std::vector<HeldEntry>& copies) {
    CopyRun run;
    std::vector<fs::path> temporaries;
    copies.clear();
    auto removeAll = [&](std::size_t placedCount) {
        for (std::size_t i = 0; i < temporaries.size(); ++i) {
            const fs::path& at = i < placedCount ? pairs[i].to : temporaries[i];
            if (copies[i].isAt(at)) (void)removeTree(at);
        }
        copies.clear();
    };
    removeAbandonedCopies(pairs);
    std::error_code error;
    for (const Pair& pair : pairs) {
        const fs::path temporary = copyTemporaryFor(pair.to);
        if ((error = copyOne(pair.from, temporary, run))) {
            failed = run.failed.empty() ? pair.from : run.failed;
            removeAll(0);
            return error;
        }
        temporaries.push_back(temporary);
        copies.emplace_back(temporary);
        if (!copies.back().held()) {
            error = lastError();
            failed = pair.from;
            (void)removeTree(temporary);
            removeAll(0);
            return error;
        }
    }
    if ((error = flushFileSystem(pairs.front().to.parent_path()))) {
        failed = pairs.front().from;
        removeAll(0);
        return error;
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const struct stat before = copies[i].status();
        if (renameWithoutReplacing(temporaries[i], pairs[i].to) != 0) {
            error = lastError();
            failed = pairs[i].to;
            removeAll(i);
            return error;
        }
        copies[i].follow(pairs[i].to, before);
    }
    if ((error = flushFolder(pairs.front().to.parent_path()))) failed = pairs.front().to;
    return error;
}

// Renames without replacing anything, also where the file system refuses the flag for it.
std::error_code renameOne(const fs::path& from, const fs::path& to) {
    if (renameWithoutReplacing(from, to) == 0) return {};
    return lastError();
}

// A move whose copy is whole at the destination, but whose source could not be removed
// completely: both places are named, since the user's files may now lie in either.
FileError sourceLeftBehind(const std::error_code& error, const fs::path& from, const fs::path& to) {
    return FileError::withMessage(
        localizedFormat(
            "Cannot move \"%@\": a whole copy is at \"%@\", but the original could not be removed completely",
            {from.string(), to.string()}) +
            ": " + error.message(),
        error.value());
}

// The sources of a move whose copies are whole at the destination go, the companions first and
// the item last: cut short or refused part-way, the move leaves the item here (its whole group is
// at the destination), never a companion without its database, which a later database of that
// name would take for its own. A source goes only while each destination still names the very
// copy this move made and each source the very entry it copied (both held since): a copy is
// never taken for its source by what it shows (a FAT volume gives a new file its source's inode
// number and times), and when another mount put over a folder meanwhile shows the source at the
// destination, or the source was replaced, nothing is removed and the move says so.
std::optional<FileError> removeMovedSources(const std::vector<Pair>& moved, const std::vector<HeldEntry>& sources,
                                            const std::vector<HeldEntry>& copies) {
    for (std::size_t i = 0; i < moved.size(); ++i) {
        if (!copies[i].isAt(moved[i].to) || copies[i].isSameAs(sources[i]))
            return FileError::withMessage(localizedFormat("Cannot move \"%@\": \"%@\" may be the same file",
                                                          {moved[i].from.string(), moved[i].to.string()}),
                                          EEXIST);
        if (!sources[i].isAt(moved[i].from))
            return FileError::withMessage(
                localizedFormat("Cannot move \"%@\": it changed while it was copied to \"%@\"; both are kept",
                                {moved[i].from.string(), moved[i].to.string()}),
                EBUSY);
    }
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        if (const std::error_code error = removeTree(it->from)) return sourceLeftBehind(error, it->from, it->to);
    return std::nullopt;
}

// Whether `place` (which need not exist) is `folder` or lies inside it, told by the folders'
// identities so that links and bind mounts do not hide it.
bool liesWithin(const fs::path& place, const fs::path& folder) {
    struct stat item {};
    if (::lstat(folder.c_str(), &item) != 0 || !S_ISDIR(item.st_mode)) return false;
    std::error_code error;
    fs::path at = fs::weakly_canonical(place.parent_path(), error);
    if (error) return false;
    for (;; at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0 && info.st_dev == item.st_dev && info.st_ino == item.st_ino) return true;
        if (at == at.parent_path()) return false;
    }
}

// A folder copied or moved into itself would hold a copy of itself, and that one another, until
// names grow too long: refused at once, as cp -r and mv refuse it.
std::optional<FileError> intoItself(const fs::path& from, const fs::path& to, const char* format) {
    if (!liesWithin(to, from)) return std::nullopt;
    return FileError::withMessage(localizedFormat(format, {from.string(), to.string()}), EINVAL);
}

}  // namespace

std::vector<fs::path> CompanionFileOperations::existingCompanions(const fs::path& url) {
    std::vector<fs::path> companions;
    for (const auto& pair : groupFor(url, url))
        if (pair.from != url) companions.push_back(pair.from);
    return companions;
}

fs::path CompanionFileOperations::uniqueDestination(const fs::path& source, const fs::path& wanted) {
    auto companions = groupFor(source, source);
    auto isFree = [&](const fs::path& candidate) {
        if (fileExistsIncludingICloudPlaceholder(candidate)) return false;
        for (std::size_t i = 1; i < companions.size(); ++i) {
            auto suffix = companions[i].from.string().substr(source.string().size());
            if (fileExistsIncludingICloudPlaceholder(withSuffix(candidate, suffix))) return false;
        }
        return true;
    };
    if (isFree(wanted)) return wanted;
    std::error_code error;
    const bool folder = fs::is_directory(source, error);
    const auto parent = wanted.parent_path();
    std::string base = folder ? wanted.filename().string() : wanted.stem().string();
    std::string extension = folder ? std::string() : wanted.extension().string();
    for (unsigned long n = 2;; ++n) {
        auto candidate = parent / (base + " " + std::to_string(n) + extension);
        if (isFree(candidate)) return candidate;
    }
}

std::optional<FileError> CompanionFileOperations::moveItem(const fs::path& from, const fs::path& to) {
    auto pairs = groupFor(from, to);
    if (auto refused = intoItself(from, to, "Cannot move \"%@\" into itself, \"%@\"")) return refused;
    // A name already taken is never taken for this move's copy, whatever it holds.
    if (auto problem = checkGroup(pairs)) return problem;
    std::vector<Pair> renamed;
    // Put back what was renamed already, so the database and its companions stay together.
    auto putBack = [&renamed] {
        for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) (void)renameOne(it->to, it->from);
    };
    std::size_t next = 0;
    for (; next < pairs.size(); ++next) {
        const std::error_code error = renameOne(pairs[next].from, pairs[next].to);
        if (!error) {
            renamed.push_back(pairs[next]);
            continue;
        }
        if (error.value() == EXDEV) break;
        putBack();
        return FileError::fromErrorCode(error, localizedString("Cannot move"), pairs[next].from);
    }
    if (next < pairs.size()) {
        // Across file systems: every remaining member is copied whole and flushed before any
        // source is removed.
        const std::vector<Pair> rest(pairs.begin() + static_cast<std::ptrdiff_t>(next), pairs.end());
        std::vector<HeldEntry> sources;
        for (const Pair& pair : rest) {
            sources.emplace_back(pair.from);
            if (!sources.back().held()) {
                const std::error_code error = lastError();
                putBack();
                return FileError::fromErrorCode(error, localizedString("Cannot move"), pair.from);
            }
        }
        fs::path failed;
        std::vector<HeldEntry> copies;
        std::error_code error = copyGroup(rest, failed, copies);
        if (error) {
            putBack();
            return FileError::fromErrorCode(error, localizedString("Cannot move"), failed);
        }
        // The copies are whole now; one is never removed because its source would not go.
        if (auto left = removeMovedSources(rest, sources, copies)) return left;
    }
    for (const auto& pair : pairs) PresenterRegistry::shared().itemDidMove(pair.from, pair.to);
    return std::nullopt;
}

std::optional<FileError> CompanionFileOperations::copyItem(const fs::path& from, const fs::path& to) {
    auto pairs = groupFor(from, to);
    if (auto refused = intoItself(from, to, "Cannot copy \"%@\" into itself, \"%@\"")) return refused;
    if (auto problem = checkGroup(pairs)) return problem;
    fs::path failed;
    std::vector<HeldEntry> copies;
    if (auto error = copyGroup(pairs, failed, copies))
        return FileError::fromErrorCode(error, localizedString("Cannot copy"), failed);
    return std::nullopt;
}

std::optional<FileError> CompanionFileOperations::removeItem(const fs::path& url) {
    auto pairs = groupFor(url, url);
    if (!entryExists(url))
        return FileError::fromErrorCode(std::make_error_code(std::errc::no_such_file_or_directory),
                                        localizedString("Cannot delete"), url);
    std::optional<FileError> failure;
    for (const auto& pair : pairs) {
        std::error_code error;
        fs::remove_all(pair.from, error);
        if (error) {
            failure = FileError::fromErrorCode(error, localizedString("Cannot delete"), pair.from);
            // Without its database a companion is useless, but the database is kept whole: stop
            // before deleting companions of a file that could not be deleted.
            if (pair.from == url) return failure;
        } else {
            PresenterRegistry::shared().itemWasDeleted(pair.from);
        }
    }
    return failure;
}

}  // namespace cobblemere
