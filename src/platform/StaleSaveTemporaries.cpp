#include "platform/StaleSaveTemporaries.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemCalls.h"
#include "platform/RenameWithoutReplacing.h"
#include "platform/SaveProcess.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// A process that exists but is another user's answers EPERM: it runs.
bool processRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

bool isSetRecord(const SaveTemporaryName& parsed) {
    return parsed.kind == SaveTemporaryKind::written &&
           (parsed.name == saveSetRecordName || parsed.name == completedSaveSetRecordName);
}

}  // namespace

bool removeStaleSaveTemporary(const fs::path& file, LeftoverPlace place) {
    const auto parsed = parseSaveTemporaryName(file.filename().string());
    if (!parsed || isSetRecord(*parsed)) return false;
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (parsed->kind == SaveTemporaryKind::setAside) {
        // A shortened name no longer says which file it was: it stays for the user to find.
        if (!parsed->wholeName) return false;
        // Back under its name when nothing has it; never replacing what has it now.
        return renameWithoutReplacing(file, file.parent_path() / parsed->name) == 0;
    }
    const bool stale =
        place == LeftoverPlace::privateFolder ? !processRuns(parsed->pid) : oldEnoughToBeStale(file.string());
    return stale && fileSystemCalls()->unlink(file.c_str()) == 0;
}

int removeStaleSaveTemporaries(const fs::path& folder, LeftoverPlace place) {
    int removed = 0;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (auto it = fs::begin(entries); !error && it != fs::end(entries); it.increment(error))
        if (removeStaleSaveTemporary(it->path(), place)) ++removed;
    return removed;
}

}  // namespace cobblemere
