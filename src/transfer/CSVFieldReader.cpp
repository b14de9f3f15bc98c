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
    const void* nul = std::memchr(data, 0, length);
    input_ = data;
    inputLength_ = nul ? static_cast<std::uint64_t>(static_cast<const char*>(nul) - data) : length;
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
    fileBlockStart_ += inputLength_;
    const std::size_t got = std::fread(ownedInput_, 1, fileBlockSize, file_);
    inputLength_ = got;
    position_ = 0;
    if (got == 0) return endOfInput;
    return static_cast<unsigned char>(input_[position_++]);
}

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

void CSVFieldReader::setError(const char* format, int a, int b) {
    std::snprintf(error_, sizeof error_, format, a, b);
}

std::uint64_t CSVFieldReader::consumedOffset() const { return fileBlockStart_ + position_; }

bool CSVFieldReader::seek(std::uint64_t offset) {
    if (file_) {
        if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
        fileBlockStart_ = offset;
        position_ = inputLength_ = 0;
        return true;
    }
    position_ = offset <= inputLength_ ? offset : inputLength_;
    return true;
}

const char* CSVFieldReader::readField() {
    for (;;) {
        length_ = 0;
        quoted_ = false;
        int c = nextByte();
        if (c == '"') {
            quoted_ = true;
            const int startLine = lineCount_;
            int pc = 0, ppc = 0;
            for (;;) {
                c = nextByte();
                if (c <= '"' || pc == '"') {
                    if (c == '\n') ++lineCount_;
                    if (c == '"' && pc == '"') {
                        pc = 0;  // a doubled quote: its first half is already stored
                        continue;
                    }
                    if (((c == separator_ || c == '\n') && pc == '"') || (c == '\n' && pc == '\r' && ppc == '"') ||
                        (c == endOfInput && pc == '"')) {
                        // Drop the closing quote and anything stored after it (a carriage return).
                        do {
                            --length_;
                        } while (field_[length_] != '"');
                        terminator_ = c;
                        break;
                    }
                    if (pc == '"' && c != '\r') {
                        setError("line %d: unescaped %c character", lineCount_, '"');
                        break;
                    }
                    if (c == endOfInput) {
                        setError("line %d: unterminated %c-quoted field", startLine, '"');
                        terminator_ = c;
                        break;
                    }
                }
                if (!append(c)) return nullptr;
                ppc = pc;
                pc = c;
            }
        } else {
            if (c == endOfInput) {
                terminator_ = endOfInput;
                return nullptr;
            }
            if (c == 0xEF && !firstFieldSeen_) {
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
            // Bytes above both the separator and the line feed cannot end a field.
            const int highest = separator_ > '\n' ? separator_ : '\n';
            while (c > highest || (c != endOfInput && c != separator_ && c != '\n')) {
                if (!append(c)) return nullptr;
                c = nextByte();
            }
            if (c == '\n') {
                ++lineCount_;
                if (length_ > 0 && field_[length_ - 1] == '\r') --length_;
            }
            terminator_ = c;
        }
        if (!field_ && !grow()) return nullptr;
        field_[length_] = 0;
        firstFieldSeen_ = true;
        return field_;
    }
}

}  // namespace cobblemere
