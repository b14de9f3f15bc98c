/*
 * Describes a page as raw bytes, without decoding any structure. A page either holds the list of
 * fields given to its constructor or, when made by withContent, holds no list, and freshFields
 * then cuts one field over the whole page from the data source on each call.
 */
#include "hexeditor/inspector/SQLite3DummyPage.h"

#include "platform/LocalizedString.h"

#include <algorithm>

namespace cobblemere {

SQLite3DummyPage::SQLite3DummyPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                   std::int64_t pageOffset, std::vector<SQLite3Bytes> fields)
    : SQLite3MainFilePage(dataSource, pageNumber, pageOffset), given_(std::move(fields)) {}

std::unique_ptr<SQLite3DummyPage> SQLite3DummyPage::withContent(const SQLite3MainFileProtocol& dataSource,
                                                                std::int64_t pageNumber, std::int64_t pageOffset) {
    auto page = std::make_unique<SQLite3DummyPage>(dataSource, pageNumber, pageOffset, std::vector<SQLite3Bytes>{});
    // An empty list would still count as given and describe the page with no fields; clearing it
    // is what leads freshFields to the Content field.
    page->given_.reset();
    return page;
}

std::vector<SQLite3Bytes> SQLite3DummyPage::freshFields() const {
    if (given_) return *given_;
    std::vector<SQLite3Bytes> fields;
    fields.push_back(SQLite3Bytes::makeDataField(dataSource().buffer(), pageOffset(), pageOffset() + pageSize(),
                                                 localizedString("Content")));
    return fields;
}

std::span<const std::uint8_t> SQLite3DummyPage::pageData() const {
    const auto& d = data();
    auto size = static_cast<std::int64_t>(d.size());
    std::int64_t start = std::clamp<std::int64_t>(pageOffset(), 0, size);
    // Using start as the lower bound keeps the length from going negative: over 1000 bytes with a
    // page size of 512, offset 900 gives 900 to 1000 and offset 2000 gives an empty span.
    std::int64_t end = std::clamp<std::int64_t>(pageOffset() + pageSize(), start, size);
    return std::span<const std::uint8_t>(d).subspan(static_cast<std::size_t>(start),
                                                    static_cast<std::size_t>(end - start));
}

std::string SQLite3DummyPage::pageBriefInfo() const { return localizedString("Page") + std::to_string(pageNumber()); }

}  // namespace cobblemere
