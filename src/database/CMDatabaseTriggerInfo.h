#pragma once

#include <string>

#include "foundation/JSONDeclarations.h"

namespace cobblemere {

// One trigger of a table with its stored CREATE TRIGGER text.
class CMDatabaseTriggerInfo {
public:
    CMDatabaseTriggerInfo(std::string name, std::string sql) : name(std::move(name)), sql(std::move(sql)) {}
    virtual ~CMDatabaseTriggerInfo() = default;

    std::string name;
    std::string sql;

    virtual JSON toJSON() const;
    static CMDatabaseTriggerInfo fromJSON(const JSON& json);  // throws CMJSONDecodingError
};

void to_json(JSON& json, const CMDatabaseTriggerInfo& trigger);

}  // namespace cobblemere
