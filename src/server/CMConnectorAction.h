#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/JSONDeclarations.h"

namespace cobblemere {

// The actions of the remote protocol; the raw value names the action on the wire.
enum class CMConnectorActionName {
    parseRemoteDatabaseList,
    parseTableKindList,
    execQuery,
    initTableInfo,
    initIndexesInfo,
    initTriggersInfo,
    databaseDiff,
};

const std::vector<CMConnectorActionName>& allConnectorActionNames();  // in declaration order
const char* rawValue(CMConnectorActionName name);
// Exact, case-sensitive match of a raw value; anything else has no action.
std::optional<CMConnectorActionName> connectorActionNameFromRawValue(std::string_view raw);

// One argument of a request; `name` repeats the key it is filed under.
struct CMConnectorArgument {
    std::string name;
    std::string value;
};

// The request payload: the action and its arguments by key.
struct CMConnectorAction {
    CMConnectorActionName name = CMConnectorActionName::parseRemoteDatabaseList;
    std::map<std::string, CMConnectorArgument> arguments;

    // The value filed under `key`, absent when there is none.
    std::optional<std::string> argument(const std::string& key) const;

    JSON toJSON() const;
    // Throws CMJSONDecodingError: both members required, the name one of the raw values,
    // every argument an object with text "name" and "value".
    static CMConnectorAction fromJSON(const JSON& json);
    // Parses and decodes payload bytes; throws CMJSONDecodingError.
    static CMConnectorAction decode(std::string_view payload);
};

void to_json(JSON& json, const CMConnectorAction& action);

using CMConnectorArguments = std::map<std::string, CMConnectorArgument>;
// Files an argument whose name is the key, replacing an earlier one with that key.
void setConnectorArgument(CMConnectorArguments& arguments, const std::string& key, std::string value);

// Argument keys.
namespace connector_keys {
inline constexpr const char* databasePath = "DatabasePath";
inline constexpr const char* tableKind = "TableKind";
inline constexpr const char* query = "Query";
inline constexpr const char* tableName = "TableName";
inline constexpr const char* attachDatabase = "AttachDatabase";
inline constexpr const char* attachDatabaseAlias = "AttachDatabaseAlias";
inline constexpr const char* diffWithDatabase = "DiffWithDatabase";
inline constexpr const char* diffWithDatabaseOnlyShowSummary = "DiffWithDatabaseOnlyShowSummary";
}  // namespace connector_keys

// Clients below this version get every number as plain text.
inline constexpr long long kTypedValuesClientVersion = 64;

}  // namespace cobblemere
