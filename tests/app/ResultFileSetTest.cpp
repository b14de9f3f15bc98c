#include "app/ResultFileSet.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "TestEnvironment.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// What a folder holds: each name with its bytes ("<folder>" for a folder).
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] =
            entry.is_directory() ? "<folder>" : testing::readFile(entry.path());
    return contents;
}

bool addText(ResultFileSet& files, const std::string& name, const std::string& text) {
    return files.add(name, [&](const ResultFileSet::Sink& write) { return write(text); });
}

// The file systems the set meets: which rename flags and links they refuse.
struct FileSystemKind {
    const char* name;
    bool noReplace;
    bool exchange;
    bool hardLinks;
};

FileSystemCalls callsOf(const FileSystemKind& kind) {
    auto calls = FileSystemCalls::system();
    calls.renameat2 = [kind](const char* from, const char* to, unsigned flags) {
        if (((flags & RENAME_NOREPLACE) && !kind.noReplace) || ((flags & RENAME_EXCHANGE) && !kind.exchange)) {
            errno = EINVAL;
            return -1;
        }
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    };
    if (!kind.hardLinks)
        calls.link = [](const char*, const char*) {
            errno = EPERM;
            return -1;
        };
    return calls;
}

const FileSystemKind kinds[] = {
    {"ext4", true, true, true},
    {"NFS, 9p, FUSE (neither flag)", false, false, true},
    {"exFAT, NTFS, CIFS (no exchange)", true, false, true},
    {"no flags and no hard links", false, false, false},
};

