#include "platform/StaleSaveTemporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// A process that exists but is another user's answers EPERM: it runs.
bool processRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

}  // namespace

bool removeStaleSaveTemporary(const fs::path& file) {
    const auto parsed = parseSaveTemporaryName(file.filename().string());
    if (!parsed || processRuns(parsed->pid)) return false;
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const auto calls = fileSystemCalls();
    if (parsed->kind == SaveTemporaryKind::setAside) {
        // A shortened name no longer says which file it was: it stays for the user to find.
        if (!parsed->wholeName) return false;
        const fs::path original = file.parent_path() / parsed->name;
        if (::lstat(original.c_str(), &info) != 0) {
            if (errno != ENOENT) return false;  // unknown whether the new file took the name
            if (calls->renameat2(file.c_str(), original.c_str(), RENAME_NOREPLACE) == 0) return true;
            if (errno != EINVAL && errno != ENOSYS) return false;
            return calls->link(file.c_str(), original.c_str()) == 0 && calls->unlink(file.c_str()) == 0;
        }
    }
    return calls->unlink(file.c_str()) == 0;
}

int removeStaleSaveTemporaries(const fs::path& folder) {
    int removed = 0;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (auto it = fs::begin(entries); !error && it != fs::end(entries); it.increment(error))
        if (removeStaleSaveTemporary(it->path())) ++removed;
    return removed;
}

}  // namespace cobblemere
