#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StoppableShare.h"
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
    "47 22 0:47 / /media/disk rw - fuseblk /dev/sdf1 rw\n"
    "48 22 0:48 / /net rw - autofs systemd-1 rw\n";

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
        {"/net/host/a.db", "/net", "autofs", true},            // an automount, idle or not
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

// A share mounted while the program runs counts as one at the next look, and its folder as local
// again once it is unmounted; the table is read again only when the kernel says it changed. A
// path that reaches the share through links lies on it, and nothing on the share is looked at to
// tell.
TEST(MountTableTest, MountsMadeMeanwhileAndLinksOntoASharesAreSeen) {
    const auto dir = testing::makeTempDir("mounts");
    const fs::path source = dir / "source", share = dir / "share";
    fs::create_directories(source / "deep");
    fs::create_directories(share);
    fs::create_directories(dir / "local");
    fs::create_symlink(share, dir / "absolute");             // a link onto the share
    fs::create_symlink("../share/deep", dir / "local/rel");  // a relative one, deeper
    fs::create_symlink("hop", dir / "loop");                 // links that never end
    fs::create_symlink("loop", dir / "hop");
    fs::create_symlink(dir / "local", dir / "toLocal");

    EXPECT_FALSE(mayStopAnswering(share / "a.db"));
    // Other programs (tests running beside this one) may mount meanwhile, which rightly makes the
    // table read again: one run of 100 looks in a few without a read tells the cache works.
    bool unread = false;
    for (int run = 0; run < 5 && !unread; ++run) {
        const auto readsBefore = mountTableReadsForTesting();
        for (int i = 0; i < 100; ++i) EXPECT_FALSE(mayStopAnswering(dir / "local" / "a.db"));
        unread = mountTableReadsForTesting() == readsBefore;
    }
    EXPECT_TRUE(unread) << "read again while nothing was mounted";

    std::optional<testing::StoppableShare> mounted;
    mounted.emplace(source, share);
    if (!mounted->mounted()) GTEST_SKIP() << mounted->reason();
    mounted->stop();  // a look into it would hang past the test's bound
    struct Case {
        fs::path path;
        bool share;
        bool lastIsLink;  // told by name when its last component is not looked at
    };
    const Case cases[] = {
        {share / "a.db", true, false},
        {share, true, false},
        {dir / "absolute" / "a.db", true, false},
        {dir / "absolute", true, true},
        {dir / "local" / "rel" / "a.db", true, false},
        {dir / "local" / "rel", true, true},
        {dir / "toLocal" / "rel", true, true},
        {dir / "toLocal" / "a.db", false, false},
        {dir / "local" / "a.db", false, false},
        {dir / "local", false, false},
        {dir / "loop" / "a.db", false, false},
        {dir / "missing" / "a.db", false, false},
        {dir / "local" / ".." / "share" / "x", true, false},
    };
    const auto lookAtEach = [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            testing::HangCatch hang([&] { mounted->resume(); }, std::chrono::seconds(30));
            EXPECT_EQ(mayStopAnswering(c.path), c.share);
            const auto unlessLinked = mountWhereUnlessLinked(c.path);
            ASSERT_TRUE(unlessLinked);
            EXPECT_EQ(isShareFileSystemType(unlessLinked->type), c.share && !c.lastIsLink);
            EXPECT_FALSE(hang.end()) << "waited on the stopped share";
            if (c.share) {
                EXPECT_EQ(mountWhere(c.path)->mountPoint, share);
            }
        }
    };
    {
        SCOPED_TRACE("the kernel's own calls");
        lookAtEach();
    }
    // Every look at a component is recorded: none may reach into the share.
    auto looked = std::make_shared<std::vector<std::string>>();
    auto lookedMutex = std::make_shared<std::mutex>();
    setMountTableStatusCallForTesting([looked, lookedMutex](const std::string& path, struct stat& info) {
        {
            std::lock_guard lock(*lookedMutex);
            looked->push_back(path);
        }
        return ::lstat(path.c_str(), &info) == 0 ? 0 : errno;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the moment folders are remembered
    {
        SCOPED_TRACE("each component looked at in turn");
        lookAtEach();
    }
    mounted->resume();
    setMountTableStatusCallForTesting({});
    for (const auto& path : *looked)
        EXPECT_FALSE(path == share.string() || path.rfind(share.string() + "/", 0) == 0) << "looked at " << path;

    mounted.reset();
    EXPECT_FALSE(mayStopAnswering(share / "a.db"));
    EXPECT_FALSE(mayStopAnswering(dir / "absolute" / "a.db"));
    fs::remove_all(dir);
}

// Where the folders above a path lie is remembered for a moment only: a link put in place of one
// of them, a share mounted on one and unmounted again are each seen (waited for here: the moment
// is a tenth of a second).
TEST(MountTableTest, AFolderAboveChangedMeanwhileIsSeenAMomentLater) {
    const auto dir = testing::makeTempDir("above");
    const fs::path source = dir / "source", share = dir / "share", point = dir / "point";
    for (const fs::path& folder : {source / "f", share, point / "f", dir / "above" / "f"})
        fs::create_directories(folder);
    auto onShare = [](const fs::path& path) {
        auto mount = mountWhereUnlessLinked(path);
        return mount && isShareFileSystemType(mount->type);
    };
    std::optional<testing::StoppableShare> mounted;
    mounted.emplace(source, share);
    if (!mounted->mounted()) GTEST_SKIP() << mounted->reason();

    EXPECT_FALSE(onShare(dir / "above" / "f"));
    fs::remove_all(dir / "above");
    fs::create_directory_symlink(share, dir / "above");
    EXPECT_TRUE(testing::waitFor([&] { return onShare(dir / "above" / "f"); })) << "a link put in place";

    EXPECT_FALSE(onShare(point / "f"));
    std::optional<testing::StoppableShare> onPoint;
    onPoint.emplace(source, point);
    EXPECT_TRUE(testing::waitFor([&] { return onShare(point / "f"); })) << "a share mounted above";
    onPoint.reset();
    EXPECT_TRUE(testing::waitFor([&] { return !onShare(point / "f"); })) << "the share unmounted";
    mounted.reset();
    fs::remove_all(dir);
}

// A mount made right after a look at the table is seen by the next look, however soon.
TEST(MountTableTest, AMountMadeRightAfterALookIsSeen) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const auto dir = testing::makeTempDir("right-after");
    fs::create_directories(dir / "point");
    int unseen = 0;
    for (int round = 0; round < 20; ++round) {
        (void)mountWhere(dir);
        ASSERT_EQ(::mount("right-after", (dir / "point").c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
        const auto there = mountWhereUnlessLinked(dir / "point");
        if (!there || there->type != "tmpfs") ++unseen;
        ASSERT_EQ(::umount2((dir / "point").c_str(), 0), 0) << std::strerror(errno);
    }
    EXPECT_EQ(unseen, 0) << "of 20 mounts made right after a look";
    fs::remove_all(dir);
}

// Paths asked about together are told as each alone: normal or not, relative, the root, and one
// below a mount made for the test.
TEST(MountTableTest, PathsAskedAboutTogetherAreToldAsEachAlone) {
    const auto dir = testing::makeTempDir("together");
    fs::create_directories(dir / "m");
    const bool mounted = ::geteuid() == 0 && ::mount("together", (dir / "m").c_str(), "tmpfs", 0, nullptr) == 0;
    // Unmounted and removed however the test ends.
    const std::shared_ptr<void> cleanUp(nullptr, [&](void*) {
        if (mounted) ::umount2((dir / "m").c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    });
    const std::vector<fs::path> paths = {dir,
                                         dir / "a.db",
                                         fs::path(dir.string() + "/"),
                                         dir / "m" / "a.db",
                                         dir / "m" / ".." / "b.db",
                                         "/",
                                         "relative/a.db",
                                         "",
                                         "/proc/self/status"};
    const auto together = mountsOf(paths);
    ASSERT_EQ(together.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) {
            EXPECT_FALSE(together[i]);
            continue;
        }
        const auto alone = mountOf(paths[i]);
        ASSERT_EQ(together[i].has_value(), alone.has_value()) << paths[i];
        if (!alone) continue;
        EXPECT_EQ(together[i]->mountPoint, alone->mountPoint) << paths[i];
        EXPECT_EQ(together[i]->type, alone->type) << paths[i];
        EXPECT_EQ(together[i]->device, alone->device) << paths[i];
    }
    EXPECT_EQ(together[5]->mountPoint, fs::path("/"));
    EXPECT_EQ(together[8]->type, "proc");
    if (mounted) {
        EXPECT_EQ(together[3]->type, "tmpfs");
        EXPECT_NE(together[4]->type, "tmpfs");
    }
}

// A forked child that moved to a mount namespace of its own after its parent had looked at the
// table (as a sandboxed helper does) sees the mounts made there.
TEST(MountTableTest, AMountInANamespaceEnteredLaterIsSeen) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const auto dir = testing::makeTempDir("namespace");
    fs::create_directories(dir / "m");
    ASSERT_TRUE(mountWhere(dir / "m"));  // the table is read in the test's namespace
    const pid_t child = ::fork();
    if (child == 0) {
        // The child keeps the open table of the namespace it was forked in.
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(2);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(3);
        if (::mount("namespace-test", (dir / "m").c_str(), "tmpfs", 0, nullptr) != 0) ::_exit(4);
        const auto after = mountWhere(dir / "m" / "a.db");
        ::_exit(after && after->type == "tmpfs" && after->mountPoint == dir / "m" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the tmpfs mounted in the new namespace was not seen";
    fs::remove_all(dir);
}

// Where the kernel refuses to walk a path in one call (an older kernel, a sandbox's filter, no
// descriptor left, a signal), or a sandbox answers it with a made-up success, the way is followed
// component by component: links onto a share still count, and no descriptor of another is closed.
TEST(MountTableTest, AWayIsFollowedWhereTheOneWalkIsRefused) {
    const auto dir = testing::makeTempDir("refused");
    const fs::path source = dir / "source", share = dir / "share";
    for (const fs::path& folder : {source / "deep", share, dir / "local" / "f"}) fs::create_directories(folder);
    fs::create_directory_symlink(share, dir / "local" / "toShare");
    fs::create_directory_symlink("..", dir / "local" / "f" / "back");
    std::optional<testing::StoppableShare> mounted;
    mounted.emplace(source, share);
    if (!mounted->mounted()) GTEST_SKIP() << mounted->reason();
    for (const int refusal : {ENOSYS, EPERM, EMFILE, EACCES, EINTR, 0}) {
        SCOPED_TRACE(std::strerror(refusal));
        const pid_t child = ::fork();
        if (child == 0) {
            // A descriptor of the program's own as 0, of the kind the walk opens.
            const int held = ::open(dir.c_str(), O_PATH | O_DIRECTORY);
            if (held < 0 || ::dup2(held, 0) != 0) ::_exit(1);
            // The call that walks a path at once answers with the refusal, every other is let through.
            sock_filter filter[] = {
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(refusal) & SECCOMP_RET_DATA)),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            };
            sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(2);
            if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) ::_exit(3);
            const auto onShare = [](const fs::path& path) {
                const auto mount = mountWhereUnlessLinked(path);
                return mount && isShareFileSystemType(mount->type);
            };
            int wrong = 0;
            if (!mayStopAnswering(dir / "local" / "toShare" / "a.db")) wrong |= 4;
            if (!onShare(dir / "local" / "toShare" / "deep")) wrong |= 8;
            if (!onShare(dir / "local" / "f" / "back" / "toShare" / "deep")) wrong |= 16;
            if (mayStopAnswering(dir / "local" / "f" / "a.db") || onShare(dir / "local" / "f")) wrong |= 32;
            if (::fcntl(0, F_GETFD) < 0) wrong |= 64;
            ::_exit(wrong);
        }
        // A walk tried again and again never ends: the child is given 30 s.
        int status = 0;
        pid_t ended = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the look never ended";
            continue;
        }
        ASSERT_EQ(ended, child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1-3: the child was not set up; 4 to 16: a link onto the share "
                                             "taken as local; 32: a local folder taken as a share; 64: the "
                                             "program's own descriptor closed";
    }
    mounted.reset();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace cobblemere
