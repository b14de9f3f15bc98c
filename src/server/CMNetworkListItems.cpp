/*
 * Maps the server's list entries and table details to JSON and back. Each toJSON has a fromJSON
 * that reads the same member names, so a renamed member has to change in both. Column and primary
 * key lists go through the shared payload encoder and its matching decoder, and decoding stops
 * with an exception at the first member that doesn't fit.
 */
#include "server/CMNetworkListItems.h"

#include "server/CMNetworkResult.h"

namespace cobblemere {

JSON CMNetworkDatabaseListItem::toJSON() const {
    JSON json = JSON::object();
    json["path"] = path;
    json["dateModified"] = dateModified;
    json["fileSize"] = fileSize;
    // Without a version the member is left out altogether, and fromJSON reads it as optional.
    if (remoteClientVersion) json["remoteClientVersion"] = *remoteClientVersion;
    return json;
}

CMNetworkDatabaseListItem CMNetworkDatabaseListItem::fromJSON(const JSON& json) {
    CMJSONCoder::requireObject(json, "CMNetworkDatabaseListItem");
    CMNetworkDatabaseListItem item;
    item.path = CMJSONCoder::decodeString(json, "path");
    item.dateModified = CMJSONCoder::decodeString(json, "dateModified");
    item.fileSize = CMJSONCoder::decodeString(json, "fileSize");
    item.remoteClientVersion = CMJSONCoder::decodeOptionalString(json, "remoteClientVersion");
    return item;
}

// Writes all six members even for a view, whose lists are simply empty, because fromJSON asks for
// each of them.
JSON CMNetworkTableListItem::toJSON() const {
    JSON json = JSON::object();
    json["name"] = name;
    json["sql"] = sql;
    json["tableInfo"] = encodeNetworkPayload(tableInfo);
    json["primaryKeysInfo"] = encodeNetworkPayload(primaryKeysInfo);
    json["availableRowIDAlias"] = availableRowIDAlias;
    json["isWithoutRowIDTable"] = isWithoutRowIDTable;
    return json;
}

CMNetworkTableListItem CMNetworkTableListItem::fromJSON(const JSON& json) {
    CMJSONCoder::requireObject(json, "CMNetworkTableListItem");
    CMNetworkTableListItem item;
    item.name = CMJSONCoder::decodeString(json, "name");
    item.sql = CMJSONCoder::decodeString(json, "sql");
    // The decoder fills the list in place, so its element type comes from the member passed in.
    decodeNetworkPayload(CMJSONCoder::requiredValue(json, "tableInfo"), item.tableInfo);
    decodeNetworkPayload(CMJSONCoder::requiredValue(json, "primaryKeysInfo"), item.primaryKeysInfo);
    item.availableRowIDAlias = CMJSONCoder::decodeString(json, "availableRowIDAlias");
    item.isWithoutRowIDTable = CMJSONCoder::decodeBool(json, "isWithoutRowIDTable");
    return item;
}

// The four table members use the same names and encoding as in the list item above; only the error
// is added.
JSON CMNetworkTableInfoCodable::toJSON() const {
    JSON json = JSON::object();
    json["tableInfo"] = encodeNetworkPayload(tableInfo);
    json["primaryKeysInfo"] = encodeNetworkPayload(primaryKeysInfo);
    json["availableRowIDAlias"] = availableRowIDAlias;
    json["isWithoutRowIDTable"] = isWithoutRowIDTable;
    // The error joins the other members instead of replacing them, so a failed load still has the
    // lists that fromJSON requires.
    if (error) json["error"] = error->toJSON();
    return json;
}

CMNetworkTableInfoCodable CMNetworkTableInfoCodable::fromJSON(const JSON& json) {
    CMJSONCoder::requireObject(json, "TableInfoCodable");
    CMNetworkTableInfoCodable info;
    decodeNetworkPayload(CMJSONCoder::requiredValue(json, "tableInfo"), info.tableInfo);
    decodeNetworkPayload(CMJSONCoder::requiredValue(json, "primaryKeysInfo"), info.primaryKeysInfo);
    info.availableRowIDAlias = CMJSONCoder::decodeString(json, "availableRowIDAlias");
    info.isWithoutRowIDTable = CMJSONCoder::decodeBool(json, "isWithoutRowIDTable");
    // The pointer is null when the reply has no error, and the optional then stays empty, which
    // marks a load that succeeded.
    if (const JSON* error = CMJSONCoder::optionalValue(json, "error")) info.error = SQLiteError::fromJSON(*error);
    return info;
}

// The JSON library finds these by argument-dependent lookup, so the types can be assigned to a
// JSON value directly.
void to_json(JSON& json, const CMNetworkDatabaseListItem& item) { json = item.toJSON(); }
void to_json(JSON& json, const CMNetworkTableListItem& item) { json = item.toJSON(); }
void to_json(JSON& json, const CMNetworkTableInfoCodable& info) { json = info.toJSON(); }

JSON databaseListToJSON(const std::vector<CMNetworkDatabaseListItem>& items) {
    // Made an array up front so that an empty list gives [] and not null, which
    // databaseListFromJSON would refuse.
    JSON array = JSON::array();
    for (const auto& item : items) array.push_back(item.toJSON());
    return array;
}

std::vector<CMNetworkDatabaseListItem> databaseListFromJSON(const JSON& json) {
    CMJSONCoder::requireArray(json, "database list");
    std::vector<CMNetworkDatabaseListItem> items;
    // Keeps the order of the array. One malformed entry throws out of the loop, so the caller gets
    // the whole list or nothing.
    for (const auto& item : json) items.push_back(CMNetworkDatabaseListItem::fromJSON(item));
    return items;
}

}  // namespace cobblemere
