/*
 * Turns a primary key entry into a JSON object and back; toJSON and fromJSON must agree on the
 * three key names.
 */
#include "database/CMDatabasePrimaryKeyInfo.h"

#include "foundation/CMJSONCoder.h"

namespace cobblemere {

JSON CMDatabasePrimaryKeyInfo::toJSON() const {
    JSON json = JSON::object();
    json["fieldName"] = fieldName;
    json["sequenceNumber"] = sequenceNumber;
    json["isAutoPrimaryKey"] = isAutoPrimaryKey;
    return json;
}

CMDatabasePrimaryKeyInfo CMDatabasePrimaryKeyInfo::fromJSON(const JSON& json) {
    std::string fieldName = CMJSONCoder::decodeString(json, "fieldName");
    std::int64_t sequenceNumber = CMJSONCoder::decodeInt64(json, "sequenceNumber");
    // A decode that throws leaves no entry behind, since construction comes last.
    return CMDatabasePrimaryKeyInfo(std::move(fieldName), sequenceNumber,
                                    CMJSONCoder::decodeBool(json, "isAutoPrimaryKey"));
}

// The virtual call lets a subclass's toJSON decide the output.
void to_json(JSON& json, const CMDatabasePrimaryKeyInfo& key) { json = key.toJSON(); }

}  // namespace cobblemere
