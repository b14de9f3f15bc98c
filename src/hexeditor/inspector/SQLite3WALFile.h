#pragma once

#include "hexeditor/inspector/SQLite3PageList.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace cobblemere {

class SQLite3FilePieces;
class SQLite3WALFile;

class SQLite3WALFileHeader : public SQLite3PageProtocol {
public:
    // The header's bytes, read from the start of the log.
    SQLite3WALFileHeader(SQLite3SharedBuffer headerBytes, std::int64_t pageNumber, std::int64_t pageSize);
    std::int64_t pageNumber() const override { return pageNumber_; }
    std::int64_t pageSize() const { return pageSize_; }
    std::int64_t pageOffset() const { return 0; }
    std::string pageBriefInfo() const override;
    const SQLite3Bytes& magicNumber() const { return magicNumber_; }
    const SQLite3Bytes& pageSizeInHeader() const { return pageSizeInHeader_; }
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;

private:
    SQLite3SharedBuffer bytes_;
    std::int64_t pageNumber_;
    std::int64_t pageSize_;
    SQLite3Bytes magicNumber_;
    SQLite3Bytes pageSizeInHeader_;
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

// A page image of a frame whose kind is not recognised.
class SQLite3WALFileUnknownPage : public SQLite3PageProtocol {
public:
    SQLite3WALFileUnknownPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                              std::int64_t pageOffset);
    std::int64_t pageNumber() const override { return pageNumber_; }
    std::int64_t pageOffset() const { return pageOffset_; }
    std::string pageBriefInfo() const override;
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;

private:
    const SQLite3MainFileProtocol& dataSource_;
    std::int64_t pageNumber_;
    std::int64_t pageOffset_;
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

// A frame: its 24-byte header, then its page image. Only its place is kept: the frame is read
// from the log when its fields or title are asked for, and its fields are kept until forgotten.
class SQLite3WALFileFrame : public SQLite3PageProtocol {
public:
    // The frame whose 24-byte header starts at pageOffset.
    SQLite3WALFileFrame(const SQLite3WALFile& file, std::int64_t frameNumber, std::int64_t pageOffset);
    std::int64_t pageNumber() const override { return pageNumber_; }
    std::int64_t pageOffset() const { return pageOffset_; }
    const SQLite3Bytes& pageNumberInHeader() const { return sqlite3BytesArray()[1]; }
    std::string pageBriefInfo() const override;
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;
    std::vector<SQLite3Bytes> freshFields() const override;
    void forgetFields() const { fields_.reset(); }

private:
    const SQLite3WALFile& file_;
    std::int64_t pageNumber_;
    std::int64_t pageOffset_;
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

// A write-ahead log: its header, then frames of a frame header and one page image each. Opening
// reads the header only; each frame is read when it is described.
class SQLite3WALFile {
public:
    static constexpr std::int64_t headerSize = 32;
    static constexpr std::int64_t frameHeaderSize = 24;

    // textEncoding and reservedBytes come from the main database, which the log does not record.
    // Nothing, with error set, when the log has no whole header or an unusable page size.
    static std::unique_ptr<SQLite3WALFile> load(SQLite3SharedBuffer data, std::string& error, int textEncoding = 1,
                                                std::int64_t reservedBytes = 0, std::filesystem::path url = {});
    // Opens the log and, when the database beside it (the path without "-wal") can be read,
    // takes the text encoding and reserved bytes from its header.
    static std::unique_ptr<SQLite3WALFile> open(const std::filesystem::path& path, std::string& error);

    const std::filesystem::path& url() const { return url_; }
    std::int64_t pageSize() const { return pageSize_; }
    int textEncoding() const { return textEncoding_; }
    std::int64_t usableSize() const { return pageSize_ - reservedBytes_; }
    const SQLite3WALFileHeader& header() const;
    // The header first, then the frames in file order; a frame is made when first reached, its
    // place computed from its number.
    const SQLite3PageList& pages() const { return pages_; }
    std::int64_t maxFrameNumber() const { return maxFrameNumber_; }
    const std::vector<std::string>& problems() const { return problems_; }
    // Describes the header and every frame in file order and hands each one's fields to visit,
    // one at a time: nothing described is kept, so memory stays flat however long the log.
    void describeEveryPage(
        const std::function<void(const SQLite3PageProtocol&, const std::vector<SQLite3Bytes>&)>& visit) const;
    // The log's bytes offset ..< offset + length, read now.
    SQLite3SharedBuffer read(std::int64_t offset, std::int64_t length) const;

private:
    SQLite3WALFile() = default;
    static std::unique_ptr<SQLite3WALFile> make(std::shared_ptr<const SQLite3FilePieces> pieces, std::string& error,
                                                int textEncoding, std::int64_t reservedBytes,
                                                std::filesystem::path url);
    std::filesystem::path url_;
    std::shared_ptr<const SQLite3FilePieces> pieces_;
    SQLite3SharedBuffer headerBytes_;
    SQLite3PageList pages_;
    std::int64_t pageSize_ = 0;
    std::int64_t reservedBytes_ = 0;
    std::int64_t maxFrameNumber_ = 0;
    int textEncoding_ = 1;
    std::vector<std::string> problems_;
};

// A page model for a page image inside a log frame or a journal record: a B-tree page when its
// type byte names one, else null.
std::unique_ptr<SQLite3PageProtocol> makeSQLite3PageImage(const SQLite3MainFileProtocol& dataSource,
                                                          std::int64_t pageNumber, std::int64_t pageOffset);

// The text encoding and reserved bytes of the database a companion file belongs to, read from
// the first 100 bytes of the database beside it; nothing when that cannot be read.
struct SQLite3CompanionInfo {
    int textEncoding = 1;
    std::int64_t reservedBytes = 0;
};
std::optional<SQLite3CompanionInfo> readSQLite3CompanionInfo(const std::filesystem::path& companion,
                                                             std::string_view suffix);

}  // namespace cobblemere
