#pragma once

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "platform/FileSystemCalls.h"

namespace cobblemere::testing {

// Files seen as last changed some hours ago while the object lives: the modification and
// status-change times that lstat reports for them through the file system calls are moved back.
// A real file's status-change time cannot be set back. A file is told by its device and inode
// number, so it keeps its age when renamed.
class AgedFiles {
public:
    AgedFiles() : ages_(std::make_shared<Ages>()), calls_(withAges(ages_)) {}

    // Dates `file` back by `hours` (before the work that judges it starts); false when it is not there.
    bool age(const std::filesystem::path& file, int hours) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) return false;
        (*ages_)[{info.st_dev, info.st_ino}] = static_cast<std::time_t>(hours) * 3600;
        return true;
    }

private:
    using Ages = std::map<std::pair<dev_t, ino_t>, std::time_t>;

    static FileSystemCalls withAges(std::shared_ptr<const Ages> ages) {
        FileSystemCalls calls = *fileSystemCalls();
        calls.lstat = [lstat = calls.lstat, ages](const char* path, struct stat* info) {
            const int result = lstat(path, info);
            if (result != 0) return result;
            const auto found = ages->find({info->st_dev, info->st_ino});
            if (found != ages->end()) {
                info->st_mtim.tv_sec -= found->second;
                info->st_ctim.tv_sec -= found->second;
            }
            return result;
        };
        return calls;
    }

    std::shared_ptr<Ages> ages_;
    ScopedFileSystemCalls calls_;
};

}  // namespace cobblemere::testing
