#pragma once

#include "hexeditor/inspector/SQLite3PageProtocol.h"

namespace cobblemere {

// A page shown without structure: the fields it is given.
class SQLite3DummyPage : public SQLite3MainFilePage {
public:
    SQLite3DummyPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber, std::int64_t pageOffset,
                     std::vector<SQLite3Bytes> fields);
    // A dummy page whose one field, "Content", covers the whole page.
    static std::unique_ptr<SQLite3DummyPage> withContent(const SQLite3MainFileProtocol& dataSource,
                                                         std::int64_t pageNumber, std::int64_t pageOffset);

    const SQLite3MainFileProtocol& dataSource() const { return dataSource_; }
    std::int64_t pageNumber() const override { return pageNumber_; }
    std::int64_t pageSize() const { return dataSource_.pageSize(); }
    const SQLite3ByteBuffer& data() const { return dataSource_.data(); }
    // The page's own bytes (cut to the end of the data).
    std::span<const std::uint8_t> pageData() const;
    std::string pageBriefInfo() const override;
    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override { return fields_; }

private:
    const SQLite3MainFileProtocol& dataSource_;
    std::int64_t pageNumber_;
    std::int64_t pageOffset_;
    std::vector<SQLite3Bytes> fields_;
};

}  // namespace cobblemere
