/*
 * Turns the 100 bytes of a database header into labelled fields by walking one table of offsets,
 * widths and kinds. make builds the fields in table order and the accessors in the class pick them
 * by fixed index, so table and accessors have to change together. decodedPageSize then interprets
 * the raw size field for callers that need a usable number.
 */
#include "hexeditor/inspector/SQLite3MainFileHeader.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

// Selects the SQLite3Bytes maker in make; a row's width has to suit its kind.
enum class Kind { ascii, u8, u16, u32 };

// One row of the table. offset counts from the start of the header, and the row's position is the
// index an accessor uses: row 9, at offset 28, is sizeOfDatabaseInPages.
struct HeaderFieldSpec {
    int offset;
    int width;
    Kind kind;
    const char* label;
};

// The labels read as the SQLite tools name the header fields.
constexpr HeaderFieldSpec headerFields[] = {
    {0, 16, Kind::ascii, "Header String"},
    {16, 2, Kind::u16, "Database page size"},
    {18, 1, Kind::u8, "File format write version"},
    {19, 1, Kind::u8, "File format read version"},
    {20, 1, Kind::u8, "Reserved space at end of page"},
    {21, 1, Kind::u8, "Maximum embedded payload fraction"},
    {22, 1, Kind::u8, "Minimum embedded payload fraction"},
    {23, 1, Kind::u8, "Leaf payload fraction"},
    {24, 4, Kind::u32, "File change counter"},
    {28, 4, Kind::u32, "Size of database in pages"},
    {32, 4, Kind::u32, "Page number of first freelist page"},
    {36, 4, Kind::u32, "Number of freelist pages"},
    {40, 4, Kind::u32, "Schema cookie"},
    {44, 4, Kind::u32, "Schema format version"},
    {48, 4, Kind::u32, "Default page cache size"},
    {52, 4, Kind::u32, "Largest auto-vac root page"},
    {56, 4, Kind::u32, "Text encoding"},
    {60, 4, Kind::u32, "User version"},
    {64, 4, Kind::u32, "Incremental-vacuum mode"},
    {68, 4, Kind::u32, "Application ID"},
    {72, 4, Kind::u32, "Reserved for expansion [0]"},
    {76, 4, Kind::u32, "Reserved for expansion [1]"},
    {80, 4, Kind::u32, "Reserved for expansion [2]"},
    {84, 4, Kind::u32, "Reserved for expansion [3]"},
    {88, 4, Kind::u32, "Reserved for expansion [4]"},
    {92, 4, Kind::u32, "Change counter for version number"},
    {96, 4, Kind::u32, "SQLite version number"},
};

}  // namespace

std::optional<SQLite3MainFileHeader> SQLite3MainFileHeader::make(const SQLite3SharedBuffer& data, std::int64_t offset) {
    // The subtraction is signed, so an offset past the end gives a negative number and fails. In a
    // buffer of 4096 bytes, offset 4000 leaves 96 and is refused.
    if (!data || offset < 0 || static_cast<std::int64_t>(data->size()) - offset < size) return std::nullopt;
    SQLite3MainFileHeader header;
    header.fields_.reserve(std::size(headerFields));
    for (const auto& field : headerFields) {
        // Fields carry positions in the whole buffer, not in the header.
        std::int64_t start = offset + field.offset;
        std::int64_t end = start + field.width;
        std::string label = localizedString(field.label);
        switch (field.kind) {
        case Kind::ascii:
            header.fields_.push_back(SQLite3Bytes::makeAsciiField(data, start, end, label));
            break;
        case Kind::u8:
            header.fields_.push_back(SQLite3Bytes::makeUInt8Field(data, start, end, label));
            break;
        case Kind::u16:
            header.fields_.push_back(SQLite3Bytes::makeUInt16Field(data, start, end, label));
            break;
        case Kind::u32:
            header.fields_.push_back(SQLite3Bytes::makeUInt32Field(data, start, end, label));
            break;
        }
    }
    return header;
}

std::int64_t SQLite3MainFileHeader::decodedPageSize() const {
    std::int64_t raw = *pageSize().unsignedValue();
    // 65536 does not fit in the two-byte field, hence the special value.
    if (raw == 1) return 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
    // 992. No upper test is needed, as the largest power of two in 16 bits is 32768.
    if (raw < 512 || (raw & (raw - 1)) != 0) return 0;
    return raw;
}

}  // namespace cobblemere
