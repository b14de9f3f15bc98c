#include "server/SQLiteNetworkResult.h"

namespace cobblemere {

JSON SQLiteNetworkResult::toJSON() const {
    JSON json = JSON::object();
    if (url) json["url"] = *url;
    if (error) json["error"] = error->toJSON();
    if (sqliteResults) {
        JSON list = JSON::array();
        for (const auto& result : *sqliteResults) list.push_back(result ? result->toJSON() : SQLiteResult().toJSON());
        json["sqliteResults"] = std::move(list);
    }
    return json;
}

SQLiteNetworkResult SQLiteNetworkResult::fromJSON(const JSON& json) {
    CMJSONCoder::requireObject(json, "SQLiteNetworkResult");
    SQLiteNetworkResult result;
    if (const JSON* url = CMJSONCoder::optionalValue(json, "url")) result.url = CMJSONCoder::stringValue(*url, "url");
    if (const JSON* error = CMJSONCoder::optionalValue(json, "error")) result.error = SQLiteError::fromJSON(*error);
    if (const JSON* list = CMJSONCoder::optionalValue(json, "sqliteResults")) {
        CMJSONCoder::requireArray(*list, "sqliteResults");
        std::vector<std::shared_ptr<SQLiteResult>> results;
        results.reserve(list->size());
        for (const auto& item : *list) results.push_back(SQLiteResult::fromJSON(item));
        result.sqliteResults = std::move(results);
    }
    return result;
}

void to_json(JSON& json, const SQLiteNetworkResult& result) { json = result.toJSON(); }

}  // namespace cobblemere
