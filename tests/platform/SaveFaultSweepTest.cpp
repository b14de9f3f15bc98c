#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "LoopFileSystem.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "WithoutFilePrivileges.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemCalls.h"
#include "platform/PropertyListFile.h"
#include "platform/StaleSaveTemporaries.h"

// Every way a save writes a file, cut short at every call that changes the disk (a kill, a full
// disk, an I/O error), on the file-system answers that change what a save does: afterwards the
// name holds a whole version, old or new, a reader of a settings store parses it, and the next
// start clears only what the cut-short save left beside it.

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

constexpr int killedStatus = 77;

// Counts the calls that change the disk and cuts the chosen one short: before it is made, the
// process ends as a kill ends it, or the call fails with the chosen error.
struct Injection {
    int at = -1;  // the call's number from 0; -1: none
    bool kill = false;
    int error = 0;
    std::vector<std::string> calls;  // the calls made, in order

    bool cutShort(const char* call) {
        const int number = static_cast<int>(calls.size());
        calls.emplace_back(call);
        if (number != at) return false;
        if (kill) ::_exit(killedStatus);
        errno = error;
        return true;
    }
};

FileSystemCalls injecting(const FileSystemCalls& base, const std::shared_ptr<Injection>& injection) {
    FileSystemCalls calls = base;
    calls.open = [base, injection](const char* path, int flags, mode_t mode) {
        if ((flags & (O_WRONLY | O_RDWR | O_CREAT)) && injection->cutShort("open")) return -1;
        return base.open(path, flags, mode);
    };
    calls.write = [base, injection](int fd, const void* bytes, size_t count) -> ssize_t {
        if (injection->cutShort("write")) return -1;
        return base.write(fd, bytes, count);
    };
    calls.fsync = [base, injection](int fd) { return injection->cutShort("fsync") ? -1 : base.fsync(fd); };
    calls.fchmod = [base, injection](int fd, mode_t mode) {
        return injection->cutShort("fchmod") ? -1 : base.fchmod(fd, mode);
    };
    calls.fchown = [base, injection](int fd, uid_t owner, gid_t group) {
        return injection->cutShort("fchown") ? -1 : base.fchown(fd, owner, group);
    };
    calls.fsetxattr = [base, injection](int fd, const char* name, const void* value, size_t size, int flags) {
        return injection->cutShort("fsetxattr") ? -1 : base.fsetxattr(fd, name, value, size, flags);
    };
    calls.rename = [base, injection](const char* from, const char* to) {
        return injection->cutShort("rename") ? -1 : base.rename(from, to);
    };
    calls.renameat2 = [base, injection](const char* from, const char* to, unsigned flags) {
        return injection->cutShort("renameat2") ? -1 : base.renameat2(from, to, flags);
    };
    calls.link = [base, injection](const char* existing, const char* added) {
        return injection->cutShort("link") ? -1 : base.link(existing, added);
    };
    calls.unlink = [base, injection](const char* path) {
        return injection->cutShort("unlink") ? -1 : base.unlink(path);
    };
    return calls;
}

int refusing(int code) {
    errno = code;
    return -1;
}

// What a file system answers, where that changes what a save does.
struct Answer {
    const char* what;
    std::function<void(FileSystemCalls&)> apply;
};

const Answer answers[] = {
    {"the system's answers", [](FileSystemCalls&) {}},
    {"no owners, modes or attributes (as FAT)",
     [](FileSystemCalls& calls) {
         calls.fchown = [](int, uid_t, gid_t) { return refusing(EPERM); };
         calls.fchmod = [](int, mode_t) { return refusing(EPERM); };
         calls.fsetxattr = [](int, const char*, const void*, size_t, int) { return refusing(ENOTSUP); };
     }},
    {"no renameat2 flags and no hard links (as NFS or exFAT)",
     [](FileSystemCalls& calls) {
         calls.renameat2 = [](const char*, const char*, unsigned) { return refusing(EINVAL); };
         calls.link = [](const char*, const char*) { return refusing(EPERM); };
     }},
};

std::string lines(const char* word, std::size_t bytes) {
    std::string text;
    for (int n = 0; text.size() < bytes; ++n) text += std::string(word) + " line " + std::to_string(n) + "\n";
    return text;
}

// Larger than one read or write of a file copy (64 KiB), so that a copy cut short shows.
const std::string oldText = lines("old", 70 * 1024);
const std::string newText = lines("new", 90 * 1024);

// A file's bytes, read in one go.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

