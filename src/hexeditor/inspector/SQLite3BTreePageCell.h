#pragma once

#include "hexeditor/inspector/SQLite3PageProtocol.h"

#include <memory>

namespace cobblemere {

// Where a leaf cell's payload lies, read per the file format; shared by the cell models and
// the page walk that cuts a file into pages.
struct SQLite3LeafCellLayout {
    std::int64_t cellOffset = 0;
    std::int64_t payloadSize = 0;  // the payload-size varint (negative when it reads 2^63 or more)
    std::int64_t rowID = 0;        // table leaf cells only
    std::int64_t payloadOffset = 0;
    std::int64_t nLocal = 0;
    std::int64_t overflowPage = 0;  // 0 when the payload fits, or its pointer lies outside the page
    std::int64_t overflowPointerOffset = -1;
    bool cutShort = false;  // the local payload ran past the page and was cut to it
};

// Reads the leaf cell at cellOffset whose bytes must end before limit (the usable end of its
// page). Nothing when its varints run past limit.
std::optional<SQLite3LeafCellLayout> readSQLite3LeafCell(std::span<const std::uint8_t> data, std::int64_t cellOffset,
                                                         std::int64_t limit, std::int64_t usableSize, bool isTableLeaf);

// Payload bytes kept in the page for a payload of the given size.
std::int64_t sqlite3LocalPayloadSize(std::int64_t usableSize, std::uint64_t payloadSize, bool isTableLeaf);

// The number of overflow pages a payload needs beyond its local bytes.
std::int64_t sqlite3OverflowPageCount(std::int64_t usableSize, std::uint64_t payloadSize, std::int64_t nLocal);

// The decoder of a cell's record: header size, serial types, values stored wholly in the page
// and a tail field for a value that continues on overflow pages.
class SQLite3BTreePageCellPayload : public SQLite3BytesArrayProtocol {
public:
    SQLite3BTreePageCellPayload(const SQLite3MainFileProtocol& dataSource, std::int64_t payloadOffset,
                                std::int64_t nPayloadValue, std::int64_t nLocal);
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;
    std::vector<SQLite3Bytes> freshFields() const override;
    void appendFreshFields(std::vector<SQLite3Bytes>& out) const override;
    std::int64_t payloadOffset() const { return payloadOffset_; }
    std::int64_t nPayloadValue() const { return nPayloadValue_; }
    std::int64_t nLocal() const { return nLocal_; }

    // The name of a serial type ("int8", "text(5)") and the content bytes it takes.
    static std::string serialTypeName(std::uint64_t serialType);
    static std::uint64_t serialTypeContentSize(std::uint64_t serialType);

private:
    const SQLite3MainFileProtocol& dataSource_;
    std::int64_t payloadOffset_;
    std::int64_t nPayloadValue_;
    std::int64_t nLocal_;
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

// The number of a cell's first overflow page, when it has one.
class SQLite3BTreePageCellPayloadOverflowPage : public SQLite3BytesArrayProtocol {
public:
    std::optional<SQLite3Bytes> page;
    std::vector<SQLite3Bytes> fields;
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override { return fields; }
    std::string description() const override { return page ? page->description() : std::string(); }
};

class SQLite3BTreePageCell : public SQLite3BytesArrayProtocol {};

class SQLite3BTreePageIndexLeafCell : public SQLite3BTreePageCell {
public:
    SQLite3BTreePageIndexLeafCell(const SQLite3MainFileProtocol& dataSource, const SQLite3LeafCellLayout& layout);
    const SQLite3Bytes& nPayload() const { return nPayload_; }
    const SQLite3BTreePageCellPayload& payload() const;
    const SQLite3BTreePageCellPayloadOverflowPage& payloadOverflowPage() const { return overflow_; }
    std::int64_t payloadOffset() const { return layout_.payloadOffset; }
    std::int64_t nLocal() const { return layout_.nLocal; }
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;
    std::vector<SQLite3Bytes> freshFields() const override;
    void appendFreshFields(std::vector<SQLite3Bytes>& out) const override;
    std::string description() const override;

protected:
    // The payload's fields, then the first overflow page's.
    void appendPayloadAndOverflow(std::vector<SQLite3Bytes>& out) const;
    const SQLite3MainFileProtocol& dataSource_;
    SQLite3LeafCellLayout layout_;
    SQLite3Bytes nPayload_;
    SQLite3BTreePageCellPayloadOverflowPage overflow_;
    mutable std::unique_ptr<SQLite3BTreePageCellPayload> payload_;
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

class SQLite3BTreePageTableLeafCell : public SQLite3BTreePageIndexLeafCell {
public:
    SQLite3BTreePageTableLeafCell(const SQLite3MainFileProtocol& dataSource, const SQLite3LeafCellLayout& layout);
    const SQLite3Bytes& rowID() const { return rowID_; }
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;
    std::vector<SQLite3Bytes> freshFields() const override;
    void appendFreshFields(std::vector<SQLite3Bytes>& out) const override;
    std::string description() const override;

private:
    SQLite3Bytes rowID_;
};

class SQLite3BTreePageTableInteriorCell : public SQLite3BTreePageCell {
public:
    SQLite3BTreePageTableInteriorCell(const SQLite3MainFileProtocol& dataSource, std::int64_t cellOffset,
                                      std::int64_t limit);
    std::int64_t cellOffset() const { return cellOffset_; }
    const SQLite3Bytes& leftChildPointer() const;
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;
    std::vector<SQLite3Bytes> freshFields() const override;
    void appendFreshFields(std::vector<SQLite3Bytes>& out) const override;

private:
    const SQLite3MainFileProtocol& dataSource_;
    std::int64_t cellOffset_;
    std::int64_t limit_;
    mutable std::optional<SQLite3Bytes> leftChildPointer_;
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

class SQLite3BTreePageIndexInteriorCell : public SQLite3BTreePageCell {
public:
    SQLite3BTreePageIndexInteriorCell(const SQLite3MainFileProtocol& dataSource, std::int64_t cellOffset,
                                      const SQLite3LeafCellLayout& contentLayout);
    const SQLite3Bytes& leftChildPointer() const { return leftChildPointer_; }
    const SQLite3BTreePageIndexLeafCell& content() const { return content_; }
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override;
    std::vector<SQLite3Bytes> freshFields() const override;
    void appendFreshFields(std::vector<SQLite3Bytes>& out) const override;
    std::string description() const override;

private:
    SQLite3Bytes leftChildPointer_;
    SQLite3BTreePageIndexLeafCell content_;
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
};

}  // namespace cobblemere
