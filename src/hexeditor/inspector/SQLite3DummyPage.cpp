#include "hexeditor/inspector/SQLite3DummyPage.h"

#include "platform/LocalizedString.h"

#include <algorithm>

namespace cobblemere {

SQLite3DummyPage::SQLite3DummyPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                   std::int64_t pageOffset, std::vector<SQLite3Bytes> fields)
    : dataSource_(dataSource), pageNumber_(pageNumber), pageOffset_(pageOffset), fields_(std::move(fields)) {}

std::unique_ptr<SQLite3DummyPage> SQLite3DummyPage::withContent(const SQLite3MainFileProtocol& dataSource,
                                                                std::int64_t pageNumber, std::int64_t pageOffset) {
    std::vector<SQLite3Bytes> fields;
    fields.push_back(SQLite3Bytes::makeDataField(dataSource.buffer(), pageOffset, pageOffset + dataSource.pageSize(),
                                                 localizedString("Content")));
    return std::make_unique<SQLite3DummyPage>(dataSource, pageNumber, pageOffset, std::move(fields));
}

std::span<const std::uint8_t> SQLite3DummyPage::pageData() const {
    const auto& d = data();
    auto size = static_cast<std::int64_t>(d.size());
    std::int64_t start = std::clamp<std::int64_t>(pageOffset_, 0, size);
    std::int64_t end = std::clamp<std::int64_t>(pageOffset_ + pageSize(), start, size);
    return std::span<const std::uint8_t>(d).subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string SQLite3DummyPage::pageBriefInfo() const { return localizedString("Page") + std::to_string(pageNumber_); }

}  // namespace cobblemere
