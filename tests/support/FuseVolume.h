#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ShellCommand.h"
#include "TestEnvironment.h"

namespace cobblemere::testing {

// A fresh volume on an image file, mounted through a FUSE driver while the object lives, as a USB
// disk is seen where the kernel's own driver is not used:
// - exFAT through exfat-fuse, which numbers its entries 2, 3, 4… in the order they are first
//   looked at since it was mounted and reports a file's change time as its modification time;
// - NTFS through ntfs-3g and ext4 through fuse2fs, which have hard links, refuse the no-replace
//   rename and look entries up by path (an entry held open is gone for its holder once its name
//   goes, even where another link keeps the file).
// It needs root and /dev/fuse: `absent()` says when one of them is missing; `reason()` says why
// it was not mounted.
class FuseVolume {
public:
    enum class Kind { exfat, ntfs, ext4 };

    // At `at` (an existing empty folder) or at a new folder.
    FuseVolume(Kind kind, std::size_t bytes, const std::filesystem::path& at = {})
        : folder_(makeTempDir(name(kind))), path_(at.empty() ? folder_ / "mounted" : at) {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            absent_ = true;
            reason_ = std::string("a volume is mounted through ") + driver(kind) + " only as root with /dev/fuse";
            return;
        }
        const auto image = folder_ / "image";
        std::error_code error;
        std::filesystem::create_directories(path_, error);
        { std::ofstream(image, std::ios::binary); }
        std::filesystem::resize_file(image, bytes, error);
        const std::string quotedImage = shellQuoted(image.string());
        const std::string make = kind == Kind::exfat  ? "mkfs.exfat " + quotedImage
                                 : kind == Kind::ntfs ? "mkntfs -q -F -f " + quotedImage
                                                      : "mkfs.ext4 -q -F -m 0 " + quotedImage;
        const auto made = runCommand(make);
        if (made.status != 0) {
            reason_ = make + " (scripts/install-deps installs it): " + made.output;
            return;
        }
        std::string device = image.string();
        if (kind == Kind::exfat) {
            // exfat-fuse mounts a block device when run as root: the image goes on a loop device,
            // which is let go once the volume is unmounted.
            const auto loop = runCommand("losetup --find --show " + quotedImage);
            if (loop.status != 0) {
                reason_ = "losetup: " + loop.output;
                return;
            }
            device = loop.output.substr(0, loop.output.find('\n'));
        }
        const auto mount =
            runCommand(std::string(driver(kind)) + " " + shellQuoted(device) + " " + shellQuoted(path_.string()));
        if (kind == Kind::exfat) (void)runCommand("losetup --detach " + shellQuoted(device));
        if (mount.status != 0) {
            reason_ = std::string(driver(kind)) + " (scripts/install-deps installs it): " + mount.output;
            return;
        }
        mounted_ = true;
    }
    ~FuseVolume() {
        if (mounted_ && ::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;

    static const char* name(Kind kind) {
        return kind == Kind::exfat ? "exfat" : kind == Kind::ntfs ? "ntfs" : "fuse2fs";
    }
    static const char* driver(Kind kind) {
        return kind == Kind::exfat ? "mount.exfat-fuse" : kind == Kind::ntfs ? "ntfs-3g" : "fuse2fs";
    }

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

// An exFAT volume through exfat-fuse.
class ExfatVolume : public FuseVolume {
public:
    explicit ExfatVolume(std::size_t bytes, const std::filesystem::path& at = {})
        : FuseVolume(Kind::exfat, bytes, at) {}
};

}  // namespace cobblemere::testing