PropertyListFile::Contents storeWith(const std::string& text) {
    PropertyListFile::Contents contents;
    contents.values.emplace("LastQuery", text);
    contents.values.emplace("RecentDocuments", PropertyValue::Array{"shop.sqlite", "notes.sqlite"});
    return contents;
}

// What a name holds.
enum class Version { missing, old, updated, pipe, other };

const char* nameOf(Version version) {
    switch (version) {
    case Version::missing:
        return "nothing";
    case Version::old:
        return "the old text";
    case Version::updated:
        return "the new text";
    case Version::pipe:
        return "the named pipe";
    case Version::other:
        return "neither text whole";
    }
    return "?";
}

// One way a file can stand under the name a save writes.
struct Target {
    const char* what;
    Version before;     // what the name holds before the save
    bool store;         // a settings store, saved and read as one
    bool ordinaryUser;  // saved without root's file privileges
    bool refused;       // the save is refused, whatever happens
    // Makes what stands under docs/"name" and beside it; false when this machine cannot.
    std::function<bool(const fs::path& docs, const fs::path& other)> prepare;
    const char* judged = nullptr;      // the file written, from the run's folder, when not docs/name
    const char* secondLink = nullptr;  // another name of it, from the run's folder
};

// The system's calls, but flushing nothing: a kill keeps what the system holds unflushed, and a
// thousand flushes would only make the sweep slow.
FileSystemCalls withoutFlushing() {
    FileSystemCalls calls = FileSystemCalls::system();
    calls.fsync = [](int) { return 0; };
    return calls;
}

bool writeOld(const fs::path& file, bool store) {
    if (!store) {
        testing::writeFile(file, oldText);
        return true;
    }
    std::string error;
    ScopedFileSystemCalls quick(withoutFlushing());
    return PropertyListFile(file).save(storeWith(oldText), error);
}

const Target targets[] = {
    {"a new file", Version::missing, false, false, false, [](const fs::path&, const fs::path&) { return true; }},
    {"a file", Version::old, false, false, false,
     [](const fs::path& docs, const fs::path&) { return writeOld(docs / "name", false); }},
    {"a hard-linked script", Version::old, false, false, false,
     [](const fs::path& docs, const fs::path& other) {
         writeOld(docs / "name", false);
         fs::create_hard_link(docs / "name", other / "name");
         return true;
     },
     nullptr, "other/name"},
    {"a file with an extended attribute", Version::old, false, false, false,
     [](const fs::path& docs, const fs::path&) {
         writeOld(docs / "name", false);
         return ::setxattr((docs / "name").c_str(), "user.origin", "mailed", 6, 0) == 0;
     }},
    {"another user's file", Version::old, false, true, false,
     [](const fs::path& docs, const fs::path&) {
         writeOld(docs / "name", false);
         return ::geteuid() == 0 && ::chown((docs / "name").c_str(), 65534, 65534) == 0 &&
                ::chmod((docs / "name").c_str(), 0666) == 0;
     }},
    {"a link to a file in another folder", Version::old, false, false, false,
     [](const fs::path& docs, const fs::path& other) {
         writeOld(other / "real", false);
         fs::create_symlink("../other/real", docs / "name");
         return true;
     },
     "other/real"},
    {"a hard-linked settings store", Version::old, true, false, false,
     [](const fs::path& docs, const fs::path& other) {
         if (!writeOld(docs / "name", true)) return false;
         fs::create_hard_link(docs / "name", other / "name");
         return true;
     },
     nullptr, "other/name"},
    {"a file in a folder the user cannot write", Version::old, false, true, true,
     [](const fs::path& docs, const fs::path&) {
         writeOld(docs / "name", false);
         ::chmod((docs / "name").c_str(), 0666);
         return ::chmod(docs.c_str(), 0555) == 0;
     }},
    {"a named pipe", Version::pipe, false, false, true,
     [](const fs::path& docs, const fs::path&) { return ::mkfifo((docs / "name").c_str(), 0600) == 0; }},
};

// As a reader finds it: a store is parsed as the program parses it, never set aside.
Version versionAt(const fs::path& path, bool store) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Version::missing : Version::other;
    if (S_ISFIFO(info.st_mode)) return Version::pipe;
    if (store) {
        const auto loaded = PropertyListFile(path).load(PropertyListFile::WhenUnreadable::leave);
        if (loaded.status != PropertyListFile::LoadStatus::loaded) return Version::other;
        const auto& values = loaded.contents.values;
        if (values == storeWith(oldText).values) return Version::old;
        if (values == storeWith(newText).values) return Version::updated;
        return Version::other;
    }
    const std::string text = contentOf(path);
    return text == oldText ? Version::old : text == newText ? Version::updated : Version::other;
}

