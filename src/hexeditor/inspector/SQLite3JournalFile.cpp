#include "hexeditor/inspector/SQLite3JournalFile.h"

#include "hexeditor/inspector/SQLite3DummyPage.h"
#include "hexeditor/inspector/SQLite3WALFile.h"
#include "platform/LocalizedString.h"

#include <algorithm>

namespace cobblemere {

namespace {

constexpr std::uint8_t journalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

std::int64_t readBE32(const SQLite3ByteBuffer& d, std::int64_t at) {
    auto p = static_cast<std::size_t>(at);
    return (std::int64_t{d[p]} << 24) | (d[p + 1] << 16) | (d[p + 2] << 8) | d[p + 3];
}

bool validSize(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

}  // namespace

SQLite3JournalHeader::SQLite3JournalHeader(const SQLite3FileProtocol& dataSource, std::int64_t pageNumber,
                                           std::int64_t pageOffset, std::int64_t sectorSize)
    : pageNumber_(pageNumber), pageOffset_(pageOffset) {
    const auto& d = dataSource.buffer();
    const std::int64_t o = pageOffset;
    fields_.push_back(SQLite3Bytes::makeDataField(d, o, o + 8, localizedString("Magic Number")));
    fields_.push_back(SQLite3Bytes::makeUInt32Field(d, o + 8, o + 12, localizedString("Page Count")));
    fields_.push_back(SQLite3Bytes::makeDataField(d, o + 12, o + 16, localizedString("Checksum Nonce")));
    fields_.push_back(
        SQLite3Bytes::makeUInt32Field(d, o + 16, o + 20, localizedString("Initial Database Size in Pages")));
    fields_.push_back(SQLite3Bytes::makeUInt32Field(d, o + 20, o + 24, localizedString("Sector Size")));
    fields_.push_back(SQLite3Bytes::makeUInt32Field(d, o + 24, o + 28, localizedString("Page Size")));
    fields_.push_back(
        SQLite3Bytes::makeDataField(d, o + 28, o + std::max<std::int64_t>(sectorSize, 28), localizedString("Zeros")));
}

std::string SQLite3JournalHeader::pageBriefInfo() const { return localizedString("Journal Header"); }

SQLite3JournalPageRecord::SQLite3JournalPageRecord(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                                   std::int64_t pageOffset, std::int64_t pageSizeInHeader)
    : dataSource_(dataSource),
      pageNumberInRecord_(SQLite3Bytes::makeUInt32Field(dataSource.buffer(), pageOffset, pageOffset + 4,
                                                        localizedString("Page Number"))),
      pageNumber_(pageNumber),
      pageOffset_(pageOffset),
      pageSizeInHeader_(pageSizeInHeader) {
    std::int64_t page = *pageNumberInRecord_.unsignedValue();
    sqlite3Page_ = makeSQLite3PageImage(dataSource, page, pageOffset + 4);
    if (!sqlite3Page_) sqlite3Page_ = SQLite3DummyPage::withContent(dataSource, page, pageOffset + 4);
}

std::string SQLite3JournalPageRecord::pageBriefInfo() const {
    return localizedString("Page") + std::to_string(sqlite3Page_->pageNumber()) + ", " + sqlite3Page_->pageBriefInfo();
}

const std::vector<SQLite3Bytes>& SQLite3JournalPageRecord::sqlite3BytesArray() const {
    if (fields_) return *fields_;
    const auto& d = dataSource_.buffer();
    const std::int64_t o = pageOffset_;
    const std::int64_t p = pageSizeInHeader_;
    fields_.emplace();
    auto& f = *fields_;
    f.push_back(SQLite3Bytes::makeSectionField(nullptr, o, o + 4, localizedString("Page Number")));
    f.push_back(pageNumberInRecord_);
    const auto& image = sqlite3Page_->sqlite3BytesArray();
    f.insert(f.end(), image.begin(), image.end());
    f.push_back(SQLite3Bytes::makeSectionField(nullptr, o + 4 + p, o + 8 + p, localizedString("Checksum")));
    f.push_back(SQLite3Bytes::makeDataField(d, o + 4 + p, o + 8 + p, localizedString("Checksum")));
    return f;
}

std::unique_ptr<SQLite3JournalFile> SQLite3JournalFile::load(SQLite3SharedBuffer data, std::string& error,
                                                             int textEncoding, std::int64_t reservedBytes,
                                                             std::filesystem::path url) {
    if (!data) data = makeSharedBuffer({});
    const auto& d = *data;
    const auto size = static_cast<std::int64_t>(d.size());
    if (size < fixedHeaderSize) {
        error = localizedFormat("The journal is %@ bytes long, too short to hold its 28-byte header.",
                                {std::to_string(size)});
        return nullptr;
    }
    std::int64_t sector = readBE32(d, 20);
    std::int64_t pageSize = readBE32(d, 24);
    if (!validSize(sector, 32, 65536)) {
        error = localizedFormat(
            "The journal header gives the sector size %@, which is not a power of two from 32 to 65536.",
            {std::to_string(sector)});
        return nullptr;
    }
    if (!validSize(pageSize, 512, 65536)) {
        error =
            localizedFormat("The journal header gives the page size %@, which is not a power of two from 512 to 65536.",
                            {std::to_string(pageSize)});
        return nullptr;
    }
    std::unique_ptr<SQLite3JournalFile> file(new SQLite3JournalFile());
    file->url_ = std::move(url);
    file->data_ = std::move(data);
    file->pageSize_ = pageSize;
    file->textEncoding_ = textEncoding;
    file->reservedBytes_ = reservedBytes >= 0 && reservedBytes < pageSize ? reservedBytes : 0;

    const std::int64_t recordSize = pageSize + 8;
    std::int64_t offset = 0;
    std::int64_t listed = 0;
    while (offset + fixedHeaderSize <= size) {
        // Later parts begin with the magic string; the first may not have it yet (an unsynced journal).
        if (offset != 0 && !std::equal(journalMagic, journalMagic + 8, d.begin() + offset)) break;
        std::int64_t partSector = readBE32(d, offset + 20);
        std::int64_t partPageSize = readBE32(d, offset + 24);
        if (offset != 0 && (partSector != sector || partPageSize != pageSize)) {
            file->problems_.push_back(
                localizedFormat("The journal header at offset %@ changes the sector or page size; reading stops there.",
                                {std::to_string(offset)}));
            break;
        }
        SQLite3JournalFilePart part;
        auto header = std::make_unique<SQLite3JournalHeader>(*file, ++listed, offset, sector);
        part.header = header.get();
        part.pages.push_back(header.get());
        file->pages_.push_back(std::move(header));

        std::int64_t first = offset + sector;
        std::int64_t fit = first < size ? (size - first) / recordSize : 0;
        std::int64_t count = readBE32(d, offset + 8);
        // A count of 0 (not yet written) or 0xFFFFFFFF means the records run to the end of the file.
        bool toEnd = count == 0 || count == 0xFFFFFFFF;
        if (toEnd) count = fit;
        if (count > fit) {
            file->problems_.push_back(
                localizedFormat("The journal header at offset %@ lists %@ records, but only %@ fit in the file.",
                                {std::to_string(offset), std::to_string(count), std::to_string(fit)}));
            count = fit;
        }
        for (std::int64_t k = 0; k < count; ++k) {
            auto record = std::make_unique<SQLite3JournalPageRecord>(*file, ++listed, first + k * recordSize, pageSize);
            part.pageRecords.push_back(record.get());
            part.pages.push_back(record.get());
            file->pages_.push_back(std::move(record));
        }
        file->parts_.push_back(std::move(part));
        if (toEnd) break;
        // The next part starts at the next sector boundary after the records.
        std::int64_t end = first + count * recordSize;
        offset = (end + sector - 1) / sector * sector;
    }
    return file;
}

std::unique_ptr<SQLite3JournalFile> SQLite3JournalFile::open(const std::filesystem::path& path, std::string& error) {
    auto data = readSQLite3File(path, error);
    if (!data) return nullptr;
    auto info = readSQLite3CompanionInfo(path, "-journal").value_or(SQLite3CompanionInfo{});
    return load(std::move(*data), error, info.textEncoding, info.reservedBytes, path);
}

}  // namespace cobblemere
