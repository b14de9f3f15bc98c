/*
 * Converts a column description to JSON and back under the same keys, so a key renamed in one
 * direction must be renamed in the other.
 */
#include "database/CMDatabaseFieldInfo.h"

#include "foundation/CMJSONCoder.h"

namespace cobblemere {

JSON CMDatabaseFieldInfo::toJSON() const {
    JSON json = JSON::object();
    json["name"] = name;
    json["type"] = type;
    // Leaving the key out keeps a column without a default distinct from one whose default is an
    // empty text.
    if (defaultValue) json["defaultValue"] = *defaultValue;
    json["primaryKey"] = primaryKey;
    json["notNull"] = notNull;
    json["collation"] = collation;
    json["autoIncrement"] = autoIncrement;
    return json;
}

CMDatabaseFieldInfo CMDatabaseFieldInfo::fromJSON(const JSON& json) {
    // The order must follow the constructor: swapping two strings would still compile.
    return CMDatabaseFieldInfo(CMJSONCoder::decodeString(json, "name"), CMJSONCoder::decodeString(json, "type"),
                               CMJSONCoder::decodeOptionalString(json, "defaultValue"),
                               CMJSONCoder::decodeInt64(json, "primaryKey"), CMJSONCoder::decodeBool(json, "notNull"),
                               CMJSONCoder::decodeString(json, "collation"),
                               CMJSONCoder::decodeBool(json, "autoIncrement"));
}

void to_json(JSON& json, const CMDatabaseFieldInfo& field) { json = field.toJSON(); }

}  // namespace cobblemere
