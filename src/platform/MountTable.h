#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// The mounts of this process, read from /proc/self/mountinfo alone: nothing is asked of the file
// system a path lies on, so a network share that stopped answering holds no one up here.
struct MountEntry {
    std::filesystem::path mountPoint;
    std::string type;          // "ext4", "fuse.bindfs", "nfs4", ...
    std::uint64_t device = 0;  // its major:minor, as the stat of a file on it tells its device
};

// The mount an absolute, normal path lies on in a mountinfo text: the deepest mount point that
// holds it (whole components), the last mounted there when mounts are stacked.
std::optional<MountEntry> mountOf(const std::filesystem::path& path, std::string_view mountinfo);

// Whether a file system of this type is served by another machine or a program of its own
// (network shares, FUSE), and so may stop answering or answer slowly.
bool isShareFileSystemType(std::string_view type);

// Whether the path lies on such a file system; true too when the mount table cannot be read.
bool mayStopAnswering(const std::filesystem::path& path);

// The mount the path lies on in this process's mount table; none when it cannot be read.
std::optional<MountEntry> mountOf(const std::filesystem::path& path);

}  // namespace cobblemere
