#include "query/ScriptRunLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "platform/Folders.h"
#include "query/QueryResultsModel.h"

namespace cobblemere {

namespace {

// Rows kept in memory before they go to the rows' file, and read back together.
constexpr std::size_t kRowsPerBlock = 4096;

// A file of no name in the program's private temporary folder, gone when closed; -1 when none
// can be made.
int makeAnonymousFile() {
    std::filesystem::path folder;
    try {
        folder = Folders::temporary();
    } catch (const std::exception&) {
        return -1;  // the rows stay in memory
    }
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = (folder / "cobblemere-script-run-XXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

bool writeAll(int fd, const void* data, std::size_t size, off_t offset) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

bool readAll(int fd, void* data, std::size_t size, off_t offset) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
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
    if (rowsFd_ >= 0) ::close(rowsFd_);
}

void ScriptRunLog::append(const Row& row) {
    rows_.push_back(row);
    if (!spills_ || rows_.size() < kRowsPerBlock) return;
    if (rowsFd_ < 0) rowsFd_ = makeAnonymousFile();
    const std::size_t bytes = rows_.size() * sizeof(Row);
    if (rowsFd_ >= 0 && writeAll(rowsFd_, rows_.data(), bytes, static_cast<off_t>(spilled_ * sizeof(Row)))) {
        spilled_ += rows_.size();
        rows_.clear();
        return;
    }
    // No room for the rows on disk: they stay in memory, as many as they are.
    spills_ = false;
}

std::optional<ScriptRunLog::Row> ScriptRunLog::rowAt(std::size_t index) const {
    if (index >= size()) return std::nullopt;
    if (index >= spilled_) return rows_[index - spilled_];
    const std::size_t start = index - index % kRowsPerBlock;
    if (readBlock_.empty() || readBlockStart_ != start) {
        readBlock_.resize(std::min(kRowsPerBlock, spilled_ - start));
        if (!readAll(rowsFd_, readBlock_.data(), readBlock_.size() * sizeof(Row),
                     static_cast<off_t>(start * sizeof(Row)))) {
            readBlock_.clear();
            return std::nullopt;
        }
        readBlockStart_ = start;
    }
    return readBlock_[index - start];
}

void ScriptRunLog::add(std::shared_ptr<SQLiteResult> result, std::optional<std::uint64_t> offset,
                       const std::string& statementText) {
    if (!result) return;
    Row row;
    // The statement's SQL as the connection gives it: the text from its first non-blank byte.
    const std::size_t lead = statementText.find_first_not_of(" \t\n\f\r");
    const bool sqlIsInFile = offset && lead != std::string::npos &&
                             statementText.size() - lead <= UINT32_MAX &&
                             std::string_view(statementText).substr(lead) == result->sql;
    if (!sqlIsInFile || result->error || !result->columns.empty()) {
        row.kept = static_cast<std::int32_t>(kept_.size());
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
    const auto found = rowAt(index);
    if (!found) return SQLiteValue::null();
    const Row& row = *found;
    if (row.kept >= 0) return QueryResultsModel::summaryCellText(*kept_[static_cast<std::size_t>(row.kept)], column);
    SQLiteResult shown;
    if (column == 0) shown.sql = sqlOf(row);
    shown._message = messages_[row.message];
    shown.duration = row.duration;
    return QueryResultsModel::summaryCellText(shown, column);
}

std::optional<SQLiteError> ScriptRunLog::lastError() const {
    if (size() == 0) return std::nullopt;
    const auto last = rowAt(size() - 1);
    if (!last || last->kept < 0) return std::nullopt;
    return kept_[static_cast<std::size_t>(last->kept)]->error;
}

}  // namespace cobblemere
