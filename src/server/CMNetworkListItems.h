#pragma once

#include <optional>
#include <string>

#include "database/CMDatabaseFieldInfo.h"
#include "database/CMDatabasePrimaryKeyInfo.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "database/SQLiteError.h"

namespace cobblemere {

// One database file on the server, relative to its documents folder.
struct CMNetworkDatabaseListItem {
    std::string path;
    std::string dateModified;  // short date, display only
    std::string fileSize;      // byte-count text, display only
    std::optional<std::string> remoteClientVersion;

    JSON toJSON() const;
    static CMNetworkDatabaseListItem fromJSON(const JSON& json);  // throws CMJSONDecodingError
};

// One table or view of a server database. Views carry only name and sql.
struct CMNetworkTableListItem {
    std::string name;
    std::string sql;
    SharedList<CMDatabaseFieldInfo> tableInfo;
    SharedList<CMDatabasePrimaryKeyInfo> primaryKeysInfo;
    std::string availableRowIDAlias;
    bool isWithoutRowIDTable = false;

    JSON toJSON() const;
    static CMNetworkTableListItem fromJSON(const JSON& json);  // throws CMJSONDecodingError
};

// A table's column information as the server loaded it; with an error the rest is empty.
struct CMNetworkTableInfoCodable {
    SharedList<CMDatabaseFieldInfo> tableInfo;
    SharedList<CMDatabasePrimaryKeyInfo> primaryKeysInfo;
    std::string availableRowIDAlias;
    bool isWithoutRowIDTable = false;
    std::optional<SQLiteError> error;

    JSON toJSON() const;
    static CMNetworkTableInfoCodable fromJSON(const JSON& json);  // throws CMJSONDecodingError
};

void to_json(JSON& json, const CMNetworkDatabaseListItem& item);
void to_json(JSON& json, const CMNetworkTableListItem& item);
void to_json(JSON& json, const CMNetworkTableInfoCodable& info);

// The database list reply: a bare JSON array.
JSON databaseListToJSON(const std::vector<CMNetworkDatabaseListItem>& items);
std::vector<CMNetworkDatabaseListItem> databaseListFromJSON(const JSON& json);  // throws CMJSONDecodingError

}  // namespace cobblemere
