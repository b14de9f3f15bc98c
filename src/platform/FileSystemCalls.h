#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <functional>
#include <memory>

namespace cobblemere {

// The system calls a careful write makes, gathered so a test can stand in for a file system
// that is not here: one that refuses a rename flag (NFS, 9p and FUSE refuse RENAME_NOREPLACE;
// exFAT, NTFS and CIFS refuse RENAME_EXCHANGE), lacks hard links or runs out of space. Each
// returns what the system call returns and sets errno the same way.
struct FileSystemCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void* bytes, size_t count)> write;
    std::function<ssize_t(int fd, void* bytes, size_t count, off_t offset)> pread;
    std::function<int(int fd)> fsync;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(int fd, const char* name, const void* value, size_t size, int flags)> fsetxattr;
    // An extended attribute of a path, links not followed (a copy's attributes).
    std::function<int(const char* path, const char* name, const void* value, size_t size, int flags)> lsetxattr;
    std::function<int(const char* from, const char* to)> rename;
    // renameat2 on two paths (relative ones from the working folder).
    std::function<int(const char* from, const char* to, unsigned flags)> renameat2;
    std::function<int(const char* existing, const char* added)> link;
    std::function<int(const char* path)> unlink;
    // An entry's status, links not followed (how long ago a leftover was last changed).
    std::function<int(const char* path, struct stat* info)> lstat;
    // The space of the file system that holds an open file (how much a growing file may take).
    std::function<int(int fd, struct statvfs* info)> fstatvfs;

    // The calls as the system makes them.
    static FileSystemCalls system();
};

// The calls in use; the system's unless a test replaced them. Held while in use, so a test that
// puts others in place never pulls them from under a call on another thread.
std::shared_ptr<const FileSystemCalls> fileSystemCalls();

// Puts other calls in place while it lives (tests only; set before the work starts).
class ScopedFileSystemCalls {
public:
    explicit ScopedFileSystemCalls(FileSystemCalls calls);
    ~ScopedFileSystemCalls();
    ScopedFileSystemCalls(const ScopedFileSystemCalls&) = delete;
    ScopedFileSystemCalls& operator=(const ScopedFileSystemCalls&) = delete;

private:
    std::shared_ptr<const FileSystemCalls> previous_;
};

}  // namespace cobblemere
