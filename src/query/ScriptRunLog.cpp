#include "query/ScriptRunLog.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/FileSystemCalls.h"
#include "platform/Folders.h"
#include "platform/LocalizedString.h"
#include "query/QueryResultsModel.h"

namespace cobblemere {

namespace {

// Rows kept in memory before they go to the rows' file, and read back together.
constexpr std::size_t kRowsPerBlock = 4096;

// The rows' files hold at most a quarter of the room their file system has for them (what they
// hold and what is free), checked at each block: the private temporary folder is mostly in the
// runtime folder, a small memory-backed one that the desktop's other programs share, and they
// must never find it full because of a run. The quarter is shared by every log of the program,
// so runs whose results stay open never take more together.
constexpr std::uint64_t kShareOfRoom = 4;

// What the rows' files of all logs hold now.
std::atomic<std::uint64_t> heldByAllLogs{0};

// A file of no name in the program's private temporary folder, gone when closed; -1 when none
// can be made.
int makeAnonymousFile(const FileSystemCalls& calls) {
    std::filesystem::path folder;
    try {
        folder = Folders::temporary();
    } catch (const std::exception&) {
        return -1;  // the rows stay in memory
    }
    int fd = calls.open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = (folder / "cobblemere-script-run-XXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

// Writes at the file's end, where the last write ended.
bool writeAll(const FileSystemCalls& calls, int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = calls.write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// False, and why, when the bytes cannot all be read.
bool readAll(int fd, void* data, std::size_t size, off_t offset, std::string& failure) {
    const auto calls = fileSystemCalls();
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = calls->pread(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            failure = localizedString("the file is shorter than what was written to it");
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace

ScriptRunLog::ScriptRunLog(std::filesystem::path file) : file_(std::move(file)) {}

ScriptRunLog::~ScriptRunLog() {
    if (fd_ >= 0) ::close(fd_);
    if (rowsFd_ >= 0) {
        ::close(rowsFd_);
        heldByAllLogs -= spilled_ * sizeof(Row);
    }
}

void ScriptRunLog::spillRows() {
    const auto calls = fileSystemCalls();
    if (rowsFd_ < 0) rowsFd_ = makeAnonymousFile(*calls);
    if (rowsFd_ < 0) {
        spills_ = false;  // the rows stay in memory
        return;
    }
    const auto share = shareOfRoom(*calls);
    const std::uint64_t held = heldByAllLogs.load();
    if (!share || (spilled_ > 0 && held > *share)) {
        unspill();  // its room is not known, or others have taken it meanwhile
        return;
    }
    const std::uint64_t bytes = rows_.size() * sizeof(Row);
    if (held + bytes > *share) return;  // the rows wait in memory for room
    if (!writeAll(*calls, rowsFd_, rows_.data(), bytes)) {
        unspill();  // the folder is full, or failing
        return;
    }
    heldByAllLogs += bytes;
    spilled_ += rows_.size();
    rows_.clear();
}

std::optional<std::uint64_t> ScriptRunLog::shareOfRoom(const FileSystemCalls& calls) const {
    struct statvfs space {};
    if (calls.fstatvfs(rowsFd_, &space) != 0) return std::nullopt;
    return (heldByAllLogs.load() + static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize) / kShareOfRoom;
}

void ScriptRunLog::end() {
    if (rowsFd_ < 0) return;
    const auto share = shareOfRoom(*fileSystemCalls());
    if (!share || spilled_ == 0 || heldByAllLogs.load() > *share) unspill();
}

void ScriptRunLog::unspill() {
    spills_ = false;
    if (rowsFd_ < 0) return;
    std::vector<Row> all(spilled_ + rows_.size());
    std::string failure;
    if (readAll(rowsFd_, all.data(), spilled_ * sizeof(Row), 0, failure)) {
        std::copy(rows_.begin(), rows_.end(), all.begin() + static_cast<std::ptrdiff_t>(spilled_));
        rows_ = std::move(all);
        heldByAllLogs -= spilled_ * sizeof(Row);
        spilled_ = 0;
        ::close(rowsFd_);
        rowsFd_ = -1;
        readBlock_ = {};
        readBlockStart_ = kNoBlock;
        return;
    }
    // Its rows can be had only from the file: it stays, without what a failed write added.
    if (::ftruncate(rowsFd_, static_cast<off_t>(spilled_ * sizeof(Row))) != 0) {
        // nothing more can be given back
    }
}

void ScriptRunLog::append(const Row& row) {
    rows_.push_back(row);
    if (spills_ && rows_.size() % kRowsPerBlock == 0) spillRows();
}

bool ScriptRunLog::rowAt(std::size_t index, Row& row, std::string& failure) const {
    if (index >= spilled_) {
        row = rows_[index - spilled_];
        return true;
    }
    const std::size_t start = index - index % kRowsPerBlock;
    if (readBlockStart_ != start) {
        readBlock_.resize(kRowsPerBlock);  // the file holds whole blocks
        if (!readAll(rowsFd_, readBlock_.data(), readBlock_.size() * sizeof(Row),
                     static_cast<off_t>(start * sizeof(Row)), failure)) {
            readBlockStart_ = kNoBlock;  // tried again next time
            return false;
        }
        readBlockStart_ = start;
    }
    row = readBlock_[index - start];
    return true;
}

void ScriptRunLog::add(std::shared_ptr<SQLiteResult> result, std::optional<std::uint64_t> offset,
                       const std::string& statementText) {
    if (!result) return;
    Row row;
    // The statement's SQL as the connection gives it: the text from its first non-blank byte.
    const std::size_t lead = statementText.find_first_not_of(" \t\n\f\r");
    const bool sqlIsInFile = offset && lead != std::string::npos && statementText.size() - lead <= UINT32_MAX &&
                             std::string_view(statementText).substr(lead) == result->sql;
    if (!sqlIsInFile || result->error || !result->columns.empty()) {
        keptRows_.push_back(size());
        kept_.push_back(std::move(result));
        append(row);
        return;
    }
    row.offset = *offset + lead;
    row.length = static_cast<std::uint32_t>(result->sql.size());
    row.duration = static_cast<float>(result->duration);
    const std::string& message = result->message();
    // Most statements in a row say the same ("Affected rows: 1").
    if (!messages_.empty() && messages_[lastMessage_] == message) {
        row.message = lastMessage_;
    } else {
        auto [it, added] = messageIndex_.try_emplace(message, static_cast<std::uint32_t>(messages_.size()));
        if (added) messages_.push_back(message);
        row.message = lastMessage_ = it->second;
    }
    append(row);
}

std::string ScriptRunLog::sqlOf(const Row& row) const {
    if (fd_ < 0) fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text(row.length, '\0');
    std::size_t done = 0;
    while (fd_ >= 0 && done < text.size()) {
        const ssize_t n = ::pread(fd_, text.data() + done, text.size() - done, static_cast<off_t>(row.offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);  // a file cut short since the run shows what is left of it
    return text;
}

SQLiteValue ScriptRunLog::summaryCell(std::size_t index, std::int64_t column) const {
    if (index >= size()) return SQLiteValue::null();
    // A result kept whole is shown from memory, whatever becomes of the rows' file.
    const auto kept = std::lower_bound(keptRows_.begin(), keptRows_.end(), index);
    if (kept != keptRows_.end() && *kept == index)
        return QueryResultsModel::summaryCellText(*kept_[static_cast<std::size_t>(kept - keptRows_.begin())], column);
    Row row;
    std::string failure;
    if (!rowAt(index, row, failure)) {
        if (column != 1) return SQLiteValue::text({});
        return SQLiteValue::text(localizedFormat("This row of the results couldn’t be read: %@", {failure}));
    }
    SQLiteResult shown;
    if (column == 0) shown.sql = sqlOf(row);
    shown._message = messages_[row.message];
    shown.duration = row.duration;
    return QueryResultsModel::summaryCellText(shown, column);
}

std::optional<SQLiteError> ScriptRunLog::lastError() const {
    if (keptRows_.empty() || keptRows_.back() + 1 != size()) return std::nullopt;
    return kept_.back()->error;
}

}  // namespace cobblemere
