#pragma once

#include "hexeditor/inspector/SQLite3PageList.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace cobblemere {

class SQLite3FilePieces;
class SQLite3JournalFile;

class SQLite3JournalHeader : public SQLite3PageProtocol {
public:
    // The header at pageOffset, sectorSize bytes long (its zero padding ends there), from its
    // bytes read from the journal.
    SQLite3JournalHeader(const SQLite3SharedBuffer& headerBytes, std::int64_t pageNumber, std::int64_t pageOffset,
                         std::int64_t sectorSize);
    const SQLite3Bytes& magicNumber() const { return fields_[0]; }
    const SQLite3Bytes& pageCount() const { return fields_[1]; }
    const SQLite3Bytes& checksumNonce() const { return fields_[2]; }
    const SQLite3Bytes& initialDatabaseSizeInPages() const { return fields_[3]; }
    const SQLite3Bytes& sectorSize() const { return fields_[4]; }
    const SQLite3Bytes& pageSizeInHeader() const { return fields_[5]; }
    const SQLite3Bytes& zeros() const { return fields_[6]; }
    std::int64_t pageNumber() const override { return pageNumber_; }
    std::int64_t pageOffset() const { return pageOffset_; }
    std::string pageBriefInfo() const override;
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override { return fields_; }

private:
    std::int64_t pageNumber_;
    std::int64_t pageOffset_;
    std::vector<SQLite3Bytes> fields_;
};

// A page record: the page number, the page image and its checksum. Only its place is kept: the
// record is read from the journal when its fields or title are asked for, and its fields are
// kept until forgotten.
class SQLite3JournalPageRecord : public SQLite3PageProtocol {
public:
    SQLite3JournalPageRecord(const SQLite3JournalFile& file, std::int64_t pageNumber, std::int64_t pageOffset,
                             std::int64_t pageSizeInHeader);
    const SQLite3Bytes& pageNumberInRecord() const { return sqlite3BytesArray()[1]; }
    std::int64_t pageNumber() const override { return pageNumber_; }
    std::int64_t pageOffset() const { return pageOffset_; }
    std::int64_t pageSizeInHeader() const { return pageSizeInHeader_; }
    std::string pageBriefInfo() const override;
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;
    std::vector<SQLite3Bytes> freshFields() const override;
    void forgetFields() const { fields_.reset(); }

private:
    const SQLite3JournalFile& file_;
    std::int64_t pageNumber_;
    std::int64_t pageOffset_;
    std::int64_t pageSizeInHeader_;
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

// A part of a journal: its header, then its page records. It is a stretch of the journal's
// pages: the header at firstPage, the records after it.
class SQLite3JournalFilePart {
public:
    SQLite3JournalFilePart(const SQLite3JournalFile& file, std::size_t firstPage, std::int64_t offset,
                           std::int64_t recordCount)
        : file_(&file), firstPage_(firstPage), offset_(offset), recordCount_(recordCount) {}
    const SQLite3JournalHeader& header() const;
    std::size_t pageRecordCount() const { return static_cast<std::size_t>(recordCount_); }
    const SQLite3JournalPageRecord& pageRecord(std::size_t index) const;
    // The index of the part's header in the journal's pages; its records follow it.
    std::size_t firstPage() const { return firstPage_; }
    // The journal offset of the part's header.
    std::int64_t offset() const { return offset_; }

private:
    const SQLite3JournalFile* file_;
    std::size_t firstPage_;
    std::int64_t offset_;
    std::int64_t recordCount_;
};

// A rollback journal: parts of a sector-sized header and page records. Opening reads the
// headers only; each record is read when it is described.
class SQLite3JournalFile {
public:
    static constexpr std::int64_t fixedHeaderSize = 28;

    // Nothing, with error set, when the first header is cut short or names an unusable sector
    // or page size.
    static std::unique_ptr<SQLite3JournalFile> load(SQLite3SharedBuffer data, std::string& error, int textEncoding = 1,
                                                    std::int64_t reservedBytes = 0, std::filesystem::path url = {});
    // Opens the journal, taking the text encoding from the database beside it when it can.
    static std::unique_ptr<SQLite3JournalFile> open(const std::filesystem::path& path, std::string& error);

    const std::filesystem::path& url() const { return url_; }
    std::int64_t pageSize() const { return pageSize_; }
    int textEncoding() const { return textEncoding_; }
    std::int64_t usableSize() const { return pageSize_ - reservedBytes_; }
    std::int64_t sectorSize() const { return sectorSize_; }
    // Every header and record in file order; each is made when first reached, its place
    // computed from its part.
    const SQLite3PageList& pages() const { return pages_; }
    const std::vector<SQLite3JournalFilePart>& parts() const { return parts_; }
    const std::vector<std::string>& problems() const { return problems_; }
    // Describes every header and record in file order and hands each one's fields to visit, one
    // at a time: nothing described is kept.
    void describeEveryPage(
        const std::function<void(const SQLite3PageProtocol&, const std::vector<SQLite3Bytes>&)>& visit) const;
    // The journal's bytes offset ..< offset + length, read now.
    SQLite3SharedBuffer read(std::int64_t offset, std::int64_t length) const;

private:
    SQLite3JournalFile() = default;
    static std::unique_ptr<SQLite3JournalFile> make(std::shared_ptr<const SQLite3FilePieces> pieces, std::string& error,
                                                    int textEncoding, std::int64_t reservedBytes,
                                                    std::filesystem::path url);
    SQLite3PageList::Pointer makePage(std::size_t index) const;
    std::filesystem::path url_;
    std::shared_ptr<const SQLite3FilePieces> pieces_;
    std::int64_t pageSize_ = 0;
    std::int64_t reservedBytes_ = 0;
    std::int64_t sectorSize_ = 0;
    int textEncoding_ = 1;
    SQLite3PageList pages_;
    std::vector<SQLite3JournalFilePart> parts_;
    std::vector<std::string> problems_;
};

}  // namespace cobblemere
