#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace cobblemere {

// Hands out the statements of a SQL script file one at a time, reading the file a piece at a
// time: memory holds one piece and the statement being read, never the file. A statement ends
// at a semicolon outside strings, quoted names and comments where SQLite takes the text as
// complete (so a trigger's BEGIN … END stays whole); the text after the last such semicolon is
// the last statement. A UTF-8 byte-order mark at the start is skipped.
class ScriptStatementReader {
public:
    static constexpr std::size_t defaultBytesPerRead = 1u << 20;

    struct Statement {
        std::string text;          // with its semicolon and the blanks and comments before it
        std::uint64_t offset = 0;  // where the text starts in the file
    };

    // None with the reason when the file cannot be read.
    static std::unique_ptr<ScriptStatementReader> open(const std::filesystem::path& path, std::string& error,
                                                       std::size_t bytesPerRead = defaultBytesPerRead);
    ~ScriptStatementReader();
    ScriptStatementReader(const ScriptStatementReader&) = delete;
    ScriptStatementReader& operator=(const ScriptStatementReader&) = delete;

    // The next statement; none at the end of the file or when reading failed (failure()).
    std::optional<Statement> next();
    std::uint64_t size() const { return size_; }
    // Bytes handed out in statements so far (with the skipped byte-order mark).
    std::uint64_t bytesDone() const { return bufferOffset_ + start_; }
    const std::optional<std::string>& failure() const { return failure_; }

private:
    ScriptStatementReader(int fd, std::uint64_t size, std::size_t bytesPerRead);
    // Appends the next piece of the file; false at its end or on a failure.
    bool readMore();
    Statement take(std::size_t end);
    // Whether SQLite takes buffer_[start_, end) as complete statements.
    bool isComplete(std::size_t end);

    enum class Scan { code, singleQuote, doubleQuote, backtick, bracket, lineComment, blockComment };

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::size_t bytesPerRead_ = defaultBytesPerRead;
    std::string buffer_;
    std::uint64_t bufferOffset_ = 0;  // where buffer_[0] lies in the file
    std::size_t start_ = 0;           // start of the statement being read, in buffer_
    std::size_t scanned_ = 0;         // bytes of buffer_ looked at
    Scan scan_ = Scan::code;
    bool hasToken_ = false;  // the statement holds more than blanks, comments and semicolons
    bool atEnd_ = false;
    std::optional<std::string> failure_;
};

}  // namespace cobblemere
