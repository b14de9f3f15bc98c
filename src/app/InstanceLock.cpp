/*
 * Keeps a second instance from running by holding a file lock. The lock counts, not the file,
 * which stays on disk after release; fd_ is -1 whenever the lock is not held.
 */
#include "app/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Folders.h"

namespace cobblemere {

std::filesystem::path InstanceLock::defaultPath() { return Folders::temporary() / "instance.lock"; }

InstanceLock::InstanceLock(std::filesystem::path path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::tryAcquire(std::string& error) {
    error.clear();
    if (fd_ >= 0) return true;
    // A flock lives as long as any copy of its descriptor, so O_CLOEXEC keeps started programs
    // from prolonging it.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot open " + path_.string() + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        const int code = errno;
        ::close(fd);
        if (code != EWOULDBLOCK) error = "cannot lock " + path_.string() + ": " + std::strerror(code);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace cobblemere
