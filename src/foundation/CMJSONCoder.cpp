/*
 * Writes JSON values as text and reads typed values back out of parsed JSON. Encoding rejects
 * non-finite numbers, then dumps the value or a key-sorted copy of it, and escapes slashes last.
 * Decoding is layered: the keyed readers look a member up through requiredValue or optionalValue
 * and hand it to a check of its type and range. Decoding errors are raised through one helper,
 * which puts the key or other given name before the detail.
 */
#include "foundation/CMJSONCoder.h"

#include "platform/LinearJSON.h"
#include "platform/PropertyValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cobblemere {

namespace {

using Kind = CMJSONDecodingError::Kind;

// Being noreturn lets a value-returning function such as int64Value end in a call to it. A message
// reads like "count: expected an integer".
[[noreturn]] void fail(Kind kind, std::string_view what, std::string_view detail) {
    std::string message(what);
    message += ": ";
    message += detail;
    throw CMJSONDecodingError(kind, message);
}

// Has to run before dump(), which would write a NaN or infinity as null instead of failing. It
// recurses once per nesting level.
void checkFinite(const JSON& json) {
    switch (json.type()) {
    case JSON::value_t::number_float:
        if (!std::isfinite(json.get<double>()))
            throw CMJSONEncodingError("a non-finite number cannot be written as JSON");
        break;
    case JSON::value_t::object:
    case JSON::value_t::array:
        for (const auto& element : json) checkFinite(element);
        break;
    default:
        break;
    }
}

// Inserts the keys in sorted order, so the result is sorted even when the object type keeps
// insertion order. Keys compare bytewise: "B" comes before "a", and "10" before "2". Arrays keep
// their order, but objects inside them are sorted too.
JSON sortedCopy(const JSON& json) {
    if (json.is_array()) {
        JSON out = JSON::array();
        for (const auto& element : json) out.push_back(sortedCopy(element));
        return out;
    }
    if (!json.is_object()) return json;
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    JSON out = JSON::object();
    for (const auto& key : keys) out[key] = sortedCopy(json.at(key));
    return out;
}

}  // namespace

std::string CMJSONCoder::encodeJSON(const JSON& json, unsigned outputFormatting) {
    checkFinite(json);
    // A negative indent selects one-line output; 0 would still put in line breaks.
    const int indent = (outputFormatting & prettyPrinted) ? 2 : -1;
    std::string text = (outputFormatting & sortedKeys)
                           ? sortedCopy(json).dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace)
                           : json.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
    // Done on the finished text, because a backslash added to the strings beforehand would itself
    // be escaped by dump().
    if (!(outputFormatting & withoutEscapingSlashes)) {
        // A "/" can only occur inside strings, so escaping every one keeps the text valid.
        std::string escaped;
        escaped.reserve(text.size());
        for (char c : text) {
            if (c == '/') escaped += '\\';
            escaped += c;
        }
        text.swap(escaped);
    }
    return text;
}

JSON CMJSONCoder::parse(std::string_view text) {
    // Read in time linear in the text, however many keys an object has; depth is the caller's
    // to bound.
    auto json = parseJSONLinearly(text, std::numeric_limits<std::size_t>::max());
    if (!json) fail(Kind::dataCorrupted, "JSON text", "the data is not valid JSON");
    // Moving out of the optional avoids a deep copy of the whole tree.
    return std::move(*json);
}

void CMJSONCoder::requireObject(const JSON& value, std::string_view what) {
    if (!value.is_object()) fail(Kind::typeMismatch, what, "expected an object");
}

void CMJSONCoder::requireArray(const JSON& value, std::string_view what) {
    if (!value.is_array()) fail(Kind::typeMismatch, what, "expected an array");
}

