// The rows' file of a script file's run: what cannot be read back of it shows as a row that
// says so and never changes how the run went (its error, its rows); the file keeps to a share of
// its folder's room, and gives the room back when the folder fills, while the results are shown.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "database/CMLocalDatabase.h"
#include "platform/FileSystemCalls.h"
#include "platform/Folders.h"
#include "query/QueryResultsModel.h"
#include "query/ScriptFileRun.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 4096;                          // rows a block of the rows' file holds
constexpr std::size_t kRowBytes = 24;                         // bytes a row takes in it
constexpr const char* kPrefix = "PRAGMA foreign_keys = ON;";  // as the query screen runs a script
const std::string kFailure = "no such table: nope";

// The private temporary folder, with a slash (looked up again when the runtime folder changes).
const std::string& rowsFolder() {
    static std::string runtime;
    static std::string folder;
    const char* now = std::getenv("XDG_RUNTIME_DIR");
    if (folder.empty() || runtime != (now ? now : "")) {
        runtime = now ? now : "";
        folder = Folders::temporary().string() + "/";
    }
    return folder;
}

// The files this process holds open in the private temporary folder, but for `besides`: the
// rows' file while a log keeps it.
std::vector<int> rowsFiles(const std::vector<int>& besides = {}) {
    const std::string& folder = rowsFolder();
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = fs::read_symlink(entry.path(), error);
        const int fd = std::stoi(entry.path().filename());
        if (!error && target.string().rfind(folder, 0) == 0 &&
            std::find(besides.begin(), besides.end(), fd) == besides.end())
            found.push_back(fd);
    }
    return found;
}

bool isRowsFile(int fd) {
    std::error_code error;
    const auto target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return !error && target.string().rfind(rowsFolder(), 0) == 0;
}

// The bytes the rows' files held open take.
std::uint64_t rowsFilesSize(const std::vector<int>& besides) {
    std::uint64_t size = 0;
    for (int fd : rowsFiles(besides)) {
        struct stat info {};
        if (::fstat(fd, &info) == 0) size += static_cast<std::uint64_t>(info.st_size);
    }
    return size;
}

// A script whose run gives `rows` message rows (the pragma's first), the last one failing.
std::string failingScript(std::size_t rows) {
    std::string script;
    if (rows >= 4) {
        script = "CREATE TABLE t(a);\nBEGIN;\n";
        for (std::size_t i = 0; i + 5 < rows; ++i) script += "INSERT INTO t VALUES (" + std::to_string(i) + ");\n";
        script += "COMMIT;\n";
    }
    return script + "INSERT INTO nope VALUES (1);\nINSERT INTO t VALUES ('never run');\n";
}

struct LoggedRun {
    ScriptFileRunOutcome outcome;
    std::shared_ptr<QueryResultsModel> model = std::make_shared<QueryResultsModel>();
};

LoggedRun runFile(const fs::path& dir, const std::string& name, const std::string& script) {
    const fs::path file = dir / (name + ".sql");
    testing::writeFile(file, script);
    testing::writeFile(dir / (name + ".db"), "");
    CMLocalDatabase database(dir / (name + ".db"));
    LoggedRun run;
    run.outcome = runScriptFile(database, file, kPrefix);
    EXPECT_TRUE(run.outcome.ran);
    run.model->setRunLog(run.outcome.log);
    return run;
}

std::vector<std::string> rowsOf(const QueryResultsModel& model) {
    std::vector<std::string> rows;
    for (std::int64_t row = 0; row < model.numberOfRows(0); ++row)
        rows.push_back(model.value(0, 0, row).displayText() + " | " + model.value(0, 1, row).displayText());
    return rows;
}

// What a run must tell however its rows' file fares: its error, how many rows, which screen
// opens first.
void expectSameRun(const LoggedRun& actual, const LoggedRun& expected) {
    ASSERT_TRUE(expected.outcome.error);
    ASSERT_TRUE(actual.outcome.error) << "a failed run reported as a success";
    EXPECT_EQ(actual.outcome.error->errorDescription, expected.outcome.error->errorDescription);
    EXPECT_EQ(actual.outcome.progress.statements, expected.outcome.progress.statements);
    EXPECT_EQ(actual.model->numberOfRows(0), expected.model->numberOfRows(0));
    EXPECT_EQ(actual.model->initialSegment(), expected.model->initialSegment());
}

// Reads of the rows' file fail with EIO while `failing` says so of the block read.
struct FailingReads {
    std::function<bool(std::size_t block)> failing = [](std::size_t) { return true; };
};

