/*
 * Converts a query reply to and from JSON. Writing and reading agree on three keys, and a member
 * that is not set leaves its key out. encodeReleasingRows gives the same reply as text, but
 * consumes the results on the way: it encodes everything except the rows through toJSON and
 * splices the rows in by hand.
 */
#include "server/SQLiteNetworkResult.h"

#include "foundation/CMJSONCoder.h"

namespace cobblemere {

JSON SQLiteNetworkResult::toJSON() const {
    JSON json = JSON::object();
    if (url) json["url"] = *url;
    if (error) json["error"] = error->toJSON();
    if (sqliteResults) {
        JSON list = JSON::array();
        // A null entry is written as a default result, so later results keep their position in the
        // list.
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

std::string SQLiteNetworkResult::encodeReleasingRows() {
    // Without a list the key must stay out of the text, which an appended "[]" would not do.
    if (!sqliteResults) return CMJSONCoder::encodeJSON(toJSON());
    auto results = std::move(*sqliteResults);
    // A moved-from optional still holds a value, so without the reset toJSON would write an empty
    // "sqliteResults" as well.
    sqliteResults.reset();
    // "sqliteResults" is the last member: the text without it, reopened to append it.
    std::string text = CMJSONCoder::encodeJSON(toJSON());
    // Drops the closing brace. "{}" becomes "{" and needs no comma; {"url":"x"} becomes {"url":"x"
    // and does.
    text.pop_back();
    if (text.size() > 1) text += ',';
    text += "\"sqliteResults\":[";
    static const std::string rowsKey = "\"typedData\":[]";
    for (std::size_t r = 0; r < results.size(); ++r) {
        if (r > 0) text += ',';
        auto& result = results[r];
        if (!result) {
            text += CMJSONCoder::encodeJSON(SQLiteResult().toJSON());
            continue;
        }
        std::optional<SQLiteRows> rows = std::move(result->typedData);
        // Empty rows stand in for the real ones so that the key is still written; a result without
        // rows keeps none.
        result->typedData = rows ? std::make_optional<SQLiteRows>() : std::nullopt;
        const std::string outer = CMJSONCoder::encodeJSON(result->toJSON());
        result.reset();
        // Keys and texts are strings whose quotes are escaped, so the bare key occurs once.
        const std::size_t at = rows ? outer.find(rowsKey) : std::string::npos;
        if (at == std::string::npos) {
            text += outer;
            continue;
        }
        // The key is 14 characters long, so a match at 1 gives 14, the index of "]", where the
        // rows go.
        const std::size_t open = at + rowsKey.size() - 1;  // just past "["
        text.append(outer, 0, open);
        for (std::size_t i = 0; i < rows->size(); ++i) {
            if (i > 0) text += ',';
            JSON values = JSON::array();
            for (const SQLiteCell cell : (*rows)[i]) values.push_back(cell.toJSON());
            text += CMJSONCoder::encodeJSON(values);
        }
        text.append(outer, open, std::string::npos);
    }
    text += "]}";
    return text;
}

void to_json(JSON& json, const SQLiteNetworkResult& result) { json = result.toJSON(); }

}  // namespace cobblemere
