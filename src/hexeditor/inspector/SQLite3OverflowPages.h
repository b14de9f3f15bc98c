/*
 * Declares the models for the pages of a SQLite database that are not b-tree pages: overflow,
 * freelist trunk, freelist leaf and pointer-map pages. Each page class hands its data source,
 * number and offset to SQLite3MainFilePage and adds where in its chain or list it belongs. The
 * base calls freshFields when fields are first asked for and keeps the result, so these classes
 * supply the fields and a title but no cache. Pages refer to the data source without owning it, so
 * it must outlive them.
 */
#pragma once

#include "hexeditor/inspector/SQLite3PageProtocol.h"

namespace cobblemere {

// A page of a cell's overflow chain.
class SQLite3CellPayloadOverflowPage : public SQLite3MainFilePage {
public:
    SQLite3CellPayloadOverflowPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                   std::int64_t pageOffset, std::int64_t overflowPageIndex,
                                   std::int64_t overflowFromCellIndex, std::int64_t overflowFromCellInPage);
    std::int64_t overflowPageIndex() const { return overflowPageIndex_; }
    std::int64_t overflowFromCellIndex() const { return overflowFromCellIndex_; }
    std::int64_t overflowFromCellInPage() const { return overflowFromCellInPage_; }
    std::string pageBriefInfo() const override;
    std::vector<SQLite3Bytes> freshFields() const override;

private:
    std::int64_t overflowPageIndex_;
    std::int64_t overflowFromCellIndex_;
    std::int64_t overflowFromCellInPage_;
};

class SQLite3FreelistTrunkPage : public SQLite3MainFilePage {
public:
    // Reads the trunk page's next-trunk number, leaf count and the leaf numbers that fit in the page.
    SQLite3FreelistTrunkPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                             std::int64_t pageOffset, std::int64_t parentPage, std::int64_t trunkPageIndex);
    std::int64_t parentPage() const { return parentPage_; }
    std::int64_t trunkPageIndex() const { return trunkPageIndex_; }
    // Held outside the base's field cache, so forgetFields leaves these in place and the trunk
    // chain can still be followed afterwards.
    std::optional<SQLite3Bytes> nextPage;
    std::optional<SQLite3Bytes> numberOfLeafPages;
    // Leaf numbers take four bytes each after two four-byte words, so 4096 usable bytes have room
    // for 4096 / 4 - 2 = 1022 of them.
    std::vector<SQLite3Bytes> leafPagePointers;
    // True when the stored leaf count exceeds what the page can hold.
    bool leafCountTooLarge = false;
    std::string pageBriefInfo() const override;
    std::vector<SQLite3Bytes> freshFields() const override;

private:
    std::int64_t parentPage_;
    std::int64_t trunkPageIndex_;
};

// A freelist leaf carries no link back to its trunk, so the parent page and the index there must
// be handed in by whoever read the trunk.
class SQLite3FreelistLeafPage : public SQLite3MainFilePage {
public:
    SQLite3FreelistLeafPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber, std::int64_t pageOffset,
                            std::int64_t parentPage, std::int64_t indexAtParentPage);
    std::int64_t parentPage() const { return parentPage_; }
    std::int64_t indexAtParentPage() const { return indexAtParentPage_; }
    std::string pageBriefInfo() const override;
    std::vector<SQLite3Bytes> freshFields() const override;

private:
    std::int64_t parentPage_;
    std::int64_t indexAtParentPage_;
};

// One five-byte entry of a pointer-map page.
class SQLite3PtrmapPageEntry : public SQLite3BytesArrayProtocol {
public:
    // In the file format an entry is one type byte followed by a four-byte big-endian page number,
    // which makes up its five bytes from entryOffset.
    SQLite3PtrmapPageEntry(const SQLite3MainFileProtocol& dataSource, std::int64_t entryOffset);
    std::int64_t entryOffset() const { return entryOffset_; }
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;
    static std::string pageTypeSuffix(std::uint32_t type);

private:
    const SQLite3MainFileProtocol& dataSource_;
    std::int64_t entryOffset_;
    // Mutable so that the const accessor can fill it. The class leaves freshFields at its default,
    // so asking for fresh fields goes through sqlite3BytesArray and copies what that returns.
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

class SQLite3PtrmapPage : public SQLite3MainFilePage {
public:
    SQLite3PtrmapPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber, std::int64_t pageOffset,
                      std::int64_t maxPageNumber);
    std::int64_t maxPageNumber() const { return maxPageNumber_; }
    std::int64_t usable() const { return usable_; }
    // Entries are five bytes long, so 4096 usable bytes hold 819 whole entries with one byte left
    // over.
    std::int64_t perPageEntryCapacity() const { return perPageEntryCapacity_; }
    std::string pageBriefInfo() const override;
    std::vector<SQLite3Bytes> freshFields() const override;

private:
    std::int64_t maxPageNumber_;
    std::int64_t usable_;
    std::int64_t perPageEntryCapacity_;
};

}  // namespace cobblemere
