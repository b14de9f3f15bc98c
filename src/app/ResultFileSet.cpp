#include "app/ResultFileSet.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/FileSystemCalls.h"
#include "platform/RenameWithoutReplacing.h"
#include "platform/SaveProcess.h"
#include "platform/StaleSaveTemporaries.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

using Identity = ResultFileSet::Identity;
using Placement = ResultFileSet::Placement;

std::atomic<unsigned> nameCounter{0};

// The records of this process's sets that are still being saved or rolled back.
struct ActiveRecords {
    std::mutex mutex;
    std::set<fs::path> paths;
};

ActiveRecords& activeRecords() {
    static ActiveRecords* records = new ActiveRecords;  // never destroyed: saves may run at exit
    return *records;
}

void setActive(const fs::path& record, bool active) {
    std::lock_guard lock(activeRecords().mutex);
    if (active)
        activeRecords().paths.insert(record);
    else
        activeRecords().paths.erase(record);
}

// Whether the save that wrote a record can no longer be running: its process ended, it is
// this process but no set of it is busy with the record (its roll-back failed earlier), or
// the record is older than any save can take.
bool recordAbandoned(const fs::path& path, const std::optional<SaveProcess>& process) {
    if (process) {
        const SaveProcess self = SaveProcess::current();
        if (process->machine == self.machine && process->pid == self.pid && process->startTime == self.startTime) {
            std::lock_guard lock(activeRecords().mutex);
            return activeRecords().paths.count(path) == 0;
        }
        if (saveProcessEnded(*process)) return true;
    }
    return oldEnoughToBeStale(path.string());
}

// A set being placed, and one whose roll-back failed: the first is completed by the next save,
// the second undone.
constexpr std::string_view recordHeader = "cobblemere result set\n";
constexpr std::string_view undoRecordHeader = "cobblemere result set to undo\n";
constexpr std::string_view recordEnd = "end\n";

