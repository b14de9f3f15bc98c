#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/IntentDefinitions.h"

namespace cobblemere {

// The JSON form of the two intents and their responses, as the hand-over socket carries them.
// Absent members are absent values; enumerations are their numbers; a text that is not UTF-8
// is written as {"base64": …}, so every byte arrives as given. Reading checks everything before
// anything runs: an object holding only known members of the right types, enumerations in
// range, names without NUL (SQL, CSV and result texts may hold any byte), folder and file paths
// absolute. A refusal says why in `error`.
namespace IntentJSON {

using JSON = nlohmann::ordered_json;

// A text as JSON: itself when it is UTF-8, else {"base64": …} of its bytes.
JSON textJSON(const std::string& text);
// A text as textJSON writes it; false when the value is neither form.
bool readTextJSON(const JSON& value, std::string& out);

JSON toJSON(const RunQueryIntent& intent);
JSON toJSON(const ImportCSVIntent& intent);
JSON toJSON(const RunQueryIntentResponse& response);
JSON toJSON(const ImportCSVIntentResponse& response);

std::optional<RunQueryIntent> runQueryIntent(const JSON& json, std::string& error);
std::optional<ImportCSVIntent> importCSVIntent(const JSON& json, std::string& error);
std::optional<RunQueryIntentResponse> runQueryResponse(const JSON& json, std::string& error);
std::optional<ImportCSVIntentResponse> importCSVResponse(const JSON& json, std::string& error);

}  // namespace IntentJSON

}  // namespace cobblemere
