/*
 * Turns a trigger's name and SQL text into a JSON object and back, under the same two keys.
 */
#include "database/CMDatabaseTriggerInfo.h"

#include "foundation/CMJSONCoder.h"

namespace cobblemere {

JSON CMDatabaseTriggerInfo::toJSON() const {
    JSON json = JSON::object();
    json["name"] = name;
    json["sql"] = sql;
    return json;
}

CMDatabaseTriggerInfo CMDatabaseTriggerInfo::fromJSON(const JSON& json) {
    // Decoded in its own statement, so a bad name throws before sql is read.
    std::string name = CMJSONCoder::decodeString(json, "name");
    return CMDatabaseTriggerInfo(std::move(name), CMJSONCoder::decodeString(json, "sql"));
}

void to_json(JSON& json, const CMDatabaseTriggerInfo& trigger) { json = trigger.toJSON(); }

}  // namespace cobblemere
