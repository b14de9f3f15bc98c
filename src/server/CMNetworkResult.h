/*
 * Turns a typed result into a JSON object with a "payload" and, when set, an "error", and reads it
 * back. The payload's type picks the encodeNetworkPayload and decodeNetworkPayload overloads, so a
 * new payload type needs a pair of its own. "payload" is written even beside an error and is
 * required on reading.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/SQLiteError.h"
#include "foundation/CMJSONCoder.h"

namespace cobblemere {

// Payload codecs of the reply envelope: text, or a list of records that have toJSON/fromJSON.
inline JSON encodeNetworkPayload(const std::string& text) { return text; }
inline void decodeNetworkPayload(const JSON& json, std::string& text) {
    text = CMJSONCoder::stringValue(json, "payload");
}

template <typename T>
JSON encodeNetworkPayload(const std::vector<std::shared_ptr<T>>& list) {
    JSON array = JSON::array();
    // A null item becomes an empty object, so the array keeps its length and positions.
    for (const auto& item : list) array.push_back(item ? item->toJSON() : JSON::object());
    return array;
}

template <typename T>
void decodeNetworkPayload(const JSON& json, std::vector<std::shared_ptr<T>>& list) {
    CMJSONCoder::requireArray(json, "payload");
    // Filled apart from `list`, so an item that throws leaves the caller's list as it was.
    std::vector<std::shared_ptr<T>> decoded;
    decoded.reserve(json.size());
    for (const auto& item : json) decoded.push_back(std::make_shared<T>(T::fromJSON(item)));
    list = std::move(decoded);
}

// The reply envelope of most actions: the action's result and the far side's error, if any.
template <typename Payload>
struct CMNetworkResult {
    Payload payload{};
    std::optional<SQLiteError> error;

    JSON toJSON() const {
        JSON json = JSON::object();
        json["payload"] = encodeNetworkPayload(payload);
        if (error) json["error"] = error->toJSON();
        return json;
    }
    // Throws CMJSONDecodingError.
    static CMNetworkResult fromJSON(const JSON& json) {
        CMJSONCoder::requireObject(json, "CMNetworkResult");
        CMNetworkResult result;
        decodeNetworkPayload(CMJSONCoder::requiredValue(json, "payload"), result.payload);
        if (const JSON* error = CMJSONCoder::optionalValue(json, "error")) result.error = SQLiteError::fromJSON(*error);
        return result;
    }
};

// Found by argument-dependent lookup when a result is assigned to a JSON value.
template <typename Payload>
void to_json(JSON& json, const CMNetworkResult<Payload>& result) {
    json = result.toJSON();
}

}  // namespace cobblemere
