#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "TestEnvironment.h"
#include "platform/MountTable.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Lines as the kernel writes them: optional fields of any number before "-", a space in a mount
// point escaped, two mounts stacked on one point, and mount points that are prefixes by text only,
// the longer listed after the shorter and before it.
constexpr const char* kMountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:26 / /tmp rw,nosuid,nodev shared:5 - tmpfs tmpfs rw\n"
    "40 22 0:40 /data /mnt/share rw,nosuid master:3 propagate_from:2 - fuse.bindfs /srv rw,user_id=0\n"
    "41 40 0:41 / /mnt/share/inner rw - nfs4 host:/x rw\n"
    "42 22 0:42 / /mnt/my\\040stick rw - fuseblk /dev/sdb1 rw\n"
    "43 22 0:43 / /mnt/stacked rw - fuse.sshfs me@host: rw\n"
    "44 22 0:44 / /mnt/stacked rw - ext4 /dev/sdc1 rw\n"
    "bad line\n"
    "45 22 0:45 / /mnt/sharex rw - xfs /dev/sdd1 rw\n"
    "46 22 0:46 / /media/diskx rw - ext4 /dev/sde1 rw\n"
    "47 22 0:47 / /media/disk rw - fuseblk /dev/sdf1 rw\n";

TEST(MountTableTest, APathLiesOnTheDeepestLastMountThatHoldsIt) {
    struct Case {
        const char* path;
        const char* mountPoint;
        const char* type;
        bool share;
    };
    const Case cases[] = {
        {"/home/me/a.db", "/", "ext4", false},
        {"/tmp", "/tmp", "tmpfs", false},
        {"/tmp/x/y.db", "/tmp", "tmpfs", false},
        {"/mnt/share/a.db", "/mnt/share", "fuse.bindfs", true},
        {"/mnt/share", "/mnt/share", "fuse.bindfs", true},
        {"/mnt/share/inner/d/a.db", "/mnt/share/inner", "nfs4", true},
        {"/mnt/sharex/a.db", "/mnt/sharex", "xfs", false},  // not below /mnt/share
        {"/mnt/shar/a.db", "/", "ext4", false},
        {"/media/diskx/a.db", "/media/diskx", "ext4", false},  // not below /media/disk, listed after it
        {"/media/disk/a.db", "/media/disk", "fuseblk", true},
        {"/mnt/my stick/a.db", "/mnt/my stick", "fuseblk", true},
        {"/mnt/stacked/a.db", "/mnt/stacked", "ext4", false},  // the later mount covers the earlier
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto mount = mountOf(c.path, kMountinfo);
        ASSERT_TRUE(mount);
        EXPECT_EQ(mount->mountPoint, fs::path(c.mountPoint));
        EXPECT_EQ(mount->type, c.type);
        EXPECT_EQ(isShareFileSystemType(mount->type), c.share);
    }
    EXPECT_EQ(mountOf("/mnt/share/inner/a", kMountinfo)->device, static_cast<std::uint64_t>(makedev(0, 41)));
    EXPECT_EQ(mountOf("/home", kMountinfo)->device, static_cast<std::uint64_t>(makedev(8, 1)));
    EXPECT_FALSE(mountOf("/a", ""));
    EXPECT_FALSE(mountOf("/a", "22 1 8:1 / / rw shared:1\n"));  // no type
}

TEST(MountTableTest, ThisProcesssTemporaryFolderIsTakenAsLocal) {
    // Where the suite runs its files: a local file system (tmpfs, ext4, overlay...), never a share.
    const auto dir = testing::makeTempDir();
    EXPECT_FALSE(mayStopAnswering(dir));
    // Its device, read from the table, is the one a file there reports.
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    auto mount = mountOf(dir);
    ASSERT_TRUE(mount);
    EXPECT_EQ(mount->device, static_cast<std::uint64_t>(info.st_dev));
}

}  // namespace
}  // namespace cobblemere
