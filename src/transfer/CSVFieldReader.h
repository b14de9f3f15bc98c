#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cobblemere {

// Splits CSV text into fields, one at a time: double-quote quoting (a doubled quote inside a
// quoted field stands for one quote), one separator byte, records ended by a line feed with an
// optional carriage return before it (and, when asked, by a lone carriage return too). A NUL
// byte is data like any other. Reads a file in blocks or inline text in place, so memory stays
// bounded by the longest field. Allocation uses SQLite's allocator, so the reader may live
// inside the virtual-table module.
class CSVFieldReader {
public:
    static constexpr int endOfInput = -1;

    CSVFieldReader() = default;
    ~CSVFieldReader() { reset(); }
    CSVFieldReader(const CSVFieldReader&) = delete;
    CSVFieldReader& operator=(const CSVFieldReader&) = delete;

    // Opens a file ("rb") or inline text (all `length` bytes, never copied: the text must outlive
    // the reader). False with errorText() set when it cannot.
    bool openFile(const char* path, int separator);
    bool openData(const char* data, std::uint64_t length, int separator);
    // Closes the file, frees the buffers and clears every field; the separator becomes ",".
    // Whether a lone carriage return ends a record is kept.
    void reset();
    // A carriage return not followed by a line feed ends a record (old Mac files) instead of
    // being data. Outside quotes only; off by default.
    void setLoneCarriageReturnEndsRecord(bool on) { loneCR_ = on; }

    // The next field as NUL-terminated text (valid until the next call), or nullptr at the end
    // of the input or when the field buffer cannot grow. A malformed quoted field still yields
    // its text and leaves a message in errorText().
    const char* readField();
    std::uint32_t fieldLength() const { return length_; }
    // Whether the last field was written in quotes.
    bool fieldWasQuoted() const { return quoted_; }
    // The byte that ended the last field: the separator, '\n' or endOfInput.
    int terminator() const { return terminator_; }
    // Starts at 1; goes up at every record end and at every line feed inside quoted fields.
    int lineCount() const { return lineCount_; }
    const char* errorText() const { return error_; }
    bool hasError() const { return error_[0] != 0; }
    void clearError() { error_[0] = 0; }

    // Bytes of the input consumed so far (where the next field starts).
    std::uint64_t consumedOffset() const;
    // Moves to a byte offset of the input, dropping what was read ahead.
    bool seek(std::uint64_t offset);
    // Makes sure the field buffer exists; false when it cannot be allocated.
    bool ensureFieldBuffer();

private:
    int nextByte() {
        if (position_ < inputLength_) return static_cast<unsigned char>(input_[position_++]);
        return refill();
    }
    int refill();
    // Steps back over the byte just read (never over the end of the input).
    void unread() { --position_; }
    // After a carriage return outside quotes: whether it ends the record (a line feed after it
    // is consumed). False leaves the input as it was.
    bool carriageReturnEndsRecord();
    bool append(int c) {
        if (length_ + 1 >= capacity_ && !grow()) return false;
        field_[length_++] = static_cast<char>(c);
        return true;
    }
    bool grow();
    void setError(const char* format, int a, int b);

    std::FILE* file_ = nullptr;
    char* field_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
    int lineCount_ = 1;
    bool firstFieldSeen_ = false;
    bool quoted_ = false;
    int terminator_ = endOfInput;
    std::uint64_t position_ = 0;
    std::uint64_t inputLength_ = 0;
    std::uint64_t fileBlockStart_ = 0;  // file offset of input_[0]
    const char* input_ = nullptr;
    char* ownedInput_ = nullptr;  // the file block
    char error_[200] = {0};
    int separator_ = ',';
    bool loneCR_ = false;
};

}  // namespace cobblemere
