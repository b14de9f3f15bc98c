/*
 * Turns a file or a piece of memory into CSV fields through one byte-wise path: nextByte serves
 * the current window, and refill loads the next file block or reports the end of inline text.
 * readField gathers bytes in one growing buffer that is reused from call to call, and records in
 * terminator_ what ended the field, which is how a caller tells the end of a field from the end of
 * a record. Both open functions start with reset, so a reader can be reused.
 */
#include "transfer/CSVFieldReader.h"

#include <sqlite3.h>

#include <cstring>

namespace cobblemere {

namespace {
constexpr std::uint64_t fileBlockSize = 64 * 1024;
}

bool CSVFieldReader::openFile(const char* path, int separator) {
    reset();
    ownedInput_ = static_cast<char*>(sqlite3_malloc64(fileBlockSize));
    if (!ownedInput_) {
        std::snprintf(error_, sizeof error_, "out of memory");
        return false;
    }
    file_ = std::fopen(path, "rb");
    if (!file_) {
        // Frees the block allocated above. It also clears error_, so the message has to be written
        // afterwards.
        reset();
        sqlite3_snprintf(sizeof error_, error_, "cannot open '%s' for reading", path);
        return false;
    }
    input_ = ownedInput_;
    separator_ = separator;
    return true;
}

bool CSVFieldReader::openData(const char* data, std::uint64_t length, int separator) {
    reset();
    input_ = data;
    inputLength_ = length;
    separator_ = separator;
    return true;
}

void CSVFieldReader::reset() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    sqlite3_free(ownedInput_);
    ownedInput_ = nullptr;
    sqlite3_free(field_);
    field_ = nullptr;
    length_ = capacity_ = 0;
    lineCount_ = 1;
    firstFieldSeen_ = false;
    quoted_ = false;
    terminator_ = endOfInput;
    position_ = inputLength_ = fileBlockStart_ = 0;
    input_ = nullptr;
    error_[0] = 0;
    separator_ = ',';
}

int CSVFieldReader::refill() {
    if (!file_) return endOfInput;
    // Adds the finished block before its length is overwritten: after a first full block of 65536
    // bytes the next one starts at 65536. At the end of the file this leaves consumedOffset at the
    // total size.
    fileBlockStart_ += inputLength_;
    const std::size_t got = std::fread(ownedInput_, 1, fileBlockSize, file_);
    inputLength_ = got;
    position_ = 0;
    if (got == 0) return endOfInput;
    // position_ is 1 after this, so unread can step back even when the byte came from a new block.
    return static_cast<unsigned char>(input_[position_++]);
}

// The capacity goes 0, 100, 300, 700 and so on, computed in 64 bits so that the limit test sees
// the true value. When it fails, the old buffer stays valid and owned by field_.
bool CSVFieldReader::grow() {
    const std::uint64_t wanted = 2ull * capacity_ + 100;
    if (wanted > 0x7fffffffull) {
        std::snprintf(error_, sizeof error_, "line %d: field too long", lineCount_);
        return false;
    }
    char* bigger = static_cast<char*>(sqlite3_realloc64(field_, wanted));
    if (!bigger) {
        std::snprintf(error_, sizeof error_, "out of memory");
        return false;
    }
    field_ = bigger;
    capacity_ = static_cast<std::uint32_t>(wanted);
    return true;
}

bool CSVFieldReader::ensureFieldBuffer() { return field_ != nullptr || grow(); }

void CSVFieldReader::setError(const char* format, int a, int b) { std::snprintf(error_, sizeof error_, format, a, b); }

std::uint64_t CSVFieldReader::consumedOffset() const { return fileBlockStart_ + position_; }

bool CSVFieldReader::seek(std::uint64_t offset) {
    if (file_) {
        if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
        fileBlockStart_ = offset;
        // An empty window makes the next nextByte call refill, which adds a length of 0 and so
        // keeps the offset just set.
        position_ = inputLength_ = 0;
        return true;
    }
    position_ = offset <= inputLength_ ? offset : inputLength_;
    return true;
}

bool CSVFieldReader::carriageReturnEndsRecord() {
    const int next = nextByte();
    if (next == '\n') return true;
    // At the end of the input no byte was taken, so there is none to give back.
    if (next != endOfInput) unread();
    return loneCR_;
}

const char* CSVFieldReader::readField() {
    // A second pass happens only after a byte-order mark, so that a quote directly behind the mark
    // still opens a quoted field.
    for (;;) {
        length_ = 0;
        quoted_ = false;
        int c = nextByte();
        if (c == '"') {
            quoted_ = true;
            const int startLine = lineCount_;
            for (;;) {
                c = nextByte();
                if (c == '"') {
                    c = nextByte();
                    if (c == '"') {  // a doubled quote stands for one
                        if (!append(c)) return nullptr;
                        continue;
                    }
                    if (c == separator_ || c == '\n' || c == endOfInput) {
                        if (c == '\n') ++lineCount_;
                        terminator_ = c;
                        break;
                    }
                    if (c == '\r') {
                        if (carriageReturnEndsRecord()) {
                            ++lineCount_;
                            terminator_ = '\n';
                            break;
                        }
                    }
                    // Reached when something other than a separator or record end follows the
                    // closing quote. The text gathered so far is still returned, so a caller
                    // learns of the problem only through hasError.
                    setError("line %d: unescaped %c character", lineCount_, '"');
                    terminator_ = c;
                    break;
                }
                if (c == endOfInput) {
                    // Names the line where the quote opened, because by now the count may have run
                    // on to the last line of the input.
                    setError("line %d: unterminated %c-quoted field", startLine, '"');
                    terminator_ = c;
                    break;
                }
                if (c == '\n') ++lineCount_;
                if (!append(c)) return nullptr;
            }
        } else {
            if (c == endOfInput) {
                terminator_ = endOfInput;
                return nullptr;
            }
            if (c == 0xEF && !firstFieldSeen_) {
                // The bytes are stored while they are being compared, so an incomplete mark such
                // as EF BB 41 remains as data. A full mark is dropped when the next pass sets
                // length_ to 0.
                if (!append(c)) return nullptr;
                c = nextByte();
                if (c == 0xBB) {
                    if (!append(c)) return nullptr;
                    c = nextByte();
                    if (c == 0xBF) {
                        firstFieldSeen_ = true;  // a byte-order mark: not part of the text
                        continue;
                    }
                }
            }
            // Bytes above the separator and both line-end bytes cannot end a field.
            const int highest = separator_ > '\r' ? separator_ : '\r';
            for (;;) {
                // With a comma (44) as separator, letters and digits pass on this one comparison.
                // endOfInput is -1 and thus always reaches the tests below.
                if (c > highest) {
                    if (!append(c)) return nullptr;
                    c = nextByte();
                    continue;
                }
                if (c == endOfInput || c == separator_ || c == '\n') break;
                if (c == '\r' && loneCR_) {
                    carriageReturnEndsRecord();  // always true here; takes the line feed of CR LF
                    c = '\n';
                    break;
                }
                if (!append(c)) return nullptr;
                c = nextByte();
            }
            if (c == '\n') {
                ++lineCount_;
                // For "a" CR LF the carriage return was already stored as data; it is taken off
                // here, leaving "a".
                if (length_ > 0 && field_[length_ - 1] == '\r') --length_;
            }
            terminator_ = c;
        }
        // An empty first field never reaches append, so without this the buffer would be missing
        // and the field would look like the end of the input.
        if (!field_ && !grow()) return nullptr;
        field_[length_] = 0;
        firstFieldSeen_ = true;
        return field_;
    }
}

}  // namespace cobblemere
