#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ShellCommand.h"
#include "TestEnvironment.h"

namespace cobblemere::testing {

// An ext2, ext3 or ext4 file system on an image file of a few bytes, mounted through a loop
// device while the object lives: for what tmpfs does not show, such as ext2, which refuses
// fallocate. It needs root, loop devices and mkfs.<type>; without them `mounted()` is false and
// `reason()` says why.
class LoopFileSystem {
public:
    LoopFileSystem(const std::string& type, std::size_t bytes) : folder_(makeTempDir("loop")) {
        const auto image = folder_ / "image";
        path_ = folder_ / "mounted";
        std::error_code error;
        std::filesystem::create_directory(path_, error);
        { std::ofstream(image, std::ios::binary); }
        std::filesystem::resize_file(image, bytes, error);
        // No blocks kept for root: the tests run as root and would otherwise find more room.
        const auto made = runCommand("mkfs." + type + " -q -F -m 0 " + shellQuoted(image.string()));
        if (made.status != 0) {
            reason_ = "cannot make a " + type + " file system: " + made.output;
            return;
        }
        const auto mount = runCommand("mount -o loop -t " + type + " " + shellQuoted(image.string()) + " " +
                                      shellQuoted(path_.string()));
        if (mount.status != 0) {
            reason_ = "cannot mount a " + type + " image (" + mount.output +
                      "); such a file system is tried only where the tests may mount one (as root)";
            return;
        }
        mounted_ = true;
    }
    ~LoopFileSystem() {
        if (mounted_ && ::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    LoopFileSystem(const LoopFileSystem&) = delete;
    LoopFileSystem& operator=(const LoopFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace cobblemere::testing
