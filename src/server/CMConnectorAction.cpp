/*
 * Converts a remote request to JSON and back. One table pairs each action with its wire text, and
 * both lookups and the list of actions walk it, so they can't disagree. Encoding writes whatever
 * the action holds, while decoding checks the shape step by step and throws at the first part that
 * doesn't fit.
 */
#include "server/CMConnectorAction.h"

#include "foundation/CMJSONCoder.h"

namespace cobblemere {

namespace {

struct NameEntry {
    CMConnectorActionName name;
    const char* raw;
};

// A new action needs a row here as well as an enum value: without one it is missing from the list
// and can't be decoded. Changing a text breaks peers that still send the old one.
constexpr NameEntry kNames[] = {
    {CMConnectorActionName::parseRemoteDatabaseList, "ParseRemoteDatabaseList"},
    {CMConnectorActionName::parseTableKindList, "ParseTableKindList"},
    {CMConnectorActionName::execQuery, "ExecQuery"},
    {CMConnectorActionName::initTableInfo, "InitTableInfo"},
    {CMConnectorActionName::initIndexesInfo, "InitIndexesInfo"},
    {CMConnectorActionName::initTriggersInfo, "InitTriggersInfo"},
    {CMConnectorActionName::databaseDiff, "DatabaseDiff"},
};

}  // namespace

const std::vector<CMConnectorActionName>& allConnectorActionNames() {
    // The vector is built once and never freed, so the reference stays valid even while static
    // objects are being destroyed at exit.
    static const std::vector<CMConnectorActionName>& all = *new std::vector<CMConnectorActionName>([] {
        std::vector<CMConnectorActionName> list;
        for (const auto& entry : kNames) list.push_back(entry.name);
        return list;
    }());
    return all;
}

const char* rawValue(CMConnectorActionName name) {
    for (const auto& entry : kNames) {
        if (entry.name == name) return entry.raw;
    }
    return "";
}

std::optional<CMConnectorActionName> connectorActionNameFromRawValue(std::string_view raw) {
    for (const auto& entry : kNames) {
        // Compares the characters, not the pointers; "execQuery" finds nothing because the row
        // says "ExecQuery".
        if (raw == entry.raw) return entry.name;
    }
    return std::nullopt;
}

std::optional<std::string> CMConnectorAction::argument(const std::string& key) const {
    auto found = arguments.find(key);
    if (found == arguments.end()) return std::nullopt;
    return found->second.value;
}

JSON CMConnectorAction::toJSON() const {
    JSON json = JSON::object();
    json["name"] = rawValue(name);
    // Starting from an object makes an action without arguments write {} instead of null, which
    // fromJSON would reject.
    JSON args = JSON::object();
    for (const auto& [key, argument] : arguments) {
        JSON item = JSON::object();
        item["name"] = argument.name;
        item["value"] = argument.value;
        // The key appears twice on the wire, as in "Query": {"name": "Query", "value": "SELECT
        // 1"}.
        args[key] = std::move(item);
    }
    json["arguments"] = std::move(args);
    return json;
}

CMConnectorAction CMConnectorAction::fromJSON(const JSON& json) {
    CMJSONCoder::requireObject(json, "CMConnectorAction");
    CMConnectorAction action;
    const std::string raw = CMJSONCoder::decodeString(json, "name");
    auto name = connectorActionNameFromRawValue(raw);
    // The name is settled before the arguments are looked at, so a payload wrong in both reports
    // the name.
    if (!name) {
        throw CMJSONDecodingError(CMJSONDecodingError::Kind::dataCorrupted,
                                  "Cannot initialize CMConnectorActionName from invalid String value " + raw);
    }
    action.name = *name;
    const JSON& args = CMJSONCoder::requiredValue(json, "arguments");
    CMJSONCoder::requireObject(args, "arguments");
    for (auto it = args.begin(); it != args.end(); ++it) {
        CMJSONCoder::requireObject(it.value(), it.key());
        CMConnectorArgument argument;
        argument.name = CMJSONCoder::decodeString(it.value(), "name");
        argument.value = CMJSONCoder::decodeString(it.value(), "value");
        // Filed under the member's key, which is what argument() searches by.
        action.arguments[it.key()] = std::move(argument);
    }
    return action;
}

CMConnectorAction CMConnectorAction::decode(std::string_view payload) { return fromJSON(CMJSONCoder::parse(payload)); }

void to_json(JSON& json, const CMConnectorAction& action) { json = action.toJSON(); }

void setConnectorArgument(CMConnectorArguments& arguments, const std::string& key, std::string value) {
    arguments[key] = CMConnectorArgument{key, std::move(value)};
}

}  // namespace cobblemere