TEST(ResultFileSet, ASetReplacesAndAddsFilesOnEveryFileSystem) {
    for (const auto& kind : kinds) {
        const auto folder = testing::makeTempDir("set");
        testing::writeFile(folder / "r_Message.csv", "old message");
        ::chmod((folder / "r_Message.csv").c_str(), 0640);
        ScopedFileSystemCalls fileSystem(callsOf(kind));
        ResultFileSet files(folder);
        ASSERT_TRUE(addText(files, "r_Message.csv", "new message")) << kind.name;
        ASSERT_TRUE(addText(files, "r_Result 1.csv", "a\n1\n")) << kind.name;
        EXPECT_TRUE(files.commit()) << kind.name << ": " << files.error();
        EXPECT_EQ(contentsOf(folder),
                  (std::map<std::string, std::string>{{"r_Message.csv", "new message"}, {"r_Result 1.csv", "a\n1\n"}}))
            << kind.name;
        struct stat info {};
        ASSERT_EQ(::stat((folder / "r_Message.csv").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << kind.name;
    }
}

TEST(ResultFileSet, AFailedSetLeavesTheEarlierFilesAsTheyWereOnEveryFileSystem) {
    for (const auto& kind : kinds) {
        const auto folder = testing::makeTempDir("rollback");
        testing::writeFile(folder / "r_Message.csv", "old message");
        testing::writeFile(folder / "r_Result 1.csv", "old rows");
        const auto before = contentsOf(folder);
        {
            ScopedFileSystemCalls fileSystem(callsOf(kind));
            ResultFileSet files(folder);
            ASSERT_TRUE(addText(files, "r_Message.csv", "new message")) << kind.name;
            ASSERT_TRUE(addText(files, "r_Result 1.csv", "new rows")) << kind.name;
            ASSERT_TRUE(addText(files, "r_Result 2.csv", "new name")) << kind.name;
            ASSERT_TRUE(addText(files, "r_Result 3.csv", "in the way")) << kind.name;
            // Made meanwhile, a folder keeps the last file from taking its name.
            fs::create_directory(folder / "r_Result 3.csv");
            EXPECT_FALSE(files.commit()) << kind.name;
            EXPECT_EQ(files.error(), std::strerror(EISDIR)) << kind.name;
        }
        fs::remove(folder / "r_Result 3.csv");
        EXPECT_EQ(contentsOf(folder), before) << kind.name;
    }
}

// The files of the earlier set and of the set that replaces it (two names shared, one new).
const std::map<std::string, std::string> earlierSet = {
    {"r Message.csv", "earlier message"}, {"r Result 1.csv", "earlier rows 1"}, {"r Result 2.csv", "earlier rows 2"}};
const std::map<std::string, std::string> laterSet = {
    {"r Message.csv", "later message"}, {"r Result 1.csv", "later rows 1"}, {"r Result 3.csv", "later rows 3"}};

// The folder once the later set took its names: the earlier files it did not name stay.
std::map<std::string, std::string> overlaid(std::map<std::string, std::string> earlier,
                                            const std::map<std::string, std::string>& later) {
    for (const auto& [name, text] : later) earlier[name] = text;
    return earlier;
}

bool hidden(const std::string& name) { return name.front() == '.'; }

std::map<std::string, std::string> visibleContentsOf(const fs::path& folder) {
    auto contents = contentsOf(folder);
    std::erase_if(contents, [](const auto& entry) { return hidden(entry.first); });
    return contents;
}

// The calls of a file system, ending the process (as a kill does, without any clean-up) at
// the given call that changes something on the disk.
FileSystemCalls killedAtCall(const FileSystemKind& kind, int killAt) {
    auto calls = callsOf(kind);
    auto count = std::make_shared<int>(0);
    auto step = [count, killAt] {
        if ((*count)++ == killAt) ::_exit(42);
    };
    auto open = calls.open;
    calls.open = [open, step](const char* path, int flags, mode_t mode) {
        if (flags & (O_WRONLY | O_RDWR | O_CREAT)) step();
        return open(path, flags, mode);
    };
    auto write = calls.write;
    calls.write = [write, step](int fd, const void* bytes, size_t size) {
        step();
        return write(fd, bytes, size);
    };
    auto fsync = calls.fsync;
    calls.fsync = [fsync, step](int fd) {
        step();
        return fsync(fd);
    };
    auto fchmod = calls.fchmod;
    calls.fchmod = [fchmod, step](int fd, mode_t mode) {
        step();
        return fchmod(fd, mode);
    };
    auto rename = calls.rename;
    calls.rename = [rename, step](const char* from, const char* to) {
        step();
        return rename(from, to);
    };
    auto renameat2 = calls.renameat2;
    calls.renameat2 = [renameat2, step](const char* from, const char* to, unsigned flags) {
        step();
        return renameat2(from, to, flags);
    };
    auto link = calls.link;
    calls.link = [link, step](const char* existing, const char* added) {
        step();
        return link(existing, added);
    };
    auto unlink = calls.unlink;
    calls.unlink = [unlink, step](const char* path) {
        step();
        return unlink(path);
    };
    return calls;
}

// Saves the later set over the earlier one in a child process killed at the given call; the
// child's exit status: 42 when killed, 0 when the set was saved before that call.
int saveKilledAt(const fs::path& folder, const FileSystemKind& kind, int killAt) {
    const pid_t child = ::fork();
    if (child == 0) {
        ScopedFileSystemCalls fileSystem(killedAtCall(kind, killAt));
        ResultFileSet files(folder);
        for (const auto& [name, text] : laterSet)
            if (!addText(files, name, text)) ::_exit(1);
        ::_exit(files.commit() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ResultFileSet, AKillAtAnyCallLeavesEveryNameWholeAndTheNextSaveOrAStartPutsAWholeSetBack) {
    // On a tmpfs where the tests may mount one: the run flushes the disk some thousand times.
    testing::SmallFileSystem disk(16 << 20);
    const fs::path base = disk.mounted() ? disk.path() : testing::makeTempDir("killed");
    const auto completed = overlaid(earlierSet, laterSet);
    int run = 0;
    for (const auto& kind : kinds) {
        int points = 0;
        for (int killAt = 0;; ++killAt) {
            const fs::path folder = base / std::to_string(run++);
            fs::create_directory(folder);
            for (const auto& [name, text] : earlierSet) testing::writeFile(folder / name, text);
            const int status = saveKilledAt(folder, kind, killAt);
            ASSERT_TRUE(status == 42 || status == 0) << kind.name << " at call " << killAt << ": " << status;
            const std::string where = std::string(kind.name) + ", killed at call " + std::to_string(killAt);
            // Right after the kill: each earlier name holds a whole file, earlier or later.
            const auto left = visibleContentsOf(folder);
            for (const auto& [name, text] : earlierSet) {
                ASSERT_TRUE(left.count(name)) << where << ": " << name << " is missing";
                const bool whole =
                    left.at(name) == text || (laterSet.count(name) && left.at(name) == laterSet.at(name));
                EXPECT_TRUE(whole) << where << ": " << name << " holds \"" << left.at(name) << "\"";
            }
            if (status == 0) {
                EXPECT_EQ(left, completed) << where;
                points = killAt;
                break;
            }
            // Half of the points are mended by a start, the other half by the next save.
            if (killAt % 2 == 0) {
                EXPECT_EQ(finishInterruptedResultSets(folder), std::nullopt) << where;
                const auto back = visibleContentsOf(folder);
                EXPECT_TRUE(back == earlierSet || back == completed) << where;
            } else {
                ResultFileSet next(folder);
                ASSERT_TRUE(addText(next, "r Message.csv", "next message")) << where;
                EXPECT_TRUE(next.commit()) << where << ": " << next.error();
                auto expected = visibleContentsOf(folder);
                // What the killed save left is whole: its earlier set, or its later one once complete.
                auto earlier = earlierSet;
                auto later = completed;
                earlier["r Message.csv"] = later["r Message.csv"] = "next message";
                EXPECT_TRUE(expected == earlier || expected == later) << where;
            }
            // Nothing set aside or recorded stays behind.
            for (const auto& [name, text] : contentsOf(folder))
                EXPECT_TRUE(!hidden(name) || name.find(".cm-tmp-") != std::string::npos) << where << ": " << name;
            for (const auto& [name, text] : contentsOf(folder)) {
                EXPECT_EQ(name.find(".cm-result-set.cm-tmp-"), std::string::npos) << where << ": " << name;
                EXPECT_EQ(name.find(".cm-result-set-done.cm-tmp-"), std::string::npos) << where << ": " << name;
            }
        }
        EXPECT_GT(points, 10) << kind.name;
    }
}

// After a kill at any call, the user changes a file of the set before the next save: a line
// appended in place (the set's file or the earlier one keeps its identity), or the file replaced
// by an editor that saves through a new file. The next save or a start keeps that change, keeps
// every newest result it finds under a name, and completes the rest of the set: the folder holds
// the earlier set or the later one whole, apart from the user's file.
TEST(ResultFileSet, AUsersChangeAfterAKillIsKeptAndNewerResultsAreNeverReplacedByOlderOnes) {
    testing::SmallFileSystem disk(16 << 20);
    const fs::path base = disk.mounted() ? disk.path() : testing::makeTempDir("edited");
    const std::string edited = "r Result 1.csv";
    enum class Change { appended, replaced };
    int run = 0;
    // A file system with links, where the earlier file's second name is the same file, and one
    // without, where it is a copy.
    for (const auto& kind : {kinds[0], kinds[3]}) {
        for (int killAt = 0;; ++killAt) {
            bool completed = false;
            for (Change change : {Change::appended, Change::replaced}) {
                const fs::path folder = base / std::to_string(run++);
                fs::create_directory(folder);
                for (const auto& [name, text] : earlierSet) testing::writeFile(folder / name, text);
                const int status = saveKilledAt(folder, kind, killAt);
                ASSERT_TRUE(status == 42 || status == 0) << kind.name << " at call " << killAt << ": " << status;
                completed = status == 0;
                const std::string where = std::string(kind.name) + ", killed at call " + std::to_string(killAt) + ", " +
                                          std::to_string(static_cast<int>(change));
                const auto left = visibleContentsOf(folder);
                std::string usersText = left.at(edited);
                if (change == Change::appended) {
                    usersText += "a line the user added\n";
                    const int fd = ::open((folder / edited).c_str(), O_WRONLY | O_APPEND);
                    ASSERT_GE(fd, 0) << where;
                    ASSERT_EQ(::write(fd, "a line the user added\n", 22), 22) << where;
                    ::close(fd);
                } else if (change == Change::replaced) {
                    usersText = "the user's own rows\n";
                    testing::writeFile(folder / "r Result 1.csv.new", usersText);
                    fs::rename(folder / "r Result 1.csv.new", folder / edited);
                }
                // By a start at half of the points, by the next save at the other half.
                const bool bySave = killAt % 2 == 1;
                if (bySave) {
                    ResultFileSet next(folder);
                    ASSERT_TRUE(addText(next, "r Message.csv", "next message")) << where;
                    EXPECT_TRUE(next.commit()) << where << ": " << next.error();
                } else {
                    EXPECT_EQ(finishInterruptedResultSets(folder), std::nullopt) << where;
                }
                const auto after = visibleContentsOf(folder);
                ASSERT_TRUE(after.count(edited)) << where;
                EXPECT_EQ(after.at(edited), usersText) << where;
                EXPECT_EQ(after.at("r Result 2.csv"), earlierSet.at("r Result 2.csv")) << where;
                if (bySave) {
                    EXPECT_EQ(after.at("r Message.csv"), "next message") << where;
                }
                // The set's other names: a newest result stays; all are earlier or all later.
                const bool later = after.count("r Result 3.csv") != 0;
                for (const auto& [name, text] : laterSet) {
                    if (name == edited || (bySave && name == "r Message.csv")) continue;
                    if (left.count(name) && left.at(name) == text) {
                        EXPECT_EQ(after.count(name) ? after.at(name) : "", text) << where << ": " << name;
                    }
                    if (later) {
                        EXPECT_EQ(after.at(name), text) << where << ": " << name;
                    } else if (earlierSet.count(name)) {
                        EXPECT_EQ(after.at(name), earlierSet.at(name)) << where << ": " << name;
                    }
                }
                for (const auto& [name, text] : contentsOf(folder)) {
                    EXPECT_EQ(name.find(".cm-old-"), std::string::npos) << where << ": " << name;
                    EXPECT_EQ(name.find(".cm-result-set.cm-tmp-"), std::string::npos) << where << ": " << name;
                    EXPECT_EQ(name.find(".cm-result-set-done.cm-tmp-"), std::string::npos) << where << ": " << name;
                }
            }
            if (completed) break;
        }
    }
}

// A roll-back that cannot put an earlier file back says so; the next start puts it back, never
// completing the failed set, unless the user changed that name's file meanwhile: the change stays.
TEST(ResultFileSet, ARollBackThatCannotPutAFileBackSaysSoAndTheNextStartDoes) {
    for (bool userAppends : {false, true}) {
        const auto folder = testing::makeTempDir("stuck");
        for (const auto& [name, text] : earlierSet) testing::writeFile(folder / name, text);
        auto calls = FileSystemCalls::system();
        auto failing = std::make_shared<bool>(true);
        // The second file cannot take its name, and the first one's earlier file cannot come back.
        calls.rename = [failing](const char* from, const char* to) {
            const std::string source(from);
            const std::string target(to);
            if (*failing && ((source.find(".cm-tmp-") != std::string::npos && target.ends_with("r Result 1.csv")) ||
                             (source.find(".cm-old-") != std::string::npos && target.ends_with("r Message.csv")))) {
                errno = EIO;
                return -1;
            }
            return ::rename(from, to);
        };
        {
            ScopedFileSystemCalls fileSystem(calls);
            ResultFileSet files(folder);
            for (const auto& [name, text] : laterSet) ASSERT_TRUE(addText(files, name, text));
            EXPECT_FALSE(files.commit());
            EXPECT_NE(files.error().find("Cannot put back \"" + (folder / "r Message.csv").string() + "\""),
                      std::string::npos)
                << files.error();
            // The name still holds a whole file, and the earlier one is kept.
            EXPECT_EQ(testing::readFile(folder / "r Message.csv"), "later message");
            EXPECT_EQ(visibleContentsOf(folder).count("r Result 3.csv"), 0u);
            *failing = false;
        }
        auto expected = earlierSet;
        if (userAppends) {
            const int fd = ::open((folder / "r Message.csv").c_str(), O_WRONLY | O_APPEND);
            ASSERT_EQ(::write(fd, "\nnoted", 6), 6);
            ::close(fd);
            expected["r Message.csv"] = "later message\nnoted";
        }
        EXPECT_EQ(finishInterruptedResultSets(folder), std::nullopt) << userAppends;
        // Nothing hidden stays, but the earlier file of a name the user changed.
        EXPECT_EQ(userAppends ? visibleContentsOf(folder) : contentsOf(folder), expected) << userAppends;
    }
}

}  // namespace
}  // namespace cobblemere