struct Outcome {
    bool saved = false;
    std::string error;
};

Outcome save(const Target& target, const fs::path& path) {
    Outcome outcome;
    if (target.store) {
        outcome.saved = PropertyListFile(path).save(storeWith(newText), outcome.error);
        return outcome;
    }
    // In three writes, as the exports and dumps write.
    AtomicFileWriter writer(path);
    const std::string_view text = newText;
    const std::size_t third = text.size() / 3;
    outcome.saved = writer.open() && writer.write(text.substr(0, third)) && writer.write(text.substr(third, third)) &&
                    writer.write(text.substr(2 * third)) && writer.commit();
    outcome.error = writer.error();
    return outcome;
}

Outcome saveWith(const Target& target, const fs::path& path, const FileSystemCalls& calls) {
    ScopedFileSystemCalls scoped(calls);
    std::optional<testing::WithoutFilePrivileges> ordinary;
    if (target.ordinaryUser) ordinary.emplace();
    return save(target, path);
}

std::set<std::string> hiddenNamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.') names.insert(entry.path().filename().string());
    return names;
}

bool someFileHolds(const fs::path& folder, const std::string& text) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && contentOf(entry.path()) == text) return true;
    return false;
}

// One run's folder: docs/ holds the name, other/ a second link or a link's target.
class Run {
public:
    Run(const fs::path& place, int number, const Target& target)
        : folder_(place / ("run" + std::to_string(number))), target_(target) {
        fs::create_directories(docs());
        fs::create_directories(folder_ / "other");
        prepared_ = target.prepare(docs(), folder_ / "other");
        type_ = fs::symlink_status(saved()).type();
    }
    ~Run() {
        ::chmod(docs().c_str(), 0755);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    bool prepared() const { return prepared_; }
    fs::path docs() const { return folder_ / "docs"; }
    fs::path saved() const { return docs() / "name"; }
    fs::path judged() const { return target_.judged ? folder_ / target_.judged : saved(); }
    Version version() const { return versionAt(judged(), target_.store); }

    // The rule after any cut: the name, and a second name of the file, hold what they held or
    // the new text, whole, and the name is what it was (a link, a pipe).
    void expectWhole(const std::string& point) const {
        const Version now = version();
        EXPECT_TRUE(whole(now)) << point << ": the name holds " << nameOf(now);
        if (target_.secondLink) {
            const Version linked = versionAt(folder_ / target_.secondLink, target_.store);
            EXPECT_TRUE(whole(linked)) << point << ": its second link holds " << nameOf(linked);
        }
        if (target_.before != Version::missing) {
            EXPECT_EQ(fs::symlink_status(saved()).type(), type_) << point;
        }
    }
    bool whole(Version version) const {
        return version == target_.before || (!target_.refused && version == Version::updated);
    }

private:
    fs::path folder_;
    const Target& target_;
    bool prepared_ = false;
    fs::file_type type_ = fs::file_type::none;
};

struct Counts {
    int kills = 0;
    int failures = 0;
    int cleared = 0;  // leftovers the next start removed
};

// Killed before the call `at`; then the user edits the file, and the program starts again.
void killAt(const Target& target, const Run& run, const FileSystemCalls& answering, int at, const std::string& point,
            Counts& counts) {
    auto injection = std::make_shared<Injection>();
    injection->at = at;
    injection->kill = true;
    const FileSystemCalls calls = injecting(answering, injection);
    const pid_t child = ::fork();
    if (child == 0) {
        saveWith(target, run.saved(), calls);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == killedStatus) << point << ": " << status;
    ++counts.kills;
    run.expectWhole(point);
    const Version version = run.version();
    // Beside the name, only the killed save's temporaries.
    const auto left = hiddenNamesIn(run.docs());
    for (const auto& name : left) {
        const auto parsed = parseSaveTemporaryName(name);
        EXPECT_TRUE(parsed && parsed->pid == child && parsed->kind == SaveTemporaryKind::written)
            << point << ": " << name;
    }
    std::string edited;
    if (version == Version::old || version == Version::updated) {
        std::ofstream(run.judged(), std::ios::app) << "-- edited\n";
        edited = contentOf(run.judged());
    }
    // The next start, on the same file system: where another machine may write, nothing this
    // young goes; in the program's own folders, what ended processes left goes, but never the
    // only whole copy of a text.
    {
        ScopedFileSystemCalls sameFileSystem(answering);
        EXPECT_EQ(removeStaleSaveTemporaries(run.docs(), LeftoverPlace::sharedFolder), 0) << point;
        EXPECT_EQ(hiddenNamesIn(run.docs()), left) << point;
        const bool newTextWholeBeside = !run.whole(version) && someFileHolds(run.docs(), newText);
        counts.cleared += removeStaleSaveTemporaries(run.docs(), LeftoverPlace::privateFolder);
        if (newTextWholeBeside) {
            EXPECT_TRUE(someFileHolds(run.docs(), newText)) << point << ": the start removed the only whole new text";
        } else {
            EXPECT_TRUE(hiddenNamesIn(run.docs()).empty()) << point;
        }
    }
    // The user's edit is kept.
    if (!edited.empty()) {
        EXPECT_TRUE(contentOf(run.judged()) == edited) << point;
    } else {
        EXPECT_EQ(nameOf(run.version()), nameOf(version)) << point;
    }
}

// The call `at` fails with `error`: the save says so, or the failure did not matter.
void failAt(const Target& target, const Run& run, const FileSystemCalls& answering, int at, int error,
            const std::string& point, Counts& counts) {
    auto injection = std::make_shared<Injection>();
    injection->at = at;
    injection->error = error;
    const Outcome outcome = saveWith(target, run.saved(), injecting(answering, injection));
    ++counts.failures;
    run.expectWhole(point);
    if (outcome.saved) {
        EXPECT_EQ(nameOf(run.version()), nameOf(Version::updated)) << point;
    } else {
        EXPECT_EQ(nameOf(run.version()), nameOf(target.before)) << point;
        EXPECT_NE(outcome.error.find(std::strerror(error)), std::string::npos) << point << ": " << outcome.error;
    }
    EXPECT_TRUE(hiddenNamesIn(run.docs()).empty()) << point;
}

void sweep(const fs::path& place, const char* placeName, std::span<const Answer> tried, Counts& counts) {
    int runNumber = 0;
    for (const auto& answer : tried) {
        FileSystemCalls answering = withoutFlushing();
        answer.apply(answering);
        for (const auto& target : targets) {
            const std::string where = std::string(placeName) + ", " + answer.what + ", " + target.what;
            // Once uncut: the calls this save makes.
            auto plain = std::make_shared<Injection>();
            {
                Run run(place, runNumber++, target);
                if (!run.prepared()) {
                    std::cout << "not tried here: " << where << "\n";
                    continue;
                }
                const Outcome outcome = saveWith(target, run.saved(), injecting(answering, plain));
                EXPECT_EQ(outcome.saved, !target.refused) << where << ": " << outcome.error;
                EXPECT_EQ(nameOf(run.version()), nameOf(target.refused ? target.before : Version::updated)) << where;
                EXPECT_TRUE(hiddenNamesIn(run.docs()).empty()) << where;
            }
            for (int at = 0; at < static_cast<int>(plain->calls.size()); ++at) {
                const std::string point = where + ", at call " + std::to_string(at) + " (" + plain->calls[at] + ")";
                {
                    const Run run(place, runNumber++, target);
                    ASSERT_TRUE(run.prepared()) << point;
                    killAt(target, run, answering, at, point + ", killed", counts);
                }
                for (const int error : {ENOSPC, EIO}) {
                    const Run run(place, runNumber++, target);
                    ASSERT_TRUE(run.prepared()) << point;
                    failAt(target, run, answering, at, error, point + ", failing with " + std::strerror(error), counts);
                }
            }
        }
    }
}

TEST(SaveFaultSweepTest, EverySaveCutShortLeavesAWholeVersionAndTheNextStartKeepsIt) {
    Counts counts;
    // tmpfs where it can be mounted, else the temporary folder's file system.
    testing::SmallFileSystem memory(64 << 20);
    sweep(memory.mounted() ? memory.path() : testing::makeTempDir("sweep"), "tmpfs", answers, counts);
    // A file system that refuses fallocate, as it answers.
    testing::LoopFileSystem ext2("ext2", 24 << 20);
    if (ext2.mounted()) {
        sweep(ext2.path(), "ext2", std::span(answers, 1), counts);
    } else {
        std::cout << "ext2 not tried: " << ext2.reason() << "\n";
    }
    std::cout << counts.kills << " kills, " << counts.failures << " failed calls, " << counts.cleared
              << " leftovers cleared by the next start\n";
    EXPECT_GT(counts.kills, 0);
}

}  // namespace
}  // namespace cobblemere