FileSystemCalls failingReads(const std::shared_ptr<FailingReads>& reads) {
    FileSystemCalls calls = FileSystemCalls::system();
    calls.pread = [reads](int fd, void* bytes, size_t count, off_t offset) -> ssize_t {
        if (isRowsFile(fd) && reads->failing(static_cast<std::size_t>(offset) / (kBlock * kRowBytes))) {
            errno = EIO;
            return -1;
        }
        return ::pread(fd, bytes, count, offset);
    };
    return calls;
}

// A failing statement whose row is first, in the middle or last of its block, in memory or in
// the file, with reads of the file failing all through the run and then block by block: the
// run reports that statement's error; the failing row shows it; a row that cannot be read says
// so, and every other row is as in a run whose file reads well.
TEST(ScriptRunLog, AnUnreadableRowsFileNeverTurnsAFailureIntoSuccess) {
    const fs::path dir = testing::makeTempDir("unreadablerows");
    struct Case {
        const char* what;
        std::size_t rows;
    };
    for (const Case& c : {Case{"the script's first statement fails", 2}, Case{"first of its block", kBlock + 1},
                          Case{"in the middle of its block", kBlock + kBlock / 2},
                          Case{"last of its block, in the file", 2 * kBlock}}) {
        SCOPED_TRACE(c.what);
        const std::string script = failingScript(c.rows);
        const LoggedRun expected = runFile(dir, "expected", script);
        ASSERT_EQ(expected.model->numberOfRows(0), static_cast<std::int64_t>(c.rows));
        ASSERT_EQ(expected.model->value(0, 1, static_cast<std::int64_t>(c.rows) - 1).displayText(), kFailure);
        const auto wanted = rowsOf(*expected.model);

        auto reads = std::make_shared<FailingReads>();
        ScopedFileSystemCalls scoped(failingReads(reads));
        const LoggedRun actual = runFile(dir, "actual", script);
        expectSameRun(actual, expected);

        const std::size_t blocksInFile = c.rows / kBlock;
        for (std::size_t bad = 0; bad <= blocksInFile; ++bad) {
            SCOPED_TRACE("reads fail for block " + std::to_string(bad) + (bad == blocksInFile ? " (all)" : ""));
            reads->failing = [&](std::size_t block) { return bad == blocksInFile || block == bad; };
            const auto shown = rowsOf(*actual.model);
            ASSERT_EQ(shown.size(), wanted.size());
            // Unreadable: the message rows of the failing blocks; the rows of results kept whole
            // (the pragma's, the failing statement's) are shown from memory.
            std::size_t wrong = 0;
            std::string firstWrong;
            for (std::size_t row = 0; row < shown.size(); ++row) {
                const bool unreadable =
                    row / kBlock < blocksInFile && reads->failing(row / kBlock) && row != 0 && row + 1 != shown.size();
                const bool right = unreadable ? shown[row] ==
                                                    " | This row of the results couldn’t be read: "
                                                    "Input/output error"
                                              : shown[row] == wanted[row];
                if (!right && wrong++ == 0) firstWrong = std::to_string(row) + ": " + shown[row];
            }
            EXPECT_EQ(wrong, 0u) << "first: " << firstWrong;
            EXPECT_EQ(actual.model->initialSegment(), expected.model->initialSegment());
            const auto last = actual.outcome.log->lastError();
            ASSERT_TRUE(last);
            EXPECT_EQ(last->errorDescription, kFailure);
        }
        // Once it reads again, every row is back.
        reads->failing = [](std::size_t) { return false; };
        EXPECT_EQ(rowsOf(*actual.model), wanted);
    }
}

// The room of the rows' file's folder, and writes of the rows' file that fill it.
struct Room {
    std::uint64_t free = std::uint64_t(1) << 40;  // besides the rows' file
    // Once the file has held this much, others take all the room left.
    std::uint64_t takenAt = UINT64_MAX;
    // The write after `writesLeft` writes of the file writes half its bytes and then finds the
    // folder full; negative: never.
    int writesLeft = -1;
    bool readsFail = false;
    std::uint64_t largestFile = 0;  // the most the file ever held
};

