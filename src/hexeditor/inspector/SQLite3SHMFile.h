/*
 * Models a SQLite WAL-index as a list of block pages over one shared byte buffer. SQLite3SHMFile
 * owns the buffer and the pages, and each page reads its bytes back through a reference to the
 * file, so a page must not be used after its file is gone.
 */
#pragma once

#include "hexeditor/inspector/SQLite3PageProtocol.h"

#include <filesystem>
#include <memory>

namespace cobblemere {

// One block of the WAL-index. Page 1 shows the header fields before its hash table; other pages
// show their bytes as a single content field.
class SQLite3SHMFileHashTable : public SQLite3PageProtocol {
public:
    static constexpr std::int64_t headerSize = 136;
    SQLite3SHMFileHashTable(const SQLite3FileProtocol& dataSource, std::int64_t pageNumber, std::int64_t pageSize,
                            std::int64_t pageOffset, bool isBigEndian);
    std::int64_t pageNumber() const override { return pageNumber_; }
    std::int64_t pageSize() const { return pageSize_; }
    std::int64_t pageOffset() const { return pageOffset_; }
    bool isBigEndian() const { return isBigEndian_; }
    std::string pageBriefInfo() const override;
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;

private:
    const SQLite3FileProtocol& dataSource_;
    std::int64_t pageNumber_;
    // The bytes actually present in this block, which is less than blockSize when the file ends
    // partway through it.
    std::int64_t pageSize_;
    std::int64_t pageOffset_;
    bool isBigEndian_;
    // Built on the first call and kept for the life of the page; unlike SQLite3MainFilePage there
    // is no way to drop it.
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

// The WAL-index: blocks of 32768 bytes, the first beginning with the 136-byte header.
class SQLite3SHMFile : public SQLite3FileProtocol {
public:
    static constexpr std::int64_t blockSize = 32768;

    // Nothing, with error set, for an empty file. A file shorter than its header is shown as
    // raw bytes, with a problem saying so.
    static std::unique_ptr<SQLite3SHMFile> load(SQLite3SharedBuffer data, std::string& error,
                                                std::filesystem::path url = {});
    static std::unique_ptr<SQLite3SHMFile> open(const std::filesystem::path& path, std::string& error);

    const std::filesystem::path& url() const { return url_; }
    const SQLite3SharedBuffer& buffer() const override { return data_; }
    const std::vector<std::unique_ptr<SQLite3PageProtocol>>& pages() const { return pages_; }
    bool isBigEndian() const { return isBigEndian_; }
    const std::vector<std::string>& problems() const { return problems_; }

private:
    // Private, so that instances come from load, which fills in the buffer and pages before
    // handing the file out.
    SQLite3SHMFile() = default;
    std::filesystem::path url_;
    SQLite3SharedBuffer data_;
    std::vector<std::unique_ptr<SQLite3PageProtocol>> pages_;
    // Stays little-endian unless the version number reads correctly as big-endian.
    bool isBigEndian_ = false;
    std::vector<std::string> problems_;
};

}  // namespace cobblemere
