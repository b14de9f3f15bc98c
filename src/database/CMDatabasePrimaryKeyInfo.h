#pragma once

#include <cstdint>
#include <string>

#include "foundation/JSONDeclarations.h"

namespace cobblemere {

// One entry of a table's primary key; for a row-id table without a declared key, the single
// automatic entry that names the row-id alias.
class CMDatabasePrimaryKeyInfo {
public:
    CMDatabasePrimaryKeyInfo(std::string fieldName, std::int64_t sequenceNumber, bool isAutoPrimaryKey)
        : fieldName(std::move(fieldName)), sequenceNumber(sequenceNumber), isAutoPrimaryKey(isAutoPrimaryKey) {}
    virtual ~CMDatabasePrimaryKeyInfo() = default;

    std::string fieldName;
    std::int64_t sequenceNumber;  // 1-based
    bool isAutoPrimaryKey;

    virtual JSON toJSON() const;
    static CMDatabasePrimaryKeyInfo fromJSON(const JSON& json);  // throws CMJSONDecodingError
};

void to_json(JSON& json, const CMDatabasePrimaryKeyInfo& key);

}  // namespace cobblemere