Identity identityOf(const struct stat& info) {
    return Identity{info.st_dev, info.st_ino, info.st_size,
                    static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

// The file a name holds; nothing when the name is free; errno set when it cannot be told.
std::optional<Identity> identityOf(const fs::path& path, bool& unknown) {
    struct stat info {};
    unknown = false;
    if (::lstat(path.c_str(), &info) == 0) return identityOf(info);
    unknown = errno != ENOENT;
    return std::nullopt;
}

std::string identityText(const std::optional<Identity>& identity) {
    if (!identity) return {};
    return std::to_string(identity->device) + ":" + std::to_string(identity->inode) + ":" +
           std::to_string(identity->size) + ":" + std::to_string(identity->modified);
}

// "device:inode:size:modified"; a record of an earlier version gives device and inode only,
// and such a file is never taken for one on the disk.
std::optional<Identity> identityFromText(std::string_view text, bool& valid) {
    valid = true;
    if (text.empty()) return std::nullopt;
    long long numbers[4] = {0, 0, -1, -1};
    std::size_t count = 0;
    std::size_t at = 0;
    for (; valid && at <= text.size() && count < 4; ++count) {
        std::size_t end = text.find(':', at);
        if (end == std::string_view::npos) end = text.size();
        // Device and inode are unsigned; a time before 1970 is negative.
        unsigned long long number = 0;
        long long signedNumber = 0;
        valid = count < 2 ? std::from_chars(text.data() + at, text.data() + end, number).ec == std::errc{}
                          : std::from_chars(text.data() + at, text.data() + end, signedNumber).ec == std::errc{};
        numbers[count] = count < 2 ? static_cast<long long>(number) : signedNumber;
        at = end + 1;
    }
    valid = valid && at > text.size() && (count == 2 || count == 4);
    return Identity{static_cast<dev_t>(numbers[0]), static_cast<ino_t>(numbers[1]), static_cast<off_t>(numbers[2]),
                    numbers[3]};
}

// The record: a header, the saving process, then five fields per file, each ended by a NUL
// (names may hold any byte but NUL), then an end mark, so a record cut short is known.
std::string recordText(const std::vector<Placement>& placements, bool undo = false) {
    std::string text(undo ? undoRecordHeader : recordHeader);
    text += SaveProcess::current().text() + "\n";
    for (const auto& placement : placements) {
        for (const std::string& field :
             {placement.target.string(), placement.temporary.string(), placement.aside.string(),
              identityText(placement.replaced), identityText(placement.written)}) {
            text += field;
            text += '\0';
        }
    }
    text += recordEnd;
    return text;
}

struct Record {
    std::optional<SaveProcess> process;
    std::vector<Placement> placements;
    bool whole = false;
    bool undo = false;
};

Record parseRecord(const std::string& text) {
    Record record;
    record.undo = std::string_view(text).starts_with(undoRecordHeader);
    const std::string_view header = record.undo ? undoRecordHeader : recordHeader;
    if (!std::string_view(text).starts_with(header)) return record;
    const std::size_t lineEnd = text.find('\n', header.size());
    if (lineEnd == std::string::npos) return record;
    record.process = SaveProcess::fromText(std::string_view(text).substr(header.size(), lineEnd - header.size()));
    if (!std::string_view(text).ends_with(recordEnd)) return record;
    std::vector<std::string> fields;
    std::size_t at = lineEnd + 1;
    const std::size_t end = text.size() - recordEnd.size();
    while (at < end) {
        const std::size_t nul = text.find('\0', at);
        if (nul == std::string::npos || nul >= end) return record;
        fields.emplace_back(text, at, nul - at);
        at = nul + 1;
    }
    if (fields.size() % 5 != 0) return record;
    for (std::size_t i = 0; i < fields.size(); i += 5) {
        Placement placement;
        placement.target = fields[i];
        placement.temporary = fields[i + 1];
        placement.aside = fields[i + 2];
        bool valid = true;
        bool writtenValid = true;
        placement.replaced = identityFromText(fields[i + 3], valid);
        placement.written = identityFromText(fields[i + 4], writtenValid);
        if (!valid || !writtenValid || placement.target.empty() || placement.temporary.empty()) return record;
        record.placements.push_back(std::move(placement));
    }
    record.whole = true;
    return record;
}

std::optional<std::string> readWholeFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    if (n < 0) return std::nullopt;
    return text;
}

// Writes a new file through the file system calls in use and flushes it; false with errno.
bool writeNewFile(const fs::path& path, std::string_view bytes, mode_t mode) {
    const auto calls = fileSystemCalls();
    const int fd = calls->open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool written = true;
    while (written && !bytes.empty()) {
        const ssize_t n = calls->write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            written = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (written && calls->fsync(fd) != 0) written = false;
    const int code = errno;
    if (::close(fd) != 0 && written) return false;
    errno = code;
    return written;
}

// Where a killed process can no longer be told from its temporary's name: the record's.
fs::path recordPath(const fs::path& folder, bool completed, long pid, unsigned number) {
    return folder / saveTemporaryName(std::string(completed ? completedSaveSetRecordName : saveSetRecordName),
                                      SaveTemporaryKind::written, pid, number);
}

void syncFoldersOf(const fs::path& folder, const std::vector<Placement>& placements) {
    std::set<fs::path> folders{folder};
    for (const auto& placement : placements) folders.insert(placement.target.parent_path());
    for (const auto& each : folders) syncFolder(each);
}

std::string cannotPutBack(const fs::path& target, int code) {
    return "Cannot put back \"" + target.string() + "\": " + std::strerror(code ? code : EIO);
}

std::string cannotPlace(const fs::path& target, int code) {
    return "Cannot complete \"" + target.string() + "\": " + std::strerror(code ? code : EIO);
}

// Removes a set's temporary unless another file has taken its name since.
bool removeTemporary(const Placement& placement) {
    bool unknown = false;
    const auto temporary = identityOf(placement.temporary, unknown);
    if (unknown) return false;
    if (!temporary || !placement.written || temporary->device != placement.written->device ||
        temporary->inode != placement.written->inode)
        return true;
    return fileSystemCalls()->unlink(placement.temporary.c_str()) == 0 || errno == ENOENT;
}

// Undoes the placements of a set that did not complete, last first: each name gets its
// earlier file back (renamed over the new one, so it always holds a whole file), names that
// were free are freed again, and the set's temporaries go. A name that holds neither the set's
// file as the set wrote it nor the earlier one was changed since (the user's edit, another
// save): it is left alone, and its earlier file too.
std::optional<std::string> undoPlacements(const std::vector<Placement>& placements) {
    const auto calls = fileSystemCalls();
    std::string problems;
    auto report = [&problems](const fs::path& target, int code) {
        if (!problems.empty()) problems += "; ";
        problems += cannotPutBack(target, code);
    };
    for (auto it = placements.rbegin(); it != placements.rend(); ++it) {
        bool unknown = false;
        const auto current = identityOf(it->target, unknown);
        if (unknown) {
            report(it->target, errno);
            continue;
        }
        if (!it->aside.empty()) {
            const auto aside = identityOf(it->aside, unknown);
            if (unknown) {
                report(it->target, errno);
                continue;
            }
            if (aside) {
                if (!current) {
                    if (renameWithoutReplacing(it->aside, it->target) != 0) report(it->target, errno);
                } else if (current == it->written) {
                    if (calls->rename(it->aside.c_str(), it->target.c_str()) != 0) report(it->target, errno);
                } else if (current == aside || current == it->replaced) {
                    // The earlier file still has its name: its second name goes.
                    if (calls->unlink(it->aside.c_str()) != 0 && errno != ENOENT) report(it->target, errno);
                }
            }
        } else if (current && current == it->written) {
            if (calls->unlink(it->target.c_str()) != 0 && errno != ENOENT) report(it->target, errno);
        }
        if (!removeTemporary(*it)) report(it->temporary, errno);
    }
    if (problems.empty()) return std::nullopt;
    return problems;
}

// Clears what a set that completed left: the earlier files' second names and its temporaries.
std::optional<std::string> clearCompleted(const std::vector<Placement>& placements) {
    const auto calls = fileSystemCalls();
    for (const auto& placement : placements) {
        if (!placement.aside.empty() && calls->unlink(placement.aside.c_str()) != 0 && errno != ENOENT)
            return "Cannot remove \"" + placement.aside.string() + "\": " + std::strerror(errno);
        if (!removeTemporary(placement))
            return "Cannot remove \"" + placement.temporary.string() + "\": " + std::strerror(errno);
    }
    return std::nullopt;
}

// Completes the placements of a set stopped while its files took their names (each new file was
// whole on the disk before the first took its name): a name that still holds what it held when
// the set began gets its new file; a name whose file changed since keeps it, and the new file
// is dropped. Then the set is cleared as a completed one.
std::optional<std::string> completePlacements(const std::vector<Placement>& placements) {
    const auto calls = fileSystemCalls();
    std::string problems;
    for (const auto& placement : placements) {
        bool unknown = false;
        const auto temporary = identityOf(placement.temporary, unknown);
        if (unknown || !temporary || temporary != placement.written) {
            if (unknown) problems += (problems.empty() ? "" : "; ") + cannotPlace(placement.target, errno);
            continue;  // placed already, or gone
        }
        const auto current = identityOf(placement.target, unknown);
        int placed = 0;
        if (unknown)
            placed = -1;
        else if (!current && !placement.replaced)
            placed = renameWithoutReplacing(placement.temporary, placement.target);
        else if (current && current == placement.replaced)
            placed = calls->rename(placement.temporary.c_str(), placement.target.c_str());
        if (placed != 0) problems += (problems.empty() ? "" : "; ") + cannotPlace(placement.target, errno);
    }
    if (!problems.empty()) return problems;
    return clearCompleted(placements);
}

}  // namespace

ResultFileSet::~ResultFileSet() {
    if (!committed_) rollBack();
}

bool ResultFileSet::fail(int code) {
    error_ = std::strerror(code ? code : EIO);
    failed_ = true;
    if (auto problem = rollBack()) error_ += "; " + *problem;
    return false;
}

bool ResultFileSet::add(const std::string& name, const std::function<bool(const Sink&)>& produce) {
    if (failed_ || committed_) return false;
    Entry& entry = entries_.emplace_back(Entry{AtomicFileWriter(folder_ / name), {}});
    AtomicFileWriter& writer = entry.writer;
    if (!writer.open()) return fail(writer.errorCode());
    bool writeFailed = false;
    const bool produced = produce([&](std::string_view piece) {
        if (writer.write(piece)) return true;
        writeFailed = true;
        return false;
    });
    const int produceError = errno;
    if (writeFailed) return fail(writer.errorCode());
    if (!produced) return fail(produceError);
    // The bytes are on the disk before any file takes its name.
    if (!writer.finish()) return fail(writer.errorCode());
    return true;
}

// Gives the file a placement replaces a second, hidden name, so the name itself is never
// without a whole file: a hard link, or where the file system has none, a flushed copy that
// takes the hidden name only when whole.
bool ResultFileSet::setAside(const Placement& placement) {
    const auto calls = fileSystemCalls();
    if (calls->link(placement.target.c_str(), placement.aside.c_str()) == 0) return true;
    if (errno != EPERM && errno != EMLINK && !fileSystemRefusesCall(errno)) return false;
    struct stat info {};
    if (::stat(placement.target.c_str(), &info) != 0) return false;
    const auto bytes = readWholeFile(placement.target);
    if (!bytes) return false;
    const fs::path copy = placement.target.parent_path() /
                          saveTemporaryName(placement.target.filename().string(), SaveTemporaryKind::written,
                                            static_cast<long>(::getpid()), nameCounter++);
    if (!writeNewFile(copy, *bytes, info.st_mode & 07777)) {
        const int code = errno;
        calls->unlink(copy.c_str());
        errno = code;
        return false;
    }
    if (renameWithoutReplacing(copy, placement.aside) == 0) return true;
    const int code = errno;
    calls->unlink(copy.c_str());
    errno = code;
    return false;
}

bool ResultFileSet::commit() {
    if (failed_ || committed_) return false;
    if (auto problem = finishInterruptedResultSets(folder_)) {
        error_ = *problem;
        failed_ = true;
        rollBack();
        return false;
    }
    const long pid = static_cast<long>(::getpid());
    std::vector<Placement> placements;
    for (auto& entry : entries_) {
        Placement& placement = entry.placement;
        placement.target = entry.writer.target();
        placement.temporary = entry.writer.temporary();
        struct stat info {};
        if (::lstat(placement.temporary.c_str(), &info) != 0) return fail(errno);
        placement.written = identityOf(info);
        if (::lstat(placement.target.c_str(), &info) == 0) {
            // Only a file is replaced; a folder of the same name is left alone.
            if (!S_ISREG(info.st_mode)) return fail(S_ISDIR(info.st_mode) ? EISDIR : EEXIST);
            placement.replaced = identityOf(info);
            placement.aside =
                placement.target.parent_path() / saveTemporaryName(placement.target.filename().string(),
                                                                   SaveTemporaryKind::setAside, pid, nameCounter++);
        } else if (errno != ENOENT) {
            return fail(errno);
        }
        placements.push_back(placement);
    }
    // The record is on the disk before anything is set aside or placed.
    const unsigned number = nameCounter++;
    const fs::path record = recordPath(folder_, false, pid, number);
    // Written whole under a name of its own first: a record is never found half-written.
    const fs::path draft =
        folder_ / saveTemporaryName(std::string(saveSetRecordName) + "-draft", SaveTemporaryKind::written, pid, number);
    setActive(record, true);
    if (!writeNewFile(draft, recordText(placements), S_IRUSR | S_IWUSR) ||
        fileSystemCalls()->rename(draft.c_str(), record.c_str()) != 0) {
        setActive(record, false);
        const int code = errno;
        fileSystemCalls()->unlink(draft.c_str());
        return fail(code);
    }
    record_ = record;
    syncFolder(folder_);
    for (const auto& placement : placements)
        if (!placement.aside.empty() && !setAside(placement)) return fail(errno);
    syncFoldersOf(folder_, placements);
    const auto calls = fileSystemCalls();
    for (auto& entry : entries_) {
        const Placement& placement = entry.placement;
        // Renamed over an earlier file in one step; a free name is taken only while still free.
        const int placed = placement.aside.empty()
                               ? renameWithoutReplacing(placement.temporary, placement.target)
                               : calls->rename(placement.temporary.c_str(), placement.target.c_str());
        if (placed != 0) return fail(errno);
        entry.writer.release();
    }
    syncFoldersOf(folder_, placements);
    // Complete: from here on, a set cut short is cleared, not undone.
    const fs::path completed = recordPath(folder_, true, pid, number);
    setActive(completed, true);
    if (calls->rename(record.c_str(), completed.c_str()) != 0) {
        setActive(completed, false);
        return fail(errno);
    }
    setActive(record, false);
    record_.clear();
    committed_ = true;
    syncFolder(folder_);
    if (!clearCompleted(placements) && calls->unlink(completed.c_str()) == 0) syncFoldersOf(folder_, placements);
    setActive(completed, false);
    return true;
}

std::optional<std::string> ResultFileSet::rollBack() {
    std::optional<std::string> problem;
    if (!record_.empty()) {
        std::vector<Placement> placements;
        for (const auto& entry : entries_) placements.push_back(entry.placement);
        // Marked first, so that a roll-back cut short or failed is undone later, not completed.
        const fs::path draft =
            folder_ / saveTemporaryName(std::string(saveSetRecordName) + "-draft", SaveTemporaryKind::written,
                                        static_cast<long>(::getpid()), nameCounter++);
        if (!writeNewFile(draft, recordText(placements, true), S_IRUSR | S_IWUSR) ||
            fileSystemCalls()->rename(draft.c_str(), record_.c_str()) != 0)
            fileSystemCalls()->unlink(draft.c_str());
        problem = undoPlacements(placements);
        // The record stays while an earlier file is not back, for the next save or start.
        if (!problem) fileSystemCalls()->unlink(record_.c_str());
        setActive(record_, false);
        record_.clear();
    }
    entries_.clear();
    syncFolder(folder_);
    return problem;
}

std::optional<std::string> finishInterruptedResultSets(const fs::path& folder) {
    std::vector<fs::path> records;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (auto it = fs::begin(entries); !error && it != fs::end(entries); it.increment(error)) {
        const auto parsed = parseSaveTemporaryName(it->path().filename().string());
        if (parsed && parsed->kind == SaveTemporaryKind::written &&
            (parsed->name == saveSetRecordName || parsed->name == completedSaveSetRecordName))
            records.push_back(it->path());
    }
    std::string problems;
    for (const auto& path : records) {
        const auto text = readWholeFile(path);
        if (!text) continue;  // gone meanwhile, or not ours to read
        const Record record = parseRecord(*text);
        if (!recordAbandoned(path, record.process)) continue;
        std::optional<std::string> problem;
        // A record cut short was written before anything was set aside: nothing to do.
        if (record.whole) {
            const bool completed = parseSaveTemporaryName(path.filename().string())->name == completedSaveSetRecordName;
            problem = completed     ? clearCompleted(record.placements)
                      : record.undo ? undoPlacements(record.placements)
                                    : completePlacements(record.placements);
        }
        if (problem) {
            if (!problems.empty()) problems += "; ";
            problems += *problem;
            continue;
        }
        fileSystemCalls()->unlink(path.c_str());
        syncFoldersOf(folder, record.placements);
    }
    if (problems.empty()) return std::nullopt;
    return problems;
}

}  // namespace cobblemere
