#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "ShellCommand.h"
#include "TestEnvironment.h"

namespace cobblemere::testing {

// A folder seen at a second place through another mount while the object lives, as a user's
// files are seen through a bind mount (the same device number), a FUSE passthrough such as
// bindfs, a desktop's document portal or an sshfs to this machine (another device, the same
// inode numbers), or an overlay whose upper layer is the folder. It needs root (and bindfs with
// /dev/fuse for that kind); without them `mounted()` is false and `reason()` says why.
class FolderView {
public:
    enum class Kind { bind, bindfs, overlay };

    // Shown at `at` (an existing folder, hidden while the view lives), or at a new folder.
    FolderView(Kind kind, const std::filesystem::path& folder, const std::filesystem::path& at = {})
        : path_(at.empty() ? makeTempDir("view") : at) {
        std::string failure;
        if (kind == Kind::bind) {
            if (::mount(folder.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) failure = std::strerror(errno);
        } else if (kind == Kind::bindfs) {
            if (::access("/dev/fuse", R_OK | W_OK) != 0) {
                failure = "no /dev/fuse";
            } else {
                // bindfs leaves a server running until the view is unmounted.
                const auto made = runCommand("bindfs " + std::string(at.empty() ? "" : "-o nonempty ") +
                                             shellQuoted(folder.string()) + " " + shellQuoted(path_.string()));
                if (made.status != 0) failure = "bindfs: " + made.output + " (scripts/install-deps installs it)";
            }
        } else {
            const auto lower = makeTempDir("lower");
            const auto work = makeTempDir("work");
            const std::string options =
                "lowerdir=" + lower.string() + ",upperdir=" + folder.string() + ",workdir=" + work.string();
            if (::mount("overlay", path_.c_str(), "overlay", 0, options.c_str()) != 0) failure = std::strerror(errno);
        }
        if (failure.empty()) {
            mounted_ = true;
        } else {
            reason_ = "cannot show " + folder.string() + " through " + name(kind) + " (" + failure +
                      "); such a view is tried only where the tests may mount one (as root)";
        }
    }
    ~FolderView() {
        if (mounted_ && ::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
    }
    FolderView(const FolderView&) = delete;
    FolderView& operator=(const FolderView&) = delete;

    static const char* name(Kind kind) {
        return kind == Kind::bind ? "a bind mount" : kind == Kind::bindfs ? "bindfs" : "an overlay";
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace cobblemere::testing