// The pointer refers into object, so it is valid only while object lives and is not modified.
// nullptr stands for both a missing key and a null value.
const JSON* CMJSONCoder::optionalValue(const JSON& object, std::string_view key) {
    requireObject(object, key);
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Returns a reference into object, which must outlive it; do not keep the result of a call on a
// temporary. A null value is passed on, and the typed readers then reject it.
const JSON& CMJSONCoder::requiredValue(const JSON& object, std::string_view key) {
    requireObject(object, key);
    const auto it = object.find(key);
    if (it == object.end()) fail(Kind::keyNotFound, key, "no value for this key");
    return *it;
}

std::string CMJSONCoder::stringValue(const JSON& value, std::string_view what) {
    if (!value.is_string()) fail(Kind::typeMismatch, what, "expected a string");
    return value.get<std::string>();
}

std::int64_t CMJSONCoder::int64Value(const JSON& value, std::string_view what) {
    // is_number_integer() is true for unsigned values as well, so these are excluded here and
    // checked against the upper limit below: 9223372036854775807 passes, 9223372036854775808 is
    // dataCorrupted.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(Kind::dataCorrupted, what, "number does not fit a 64-bit integer");
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_float()) {
        // A float that is an exact integer is accepted, as the number 5.0 is the number 5.
        const double d = value.get<double>();
        // The upper bound is a strict comparison with 2^63, since the largest int64 has no exact
        // double and would round up to it. The range is checked before the cast, which is
        // undefined for values out of range. NaN fails the trunc test, infinity the range test.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
        fail(Kind::dataCorrupted, what, "number is not an integer in range");
    }
    fail(Kind::typeMismatch, what, "expected an integer");
}

double CMJSONCoder::doubleValue(const JSON& value, std::string_view what) {
    if (!value.is_number()) fail(Kind::typeMismatch, what, "expected a number");
    // Integers are accepted too, so 3 reads as 3.0; beyond 2^53 they may be rounded.
    const double number = value.get<double>();
    // 1e999 parses as infinity, which no JSON text could then carry back.
    if (!std::isfinite(number)) fail(Kind::dataCorrupted, what, "number does not fit a double");
    return number;
}

std::vector<std::uint8_t> CMJSONCoder::bytesValue(const JSON& value, std::string_view what) {
    if (!value.is_string()) fail(Kind::typeMismatch, what, "expected a Base64 string");
    auto bytes = base64Decode(value.get_ref<const std::string&>());
    if (!bytes) fail(Kind::dataCorrupted, what, "not valid Base64 text");
    return std::move(*bytes);
}

std::string CMJSONCoder::decodeString(const JSON& object, std::string_view key) {
    return stringValue(requiredValue(object, key), key);
}

std::optional<std::string> CMJSONCoder::decodeOptionalString(const JSON& object, std::string_view key) {
    const JSON* value = optionalValue(object, key);
    if (!value) return std::nullopt;
    // Only absence and null are optional: a present value of another type still throws.
    return stringValue(*value, key);
}

std::int64_t CMJSONCoder::decodeInt64(const JSON& object, std::string_view key) {
    return int64Value(requiredValue(object, key), key);
}

std::int32_t CMJSONCoder::decodeInt32(const JSON& object, std::string_view key) {
    // Reads through the 64-bit reader and narrows afterwards, so 7.0 is accepted here as well,
    // while 3000000000 passes the first step and fails the range test below.
    const std::int64_t v = decodeInt64(object, key);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        fail(Kind::dataCorrupted, key, "number does not fit a 32-bit integer");
    return static_cast<std::int32_t>(v);
}

double CMJSONCoder::decodeDouble(const JSON& object, std::string_view key) {
    return doubleValue(requiredValue(object, key), key);
}

bool CMJSONCoder::decodeBool(const JSON& object, std::string_view key) {
    const JSON& value = requiredValue(object, key);
    // No conversion from numbers or text: 0, 1 and "true" are type mismatches.
    if (!value.is_boolean()) fail(Kind::typeMismatch, key, "expected a Boolean");
    return value.get<bool>();
}

std::vector<std::uint8_t> CMJSONCoder::decodeBytes(const JSON& object, std::string_view key) {
    return bytesValue(requiredValue(object, key), key);
}

std::optional<std::vector<std::uint8_t>> CMJSONCoder::decodeOptionalBytes(const JSON& object, std::string_view key) {
    const JSON* value = optionalValue(object, key);
    if (!value) return std::nullopt;
    return bytesValue(*value, key);
}

}  // namespace cobblemere
