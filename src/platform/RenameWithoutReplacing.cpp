#include "platform/RenameWithoutReplacing.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/FileSystemCalls.h"

namespace cobblemere {

bool fileSystemRefusesCall(int code) { return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP; }

int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto calls = fileSystemCalls();
    if (calls->renameat2(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!fileSystemRefusesCall(errno)) return -1;
    if (calls->link(from.c_str(), to.c_str()) == 0) {
        if (calls->unlink(from.c_str()) == 0) return 0;
        // Both names would hold the file: the new one goes again and the failure is told.
        const int code = errno;
        calls->unlink(to.c_str());
        errno = code;
        return -1;
    }
    // EPERM: a folder, or a file system without hard links (as EMLINK: no more links).
    if (errno != EPERM && !fileSystemRefusesCall(errno) && errno != EMLINK) return -1;
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return calls->rename(from.c_str(), to.c_str());
}

}  // namespace cobblemere
