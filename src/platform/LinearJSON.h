#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cobblemere {

// JSON documents that keep their keys in order, read and built in time linear in their size.
// An ordered object looks a key up by walking its members, so parsing or filling one member
// at a time costs the square of the member count; these helpers index the keys instead.

// Parses the text. Nothing when it is not one JSON value or nests arrays and objects deeper
// than maximumNesting. A key given twice in one object keeps its first place and its last value.
std::optional<nlohmann::ordered_json> parseJSONLinearly(std::string_view text, std::size_t maximumNesting);

// Adds a member to an object without looking for the key: the caller knows it is not there yet.
void appendNewMember(nlohmann::ordered_json& object, std::string key, nlohmann::ordered_json value);

}  // namespace cobblemere