FileSystemCalls roomOf(const std::shared_ptr<Room>& room) {
    FileSystemCalls calls = FileSystemCalls::system();
    calls.fstatvfs = [room](int fd, struct statvfs* info) {
        const int done = ::fstatvfs(fd, info);
        struct stat file {};
        ::fstat(fd, &file);
        if (room->largestFile >= room->takenAt) room->free = 0;
        const auto size = static_cast<std::uint64_t>(file.st_size);
        info->f_frsize = 1;
        info->f_bavail = room->free > size ? room->free - size : 0;
        return done;
    };
    calls.write = [room](int fd, const void* bytes, size_t count) -> ssize_t {
        if (!isRowsFile(fd)) return ::write(fd, bytes, count);
        if (room->writesLeft == 0) {
            if (::write(fd, bytes, count / 2) < 0) return -1;
            errno = ENOSPC;
            return -1;
        }
        if (room->writesLeft > 0) --room->writesLeft;
        const ssize_t written = ::write(fd, bytes, count);
        struct stat info {};
        if (::fstat(fd, &info) == 0) room->largestFile = std::max<std::uint64_t>(room->largestFile, info.st_size);
        return written;
    };
    calls.pread = [room](int fd, void* bytes, size_t count, off_t offset) -> ssize_t {
        if (room->readsFail && isRowsFile(fd)) {
            errno = EIO;
            return -1;
        }
        return ::pread(fd, bytes, count, offset);
    };
    return calls;
}

// The folder fills while the rows' file grows (its first or its third write, the rows it holds
// readable or not): the run ends as where the file reads well, and the folder has its room back
// while the results are shown: no file is held, or, when its rows cannot be read back, it holds
// only them (not what the failed write added).
TEST(ScriptRunLog, AFullFolderGetsItsRoomBackAtOnce) {
    const fs::path dir = testing::makeTempDir("fullrows");
    const std::string script = failingScript(5 * kBlock + 100);
    const LoggedRun expected = runFile(dir, "expected", script);
    const auto wanted = rowsOf(*expected.model);
    const auto expectedFiles = rowsFiles();
    struct Case {
        const char* what;
        int writesLeft;
        bool readsFail;
    };
    for (const Case& c : {Case{"full at the first write", 0, false}, Case{"full at the third write", 2, false},
                          Case{"full at the third write, the file unreadable", 2, true}}) {
        SCOPED_TRACE(c.what);
        auto room = std::make_shared<Room>();
        room->writesLeft = c.writesLeft;
        room->readsFail = c.readsFail;
        ScopedFileSystemCalls scoped(roomOf(room));
        const LoggedRun actual = runFile(dir, "actual", script);
        expectSameRun(actual, expected);
        const auto held = rowsFiles(expectedFiles);
        if (!c.readsFail) {
            EXPECT_TRUE(held.empty()) << "the rows' file still takes room in the folder";
            EXPECT_EQ(rowsOf(*actual.model), wanted);
            continue;
        }
        ASSERT_EQ(held.size(), 1u);
        struct stat info {};
        ASSERT_EQ(::fstat(held[0], &info), 0);
        EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), 2 * kBlock * kRowBytes);
        room->readsFail = false;
        EXPECT_EQ(rowsOf(*actual.model), wanted);
    }
    EXPECT_TRUE(rowsFiles(expectedFiles).empty()) << "the file goes with its log";
}

// Whatever room the folder has, the rows' file never holds more than a quarter of it; when
// others take the room meanwhile, the file is given back at its next block or when the run
// ends. The rows are right in every case.
TEST(ScriptRunLog, TheRowsFileKeepsToAShareOfItsFolder) {
    const fs::path dir = testing::makeTempDir("sharerows");
    const std::string script = failingScript(4 * kBlock + 7);
    // Its rows stay in memory: the quarter is shared by every log, and this one's file would
    // count against it.
    const LoggedRun expected = [&] {
        auto none = std::make_shared<Room>();
        none->free = 0;
        ScopedFileSystemCalls scoped(roomOf(none));
        return runFile(dir, "expected", script);
    }();
    const auto wanted = rowsOf(*expected.model);
    const auto expectedFiles = rowsFiles();
    const std::uint64_t block = kBlock * kRowBytes;
    struct Case {
        const char* what;
        std::uint64_t free;
        std::uint64_t takenAt;
        std::uint64_t largest;  // what the file held at most
        std::uint64_t heldAfter;
    };
    for (const Case& c :
         {Case{"no room", 0, UINT64_MAX, 0, 0}, Case{"room for less than four blocks", 4 * block - 1, UINT64_MAX, 0, 0},
          Case{"room for eight blocks and a little", 8 * block + 100, UINT64_MAX, 2 * block, 2 * block},
          Case{"plenty of room", std::uint64_t(1) << 40, UINT64_MAX, 4 * block, 4 * block},
          Case{"others take the room at two blocks", std::uint64_t(1) << 40, 2 * block, 2 * block, 0},
          Case{"others take the room after the last block", std::uint64_t(1) << 40, 4 * block, 4 * block, 0}}) {
        SCOPED_TRACE(c.what);
        auto room = std::make_shared<Room>();
        room->free = c.free;
        room->takenAt = c.takenAt;
        ScopedFileSystemCalls scoped(roomOf(room));
        const LoggedRun actual = runFile(dir, "actual", script);
        expectSameRun(actual, expected);
        EXPECT_EQ(room->largestFile, c.largest);
        EXPECT_EQ(rowsFilesSize(expectedFiles), c.heldAfter);
        EXPECT_EQ(rowsOf(*actual.model), wanted);
    }
}

