#include "hexeditor/inspector/SQLite3WALFile.h"

#include "hexeditor/inspector/SQLite3BTreePage.h"
#include "hexeditor/inspector/SQLite3MainFileHeader.h"
#include "platform/LocalizedString.h"

#include <cstdio>

namespace cobblemere {

std::unique_ptr<SQLite3PageProtocol> makeSQLite3PageImage(const SQLite3MainFileProtocol& dataSource,
                                                          std::int64_t pageNumber, std::int64_t pageOffset) {
    return SQLite3BTreePage::make(dataSource, pageNumber, pageOffset);
}

std::optional<SQLite3CompanionInfo> readSQLite3CompanionInfo(const std::filesystem::path& companion,
                                                             std::string_view suffix) {
    std::string name = companion.string();
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    std::filesystem::path database = name.substr(0, name.size() - suffix.size());
    std::FILE* file = std::fopen(database.c_str(), "rb");
    if (!file) return std::nullopt;
    SQLite3ByteBuffer bytes(100);
    std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (n != bytes.size()) return std::nullopt;
    auto header = SQLite3MainFileHeader::make(makeSharedBuffer(std::move(bytes)));
    if (!header) return std::nullopt;
    SQLite3CompanionInfo info;
    auto encoding = *header->textEncoding().unsignedValue();
    info.textEncoding = encoding >= 1 && encoding <= 3 ? static_cast<int>(encoding) : 0;
    info.reservedBytes = *header->reservedSpaceAtEndOfPage().unsignedValue();
    return info;
}

// ---- header

SQLite3WALFileHeader::SQLite3WALFileHeader(const SQLite3FileProtocol& dataSource, std::int64_t pageNumber,
                                           std::int64_t pageSize)
    : dataSource_(dataSource),
      pageNumber_(pageNumber),
      pageSize_(pageSize),
      magicNumber_(SQLite3Bytes::makeDataField(dataSource.buffer(), 0, 4, localizedString("Magic Number"))),
      pageSizeInHeader_(SQLite3Bytes::makeUInt32Field(dataSource.buffer(), 8, 12, localizedString("Page Size"))) {}

std::string SQLite3WALFileHeader::pageBriefInfo() const { return localizedString("WAL Header"); }

const std::vector<SQLite3Bytes>& SQLite3WALFileHeader::sqlite3BytesArray() const {
    if (fields_) return *fields_;
    const auto& d = dataSource_.buffer();
    fields_.emplace();
    auto& f = *fields_;
    f.push_back(magicNumber_);
    f.push_back(SQLite3Bytes::makeUInt32Field(d, 4, 8, localizedString("File Format Version")));
    f.push_back(pageSizeInHeader_);
    f.push_back(SQLite3Bytes::makeUInt32Field(d, 12, 16, localizedString("Checkpoint Sequence Number")));
    f.push_back(SQLite3Bytes::makeDataField(d, 16, 20, localizedString("Salt-1")));
    f.push_back(SQLite3Bytes::makeDataField(d, 20, 24, localizedString("Salt-2")));
    f.push_back(SQLite3Bytes::makeDataField(d, 24, 28, localizedString("Checksum-1")));
    f.push_back(SQLite3Bytes::makeDataField(d, 28, 32, localizedString("Checksum-2")));
    return f;
}

// ---- unknown page image

SQLite3WALFileUnknownPage::SQLite3WALFileUnknownPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                                     std::int64_t pageOffset)
    : dataSource_(dataSource), pageNumber_(pageNumber), pageOffset_(pageOffset) {}

std::string SQLite3WALFileUnknownPage::pageBriefInfo() const {
    return localizedString("Page") + std::to_string(pageNumber_);
}

const std::vector<SQLite3Bytes>& SQLite3WALFileUnknownPage::sqlite3BytesArray() const {
    if (fields_) return *fields_;
    fields_.emplace();
    fields_->push_back(SQLite3Bytes::makeDataField(dataSource_.buffer(), pageOffset_,
                                                   pageOffset_ + dataSource_.pageSize(), localizedString("Content")));
    return *fields_;
}

// ---- frame

SQLite3WALFileFrame::SQLite3WALFileFrame(const SQLite3MainFileProtocol& dataSource, std::int64_t frameNumber,
                                         std::int64_t pageOffset)
    : dataSource_(dataSource),
      pageNumber_(frameNumber),
      pageOffset_(pageOffset),
      pageNumberInHeader_(SQLite3Bytes::makeUInt32Field(dataSource.buffer(), pageOffset, pageOffset + 4,
                                                        localizedString("Page Number"))) {
    std::int64_t page = *pageNumberInHeader_.unsignedValue();
    std::int64_t image = pageOffset + SQLite3WALFile::frameHeaderSize;
    sqlite3Page_ = makeSQLite3PageImage(dataSource, page, image);
    if (!sqlite3Page_) sqlite3Page_ = std::make_unique<SQLite3WALFileUnknownPage>(dataSource, page, image);
}

