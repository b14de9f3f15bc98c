#include "query/ScriptRunLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "query/QueryResultsModel.h"

namespace cobblemere {

ScriptRunLog::ScriptRunLog(std::filesystem::path file) : file_(std::move(file)) {}

ScriptRunLog::~ScriptRunLog() {
    if (fd_ >= 0) ::close(fd_);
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
        rows_.push_back(row);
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
    rows_.push_back(row);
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
    if (index >= rows_.size()) return SQLiteValue::null();
    const Row& row = rows_[index];
    if (row.kept >= 0) return QueryResultsModel::summaryCellText(*kept_[static_cast<std::size_t>(row.kept)], column);
    SQLiteResult shown;
    if (column == 0) shown.sql = sqlOf(row);
    shown._message = messages_[row.message];
    shown.duration = row.duration;
    return QueryResultsModel::summaryCellText(shown, column);
}

std::optional<SQLiteError> ScriptRunLog::lastError() const {
    if (rows_.empty() || rows_.back().kept < 0) return std::nullopt;
    return kept_[static_cast<std::size_t>(rows_.back().kept)]->error;
}

}  // namespace cobblemere
