/*
 * Checks that AtomicFileWriter saves by filling a temporary beside the file and renaming it over
 * the name, so that a failed save leaves the old text whole. Tests save with writeFile, where
 * nullopt is success and a string is the error message, or step through open, write, finish and
 * commit to look in between. They then compare text, mode, inode and the folder's names. Failures
 * come from replaced entries in FileSystemCalls, which hold while a ScopedFileSystemCalls lives,
 * or from small mounted disks, dropped privileges and folder permissions. Where a mount or a
 * needed privilege cannot be had, the test skips.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <filesystem>
#include <set>
#include <tuple>

#include "LoopFileSystem.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "WithoutFilePrivileges.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Hidden names are listed too, so a temporary left behind shows up as one name too many.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Whether the file holds exactly the text; else how much of it, without printing a large text.
::testing::AssertionResult holds(const fs::path& path, const std::string& text) {
    const std::string content = testing::readFile(path);
    if (content == text) return ::testing::AssertionSuccess();
    // The length of the common start tells a text that was cut short or half overwritten from one
    // that is different altogether.
    std::size_t same = 0;
    while (same < content.size() && same < text.size() && content[same] == text[same]) ++same;
    return ::testing::AssertionFailure() << path << " holds " << content.size() << " bytes, not " << text.size()
                                         << "; the first " << same << " agree";
}

// Follows links, unlike statOf, and keeps the set-id and sticky bits along with the permissions.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The umask belongs to the whole process, so it has to be put back even when an assertion leaves
// the test early. umask() returns the mask it replaces, which is what the destructor restores.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST(AtomicFileWriterTest, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    struct Case {
        mode_t umask;
        std::optional<mode_t> existing;  // the mode of the file replaced, none for a new file
        mode_t expected;
    };
    // A new file gets 0666 less the umask: 022 gives 0644, 077 gives 0600 and 002 gives 0664. A
    // replaced file keeps its own mode whatever the umask, as 0664 does under 077.
    const Case cases[] = {{022, std::nullopt, 0644}, {077, std::nullopt, 0600}, {002, std::nullopt, 0664},
                          {022, 0600, 0600},         {077, 0664, 0664},         {022, 0755, 0755},
                          {022, 0400, 0400}};
    const auto folder = testing::makeTempDir("modes");
    int n = 0;
    for (const auto& c : cases) {
        const auto file = folder / ("f" + std::to_string(n++) + ".sql");
        if (c.existing) {
            testing::writeFile(file, "old");
            ::chmod(file.c_str(), *c.existing);
        }
        // Set after the old file is made, so that it bears on the save alone.
        ScopedUmask mask(c.umask);
        EXPECT_EQ(AtomicFileWriter::writeFile(file, "new"), std::nullopt) << file;
        EXPECT_EQ(testing::readFile(file), "new") << file;
        EXPECT_EQ(modeOf(file), c.expected) << file;
    }
}

TEST(AtomicFileWriterTest, LinksStayLinksAndTheirTargetsAreWritten) {
    const auto folder = testing::makeTempDir("links");
    const auto dotfiles = folder / "dotfiles";
    testing::writeFile(dotfiles / "settings.json", "old");
    ::chmod((dotfiles / "settings.json").c_str(), 0640);
    fs::create_directory(folder / "config");
    // A relative link, an absolute one, a chain of two and one whose target does not exist yet.
    fs::create_symlink("../dotfiles/settings.json", folder / "config" / "relative.json");
    fs::create_symlink(dotfiles / "settings.json", folder / "config" / "absolute.json");
    fs::create_symlink("relative.json", folder / "config" / "chain.json");
    // The target is missing but its folder exists, so the save creates the target and leaves the
    // link as it is.
    fs::create_symlink("../dotfiles/new.json", folder / "config" / "dangling.json");
    struct Case {
        const char* link;
        fs::path target;
    };
    const Case cases[] = {{"relative.json", dotfiles / "settings.json"},
                          {"absolute.json", dotfiles / "settings.json"},
                          {"chain.json", dotfiles / "settings.json"},
                          {"dangling.json", dotfiles / "new.json"}};
    for (const auto& c : cases) {
        const auto link = folder / "config" / c.link;
        // Each text names its link, so finding it in the target proves that this very save went
        // through, and not the one before it.
        const std::string text = std::string("written through ") + c.link;
        EXPECT_EQ(AtomicFileWriter::writeFile(link, text), std::nullopt) << c.link;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << c.link;
        EXPECT_EQ(testing::readFile(c.target), text) << c.link;
    }
    // The mode has survived three replacements, each reached through a different link.
    EXPECT_EQ(modeOf(dotfiles / "settings.json"), 0640u);
    // The temporaries were made for the targets and are gone again; new.json came from the
    // dangling link.
    EXPECT_EQ(namesIn(dotfiles), (std::set<std::string>{"new.json", "settings.json"}));

    // Links that go round: an error, and nothing written.
    fs::create_symlink("b", folder / "config" / "a");
    fs::create_symlink("a", folder / "config" / "b");
    const auto error = AtomicFileWriter::writeFile(folder / "config" / "a", "x");
    ASSERT_TRUE(error);
    // Looks for the reason alone, leaving open which of the two names the message gives.
    EXPECT_NE(error->find(std::strerror(ELOOP)), std::string::npos) << *error;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "config" / "a")));
}

TEST(AtomicFileWriterTest, TheOldFileStaysWholeWhenAnyStepFails) {
    struct Case {
        const char* step;
        int error;
        std::function<void(FileSystemCalls&)> refuse;
    };
    const Case cases[] = {
        {"write", ENOSPC,
         [](FileSystemCalls& calls) {
             // Half the bytes fit, then the disk is full.
             auto first = std::make_shared<bool>(true);
             // Copies of a std::function copy what it captured. The shared flag lets all copies
             // agree on whether the first write is over.
             calls.write = [first](int fd, const void* bytes, size_t count) -> ssize_t {
                 if (*first) {
                     *first = false;
                     // A short count is no error for write(), so the writer has to carry on with
                     // the rest, and that is where it meets ENOSPC.
                     return ::write(fd, bytes, count / 2);
                 }
                 errno = ENOSPC;
                 return -1;
             };
         }},
        {"fsync", EIO,
         [](FileSystemCalls& calls) {
             calls.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         }},
        {"rename", EACCES,
         [](FileSystemCalls& calls) {
             calls.rename = [](const char*, const char*) {
                 errno = EACCES;
                 return -1;
             };
         }},
        {"create", EROFS,
         [](FileSystemCalls& calls) {
             // Refuses each open that goes through the table, whether or not it creates a file.
             calls.open = [](const char*, int, mode_t) {
                 errno = EROFS;
                 return -1;
             };
         }},
    };
    const auto folder = testing::makeTempDir("fails");
    const auto file = folder / "shop.sql";
    for (const auto& c : cases) {
        // Written afresh for each case, so one failed step cannot hide behind the result of
        // another.
        testing::writeFile(file, "the old script, whole");
        // Starts from the real calls and has a single one replaced, so the save runs normally up
        // to the step under test.
        auto calls = FileSystemCalls::system();
        c.refuse(calls);
        std::optional<std::string> error;
        {
            // The refusal ends with this block, before the file and the folder are examined.
            ScopedFileSystemCalls refusing(calls);
            error = AtomicFileWriter::writeFile(file, std::string(100000, 'n'));
        }
        ASSERT_TRUE(error) << c.step;
        // The message names the file the caller asked for, not the temporary that the failing call
        // was working on.
        EXPECT_EQ(*error, "Cannot write " + file.string() + ": " + std::strerror(c.error)) << c.step;
        EXPECT_EQ(testing::readFile(file), "the old script, whole") << c.step;
        // A failed save has to clean up its temporary as well as spare the old file.
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"shop.sql"}) << c.step;
    }
    // A folder of the name is left alone.
    fs::create_directory(folder / "dir.sql");
    // A returned string means the save was refused; which reason it gives is left open here.
    EXPECT_TRUE(AtomicFileWriter::writeFile(folder / "dir.sql", "x"));
    EXPECT_TRUE(fs::is_directory(folder / "dir.sql"));
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"dir.sql", "shop.sql"}));
}

TEST(AtomicFileWriterTest, TheFolderIsFlushedAfterTheRename) {
    const auto folder = testing::makeTempDir("order");
    auto steps = std::make_shared<std::vector<std::string>>();
    auto calls = FileSystemCalls::system();
    // Both replacements note the step and then make the real call, so the save itself runs to its
    // end.
    calls.fsync = [steps](int fd) {
        struct stat info {};
        ::fstat(fd, &info);
        // The descriptor is all that fsync gets, so its type tells the flush of the text from the
        // flush of the folder.
        steps->push_back(S_ISDIR(info.st_mode) ? "fsync folder" : "fsync file");
        return ::fsync(fd);
    };
    calls.rename = [steps](const char* from, const char* to) {
        steps->push_back("rename");
        return ::rename(from, to);
    };
    ScopedFileSystemCalls recording(calls);
    EXPECT_EQ(AtomicFileWriter::writeFile(folder / "a.csv", "1,2\n"), std::nullopt);
    // The text must reach the disk before the name points at it, or a crash could leave the name
    // on an empty or partial file. The rename itself is an entry in the folder and lasts through a
    // crash once the folder is flushed.
    EXPECT_EQ(*steps, (std::vector<std::string>{"fsync file", "rename", "fsync folder"}));
}

TEST(AtomicFileWriterTest, TheTemporaryIsOneHiddenNameOfThisProcessThatFitsTheFolder) {
    const auto folder = testing::makeTempDir("names");
    for (std::size_t length : {std::size_t{5}, std::size_t{200}, std::size_t{255}}) {
        // The four characters of ".sql" count towards the length, so 5 gives "n.sql". 255 bytes is
        // the usual limit for one name on Linux, which leaves no room to add anything to the
        // longest one.
        const std::string name = std::string(length - 4, 'n') + ".sql";
        AtomicFileWriter writer(folder / name);
        ASSERT_TRUE(writer.open()) << length << " " << writer.error();
        ASSERT_TRUE(writer.write("x"));
        const auto names = namesIn(folder);
        // Before the commit the temporary is the sole entry, as the file itself does not exist
        // yet.
        ASSERT_EQ(names.size(), 1u);
        const auto parsed = parseSaveTemporaryName(*names.begin());
        ASSERT_TRUE(parsed) << *names.begin();
        EXPECT_EQ(names.begin()->front(), '.');
        EXPECT_EQ(parsed->kind, SaveTemporaryKind::written);
        // The process id in the name tells whose temporary it is.
        EXPECT_EQ(parsed->pid, static_cast<long>(::getpid()));
        // Names of 5 and 200 characters are carried whole. The one of 255 has to be shortened, and
        // the parsed name says so, so it is not compared with the original.
        EXPECT_EQ(parsed->wholeName, length <= 200) << length;
        if (parsed->wholeName) {
            EXPECT_EQ(parsed->name, name);
        }
        ASSERT_TRUE(writer.commit());
        EXPECT_EQ(namesIn(folder), std::set<std::string>{name});
        fs::remove(folder / name);
    }
    // Dropped before commit: nothing stays.
    {
        // Leaves the block without commit(), so the destructor has to remove the temporary.
        AtomicFileWriter writer(folder / "dropped.sql");
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("x"));
    }
    EXPECT_TRUE(namesIn(folder).empty());
    // Names that only look alike are not the program's.
    for (const char* other : {"s.sql.cm-tmp-12-0", ".s.sql.cm-tmp-12", ".s.sql.cm-tmp-x-0", ".cm-tmp-12-0",
                              ".s.sql.cm-tmp-12-0a", ".standard.json.Ab12Cd"})
        EXPECT_FALSE(parseSaveTemporaryName(other)) << other;
    // A second kind of name, marked old and not tmp, is parsed by the same function: 12 is the
    // process id and "s.sql" the file's name.
    const auto old = parseSaveTemporaryName(".s.sql.cm-old-12-3");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->kind, SaveTemporaryKind::setAside);
    EXPECT_EQ(old->pid, 12);
    EXPECT_EQ(old->name, "s.sql");
}

using testing::WithoutFilePrivileges;

// Uses lstat, so a link reports on itself. Comparing st_ino before and after a save shows whether
// the name still stands for the same file.
struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// A failure comes back as the error's text in parentheses, which makes a missing attribute
// something a test can compare with. A value over 4096 bytes would also end up as such an error.
std::string attribute(const fs::path& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0) return "(" + std::string(std::strerror(errno)) + ")";
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// An access or default ACL as the kernel stores it: entries of tag, permissions and id.
std::string aclValue(std::initializer_list<std::tuple<unsigned, unsigned, unsigned>> entries) {
    // Numbers are laid down low byte first, so the id 1234, 0x4D2, becomes D2 04 00 00. After a
    // header of four bytes each entry takes 2 + 2 + 4 = 8, so five entries make 44 bytes.
    std::string value;
    auto put = [&value](unsigned number, int bytes) {
        for (int i = 0; i < bytes; ++i) value += static_cast<char>((number >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& entry : entries) {
        put(std::get<0>(entry), 2);
        put(std::get<1>(entry), 2);
        put(std::get<2>(entry), 4);
    }
    return value;
}
// The ACLs below list their entries in the order owner, named user, group, mask, others. The
// kernel refuses an ACL whose entries are out of order.
constexpr unsigned userObj = 0x01, namedUser = 0x02, groupObj = 0x04, maskTag = 0x10, otherTag = 0x20;
// Goes with the entries that name no particular user or group.
constexpr unsigned noId = 0xFFFFFFFF;

TEST(AtomicFileWriterTest, AFileTheUserCouldNotOpenForWritingIsNotReplaced) {
    const auto folder = testing::makeTempDir("readonly");
    testing::writeFile(folder / "script.sql", "SELECT 'mine';");
    ::chmod((folder / "script.sql").c_str(), 0444);
    fs::create_symlink("script.sql", folder / "link.sql");
    testing::writeFile(folder / "open.sql", "old");
    // Root's capabilities pass over permission bits, so a mode of 0444 would stop nothing. They
    // are set aside after the files are prepared.
    WithoutFilePrivileges ordinary;
    if (!ordinary.active()) GTEST_SKIP() << "cannot set root's file capabilities aside";
    // Makes sure of the premise: AT_EACCESS asks for the effective user, the one that matters when
    // a file is opened, and not the real one.
    ASSERT_NE(::faccessat(AT_FDCWD, (folder / "script.sql").c_str(), W_OK, AT_EACCESS), 0);
    // A replaced file would have another inode even if its text and mode were the same.
    const ino_t inode = statOf(folder / "script.sql").st_ino;
    for (const char* name : {"script.sql", "link.sql"}) {
        const auto error = AtomicFileWriter::writeFile(folder / name, "typed text");
        ASSERT_TRUE(error) << name;
        // For the link too, the message names the file it leads to.
        EXPECT_EQ(*error, "Cannot write " + (folder / "script.sql").string() + ": " + std::strerror(EACCES));
    }
    EXPECT_EQ(testing::readFile(folder / "script.sql"), "SELECT 'mine';");
    EXPECT_EQ(statOf(folder / "script.sql").st_ino, inode);
    EXPECT_EQ(modeOf(folder / "script.sql"), 0444u);
    // A writable file and a new one beside it are written as before.
    EXPECT_EQ(AtomicFileWriter::writeFile(folder / "open.sql", "new"), std::nullopt);
    EXPECT_EQ(AtomicFileWriter::writeFile(folder / "new.sql", "new"), std::nullopt);
    EXPECT_EQ(testing::readFile(folder / "open.sql"), "new");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"link.sql", "new.sql", "open.sql", "script.sql"}));
}

TEST(AtomicFileWriterTest, TheTemporaryIsTheOwnersAloneUntilItTakesTheName) {
    struct Case {
        std::optional<mode_t> existing;  // the replaced file's mode, none for a new file
        mode_t newFileMode;
        mode_t expected;
    };
    // Under a umask of 022 a new file asked for as 0666 ends as 0644 and one asked for as 0600
    // stays 0600. When a file is replaced its old mode wins: 0600 stays although 0666 was asked
    // for, and 0644 although 0600 was.
    const Case cases[] = {{std::nullopt, 0666, 0644},
                          {std::nullopt, 0600, 0600},
                          {0600, 0666, 0600},
                          {0644, 0600, 0644},
                          {0664, 0666, 0664}};
    const auto folder = testing::makeTempDir("private");
    // The temporary's permissions at its creation, at every write and when it is renamed.
    auto created = std::make_shared<std::vector<mode_t>>();
    auto seen = std::make_shared<std::vector<mode_t>>();
    auto renamed = std::make_shared<std::vector<mode_t>>();
    auto calls = FileSystemCalls::system();
    calls.open = [created](const char* path, int flags, mode_t mode) {
        // Opens that create nothing, such as one for the folder, are left out. The mode noted is
        // the one asked for, before the umask.
        if (flags & O_CREAT) created->push_back(mode);
        return ::open(path, flags, mode);
    };
    calls.write = [seen](int fd, const void* bytes, size_t count) {
        // Asks the open descriptor, so the mode is the one in force at the moment these bytes are
        // written.
        struct stat info {};
        ::fstat(fd, &info);
        seen->push_back(info.st_mode & 07777);
        return ::write(fd, bytes, count);
    };
    calls.rename = [renamed](const char* from, const char* to) {
        // Read before the real rename, while the temporary still has its own name.
        struct stat info {};
        ::stat(from, &info);
        renamed->push_back(info.st_mode & 07777);
        return ::rename(from, to);
    };
    ScopedUmask mask(022);
    int n = 0;
    for (const auto& c : cases) {
        const auto file = folder / ("settings" + std::to_string(n++) + ".json");
        if (c.existing) {
            testing::writeFile(file, "old");
            ::chmod(file.c_str(), *c.existing);
        }
        created->clear();
        seen->clear();
        renamed->clear();
        {
            ScopedFileSystemCalls recording(calls);
            AtomicFileWriter writer(file, c.newFileMode);
            ASSERT_TRUE(writer.open() && writer.write("{\"recent\":") && writer.write("[]}") && writer.commit())
                << writer.error();
        }
        EXPECT_EQ(*created, std::vector<mode_t>{0600}) << file;
        // Two entries, one for each write() of the writer, and others could read neither part
        // while it was being written.
        EXPECT_EQ(*seen, (std::vector<mode_t>{0600, 0600})) << file;
        // The final mode is set between the last write and the rename, so the file never appears
        // under its name with the wrong one.
        EXPECT_EQ(*renamed, std::vector<mode_t>{c.expected}) << file;
        EXPECT_EQ(modeOf(file), c.expected) << file;
        EXPECT_EQ(testing::readFile(file), "{\"recent\":[]}") << file;
    }
    // The one-call form asks for the same.
    EXPECT_EQ(AtomicFileWriter::writeFile(folder / "bookmarks.json", "{}", 0600), std::nullopt);
    EXPECT_EQ(modeOf(folder / "bookmarks.json"), 0600u);
}

TEST(AtomicFileWriterTest, ANewFileInAFolderWithADefaultACLGetsWhatTheACLGives) {
    const auto folder = testing::makeTempDir("defaultacl");
    // Owner read and write, user 1234 the same, the group read, a mask of read and write, and
    // nothing for others.
    const std::string defaults = aclValue(
        {{userObj, 6, noId}, {namedUser, 6, 1234}, {groupObj, 4, noId}, {maskTag, 6, noId}, {otherTag, 0, noId}});
    if (::setxattr(folder.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
    ScopedUmask mask(077);  // a default ACL puts the umask aside
    EXPECT_EQ(AtomicFileWriter::writeFile(folder / "shared.sql", "SELECT 1;"), std::nullopt);
    // With an ACL the group bits of the mode show the mask, hence 6 in the middle although the
    // group's own entry is 4.
    EXPECT_EQ(modeOf(folder / "shared.sql"), 0660u);
    // The folder's default entries become the access entries of the new file unchanged.
    EXPECT_EQ(
        attribute(folder / "shared.sql", "system.posix_acl_access"),
        aclValue(
            {{userObj, 6, noId}, {namedUser, 6, 1234}, {groupObj, 4, noId}, {maskTag, 6, noId}, {otherTag, 0, noId}}));
}

TEST(AtomicFileWriterTest, AReplacedFileKeepsItsOwnerGroupACLAndAttributes) {
    testing::SmallFileSystem small(1 << 20);
    if (!small.mounted()) GTEST_SKIP() << small.reason();
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const auto file = small.path() / "shared.sql";
    testing::writeFile(file, "old");
    // Neither the owner nor the group is that of the root user who saves, so they can match
    // afterwards only if the save carries them over.
    ASSERT_EQ(::chown(file.c_str(), 65534, 100), 0);
    const std::string acl = aclValue(
        {{userObj, 6, noId}, {namedUser, 6, 1234}, {groupObj, 4, noId}, {maskTag, 6, noId}, {otherTag, 4, noId}});
    ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
        << std::strerror(errno);
    ASSERT_EQ(::setxattr(file.c_str(), "user.origin", "mailed", 6, 0), 0)
        << "tmpfs keeps user attributes on this kernel: " << std::strerror(errno);
    // Setting the ACL also set the mode: 6 for the owner, 6 from the mask and 4 for others.
    ASSERT_EQ(modeOf(file), 0664u);

    EXPECT_EQ(AtomicFileWriter::writeFile(file, "new"), std::nullopt);
    const struct stat after = statOf(file);
    EXPECT_EQ(testing::readFile(file), "new");
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 100u);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(attribute(file, "user.origin"), "mailed");
    EXPECT_EQ(namesIn(small.path()), std::set<std::string>{"shared.sql"});
}

// Where the replaced file's owner, links or attributes cannot pass to a new file, they are lost
// as a move loses them: the temporary takes the name, the text is whole, and a second hard link
// keeps the old text. The file is never written in place, which a kill or a full disk would
// leave part old, part new.
TEST(AtomicFileWriterTest, WhatCannotPassToANewFileIsLostAndTheTextIsWhole) {
    testing::SmallFileSystem small(1 << 20);
    if (!small.mounted()) GTEST_SKIP() << small.reason();
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> prepare;
        bool ordinaryUser;  // saved without root's file capabilities
        // Empty for a case that needs no refused call, which the loop checks before calling it.
        std::function<void(FileSystemCalls&)> refuse;
    };
    const Case cases[] = {
        {"a second hard link",
         [](const fs::path& file) { fs::create_hard_link(file, file.string() + ".link"); },
         false,
         {}},
        {"another owner",
         [](const fs::path& file) {
             // Mode 0666 lets the ordinary user write the file, so the save is allowed, but
             // without privileges it cannot give the new file to 65534.
             ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
             ::chmod(file.c_str(), 0666);
         },
         true,
         {}},
        {"a group this user is not in",
         [](const fs::path& file) {
             // The owner is the same user as before; what cannot be passed on is the group, as an
             // unprivileged owner may give a file only to groups of their own.
             ASSERT_EQ(::chown(file.c_str(), 0, 100), 0);
             ::chmod(file.c_str(), 0664);
         },
         true,
         {}},
        {"an attribute the temporary cannot take",
         [](const fs::path& file) { ASSERT_EQ(::setxattr(file.c_str(), "user.origin", "mailed", 6, 0), 0); }, false,
         [](FileSystemCalls& calls) {
             // Failing to copy an attribute must not fail the save: the loop expects success from
             // each case.
             calls.fsetxattr = [](int, const char*, const void*, size_t, int) {
                 errno = EPERM;
                 return -1;
             };
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto folder = small.path() / ("f" + std::to_string(n++));
        fs::create_directory(folder);
        const auto file = folder / "shared.sql";
        const std::string old(5000, 'o');
        testing::writeFile(file, old);
        // Runs with full privileges, since the chown calls need them; they are set aside further
        // down, for the save alone.
        c.prepare(file);
        const struct stat before = statOf(file);
        std::optional<std::string> error;
        {
            auto calls = FileSystemCalls::system();
            if (c.refuse) c.refuse(calls);
            ScopedFileSystemCalls refusing(calls);
            // Made for some cases only, and ended with the block, so the checks below run with the
            // usual privileges again.
            std::optional<WithoutFilePrivileges> ordinary;
            if (c.ordinaryUser) {
                ordinary.emplace();
                if (!ordinary->active()) GTEST_SKIP() << "cannot set root's file capabilities aside";
            }
            error = AtomicFileWriter::writeFile(file, "new");
        }
        EXPECT_EQ(error, std::nullopt) << c.what;
        const struct stat after = statOf(file);
        EXPECT_EQ(testing::readFile(file), "new") << c.what;
        // A different inode proves that the name was taken over by a new file and the old one was
        // not written in place.
        EXPECT_NE(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_uid, ::geteuid()) << c.what;
        // The mode is kept even where the owner or the group is not.
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        // The new file has one name. The second link, if there was one, stays with the old inode
        // and the old text.
        EXPECT_EQ(after.st_nlink, 1u) << c.what;
        if (before.st_nlink > 1) {
            EXPECT_TRUE(holds(file.string() + ".link", old)) << c.what;
        }
        if (c.refuse) {
            // ENODATA is what getxattr gives for an attribute that is not there, so the file
            // really lost it.
            EXPECT_EQ(attribute(file, "user.origin"), "(" + std::string(std::strerror(ENODATA)) + ")") << c.what;
        }
        std::set<std::string> expected{"shared.sql"};
        if (before.st_nlink > 1) expected.insert("shared.sql.link");
        EXPECT_EQ(namesIn(folder), expected) << c.what;
    }
    // A caller that gives the temporary the name itself finds in it what it could take.
    const auto linked = small.path() / "linked.csv";
    testing::writeFile(linked, "old");
    ::chmod(linked.c_str(), 0640);
    fs::create_hard_link(linked, small.path() / "other.csv");
    AtomicFileWriter writer(linked);
    // finish() stops short of the rename: the temporary keeps its own name for the caller to use
    // and already has the old file's 0640.
    ASSERT_TRUE(writer.open() && writer.write("new") && writer.finish()) << writer.error();
    EXPECT_EQ(modeOf(writer.temporary()), 0640u);
    ASSERT_TRUE(writer.commit()) << writer.error();
    EXPECT_EQ(testing::readFile(linked), "new");
    EXPECT_EQ(testing::readFile(small.path() / "other.csv"), "old");
}

// On a file system that refuses fallocate (ext2) a hard-linked script takes a larger text under
// its name while there is room for the whole text beside it (the other link keeps the old text),
// and is refused, both links whole, when there is not.
TEST(AtomicFileWriterTest, AHardLinkedFileOnAFileSystemWithoutFallocateIsWholeWhenTheDiskFills) {
    testing::LoopFileSystem ext2("ext2", 8 << 20);
    if (!ext2.mounted()) GTEST_SKIP() << ext2.reason();
    const auto file = ext2.path() / "script.sql";
    const auto other = ext2.path() / "script-link.sql";
    const auto filler = ext2.path() / "filler";
    const std::string text = std::string(3 << 20, 'n');
    // The new text takes 3 MiB, so it fits beside the old one in the first round and not in the
    // second. 7 << 19 is 3,670,016 bytes.
    for (const std::size_t freeBytes : {std::size_t{7} << 19, std::size_t{2} << 20}) {  // 3.5 MiB, then 2 MiB
        // Removing a name that does not exist is no error, so the first round passes through here
        // as well. The filler has to go, or the old text might not fit.
        fs::remove(file);
        fs::remove(other);
        fs::remove(filler);
        std::string old;
        // Numbered lines make the old text, a little over 1 MiB, differ from place to place, so a
        // cut or shifted copy would not pass for it.
        for (int line = 0; old.size() < (1 << 20); ++line) old += "SELECT " + std::to_string(line) + ";\n";
        testing::writeFile(file, old);
        fs::create_hard_link(file, other);
        struct statvfs room {};
        ASSERT_EQ(::statvfs(ext2.path().c_str(), &room), 0);
        // f_bavail counts blocks of f_frsize bytes, so their product is the room in bytes.
        const std::uintmax_t available = static_cast<std::uintmax_t>(room.f_bavail) * room.f_frsize;
        ASSERT_GT(available, freeBytes);
        // Sized from the room measured after the old text was written, so that about freeBytes
        // remain for the save.
        testing::writeFile(filler, std::string(available - freeBytes, 'f'));
        const auto error = AtomicFileWriter::writeFile(file, text);
        if (freeBytes > text.size()) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_TRUE(holds(file, text));
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(*error, "Cannot write " + file.string() + ": " + std::strerror(ENOSPC));
            EXPECT_TRUE(holds(file, old));
        }
        // Holds in both rounds: the other link keeps the old text when the save succeeds and when
        // it is refused.
        EXPECT_TRUE(holds(other, old)) << freeBytes;
        // lost+found comes with a new ext2 file system and is no leftover of the save.
        EXPECT_EQ(namesIn(ext2.path()),
                  (std::set<std::string>{"filler", "lost+found", "script-link.sql", "script.sql"}));
    }
}

// No temporary can be made beside the file: the save is refused and the file stays as it was,
// however writable it is. Another user's file in a sticky folder cannot be replaced either.
TEST(AtomicFileWriterTest, AFileInAFolderTheUserCannotWriteIsRefusedAndStaysWhole) {
    testing::SmallFileSystem small(256 * 1024);
    if (!small.mounted()) GTEST_SKIP() << small.reason();
    const auto locked = small.path() / "locked";
    fs::create_directory(locked);
    testing::writeFile(locked / "open.sql", "old");
    ::chmod((locked / "open.sql").c_str(), 0666);
    testing::writeFile(locked / "kept.sql", "old");
    ::chmod((locked / "kept.sql").c_str(), 0444);
    ::chmod(locked.c_str(), 0555);
    // A world-writable file of another user in a sticky folder of a third.
    const auto sticky = small.path() / "sticky";
    fs::create_directory(sticky);
    testing::writeFile(sticky / "theirs.sql", "old");
    ASSERT_EQ(::chown((sticky / "theirs.sql").c_str(), 65534, 65534), 0);
    ::chmod((sticky / "theirs.sql").c_str(), 0666);
    ASSERT_EQ(::chown(sticky.c_str(), 65533, 65533), 0);
    ::chmod(sticky.c_str(), 01777);
    // Taken before the saves, to show afterwards that neither file was swapped for another.
    const ino_t openInode = statOf(locked / "open.sql").st_ino;
    const ino_t theirsInode = statOf(sticky / "theirs.sql").st_ino;

    // Comes after the preparation, because handing files to other users and working in the locked
    // folder need the privileges.
    WithoutFilePrivileges ordinary;
    if (!ordinary.active()) GTEST_SKIP() << "cannot set root's file capabilities aside";
    struct Case {
        fs::path file;
        std::size_t size;  // of the new text; the larger does not fit on the disk either
        int error;
    };
    // In the locked folder, mode 0555, no file can be created, hence EACCES for an old and a new
    // name alike. 512 KiB is twice the disk's size, yet the reason stays the folder. In the sticky
    // folder anyone may create files, but taking over the name of another user's file is
    // forbidden, hence EPERM.
    const Case cases[] = {{locked / "open.sql", 8, EACCES},
                          {locked / "open.sql", 512 * 1024, EACCES},
                          {locked / "kept.sql", 8, EACCES},
                          {locked / "new.sql", 8, EACCES},
                          {sticky / "theirs.sql", 8, EPERM}};
    for (const auto& c : cases) {
        const auto error = AtomicFileWriter::writeFile(c.file, std::string(c.size, 'n'));
        ASSERT_TRUE(error) << c.file;
        EXPECT_EQ(*error, "Cannot write " + c.file.string() + ": " + std::strerror(c.error));
    }
    EXPECT_EQ(testing::readFile(locked / "open.sql"), "old");
    EXPECT_EQ(testing::readFile(locked / "kept.sql"), "old");
    EXPECT_EQ(testing::readFile(sticky / "theirs.sql"), "old");
    EXPECT_EQ(statOf(locked / "open.sql").st_ino, openInode);
    EXPECT_EQ(statOf(sticky / "theirs.sql").st_ino, theirsInode);
    // The file still belongs to its owner, so it was not recreated by the user who tried to save.
    EXPECT_EQ(statOf(sticky / "theirs.sql").st_uid, 65534u);
    EXPECT_EQ(namesIn(locked), (std::set<std::string>{"kept.sql", "open.sql"}));
    // Nothing of the refused attempt stays, even in a folder where the user may create files.
    EXPECT_EQ(namesIn(sticky), std::set<std::string>{"theirs.sql"});
}

// A named pipe, a socket or a device under the name is never replaced by a regular file: the
// save is refused and says why; reached through a link, the link and the pipe stay.
TEST(AtomicFileWriterTest, ANamedPipeOrADeviceIsRefusedAndStays) {
    const auto folder = testing::makeTempDir("special");
    ASSERT_EQ(::mkfifo((folder / "pipe.csv").c_str(), 0600), 0);
    fs::create_symlink("pipe.csv", folder / "link.csv");
    // Making a device node needs privileges. Without them this case is left out and the pipe cases
    // still run.
    const bool device = ::mknod((folder / "null.csv").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    struct Case {
        const char* name;
        // The name the message has to give, which for a link is the file it leads to.
        const char* target;
        const char* reason;
        mode_t type;
    };
    std::vector<Case> cases = {{"pipe.csv", "pipe.csv", "it is a named pipe, not a regular file", S_IFIFO},
                               {"link.csv", "pipe.csv", "it is a named pipe, not a regular file", S_IFIFO}};
    if (device) cases.push_back({"null.csv", "null.csv", "it is not a regular file", S_IFCHR});
    for (const auto& c : cases) {
        // Opening a pipe for writing normally waits until somebody reads from it, so the kind of
        // file has to be checked first or the save would hang here.
        const auto error = AtomicFileWriter::writeFile(folder / c.name, "a,b\n");
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, "Cannot write " + (folder / c.target).string() + ": " + c.reason);
        // The type bits show that the pipe or device is still there and no regular file took its
        // name.
        EXPECT_EQ(statOf(folder / c.target).st_mode & S_IFMT, c.type) << c.name;
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.csv")));
    std::set<std::string> expected{"link.csv", "pipe.csv"};
    if (device) expected.insert("null.csv");
    EXPECT_EQ(namesIn(folder), expected);
}

}  // namespace
}  // namespace cobblemere
