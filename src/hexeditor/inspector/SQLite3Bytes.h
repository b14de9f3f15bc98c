#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace cobblemere {

using SQLite3ByteBuffer = std::vector<std::uint8_t>;
// The bytes of a whole file, shared by every field cut from it so that a field never copies
// its range (memory stays near the file's size however many fields are described).
using SQLite3SharedBuffer = std::shared_ptr<const SQLite3ByteBuffer>;

// Half-open range of offsets into the buffer a field was cut from.
struct SQLite3Range {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t length() const { return end - start; }
    bool operator==(const SQLite3Range&) const = default;
};

// A variable-length integer of the SQLite file format.
struct SQLite3Varint {
    std::array<std::uint8_t, 9> bytes{};  // the first `length` are the varint's own bytes
    int length = 0;
    std::int64_t value = 0;
    std::string description() const { return std::to_string(value); }

    struct Reading {
        std::int64_t value = 0;
        int length = 0;
    };
    // The varint that begins at offset; nothing when it starts or runs past the end of data.
    static std::optional<Reading> read(std::span<const std::uint8_t> data, std::int64_t offset);
};

struct SQLite3BytesSection {
    std::string title;
    std::string description() const { return title; }
};

struct SQLite3InternalTypeAscii {
    std::string content;
    std::string description() const { return content; }
};
struct SQLite3InternalTypeUTF8 {
    std::string content;
    std::string description() const { return content; }
};
struct SQLite3InternalTypeUTF16le {
    std::string content;
    std::string description() const { return content; }
};
struct SQLite3InternalTypeUTF16be {
    std::string content;
    std::string description() const { return content; }
};

// The value kinds a field may hold. The byte-buffer kind keeps only its length: the bytes
// themselves are the field's bytes.
struct SQLite3ByteCount {
    std::int64_t count = 0;
    std::string description() const;
};

using SQLite3InternalType = std::variant<std::uint8_t, std::uint16_t, std::uint32_t, SQLite3ByteCount, SQLite3Varint,
                                         SQLite3BytesSection, SQLite3InternalTypeAscii, SQLite3InternalTypeUTF8,
                                         SQLite3InternalTypeUTF16le, SQLite3InternalTypeUTF16be>;

std::string describeInternalType(const SQLite3InternalType& value);

enum class SQLite3TextEncoding { ascii, utf8, utf16le, utf16be };

// Decodes text in one of the four encodings into UTF-8; nothing when the bytes don't decode.
std::optional<std::string> decodeSQLite3Text(std::span<const std::uint8_t> bytes, SQLite3TextEncoding encoding);

// "%02X" of every byte, in order.
std::vector<std::string> hexByteStrings(std::span<const std::uint8_t> data);

// One labelled byte range of an inspected file: where it lies, its bytes, its label, its
// decoded value and three renderings of it. Fields of every value kind share this one type,
// so a structure's fields stand in one list. A field never changes after it is made.
class SQLite3Bytes {
public:
    using ValueSuffix = std::function<std::string(const SQLite3InternalType&)>;

    // The bytes of the range (empty for a section marker or a field made over an empty buffer).
    std::span<const std::uint8_t> bytes() const;
    const SQLite3Range& range() const { return range_; }
    const std::string& bytesDescription() const { return bytesDescription_; }
    const SQLite3InternalType& value() const { return value_; }
    const std::string& valueDescription() const { return valueDescription_; }
    const std::string& hexValueDescription() const { return hexValueDescription_; }
    // Every byte as two upper-case hex digits separated by single blanks; made when asked.
    std::string hexBytesString() const;
    std::string description() const;

    // Integer value of the three unsigned kinds; nothing for the other kinds.
    std::optional<std::uint32_t> unsignedValue() const;

    // The makers. A range reaching outside a non-empty buffer is cut to the buffer, and an
    // integer field shorter than its width reads the missing bytes as zero; such a field's
    // label gains " (truncated)" so the damage shows.
    static SQLite3Bytes makeUInt8Field(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                       std::string title, bool isBigEndian = true, const ValueSuffix& suffix = {});
    static SQLite3Bytes makeUInt16Field(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                        std::string title, bool isBigEndian = true, const ValueSuffix& suffix = {});
    static SQLite3Bytes makeUInt32Field(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                        std::string title, bool isBigEndian = true, const ValueSuffix& suffix = {});
    static SQLite3Bytes makeDataField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                      std::string title, bool isBigEndian = true, const ValueSuffix& suffix = {});
    // end is not used: the range is start ..< start + the varint's length.
    static SQLite3Bytes makeVarintField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                        std::string title, bool isBigEndian = true, const ValueSuffix& suffix = {});
    static SQLite3Bytes makeTextField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                      std::string title, SQLite3TextEncoding encoding, const ValueSuffix& suffix = {});
    static SQLite3Bytes makeAsciiField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                       std::string title, bool isBigEndian = true, const ValueSuffix& suffix = {});
    static SQLite3Bytes makeUTF8Field(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                      std::string title, bool isBigEndian = true, const ValueSuffix& suffix = {});
    static SQLite3Bytes makeUTF16LEField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                         std::string title, bool isBigEndian = true, const ValueSuffix& suffix = {});
    static SQLite3Bytes makeUTF16BEField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                         std::string title, bool isBigEndian = true, const ValueSuffix& suffix = {});
    static SQLite3Bytes makeSectionField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                         std::string title, bool isBigEndian = true, const ValueSuffix& suffix = {});
    // A section marker without bytes over first's start ..< last's end.
    static SQLite3Bytes makeSpanningSection(std::string title, const SQLite3Bytes& first, const SQLite3Bytes& last);

    // Copies of a field with other value texts (record decoding shows serial-type names and
    // column values this way).
    // True when the field's range reached outside its buffer or was shorter than its width.
    bool isTruncated() const { return truncated_; }

    SQLite3Bytes withValueDescriptions(std::string valueDescription, std::string hexValueDescription) const&;
    SQLite3Bytes withValueDescriptions(std::string valueDescription, std::string hexValueDescription) &&;

    // Moves every field of a list by distance, in place.
    friend void moveFields(std::vector<SQLite3Bytes>& fields, std::int64_t distance);

private:
    SQLite3Bytes() = default;
    static SQLite3Bytes cut(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end, std::string title);

    void markTruncated();

    SQLite3SharedBuffer source_;  // null when the field has no bytes
    std::int64_t bytesStart_ = 0;
    std::int64_t bytesLength_ = 0;
    SQLite3Range range_;
    std::string bytesDescription_;
    SQLite3InternalType value_;
    std::string valueDescription_;
    std::string hexValueDescription_;
    bool truncated_ = false;
};

// Moves every field by distance (from offsets in a piece read on its own to file offsets).
void moveFields(std::vector<SQLite3Bytes>& fields, std::int64_t distance);

// Wraps a plain buffer so the makers can be fed from it.
SQLite3SharedBuffer makeSharedBuffer(SQLite3ByteBuffer bytes);

}  // namespace cobblemere
