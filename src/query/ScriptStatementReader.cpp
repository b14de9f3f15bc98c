#include "query/ScriptStatementReader.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/LocalizedString.h"

namespace cobblemere {

std::unique_ptr<ScriptStatementReader> ScriptStatementReader::open(const std::filesystem::path& path,
                                                                   std::string& error, std::size_t bytesPerRead) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = localizedFormat("The file “%@” couldn’t be opened.", {path.filename().string()});
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    auto reader = std::unique_ptr<ScriptStatementReader>(
        new ScriptStatementReader(fd, static_cast<std::uint64_t>(info.st_size), std::max<std::size_t>(bytesPerRead, 1)));
    // A UTF-8 byte-order mark is no part of the first statement.
    char mark[3];
    if (::pread(fd, mark, 3, 0) == 3 && std::string_view(mark, 3) == "\xEF\xBB\xBF") {
        ::lseek(fd, 3, SEEK_SET);
        reader->bufferOffset_ = 3;
    }
    return reader;
}

ScriptStatementReader::ScriptStatementReader(int fd, std::uint64_t size, std::size_t bytesPerRead)
    : fd_(fd), size_(size), bytesPerRead_(bytesPerRead) {}

ScriptStatementReader::~ScriptStatementReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool ScriptStatementReader::readMore() {
    if (atEnd_ || failure_) return false;
    // What was handed out already goes first, so the buffer holds one piece and one statement.
    if (start_ > 0) {
        buffer_.erase(0, start_);
        bufferOffset_ += start_;
        scanned_ -= start_;
        start_ = 0;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + bytesPerRead_);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + had, bytesPerRead_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure_ = std::strerror(errno);
            buffer_.resize(had);
            return false;
        }
        buffer_.resize(had + static_cast<std::size_t>(n));
        if (n == 0) atEnd_ = true;
        break;
    }
    return buffer_.size() > had;
}

bool ScriptStatementReader::isComplete(std::size_t end) {
    // SQLite reads up to a NUL: one is put after the statement for the call, not a copy made.
    const bool atBufferEnd = end == buffer_.size();
    if (atBufferEnd) buffer_.push_back('\0');
    const char kept = buffer_[end];
    buffer_[end] = '\0';
    const bool complete = sqlite3_complete(buffer_.data() + start_) != 0;
    buffer_[end] = kept;
    if (atBufferEnd) buffer_.pop_back();
    return complete;
}

ScriptStatementReader::Statement ScriptStatementReader::take(std::size_t end) {
    Statement statement{buffer_.substr(start_, end - start_), bufferOffset_ + start_};
    start_ = scanned_ = end;
    scan_ = Scan::code;
    hasToken_ = false;
    return statement;
}

std::optional<ScriptStatementReader::Statement> ScriptStatementReader::next() {
    for (;;) {
        // Two bytes in sight, for "--", "/*" and "*/".
        while (scanned_ < buffer_.size()) {
            // Inside a quote or a comment only its closing character matters: skip to it.
            if (scan_ != Scan::code) {
                const char closing = scan_ == Scan::singleQuote   ? '\''
                                     : scan_ == Scan::doubleQuote ? '"'
                                     : scan_ == Scan::backtick    ? '`'
                                     : scan_ == Scan::bracket     ? ']'
                                     : scan_ == Scan::lineComment ? '\n'
                                                                  : '*';
                const void* found = std::memchr(buffer_.data() + scanned_, closing, buffer_.size() - scanned_);
                if (!found) {
                    scanned_ = buffer_.size();
                    break;
                }
                scanned_ = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
            }
            const char c = buffer_[scanned_];
            const bool hasNext = scanned_ + 1 < buffer_.size();
            if (!hasNext && !atEnd_ && (c == '-' || c == '/' || c == '*')) break;
            const char following = hasNext ? buffer_[scanned_ + 1] : '\0';
            ++scanned_;
            switch (scan_) {
            case Scan::code:
                if (c != ';' && !(c == '-' && following == '-') && !(c == '/' && following == '*') &&
                    c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
                    hasToken_ = true;
                if (c == '\'') {
                    scan_ = Scan::singleQuote;
                } else if (c == '"') {
                    scan_ = Scan::doubleQuote;
                } else if (c == '`') {
                    scan_ = Scan::backtick;
                } else if (c == '[') {
                    scan_ = Scan::bracket;
                } else if (c == '-' && following == '-') {
                    scan_ = Scan::lineComment;
                    ++scanned_;
                } else if (c == '/' && following == '*') {
                    scan_ = Scan::blockComment;
                    ++scanned_;
                } else if (c == ';' && hasToken_) {
                    // SQLite decides whether this semicolon ends the statement (not inside a
                    // trigger's body); a NUL would hide the rest from it, so the statement ends
                    // here and its run reports the NUL. Empty statements before a statement
                    // stay with it, as SQLite reads them.
                    const std::string_view text(buffer_.data() + start_, scanned_ - start_);
                    if (text.find('\0') != std::string_view::npos || isComplete(scanned_)) return take(scanned_);
                }
                break;
            case Scan::singleQuote:
                if (c == '\'') scan_ = Scan::code;
                break;
            case Scan::doubleQuote:
                if (c == '"') scan_ = Scan::code;
                break;
            case Scan::backtick:
                if (c == '`') scan_ = Scan::code;
                break;
            case Scan::bracket:
                if (c == ']') scan_ = Scan::code;
                break;
            case Scan::lineComment:
                if (c == '\n') scan_ = Scan::code;
                break;
            case Scan::blockComment:
                if (c == '*' && following == '/') {
                    scan_ = Scan::code;
                    ++scanned_;
                }
                break;
            }
        }
        if (readMore()) continue;
        if (failure_) return std::nullopt;
        // The end of the file: what is left is the last statement, unless it is only blanks.
        if (start_ >= buffer_.size()) return std::nullopt;
        const bool blank = buffer_.find_first_not_of(" \t\r\n\f\v", start_) == std::string::npos;
        if (blank) {
            start_ = scanned_ = buffer_.size();
            return std::nullopt;
        }
        return take(buffer_.size());
    }
}

}  // namespace cobblemere