// Sets an environment variable while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

bool othersCanWrite(const fs::path& folder) {
    bool written = false;
    {
        std::ofstream out(folder / "other");
        out << std::string(4096, 'x');
        out.close();
        written = out.good();
    }
    std::error_code error;
    written = written && fs::file_size(folder / "other", error) == 4096;
    fs::remove(folder / "other", error);
    return written;
}

// Writes into the folder until it is full, as another program may.
void fill(const fs::path& folder) {
    std::ofstream filler(folder / "filler");
    const std::string chunk(4096, 'f');
    while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
    }
}

// The runtime folder on a real small memory-backed file system, as a desktop has it: another
// program can write there all through a long run and while its results are shown, also after it
// filled the folder while the rows' file was growing.
TEST(ScriptRunLog, ARunLeavesRoomInASmallRuntimeFolder) {
    const fs::path dir = testing::makeTempDir("smallruntime");
    const std::string script = failingScript(20000);
    const LoggedRun expected = runFile(dir, "expected", script);
    const auto wanted = rowsOf(*expected.model);
    struct Case {
        const char* what;
        std::size_t bytes;
        bool filledByOthers;  // just before the file's third write
    };
    for (const Case& c :
         {Case{"200 KiB", 200 * 1024, false}, Case{"4 MiB, filled by another program", 4 << 20, true}}) {
        SCOPED_TRACE(c.what);
        testing::SmallFileSystem runtime(c.bytes);
        if (!runtime.mounted()) GTEST_SKIP() << runtime.reason();
        ::chmod(runtime.path().c_str(), 0700);
        ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path().string());
        int writes = 0;
        FileSystemCalls calls = FileSystemCalls::system();
        calls.write = [&](int fd, const void* bytes, size_t count) {
            if (isRowsFile(fd) && ++writes == 3 && c.filledByOthers) fill(runtime.path());
            return ::write(fd, bytes, count);
        };
        ScopedFileSystemCalls scoped(calls);
        bool othersWrote = true;
        LoggedRun actual;
        {
            const fs::path file = dir / "s.sql";
            testing::writeFile(file, script);
            testing::writeFile(dir / "s.db", "");
            CMLocalDatabase database(dir / "s.db");
            actual.outcome = runScriptFile(database, file, kPrefix, [&](const ScriptFileRunProgress&) {
                othersWrote = othersWrote && (c.filledByOthers || othersCanWrite(runtime.path()));
            });
            actual.model->setRunLog(actual.outcome.log);
        }
        expectSameRun(actual, expected);
        EXPECT_TRUE(othersWrote);
        EXPECT_GE(writes, c.filledByOthers ? 3 : 0);
        EXPECT_TRUE(othersCanWrite(runtime.path())) << "the folder is left full while the results are shown";
        EXPECT_EQ(rowsOf(*actual.model), wanted);
        actual = {};
    }
}

// Several runs whose results all stay open, in one small runtime folder: together their rows'
// files hold at most a quarter of it, so the desktop's other programs keep their room however
// many results are shown.
TEST(ScriptRunLog, RunsWhoseResultsStayOpenTogetherLeaveTheRuntimeFolderItsRoom) {
    const fs::path dir = testing::makeTempDir("openruns");
    const std::string script = failingScript(30000);
    const LoggedRun expected = runFile(dir, "expected", script);
    const auto wanted = rowsOf(*expected.model);
    testing::SmallFileSystem runtime(4 << 20);
    if (!runtime.mounted()) GTEST_SKIP() << runtime.reason();
    ::chmod(runtime.path().c_str(), 0700);
    ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path().string());
    std::vector<LoggedRun> open;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        open.push_back(runFile(dir, "run" + std::to_string(run), script));
        expectSameRun(open.back(), expected);
        struct statvfs space {};
        ASSERT_EQ(::statvfs(runtime.path().c_str(), &space), 0);
        EXPECT_GE(4 * space.f_bavail, 3 * space.f_blocks)
            << "of " << space.f_blocks << " blocks, " << space.f_bavail << " are free";
    }
    for (const LoggedRun& run : open) EXPECT_EQ(rowsOf(*run.model), wanted);
}

}  // namespace
}  // namespace cobblemere
