#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "TestEnvironment.h"

namespace cobblemere::testing {

// A file system of a few bytes (a tmpfs) on a new folder while the object lives, for tests of a
// full disk. Mounting needs root; without it `mounted()` is false and `reason()` says why.
class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes) : path_(makeTempDir("small")) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            reason_ = "cannot mount a small file system on " + path_.string() + " (" + std::strerror(errno) +
                      "); a full disk is tried only where the tests may mount one (as root)";
        }
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace cobblemere::testing
