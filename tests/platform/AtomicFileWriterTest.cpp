#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <filesystem>
#include <set>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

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
        const std::string text = std::string("written through ") + c.link;
        EXPECT_EQ(AtomicFileWriter::writeFile(link, text), std::nullopt) << c.link;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << c.link;
        EXPECT_EQ(testing::readFile(c.target), text) << c.link;
    }
    EXPECT_EQ(modeOf(dotfiles / "settings.json"), 0640u);
    EXPECT_EQ(namesIn(dotfiles), (std::set<std::string>{"new.json", "settings.json"}));

    // Links that go round: an error, and nothing written.
    fs::create_symlink("b", folder / "config" / "a");
    fs::create_symlink("a", folder / "config" / "b");
    const auto error = AtomicFileWriter::writeFile(folder / "config" / "a", "x");
    ASSERT_TRUE(error);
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
             calls.write = [first](int fd, const void* bytes, size_t count) -> ssize_t {
                 if (*first) {
                     *first = false;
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
             calls.open = [](const char*, int, mode_t) {
                 errno = EROFS;
                 return -1;
             };
         }},
    };
    const auto folder = testing::makeTempDir("fails");
    const auto file = folder / "shop.sql";
    for (const auto& c : cases) {
        testing::writeFile(file, "the old script, whole");
        auto calls = FileSystemCalls::system();
        c.refuse(calls);
        std::optional<std::string> error;
        {
            ScopedFileSystemCalls refusing(calls);
            error = AtomicFileWriter::writeFile(file, std::string(100000, 'n'));
        }
        ASSERT_TRUE(error) << c.step;
        EXPECT_EQ(*error, "Cannot write " + file.string() + ": " + std::strerror(c.error)) << c.step;
        EXPECT_EQ(testing::readFile(file), "the old script, whole") << c.step;
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"shop.sql"}) << c.step;
    }
    // A folder of the name is left alone.
    fs::create_directory(folder / "dir.sql");
    EXPECT_TRUE(AtomicFileWriter::writeFile(folder / "dir.sql", "x"));
    EXPECT_TRUE(fs::is_directory(folder / "dir.sql"));
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"dir.sql", "shop.sql"}));
}

TEST(AtomicFileWriterTest, TheFolderIsFlushedAfterTheRename) {
    const auto folder = testing::makeTempDir("order");
    auto steps = std::make_shared<std::vector<std::string>>();
    auto calls = FileSystemCalls::system();
    calls.fsync = [steps](int fd) {
        struct stat info {};
        ::fstat(fd, &info);
        steps->push_back(S_ISDIR(info.st_mode) ? "fsync folder" : "fsync file");
        return ::fsync(fd);
    };
    calls.rename = [steps](const char* from, const char* to) {
        steps->push_back("rename");
        return ::rename(from, to);
    };
    ScopedFileSystemCalls recording(calls);
    EXPECT_EQ(AtomicFileWriter::writeFile(folder / "a.csv", "1,2\n"), std::nullopt);
    EXPECT_EQ(*steps, (std::vector<std::string>{"fsync file", "rename", "fsync folder"}));
}

TEST(AtomicFileWriterTest, TheTemporaryIsOneHiddenNameOfThisProcessThatFitsTheFolder) {
    const auto folder = testing::makeTempDir("names");
    for (std::size_t length : {std::size_t{5}, std::size_t{200}, std::size_t{255}}) {
        const std::string name = std::string(length - 4, 'n') + ".sql";
        AtomicFileWriter writer(folder / name);
        ASSERT_TRUE(writer.open()) << length << " " << writer.error();
        ASSERT_TRUE(writer.write("x"));
        const auto names = namesIn(folder);
        ASSERT_EQ(names.size(), 1u);
        const auto parsed = parseSaveTemporaryName(*names.begin());
        ASSERT_TRUE(parsed) << *names.begin();
        EXPECT_EQ(names.begin()->front(), '.');
        EXPECT_EQ(parsed->kind, SaveTemporaryKind::written);
        EXPECT_EQ(parsed->pid, static_cast<long>(::getpid()));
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
        AtomicFileWriter writer(folder / "dropped.sql");
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("x"));
    }
    EXPECT_TRUE(namesIn(folder).empty());
    // Names that only look alike are not the program's.
    for (const char* other : {"s.sql.cm-tmp-12-0", ".s.sql.cm-tmp-12", ".s.sql.cm-tmp-x-0", ".cm-tmp-12-0",
                              ".s.sql.cm-tmp-12-0a", ".standard.json.Ab12Cd"})
        EXPECT_FALSE(parseSaveTemporaryName(other)) << other;
    const auto old = parseSaveTemporaryName(".s.sql.cm-old-12-3");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->kind, SaveTemporaryKind::setAside);
    EXPECT_EQ(old->pid, 12);
    EXPECT_EQ(old->name, "s.sql");
}

}  // namespace
}  // namespace cobblemere
