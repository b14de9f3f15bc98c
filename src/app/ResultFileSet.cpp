#include "app/ResultFileSet.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void removeQuietly(const fs::path& path) { ::unlink(path.c_str()); }

}  // namespace

ResultFileSet::~ResultFileSet() {
    if (!committed_) rollBack();
}

bool ResultFileSet::fail(int code) {
    error_ = std::strerror(code ? code : EIO);
    failed_ = true;
    rollBack();
    return false;
}

bool ResultFileSet::add(const std::string& name, const std::function<bool(const Sink&)>& produce) {
    if (failed_ || committed_) return false;
    // A short hidden name of this process beside the target: it never meets a long name's limit
    // nor another writer's file.
    int fd = -1;
    fs::path temporary;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder_ / (".cobblemere-" + std::to_string(::getpid()) + "-" + std::to_string(entries_.size()) +
                               "-" + std::to_string(attempt) + ".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) return fail(errno);
    }
    entries_.push_back({temporary, folder_ / name});
    int writeError = 0;
    const bool produced = produce([&](std::string_view piece) {
        if (writeAll(fd, piece)) return true;
        writeError = errno;
        return false;
    });
    const int produceError = errno;
    // The bytes are on the disk before any file takes its name.
    if (produced && ::fsync(fd) != 0) writeError = errno;
    if (::close(fd) != 0 && produced && !writeError) writeError = errno;
    if (!produced || writeError) return fail(writeError ? writeError : produceError);
    return true;
}

bool ResultFileSet::commit() {
    if (failed_ || committed_) return false;
    for (auto& entry : entries_) {
        struct stat info {};
        if (::lstat(entry.target.c_str(), &info) == 0) {
            // Only a file is replaced; a folder or link of the same name is left alone.
            if (!S_ISREG(info.st_mode)) return fail(S_ISDIR(info.st_mode) ? EISDIR : EEXIST);
            // Swapped, the replaced file keeps the temporary name until the set is complete.
            if (::renameat2(AT_FDCWD, entry.temporary.c_str(), AT_FDCWD, entry.target.c_str(), RENAME_EXCHANGE) == 0) {
                entry.placed = entry.exchanged = true;
                continue;
            }
            if (errno != EINVAL && errno != ENOSYS) return fail(errno);
            // A file system without the swap: replaced outright.
            if (::rename(entry.temporary.c_str(), entry.target.c_str()) != 0) return fail(errno);
        } else if (::renameat2(AT_FDCWD, entry.temporary.c_str(), AT_FDCWD, entry.target.c_str(), RENAME_NOREPLACE) !=
                   0) {
            return fail(errno);
        }
        entry.placed = true;
    }
    committed_ = true;
    for (const auto& entry : entries_)
        if (entry.exchanged) removeQuietly(entry.temporary);
    if (int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void ResultFileSet::rollBack() {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->exchanged) {
            // The replaced file is back under its name; only then is the new one removed.
            if (::renameat2(AT_FDCWD, it->temporary.c_str(), AT_FDCWD, it->target.c_str(), RENAME_EXCHANGE) == 0)
                removeQuietly(it->temporary);
        } else if (it->placed) {
            removeQuietly(it->target);
        } else {
            removeQuietly(it->temporary);
        }
    }
    entries_.clear();
}

}  // namespace cobblemere
