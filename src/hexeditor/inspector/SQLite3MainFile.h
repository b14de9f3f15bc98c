#pragma once

#include "hexeditor/inspector/SQLite3MainFileHeader.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

namespace cobblemere {

// A main database file cut into page models: the B-trees walked from the schema (with their
// names), overflow chains, the freelist and pointer-map pages; other pages are shown plain.
class SQLite3MainFile : public SQLite3MainFileProtocol {
public:
    // Pages classified so far out of all pages; readable from another thread while loading.
    struct Progress {
        std::atomic<std::int64_t> completed{0};
        std::atomic<std::int64_t> total{0};
    };

    // Nothing, with error set, when the bytes hold no database header or an unusable page size.
    static std::unique_ptr<SQLite3MainFile> load(SQLite3SharedBuffer data, std::string& error,
                                                 Progress* progress = nullptr);
    static std::unique_ptr<SQLite3MainFile> open(const std::filesystem::path& path, std::string& error,
                                                 Progress* progress = nullptr);

    const SQLite3SharedBuffer& buffer() const override { return data_; }
    std::int64_t pageSize() const override { return pageSize_; }
    int textEncoding() const override { return textEncoding_; }
    std::int64_t usableSize() const override { return usableSize_; }

    const SQLite3MainFileHeader& databaseHeader() const { return header_; }
    std::int64_t maxPageNumber() const { return maxPageNumber_; }
    // One model per page held wholly in the file, page 1 first.
    const std::vector<std::unique_ptr<SQLite3PageProtocol>>& pages() const { return pages_; }
    // The model of page number n, or null when the file does not hold it.
    const SQLite3PageProtocol* page(std::int64_t n) const;
    // Describes every page in file order and hands its fields to visit, one page at a time:
    // a page's fields are forgotten after its visit, so memory stays near the file's size.
    void describeEveryPage(
        const std::function<void(const SQLite3PageProtocol&, const std::vector<SQLite3Bytes>&)>& visit) const;
    // Damage found while cutting the file (missing pages, loops, pages claimed twice ...).
    const std::vector<std::string>& problems() const { return problems_; }
    Progress* progress() const { return progress_; }

private:
    SQLite3MainFile(SQLite3SharedBuffer data, SQLite3MainFileHeader header);
    void cutIntoPages();

    SQLite3SharedBuffer data_;
    SQLite3MainFileHeader header_;
    std::vector<std::unique_ptr<SQLite3PageProtocol>> pages_;
    std::int64_t pageSize_ = 0;
    std::int64_t usableSize_ = 0;
    std::int64_t maxPageNumber_ = 0;
    int textEncoding_ = 1;
    Progress* progress_ = nullptr;
    std::vector<std::string> problems_;
};

}  // namespace cobblemere
