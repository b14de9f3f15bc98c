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

    std::int64_t pageSize() const { return dataSource().pageSize(); }
    const SQLite3ByteBuffer& data() const { return dataSource().data(); }
    // The page's own bytes (cut to the end of the data).
    std::span<const std::uint8_t> pageData() const;
    std::string pageBriefInfo() const override;
    std::vector<SQLite3Bytes> freshFields() const override;

private:
    // Given fields; without them the page is described as one "Content" field.
    std::optional<std::vector<SQLite3Bytes>> given_;
};

}  // namespace cobblemere
