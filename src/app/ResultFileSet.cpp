#include "app/ResultFileSet.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/FileSystemCalls.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> setAsideCounter{0};

bool refusedFlag(int code) { return code == EINVAL || code == ENOSYS || code == ENOTSUP; }

// Gives `from` the name `to` only when nothing has that name. Where the file system refuses
// RENAME_NOREPLACE (NFS, 9p, FUSE), a hard link does the same (it fails on an existing name)
// and the old name goes after it; where hard links are missing too, a plain rename follows a
// last look that the name is free. -1 with errno on failure.
int moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    const auto calls = fileSystemCalls();
    if (calls->renameat2(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!refusedFlag(errno)) return -1;
    if (calls->link(from.c_str(), to.c_str()) == 0) {
        calls->unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK) return -1;
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return calls->rename(from.c_str(), to.c_str());
}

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
    Entry& entry = entries_.emplace_back(Entry{AtomicFileWriter(folder_ / name), false, {}});
    AtomicFileWriter& writer = entry.writer;
    if (!writer.open()) return fail(writer.errorCode());
    bool writeFailed = false;
    const bool produced = produce([&](std::string_view piece) {
        if (writer.write(piece)) return true;
        writeFailed = true;
        return false;
    });
    const int produceError = errno;
    if (writeFailed) return fail(writer.errorCode());
    if (!produced) return fail(produceError);
    // The bytes are on the disk before any file takes its name.
    if (!writer.finish()) return fail(writer.errorCode());
    return true;
}

bool ResultFileSet::place(Entry& entry) {
    const auto calls = fileSystemCalls();
    const fs::path& temporary = entry.writer.temporary();
    const fs::path& target = entry.writer.target();
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        if (moveWithoutReplacing(temporary, target) != 0) return false;
        entry.placed = true;
        return true;
    }
    // Only a file is replaced; a folder of the same name is left alone.
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
        return false;
    }
    // Swapped, the replaced file keeps the temporary name until the set is complete.
    if (calls->renameat2(temporary.c_str(), target.c_str(), RENAME_EXCHANGE) == 0) {
        entry.placed = true;
        entry.replaced = temporary;
        return true;
    }
    if (!refusedFlag(errno)) return false;
    // A file system without the swap (exFAT, NTFS, CIFS): the replaced file steps aside to a
    // hidden name of its own first, and comes back if the set fails.
    const fs::path aside =
        target.parent_path() / saveTemporaryName(target.filename().string(), SaveTemporaryKind::setAside,
                                                 static_cast<long>(::getpid()), setAsideCounter++);
    if (moveWithoutReplacing(target, aside) != 0) return false;
    if (moveWithoutReplacing(temporary, target) != 0) {
        const int code = errno;
        calls->rename(aside.c_str(), target.c_str());
        errno = code;
        return false;
    }
    entry.placed = true;
    entry.replaced = aside;
    return true;
}

bool ResultFileSet::commit() {
    if (failed_ || committed_) return false;
    for (auto& entry : entries_) {
        if (!place(entry)) return fail(errno);
        entry.writer.release();
    }
    committed_ = true;
    const auto calls = fileSystemCalls();
    for (const auto& entry : entries_)
        if (!entry.replaced.empty()) calls->unlink(entry.replaced.c_str());
    syncFolder(folder_);
    for (const auto& entry : entries_)
        if (entry.writer.target().parent_path() != folder_) syncFolder(entry.writer.target().parent_path());
    return true;
}

void ResultFileSet::rollBack() {
    const auto calls = fileSystemCalls();
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (!it->placed) continue;  // its writer removes its temporary
        const fs::path& target = it->writer.target();
        if (it->replaced.empty())
            calls->unlink(target.c_str());
        else  // renamed back over the new file: the name is never without a file
            calls->rename(it->replaced.c_str(), target.c_str());
    }
    entries_.clear();
    syncFolder(folder_);
}

}  // namespace cobblemere
