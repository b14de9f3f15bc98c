/*
 * Serves lines of a file from disk without loading it whole. After open, indexSome is called in
 * steps to count LFs and record the offset of a line start at regular intervals; lines then jumps
 * to the nearest recorded start and reads forward from there. Only lines indexed so far can be
 * fetched. Both go through readAt, which takes explicit offsets, so indexing and fetching can
 * alternate without disturbing each other's place.
 */
#include "editor/LargeTextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "editor/CMTextDocument.h"
#include "foundation/TextEncodingDetection.h"
#include "foundation/UTF8Text.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

constexpr std::size_t readChunk = 1 << 16;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Drops the UTF-8 sequence a cut left incomplete at the end of `text`.
void dropCutCharacter(std::string& text) {
    // Steps back over continuation bytes to the lead byte and compares the length it announces
    // with what is there. For "a" followed by E2 82, the lead E2 at 1 needs three bytes but two
    // remain, so the text is cut to "a".
    std::size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 4 && isContinuationByte(text[lead - 1])) --lead;
    if (lead == 0) return;
    --lead;
    const auto byte = static_cast<unsigned char>(text[lead]);
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (lead + length > text.size()) text.resize(lead);
}

}  // namespace

std::unique_ptr<LargeTextFile> LargeTextFile::open(const std::filesystem::path& path, std::string& error) {
    const std::string name = path.filename().string();
    // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before the
    // regular-file test below can reject it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        error = localizedFormat("The file “%@” couldn’t be opened.", {name});
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        error = localizedFormat("The file “%@” couldn’t be opened because it is not a regular file.", {name});
        return nullptr;
    }
    // The object owns the descriptor from here on, so the early return below closes it through the
    // destructor.
    std::unique_ptr<LargeTextFile> file(new LargeTextFile(path, fd, static_cast<std::uintmax_t>(info.st_size)));
    // Lines are found by their LF bytes, which UTF-16 text does not have.
    char mark[2] = {};
    if (file->readAt(0, mark, 2) == 2) {
        const auto b0 = static_cast<unsigned char>(mark[0]), b1 = static_cast<unsigned char>(mark[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            error = localizedDescription(CMTextDocumentError::unableToParseText);
            return nullptr;
        }
    }
    return file;
}

LargeTextFile::LargeTextFile(std::filesystem::path path, int fd, std::uintmax_t size)
    : path_(std::move(path)), fd_(fd), size_(size) {}

LargeTextFile::~LargeTextFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Repeats short and interrupted reads until `length` is reached. A smaller result means the end of
// the file or a read error; callers cannot tell which.
std::size_t LargeTextFile::readAt(std::uintmax_t offset, char* buffer, std::size_t length) const {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool LargeTextFile::indexSome(std::size_t maxBytes) {
    // A budget of 0 is raised to 1 so that a call can still move forward.
    std::size_t budget = std::max<std::size_t>(maxBytes, 1);
    std::vector<char> buffer(std::min(readChunk, budget));
    while (!isIndexed() && budget > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uintmax_t>({buffer.size(), budget, size_ - indexed_}));
        const std::size_t got = readAt(indexed_, buffer.data(), want);
        if (got == 0) {
            // Shorter than when it was opened: what was read is all there is.
            size_ = indexed_;
            break;
        }
        // A NUL byte means binary data, as for the text documents.
        if (std::memchr(buffer.data(), '\0', got)) {
            failure_ = localizedDescription(CMTextDocumentError::unableToParseText);
            break;
        }
        const char* begin = buffer.data();
        const char* end = begin + got;
        for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, '\n', end - at))); ++at) {
            ++lineBreaks_;
            // Records the byte after the LF, where the next line starts. `lines` picks its entry
            // by dividing the line number by the same interval, so the two must agree.
            if (lineBreaks_ % linesPerCheckpoint == 0) checkpoints_.push_back(indexed_ + (at - begin) + 1);
        }
        indexed_ += got;
        budget -= std::min(budget, got);
    }
    return isIndexed();
}

// The text after the last LF counts as a line only once the end is known: "a\nb" has one LF and
// two lines. Before that, only lines whose LF was seen are counted.
std::size_t LargeTextFile::lineCount() const { return lineBreaks_ + (isIndexed() && !failure_ ? 1 : 0); }

std::vector<std::string> LargeTextFile::lines(std::size_t first, std::size_t count, std::size_t maxBytesPerLine) const {
    std::vector<std::string> result;
    const std::size_t total = lineCount();
    if (first >= total || count == 0) return result;
    count = std::min(count, total - first);
    result.reserve(count);

    std::uintmax_t offset = checkpoints_[first / linesPerCheckpoint];
    std::size_t toSkip = first % linesPerCheckpoint;
    std::vector<char> buffer(readChunk);
    std::size_t filled = 0, at = 0;
    const auto refill = [&] {
        // Moves past the previous fill; on the first call that is 0, so reading begins at the
        // checkpoint.
        offset += filled;
        filled = readAt(offset, buffer.data(), buffer.size());
        at = 0;
        return filled > 0;
    };
    refill();
    std::string line;
    bool cut = false;  // the rest of this line is left out
    while (result.size() < count) {
        if (at >= filled && !refill()) {
            // The end of the file ends the last line.
            result.push_back(std::move(line));
            break;
        }
        const char* begin = buffer.data() + at;
        const auto* lineBreak = static_cast<const char*>(std::memchr(begin, '\n', filled - at));
        const std::size_t length = lineBreak ? static_cast<std::size_t>(lineBreak - begin) : filled - at;
        if (toSkip > 0) {
            if (lineBreak) --toSkip;
            at += length + (lineBreak ? 1 : 0);
            continue;
        }
        if (!cut) {
            // Keeps at most `maxBytesPerLine` bytes; the rest is read but dropped, so a huge line
            // doesn't fill memory. With a limit of 10 and 8 bytes held, a piece of 5 adds 2 and
            // sets `cut`.
            const std::size_t room = maxBytesPerLine - line.size();
            line.append(begin, std::min(length, room));
            if (length > room) cut = true;
        }
        at += length + (lineBreak ? 1 : 0);
        if (lineBreak) {
            result.push_back(std::move(line));
            // A moved-from string has unspecified contents, so it must be emptied before the next
            // line.
            line.clear();
            cut = false;
        }
    }
    for (std::string& text : result) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Must come before the UTF-8 test: a character split by the limit would make a valid line
        // look like another encoding.
        if (text.size() >= maxBytesPerLine) dropCutCharacter(text);
        // The encoding is detected for each line by itself; a line that cannot be decoded becomes
        // empty but keeps its place in the result.
        if (!isValidUTF8(text)) text = decodeDetectingEncoding(text).value_or(std::string());
    }
    return result;
}

}  // namespace cobblemere
