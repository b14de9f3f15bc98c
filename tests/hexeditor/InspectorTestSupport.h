#pragma once

#include "hexeditor/inspector/SQLite3PageProtocol.h"

#include <algorithm>
#include <string>
#include <vector>

namespace cobblemere::testing {

// A data source over a given buffer, for models cut from hand-made bytes.
class FakeMainFile : public SQLite3MainFileProtocol {
public:
    FakeMainFile(SQLite3ByteBuffer bytes, std::int64_t pageSize, int textEncoding = 1, std::int64_t reserved = 0)
        : data_(makeSharedBuffer(std::move(bytes))),
          pageSize_(pageSize),
          textEncoding_(textEncoding),
          reserved_(reserved) {}
    const SQLite3SharedBuffer& buffer() const override { return data_; }
    std::int64_t pageSize() const override { return pageSize_; }
    int textEncoding() const override { return textEncoding_; }
    std::int64_t usableSize() const override { return pageSize_ - reserved_; }

private:
    SQLite3SharedBuffer data_;
    std::int64_t pageSize_;
    int textEncoding_;
    std::int64_t reserved_;
};

// The labels of a field list, in order.
inline std::vector<std::string> labelsOf(const std::vector<SQLite3Bytes>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.bytesDescription());
    return out;
}

inline const SQLite3Bytes* findField(const std::vector<SQLite3Bytes>& fields, const std::string& label) {
    for (const auto& f : fields)
        if (f.bytesDescription() == label) return &f;
    return nullptr;
}

// Every field lies inside the buffer and no range is negative.
inline bool rangesAreSound(const std::vector<SQLite3Bytes>& fields, std::int64_t size) {
    for (const auto& f : fields) {
        if (f.range().start < 0 || f.range().end < f.range().start) return false;
        if (!f.bytes().empty() && f.range().end > size) return false;
        if (static_cast<std::int64_t>(f.bytes().size()) > f.range().length()) return false;
    }
    return true;
}

// Every field's bytes are the file's bytes at the field's range.
inline bool fieldsHoldFileBytes(const std::vector<SQLite3Bytes>& fields, const SQLite3ByteBuffer& file) {
    for (const auto& f : fields) {
        const auto bytes = f.bytes();
        if (bytes.empty()) continue;
        if (f.range().start < 0 ||
            f.range().start + static_cast<std::int64_t>(bytes.size()) > static_cast<std::int64_t>(file.size()))
            return false;
        if (!std::equal(bytes.begin(), bytes.end(), file.begin() + f.range().start)) return false;
    }
    return true;
}

}  // namespace cobblemere::testing
