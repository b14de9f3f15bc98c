#pragma once

#include "hexeditor/inspector/SQLite3PageProtocol.h"

#include <filesystem>
#include <memory>

namespace cobblemere {

class SQLite3JournalHeader : public SQLite3PageProtocol {
public:
    // The header at pageOffset, sectorSize bytes long (its zero padding ends there).
    SQLite3JournalHeader(const SQLite3FileProtocol& dataSource, std::int64_t pageNumber, std::int64_t pageOffset,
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

class SQLite3JournalPageRecord : public SQLite3PageProtocol {
public:
    SQLite3JournalPageRecord(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                             std::int64_t pageOffset, std::int64_t pageSizeInHeader);
    const SQLite3Bytes& pageNumberInRecord() const { return pageNumberInRecord_; }
    const SQLite3PageProtocol& sqlite3Page() const { return *sqlite3Page_; }
    std::int64_t pageNumber() const override { return pageNumber_; }
    std::int64_t pageOffset() const { return pageOffset_; }
    std::int64_t pageSizeInHeader() const { return pageSizeInHeader_; }
    std::string pageBriefInfo() const override;
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;

private:
    const SQLite3MainFileProtocol& dataSource_;
    SQLite3Bytes pageNumberInRecord_;
    std::unique_ptr<SQLite3PageProtocol> sqlite3Page_;
    std::int64_t pageNumber_;
    std::int64_t pageOffset_;
    std::int64_t pageSizeInHeader_;
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

struct SQLite3JournalFilePart {
    const SQLite3JournalHeader* header = nullptr;
    std::vector<const SQLite3JournalPageRecord*> pageRecords;
    std::vector<const SQLite3PageProtocol*> pages;  // the header, then the records
};

// A rollback journal: parts of a sector-sized header and page records.
class SQLite3JournalFile : public SQLite3MainFileProtocol {
public:
    static constexpr std::int64_t fixedHeaderSize = 28;

    // Nothing, with error set, when the first header is cut short or names an unusable sector
    // or page size.
    static std::unique_ptr<SQLite3JournalFile> load(SQLite3SharedBuffer data, std::string& error, int textEncoding = 1,
                                                    std::int64_t reservedBytes = 0, std::filesystem::path url = {});
    // Reads the journal, taking the text encoding from the database beside it when it can.
    static std::unique_ptr<SQLite3JournalFile> open(const std::filesystem::path& path, std::string& error);

    const std::filesystem::path& url() const { return url_; }
    const SQLite3SharedBuffer& buffer() const override { return data_; }
    std::int64_t pageSize() const override { return pageSize_; }
    int textEncoding() const override { return textEncoding_; }
    std::int64_t usableSize() const override { return pageSize_ - reservedBytes_; }
    // Every header and record in file order; the file owns them.
    const std::vector<std::unique_ptr<SQLite3PageProtocol>>& pages() const { return pages_; }
    const std::vector<SQLite3JournalFilePart>& parts() const { return parts_; }
    const std::vector<std::string>& problems() const { return problems_; }

private:
    SQLite3JournalFile() = default;
    std::filesystem::path url_;
    SQLite3SharedBuffer data_;
    std::int64_t pageSize_ = 0;
    std::int64_t reservedBytes_ = 0;
    int textEncoding_ = 1;
    std::vector<std::unique_ptr<SQLite3PageProtocol>> pages_;
    std::vector<SQLite3JournalFilePart> parts_;
    std::vector<std::string> problems_;
};

}  // namespace cobblemere
