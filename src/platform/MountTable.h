#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// (network shares, FUSE), and so may stop answering or answer slowly; an automount point counts
// too, as what it mounts on demand usually is such a share.
bool isShareFileSystemType(std::string_view type);

// The mount the path lies on as it is named (its links not followed), in this process's mount
// table; none when the table cannot be read. The table is read once and again only when the
// kernel says it changed, so a mount made or removed meanwhile is seen at the next call.
std::optional<MountEntry> mountOf(const std::filesystem::path& path);
// The same for many paths, the table asked once for all (none for an empty path).
std::vector<std::optional<MountEntry>> mountsOf(const std::vector<std::filesystem::path>& paths);

// The mount the path really lies on: the links along it are followed, one component at a time,
// and nothing that lies on a share is looked at (a link there, or anything below it, is taken as
// lying on that share). None when the table cannot be read.
std::optional<MountEntry> mountWhere(const std::filesystem::path& path);

// The mount a path lies on, told without looking at its last component: as mountWhere for the
// folder above it, and by name for the last component (a share mounted right there counts). Right
// when that component is no link, which the caller makes sure of as it looks at it (without
// following a link there); one that is one is asked for with mountWhere. Where the folders above
// lie is remembered for a moment (a tenth of a second, and only while the mount table stays as
// it was), so that a run of looks at folders in one place follows the way there once: a link put
// in place of a folder above is seen that moment later; a mount made meanwhile is seen at once.
// None when the table cannot be read.
std::optional<MountEntry> mountWhereUnlessLinked(const std::filesystem::path& path);

// Whether the path really lies on a share (see mountWhere); true too when the mount table cannot
// be read.
bool mayStopAnswering(const std::filesystem::path& path);

// How many times this process has read its mount table (tests and benchmarks tell a cached
// answer from a new read by it).
std::uint64_t mountTableReadsForTesting();

// The call that looks at a component while a path is followed (lstat; 0 or the errno). Tests put
// another in place (an empty one restores it).
using MountTableStatusCall = std::function<int(const std::string& path, struct stat& info)>;
void setMountTableStatusCallForTesting(MountTableStatusCall call);

}  // namespace cobblemere
