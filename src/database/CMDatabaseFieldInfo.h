#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/JSONDeclarations.h"

namespace cobblemere {

// One column of a table or view as the schema reports it.
class CMDatabaseFieldInfo {
public:
    CMDatabaseFieldInfo(std::string name, std::string type, std::optional<std::string> defaultValue,
                        std::int64_t primaryKey, bool notNull, std::string collation, bool autoIncrement)
        : name(std::move(name)),
          type(std::move(type)),
          defaultValue(std::move(defaultValue)),
          primaryKey(primaryKey),
          notNull(notNull),
          collation(std::move(collation)),
          autoIncrement(autoIncrement) {}
    virtual ~CMDatabaseFieldInfo() = default;

    std::string name;
    std::string type;                         // as declared, may be empty
    std::optional<std::string> defaultValue;  // the DEFAULT expression, absent when none
    std::int64_t primaryKey;                  // 1-based position in the primary key, 0 when not in it
    bool notNull;
    std::string collation;
    bool autoIncrement;

    friend bool operator==(const CMDatabaseFieldInfo&, const CMDatabaseFieldInfo&) = default;

    // "defaultValue" is written only when present.
    virtual JSON toJSON() const;
    // Throws CMJSONDecodingError; nothing partly decoded escapes.
    static CMDatabaseFieldInfo fromJSON(const JSON& json);
};

void to_json(JSON& json, const CMDatabaseFieldInfo& field);

}  // namespace cobblemere
