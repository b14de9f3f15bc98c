/*
 * Splits a SQLite WAL-index into 32768-byte blocks and describes each as labelled fields. load
 * settles the byte order from the version number and then makes one page object per block; the
 * order must be known first because each page copies the flag when constructed. The fields
 * themselves are built later, on the first call to sqlite3BytesArray. Apart from empty input,
 * oddities in the bytes are gathered as problem messages and the load still succeeds.
 */
#include "hexeditor/inspector/SQLite3SHMFile.h"

#include "platform/LocalizedString.h"

#include <algorithm>

namespace cobblemere {

namespace {

// The WAL-index format version every writer stores first.
constexpr std::uint32_t walIndexVersion = 3007000;

enum class Kind { u8, u16, u32, bytes };
// One row of a field table: offset is added to the base passed to addFields, and width, in bytes,
// has to agree with kind, since kind alone selects how the range is decoded.
struct FieldSpec {
    int offset;
    int width;
    Kind kind;
    const char* label;
};

// The rows cover bytes 0 to 47 without a gap, each starting where the one before ends. The offsets
// are relative, as the same 48-byte layout occurs twice in the header.
constexpr FieldSpec informationFields[] = {
    {0, 4, Kind::u32, "File Format Version"},
    {4, 4, Kind::bytes, "Unused Padding Space"},
    {8, 4, Kind::u32, "Transaction Counter"},
    {12, 1, Kind::u8, "1 When Initialized"},
    {13, 1, Kind::u8, "True If WAL Checksums are Big-endian"},
    {14, 2, Kind::u16, "Database Page Size"},
    {16, 4, Kind::u32, "Max Frame"},
    {20, 4, Kind::u32, "Size of Database in Pages"},
    {24, 8, Kind::bytes, "Checksum of The Last Frame in The WAL File"},
    {32, 8, Kind::bytes, "Salt Values From The WAL File Header"},
    {40, 8, Kind::bytes, "A Checksum Over Bytes 0 through 39 of This Header"},
};

// Unlike the table above, these offsets count from the start of the file, so the rows run from 96
// to 136 and are used with base 0.
constexpr FieldSpec checkpointFields[] = {
    {96, 4, Kind::u32, "Number of WAL frames that have already been backfilled into the database by prior checkpoints"},
    {100, 4, Kind::u32, "Read Mark[0]"},
    {104, 4, Kind::u32, "Read Mark[1]"},
    {108, 4, Kind::u32, "Read Mark[2]"},
    {112, 4, Kind::u32, "Read Mark[3]"},
    {116, 4, Kind::u32, "Read Mark[4]"},
    {120, 8, Kind::bytes, "Unused Space Set Aside for 8 File Locks"},
    {128, 4, Kind::u32,
     "Number of wal frames that have attempted to be backfilled but which might not have been backfilled successfully"},
    {132, 4, Kind::bytes, "Unused Space Reserved for Further Expansion"},
};

void addFields(std::vector<SQLite3Bytes>& out, const SQLite3SharedBuffer& d, std::int64_t base,
               std::span<const FieldSpec> specs, bool bigEndian) {
    for (const auto& s : specs) {
        // With base 48, the Max Frame row at offset 16 covers bytes 64 to 68, its place in the
        // second copy.
        std::int64_t start = base + s.offset;
        std::int64_t end = start + s.width;
        std::string label = localizedString(s.label);
        switch (s.kind) {
        case Kind::u8:
            out.push_back(SQLite3Bytes::makeUInt8Field(d, start, end, label, bigEndian));
            break;
        case Kind::u16:
            out.push_back(SQLite3Bytes::makeUInt16Field(d, start, end, label, bigEndian));
            break;
        case Kind::u32:
            out.push_back(SQLite3Bytes::makeUInt32Field(d, start, end, label, bigEndian));
            break;
        case Kind::bytes:
            out.push_back(SQLite3Bytes::makeDataField(d, start, end, label, bigEndian));
            break;
        }
    }
}

}  // namespace

SQLite3SHMFileHashTable::SQLite3SHMFileHashTable(const SQLite3FileProtocol& dataSource, std::int64_t pageNumber,
                                                 std::int64_t pageSize, std::int64_t pageOffset, bool isBigEndian)
    : dataSource_(dataSource),
      pageNumber_(pageNumber),
      pageSize_(pageSize),
      pageOffset_(pageOffset),
      isBigEndian_(isBigEndian) {}

std::string SQLite3SHMFileHashTable::pageBriefInfo() const { return localizedString("Hash Table"); }

const std::vector<SQLite3Bytes>& SQLite3SHMFileHashTable::sqlite3BytesArray() const {
    if (fields_) return *fields_;
    const auto& d = dataSource_.buffer();
    fields_.emplace();
    auto& f = *fields_;
    std::int64_t end = pageOffset_ + pageSize_;
    std::int64_t start = pageOffset_;
    // The header is decoded only when the page holds all of it.
    if (pageNumber_ == 1 && pageSize_ >= headerSize) {
        // Section markers get a range and a title but no buffer. Ranges may nest: the first marker
        // spans 0 to 136 and the three after it divide that span.
        auto section = [&](std::int64_t a, std::int64_t b, const char* title) {
            f.push_back(SQLite3Bytes::makeSectionField(nullptr, a, b, localizedString(title)));
        };
        section(0, 136, "WAL-Index File Header");
        section(0, 48, "First Copy of The WAL Index Information");
        addFields(f, d, 0, informationFields, isBigEndian_);
        // SQLite keeps two copies so that a reader can notice an update in progress when they
        // differ; both are shown and no comparison is made here.
        section(48, 96, "Second Copy of The WAL Index Information");
        addFields(f, d, 48, informationFields, isBigEndian_);
        section(96, 136, "Checkpoint Information and Locks");
        addFields(f, d, 0, checkpointFields, isBigEndian_);
        // A full first block leaves bytes 136 to 32768 as hash table content. Later blocks, and a
        // first block too short for the header, keep start at the page offset, so their whole
        // length is shown as content.
        start = headerSize;
    }
    f.push_back(SQLite3Bytes::makeSectionField(nullptr, start, end, localizedString("Hash Table")));
    f.push_back(SQLite3Bytes::makeDataField(d, start, end, localizedString("Content")));
    return f;
}

std::unique_ptr<SQLite3SHMFile> SQLite3SHMFile::load(SQLite3SharedBuffer data, std::string& error,
                                                     std::filesystem::path url) {
    if (!data || data->empty()) {
        error = localizedString("The WAL-index file is empty.");
        return nullptr;
    }
    std::unique_ptr<SQLite3SHMFile> file(new SQLite3SHMFile());
    file->url_ = std::move(url);
    file->data_ = std::move(data);
    const auto& d = *file->data_;
    const auto size = static_cast<std::int64_t>(d.size());
    // Besides choosing raw display, this check guarantees that the four version bytes read in the
    // other branch exist.
    if (size < SQLite3SHMFileHashTable::headerSize) {
        file->problems_.push_back(localizedFormat(
            "The WAL-index file is %@ bytes long, shorter than its 136-byte header; it is shown as raw bytes.",
            {std::to_string(size)}));
    } else {
        // The file records no byte order; the version number shows the writer's.
        std::uint32_t big = (std::uint32_t{d[0]} << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
        // A little-endian writer stores 3007000 (0x002DE218) as 18 E2 2D 00, a big-endian one as
        // 00 2D E2 18. When neither reading matches, isBigEndian_ stays false and a problem is
        // recorded.
        std::uint32_t little = (std::uint32_t{d[3]} << 24) | (d[2] << 16) | (d[1] << 8) | d[0];
        if (big == walIndexVersion)
            file->isBigEndian_ = true;
        else if (little != walIndexVersion)
            file->problems_.push_back(localizedString(
                "The WAL-index header holds no known version number; its integers are read little-endian."));
    }
    // Numbering starts at 1 because page 1 is the one that decodes the header. A file of 70000
    // bytes gives blocks at 0, 32768 and 65536, the last holding 4464 bytes and adding a problem.
    for (std::int64_t offset = 0, n = 1; offset < size; offset += blockSize, ++n) {
        std::int64_t length = std::min(blockSize, size - offset);
        if (length < blockSize)
            file->problems_.push_back(
                localizedFormat("The last block of the WAL-index holds only %@ bytes.", {std::to_string(length)}));
        // Each page keeps a reference to *file. The object lives on the heap, so returning the
        // unique_ptr does not change its address.
        file->pages_.push_back(std::make_unique<SQLite3SHMFileHashTable>(*file, n, length, offset, file->isBigEndian_));
    }
    return file;
}

// Reads the whole file into memory at once. On failure, error has been set either by
// readSQLite3File or by load.
std::unique_ptr<SQLite3SHMFile> SQLite3SHMFile::open(const std::filesystem::path& path, std::string& error) {
    auto data = readSQLite3File(path, error);
    if (!data) return nullptr;
    return load(std::move(*data), error, path);
}

}  // namespace cobblemere
