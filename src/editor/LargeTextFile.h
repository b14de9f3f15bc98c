#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// A text file too large to hold in memory, read in pieces: its lines are found a slice at a
// time (indexSome), so that whoever shows it stays responsive, and the lines shown are read
// from the file when asked for. Only a sparse index is kept (the start of every
// `linesPerCheckpoint`-th line), so memory stays a small fraction of the file whatever its
// lines. Lines end at LF (a CR before it is dropped); they are UTF-8, or decoded from the
// detected 8-bit encoding when a line is not valid UTF-8. The file is not followed: a change
// made to it meanwhile shows as what is read when a line is asked for.
class LargeTextFile {
public:
    static constexpr std::size_t linesPerCheckpoint = 64;

    // Opens a regular file for reading; none with the reason ("… couldn’t be opened …").
    static std::unique_ptr<LargeTextFile> open(const std::filesystem::path& path, std::string& error);
    ~LargeTextFile();
    LargeTextFile(const LargeTextFile&) = delete;
    LargeTextFile& operator=(const LargeTextFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::uintmax_t size() const { return size_; }

    // Finds the lines in up to `maxBytes` more bytes. True when the whole file is indexed (or
    // indexing stopped at a failure).
    bool indexSome(std::size_t maxBytes);
    bool isIndexed() const { return indexed_ >= size_ || failure_.has_value(); }
    std::uintmax_t indexedBytes() const { return indexed_; }
    // Why the file cannot be shown as text (binary bytes, UTF-16, a read error); none while it can.
    const std::optional<std::string>& failure() const { return failure_; }

    // Lines known so far: every line ended by a line break, plus the last one once the whole
    // file is indexed (a file ending in a line break ends in an empty line, as in an editor).
    std::size_t lineCount() const;

    // Up to `count` lines from line `first` (fewer at the end), each cut after `maxBytesPerLine`
    // bytes (at a character boundary), as UTF-8.
    std::vector<std::string> lines(std::size_t first, std::size_t count, std::size_t maxBytesPerLine = 1 << 16) const;

private:
    LargeTextFile(std::filesystem::path path, int fd, std::uintmax_t size);
    // Bytes from `offset`, as many as fit `buffer` (fewer at the end of the file).
    std::size_t readAt(std::uintmax_t offset, char* buffer, std::size_t length) const;

    std::filesystem::path path_;
    int fd_ = -1;
    std::uintmax_t size_ = 0;
    std::uintmax_t indexed_ = 0;
    std::size_t lineBreaks_ = 0;
    std::vector<std::uintmax_t> checkpoints_{0};  // start of line k * linesPerCheckpoint
    std::optional<std::string> failure_;
};

}  // namespace cobblemere
