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

// Copies a file's bytes and mode into a new file and flushes them to the disk; the system's
// reason on failure (a full disk is ENOSPC, not a short copy), with the new file removed.
std::error_code copyFileContents(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return lastError();
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        auto error = lastError();
        ::close(in);
        return error;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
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
    // A move removes the source next: the copy must be on the disk first.
    if (!error && ::fsync(out) != 0) error = lastError();
    if (::close(out) != 0 && !error) error = lastError();
    ::close(in);
    if (error) ::unlink(to.c_str());
    return error;
}

// Copies a folder with everything in it into a new folder (links as links); on failure the
// new folder goes again.
std::error_code copyFolder(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) return lastError();
    if (::mkdir(to.c_str(), info.st_mode & 07777) != 0) return lastError();
    std::error_code error;
    fs::directory_iterator it(from, error);
    for (const fs::directory_iterator end; !error && it != end;) {
        const fs::path target = to / it->path().filename();
        const auto type = it->symlink_status(error).type();
        if (error) break;
        if (type == fs::file_type::symlink) {
            fs::copy_symlink(it->path(), target, error);
        } else if (type == fs::file_type::directory) {
            error = copyFolder(it->path(), target);
        } else if (type == fs::file_type::regular) {
            error = copyFileContents(it->path(), target);
        } else {
            error = std::make_error_code(std::errc::not_supported);
        }
        if (!error) it.increment(error);
    }
    if (error) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
    }
    return error;
}

// Copies without replacing anything; a folder is copied with everything in it. A copy that
// fails leaves nothing behind at the destination.
std::error_code copyOne(const fs::path& from, const fs::path& to) {
    std::error_code error;
    auto status = fs::symlink_status(from, error);
    if (error) return error;
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, error);
        return error;
    }
    return fs::is_directory(status) ? copyFolder(from, to) : copyFileContents(from, to);
}

// Renames without replacing; across file systems copies and then removes the source.
std::error_code moveOne(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    int code = errno;
    if (code != EXDEV) return std::error_code(code, std::generic_category());
    if (auto error = copyOne(from, to)) return error;
    std::error_code error;
    fs::remove_all(from, error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
    }
    return error;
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
    std::vector<Pair> done;
    for (const auto& pair : pairs) {
        if (auto error = moveOne(pair.from, pair.to)) {
            // Put back what already moved, so the database and its companions stay together.
            for (auto it = done.rbegin(); it != done.rend(); ++it) (void)moveOne(it->to, it->from);
            return FileError::fromErrorCode(error, localizedString("Cannot move"), pair.from);
        }
        done.push_back(pair);
    }
    for (const auto& pair : done) PresenterRegistry::shared().itemDidMove(pair.from, pair.to);
    return std::nullopt;
}

std::optional<FileError> CompanionFileOperations::copyItem(const fs::path& from, const fs::path& to) {
    auto pairs = groupFor(from, to);
    if (auto problem = checkGroup(pairs)) return problem;
    std::vector<Pair> done;
    for (const auto& pair : pairs) {
        if (auto error = copyOne(pair.from, pair.to)) {
            std::error_code ignored;
            // The companions already copied go too: a database is copied whole or not at all.
            for (const auto& copied : done) fs::remove_all(copied.to, ignored);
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
