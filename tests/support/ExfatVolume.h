#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ShellCommand.h"
#include "TestEnvironment.h"

namespace cobblemere::testing {

// A fresh exFAT volume on an image file, mounted through exfat-fuse on a loop device while the
// object lives, as a USB stick is seen where the kernel's own driver is not used: such a volume
// numbers its entries 2, 3, 4… in the order they are first looked at since it was mounted, and
// reports a file's change time as its modification time (10 ms steps). It needs root and
// /dev/fuse: `absent()` says when one of them is missing; `reason()` says why it was not mounted.
class ExfatVolume {
public:
    // At `at` (an existing empty folder) or at a new folder.
    explicit ExfatVolume(std::size_t bytes, const std::filesystem::path& at = {})
        : folder_(makeTempDir("exfat")), path_(at.empty() ? folder_ / "mounted" : at) {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            absent_ = true;
            reason_ = "an exFAT volume is mounted through FUSE only as root with /dev/fuse";
            return;
        }
        const auto image = folder_ / "image";
        std::error_code error;
        std::filesystem::create_directories(path_, error);
        { std::ofstream(image, std::ios::binary); }
        std::filesystem::resize_file(image, bytes, error);
        const auto made = runCommand("mkfs.exfat " + shellQuoted(image.string()));
        if (made.status != 0) {
            reason_ = "mkfs.exfat (exfatprogs, scripts/install-deps installs it): " + made.output;
            return;
        }
        // exfat-fuse mounts a block device when run as root: the image goes on a loop device,
        // which is let go once the volume is unmounted.
        const auto loop = runCommand("losetup --find --show " + shellQuoted(image.string()));
        if (loop.status != 0) {
            reason_ = "losetup: " + loop.output;
            return;
        }
        const std::string device = loop.output.substr(0, loop.output.find('\n'));
        const auto mount = runCommand("mount.exfat-fuse " + shellQuoted(device) + " " + shellQuoted(path_.string()));
        (void)runCommand("losetup --detach " + shellQuoted(device));
        if (mount.status != 0) {
            reason_ = "mount.exfat-fuse (exfat-fuse, scripts/install-deps installs it): " + mount.output;
            return;
        }
        mounted_ = true;
    }
    ~ExfatVolume() {
        if (mounted_ && ::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ExfatVolume(const ExfatVolume&) = delete;
    ExfatVolume& operator=(const ExfatVolume&) = delete;

    bool mounted() const { return mounted_; }
    bool absent() const { return absent_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    bool mounted_ = false;
    bool absent_ = false;
    std::string reason_;
};

}  // namespace cobblemere::testing
