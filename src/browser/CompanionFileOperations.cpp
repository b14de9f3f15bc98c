#include "browser/CompanionFileOperations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/LocalizedString.h"
#include "platform/PresenterRegistry.h"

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

// Gives a finished copy (open as `fd`) the source's mode and times, then flushes it to the disk:
// a move removes the source next.
std::error_code finishCopy(int fd, const struct stat& source) {
    struct stat copy {};
    if (::fstat(fd, &copy) != 0) return lastError();
    if (::fchmod(fd, modeForCopy(source, copy)) != 0) return lastError();
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(fd, times) != 0) return lastError();
    if (::fsync(fd) != 0) return lastError();
    return {};
}

// Removes a file or a folder with everything in it. A folder of ours that we may not empty (a
// read-only one) is made writable first; the removal stops at the first entry that cannot go.
std::error_code removeTree(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return lastError();
    if (!S_ISDIR(info.st_mode)) return ::unlink(path.c_str()) == 0 ? std::error_code() : lastError();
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

// Copies a file's bytes, mode and times into a new file and flushes them to the disk; the
// system's reason on failure (a full disk is ENOSPC, not a short copy), with the new file removed.
std::error_code copyFileContents(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return lastError();
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        auto error = lastError();
        ::close(in);
        return error;
    }
    // Only we may read the copy until it is whole; it gets the source's mode at the end.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (out < 0) {
        auto error = lastError();
        ::close(in);
        return error;
    }
    std::error_code error;
    bool inKernel = true;
    std::vector<char> buffer;
    while (true) {
        ssize_t n = -1;
        if (inKernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 20, 0);
            // Not offered between these two files: plain reads and writes do the same.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                buffer.resize(1 << 20);
                continue;
            }
        } else {
            n = ::read(in, buffer.data(), buffer.size());
            for (ssize_t written = 0; n > 0 && written < n;) {
                const ssize_t w = ::write(out, buffer.data() + written, static_cast<std::size_t>(n - written));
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
        if (n < 0) {
            error = lastError();
            break;
        }
        if (n == 0) break;
    }
    if (!error) error = finishCopy(out, info);
    if (::close(out) != 0 && !error) error = lastError();
    ::close(in);
    if (error) ::unlink(to.c_str());
    return error;
}

std::error_code copyOne(const fs::path& from, const fs::path& to);

// Copies a folder with everything in it into a new folder. The new folder is writable while it
// fills and gets the source's mode and times last, so a read-only folder is copied too; on
// failure the new folder goes again.
std::error_code copyFolder(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) return lastError();
    if (::mkdir(to.c_str(), S_IRWXU) != 0) return lastError();
    std::error_code error;
    const int fd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
    } else {
        fs::directory_iterator it(from, error);
        for (const fs::directory_iterator end; !error && it != end;) {
            error = copyOne(it->path(), to / it->path().filename());
            if (!error) it.increment(error);
        }
        if (!error) error = finishCopy(fd, info);
        ::close(fd);
    }
    if (error) (void)removeTree(to);
    return error;
}

// Copies without replacing anything, with modes and times; a folder is copied with everything
// in it, links as links. A copy that fails leaves nothing behind at the destination.
std::error_code copyOne(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return lastError();
    if (S_ISDIR(info.st_mode)) return copyFolder(from, to);
    if (S_ISREG(info.st_mode)) return copyFileContents(from, to);
    if (!S_ISLNK(info.st_mode)) return std::make_error_code(std::errc::not_supported);
    std::error_code error;
    fs::copy_symlink(from, to, error);
    if (error) return error;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        error = lastError();
        ::unlink(to.c_str());
    }
    return error;
}

// Renames without replacing anything.
std::error_code renameOne(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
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
        // Across file systems: every remaining member is copied whole and flushed, and the
        // destination's folder too, before any source is removed.
        const std::vector<Pair> rest(pairs.begin() + static_cast<std::ptrdiff_t>(next), pairs.end());
        std::vector<Pair> copied;
        std::error_code error;
        const fs::path* failed = &rest.front().from;
        for (const Pair& pair : rest) {
            if ((error = copyOne(pair.from, pair.to))) {
                failed = &pair.from;
                break;
            }
            copied.push_back(pair);
        }
        if (!error) error = flushFolder(to.parent_path());
        if (error) {
            for (const Pair& pair : copied) (void)removeTree(pair.to);
            putBack();
            return FileError::fromErrorCode(error, localizedString("Cannot move"), *failed);
        }
        // The copies are whole now; one is never removed because its source would not go.
        for (const Pair& pair : rest) {
            if ((error = removeTree(pair.from))) return sourceLeftBehind(error, pair.from, pair.to);
        }
    }
    for (const auto& pair : pairs) PresenterRegistry::shared().itemDidMove(pair.from, pair.to);
    return std::nullopt;
}

std::optional<FileError> CompanionFileOperations::copyItem(const fs::path& from, const fs::path& to) {
    auto pairs = groupFor(from, to);
    if (auto problem = checkGroup(pairs)) return problem;
    std::vector<Pair> done;
    for (const auto& pair : pairs) {
        if (auto error = copyOne(pair.from, pair.to)) {
            // The companions already copied go too: a database is copied whole or not at all.
            for (const auto& copied : done) (void)removeTree(copied.to);
            return FileError::fromErrorCode(error, localizedString("Cannot copy"), pair.from);
        }
        done.push_back(pair);
    }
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
