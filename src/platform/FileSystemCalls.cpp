#include "platform/FileSystemCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cobblemere {

namespace {

FileSystemCalls& current() {
    static FileSystemCalls calls = FileSystemCalls::system();
    return calls;
}

}  // namespace

FileSystemCalls FileSystemCalls::system() {
    FileSystemCalls calls;
    calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    calls.write = [](int fd, const void* bytes, size_t count) { return ::write(fd, bytes, count); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    calls.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    calls.renameat2 = [](const char* from, const char* to, unsigned flags) {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    };
    calls.link = [](const char* existing, const char* added) { return ::link(existing, added); };
    calls.unlink = [](const char* path) { return ::unlink(path); };
    return calls;
}

const FileSystemCalls& fileSystemCalls() { return current(); }

ScopedFileSystemCalls::ScopedFileSystemCalls(FileSystemCalls calls) : previous_(std::move(current())) {
    current() = std::move(calls);
}

ScopedFileSystemCalls::~ScopedFileSystemCalls() { current() = std::move(previous_); }

}  // namespace cobblemere
