/*
 * Keeps one process-wide table of system calls behind a mutex and hands out shared ownership of
 * it. Readers copy the pointer under the lock and make their calls after releasing it, so a slow
 * disk never holds up a swap. A scope object swaps its own table in and puts the former one back
 * when destroyed.
 */
#include "platform/FileSystemCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <mutex>

namespace cobblemere {

namespace {

struct Current {
    // Guards the pointer alone: the table behind it is const and is replaced whole.
    std::mutex mutex;
    std::shared_ptr<const FileSystemCalls> calls = std::make_shared<const FileSystemCalls>(FileSystemCalls::system());
};

Current& current() {
    static Current* instance = new Current;  // never destroyed: saves may run while the process ends
    return *instance;
}

// The former table leaves as the return value, so if this was its last owner it is destroyed in
// the caller, after the lock is released.
std::shared_ptr<const FileSystemCalls> exchange(std::shared_ptr<const FileSystemCalls> calls) {
    std::lock_guard lock(current().mutex);
    std::swap(current().calls, calls);
    return calls;
}

}  // namespace

FileSystemCalls FileSystemCalls::system() {
    FileSystemCalls calls;
    // The mode matters only when the flags create a file.
    calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    calls.write = [](int fd, const void* bytes, size_t count) { return ::write(fd, bytes, count); };
    calls.pread = [](int fd, void* bytes, size_t count, off_t offset) { return ::pread(fd, bytes, count, offset); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    calls.fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); };
    calls.fsetxattr = [](int fd, const char* name, const void* value, size_t size, int flags) {
        return ::fsetxattr(fd, name, value, size, flags);
    };
    calls.lsetxattr = [](const char* path, const char* name, const void* value, size_t size, int flags) {
        return ::lsetxattr(path, name, value, size, flags);
    };
    calls.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    calls.renameat2 = [](const char* from, const char* to, unsigned flags) {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    };
    calls.link = [](const char* existing, const char* added) { return ::link(existing, added); };
    calls.unlink = [](const char* path) { return ::unlink(path); };
    calls.lstat = [](const char* path, struct stat* info) { return ::lstat(path, info); };
    calls.fstatvfs = [](int fd, struct statvfs* info) { return ::fstatvfs(fd, info); };
    return calls;
}

// A caller making several related calls should keep one result, since a second request may return
// another table.
std::shared_ptr<const FileSystemCalls> fileSystemCalls() {
    std::lock_guard lock(current().mutex);
    return current().calls;
}

ScopedFileSystemCalls::ScopedFileSystemCalls(FileSystemCalls calls)
    : previous_(exchange(std::make_shared<const FileSystemCalls>(std::move(calls)))) {}

// Scopes must end in reverse order: if A then B begin and A ends first, B's end puts A's table
// back for good.
ScopedFileSystemCalls::~ScopedFileSystemCalls() { exchange(std::move(previous_)); }

}  // namespace cobblemere