std::string SQLite3WALFileFrame::pageBriefInfo() const {
    if (auto btree = dynamic_cast<const SQLite3BTreePage*>(sqlite3Page_.get()))
        return localizedString("Page") + std::to_string(btree->pageNumber()) + ", " + btree->pageTitle();
    return sqlite3Page_->pageBriefInfo();
}

const std::vector<SQLite3Bytes>& SQLite3WALFileFrame::sqlite3BytesArray() const {
    if (fields_) return *fields_;
    const auto& d = dataSource_.buffer();
    const std::int64_t o = pageOffset_;
    fields_.emplace();
    auto& f = *fields_;
    f.push_back(SQLite3Bytes::makeSectionField(nullptr, o, o + 24, localizedString("Frame Header")));
    f.push_back(pageNumberInHeader_);
    f.push_back(SQLite3Bytes::makeUInt32Field(d, o + 4, o + 8, localizedString("Size in Page")));
    f.push_back(SQLite3Bytes::makeDataField(d, o + 8, o + 12, localizedString("Salt-1")));
    f.push_back(SQLite3Bytes::makeDataField(d, o + 12, o + 16, localizedString("Salt-2")));
    f.push_back(SQLite3Bytes::makeDataField(d, o + 16, o + 20, localizedString("Checksum-1")));
    f.push_back(SQLite3Bytes::makeDataField(d, o + 20, o + 24, localizedString("Checksum-2")));
    const auto& image = sqlite3Page_->sqlite3BytesArray();
    f.insert(f.end(), image.begin(), image.end());
    return f;
}

// ---- file

std::unique_ptr<SQLite3WALFile> SQLite3WALFile::load(SQLite3SharedBuffer data, std::string& error, int textEncoding,
                                                     std::int64_t reservedBytes, std::filesystem::path url) {
    if (!data) data = makeSharedBuffer({});
    auto size = static_cast<std::int64_t>(data->size());
    if (size < headerSize) {
        error = localizedFormat("The write-ahead log is %@ bytes long, too short to hold its 32-byte header.",
                                {std::to_string(size)});
        return nullptr;
    }
    const auto& d = *data;
    std::int64_t pageSize = (std::int64_t{d[8]} << 24) | (d[9] << 16) | (d[10] << 8) | d[11];
    if (pageSize == 1) pageSize = 65536;  // as in the database header
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        error = localizedFormat(
            "The write-ahead log gives the page size %@, which is not a power of two from 512 to 65536.",
            {std::to_string(pageSize)});
        return nullptr;
    }
    std::unique_ptr<SQLite3WALFile> file(new SQLite3WALFile());
    file->url_ = std::move(url);
    file->data_ = std::move(data);
    file->pageSize_ = pageSize;
    file->textEncoding_ = textEncoding;
    file->reservedBytes_ = reservedBytes >= 0 && reservedBytes < pageSize ? reservedBytes : 0;
    auto header = std::make_unique<SQLite3WALFileHeader>(*file, 0, pageSize);
    file->header_ = header.get();
    file->pages_.push_back(std::move(header));
    std::int64_t frameSize = frameHeaderSize + pageSize;
    std::int64_t frames = (size - headerSize) / frameSize;
    file->maxFrameNumber_ = frames;
    file->pages_.reserve(static_cast<std::size_t>(frames) + 1);
    for (std::int64_t k = 0; k < frames; ++k)
        file->pages_.push_back(std::make_unique<SQLite3WALFileFrame>(*file, k + 1, headerSize + k * frameSize));
    if ((size - headerSize) % frameSize != 0)
        file->problems_.push_back(
            localizedFormat("The log ends %@ bytes into frame %@; that frame is not shown.",
                            {std::to_string((size - headerSize) % frameSize), std::to_string(frames + 1)}));
    return file;
}

std::unique_ptr<SQLite3WALFile> SQLite3WALFile::open(const std::filesystem::path& path, std::string& error) {
    auto data = readSQLite3File(path, error);
    if (!data) return nullptr;
    auto info = readSQLite3CompanionInfo(path, "-wal").value_or(SQLite3CompanionInfo{});
    return load(std::move(*data), error, info.textEncoding, info.reservedBytes, path);
}

}  // namespace cobblemere
