/*
 * Converts property values to and from their JSON form and carries byte strings through it as
 * base64 text. toJSON and fromJSON recurse through arrays and dictionaries and mirror each other:
 * what one wraps or escapes, the other undoes, so the marker key and the "$" rule must change in
 * both together. Decoding is all or nothing: one bad base64 character or one unsupported JSON item
 * anywhere inside a value makes the whole value come back as nothing.
 */
#include "platform/PropertyValue.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/LinearJSON.h"

namespace cobblemere {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kDataMarker = "$data";

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(const PropertyValue::Bytes& bytes) {
    std::string out;
    appendBase64(out, bytes);
    return out;
}

// Appends to out, keeping what it already holds. Three bytes become four characters; one or two
// left over are filled up with "=", so the output length is a multiple of four, as base64Decode
// demands. The single byte 77 gives "TQ==": 77 >> 2 is 19 (T), and its low two bits shifted up by
// four give 16 (Q).
void appendBase64(std::string& out, std::span<const std::uint8_t> bytes) {
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round to a huge number for inputs
    // shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        const char quad[] = {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63],
                             kAlphabet[n & 63]};
        out.append(quad, 4);
    }
    if (i + 1 == bytes.size()) {
        const unsigned n = bytes[i] << 16;
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned n = bytes[i] << 16 | bytes[i + 1] << 8;
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
}

// Strict: line breaks, spaces and missing padding are refused. Empty text is valid and gives an
// empty byte string, not nothing.
std::optional<PropertyValue::Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    PropertyValue::Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int d[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the third and fourth place of the last group; anywhere else
            // "=" falls through to base64Digit, which refuses it.
            if (c == '=' && last && k >= 2) {
                d[k] = 0;
                ++padding;
            } else {
                if (padding > 0) return std::nullopt;  // data after padding
                d[k] = base64Digit(c);
                if (d[k] < 0) return std::nullopt;
            }
        }
        // Four 6-bit digits make 24 bits, cut into three bytes, less one for each "=". "TQ=="
        // gives digits 19, 16, 0, 0, and n >> 16 is 77, the only byte kept.
        const unsigned n = d[0] << 18 | d[1] << 12 | d[2] << 6 | d[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>((n >> 8) & 0xff));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(n & 0xff));
    }
    return out;
}

// An infinity or NaN at any depth makes the whole value unstorable, since JSON has no number for
// it; empty arrays and dictionaries pass.
bool PropertyValue::isStorable() const {
    if (const double* d = std::get_if<double>(&storage_)) return std::isfinite(*d);
    if (const Array* a = std::get_if<Array>(&storage_)) {
        for (const auto& v : *a)
            if (!v.isStorable()) return false;
    }
    if (const Dictionary* m = std::get_if<Dictionary>(&storage_)) {
        for (const auto& [k, v] : *m)
            if (!v.isStorable()) return false;
    }
    return true;
}

nlohmann::ordered_json PropertyValue::toJSON() const {
    using json = nlohmann::ordered_json;
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Bytes>) {
                json j = json::object();
                j[kDataMarker] = base64Encode(v);
                return j;
            } else if constexpr (std::is_same_v<T, Array>) {
                json j = json::array();
                for (const auto& item : v) j.push_back(item.toJSON());
                return j;
            } else if constexpr (std::is_same_v<T, Dictionary>) {
                // The escaped keys stay distinct, so each is added without a lookup.
                json j = json::object();
                // An ordered_json object keeps its members in a vector, so reserving avoids moving
                // them as it grows.
                j.get_ref<json::object_t&>().reserve(v.size());
                for (const auto& [key, item] : v) appendNewMember(j, key.starts_with('$') ? "$" + key : key, item.toJSON());
                return j;
            } else {
                return json(v);
            }
        },
        storage_);
}

std::optional<PropertyValue> PropertyValue::fromJSON(const nlohmann::ordered_json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return PropertyValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return PropertyValue(json.get<std::int64_t>());
    // The parser hands over non-negative whole numbers as unsigned, so a plain 5 arrives here.
    // Values above INT64_MAX do not fit the integer kind and become doubles, which may round their
    // last digits.
    case nlohmann::json::value_t::number_unsigned: {
        const auto u = json.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return PropertyValue(static_cast<double>(u));
        return PropertyValue(static_cast<std::int64_t>(u));
    }
    case nlohmann::json::value_t::number_float:
        return PropertyValue(json.get<double>());
    case nlohmann::json::value_t::string:
        return PropertyValue(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        Array array;
        array.reserve(json.size());
        for (const auto& item : json) {
            auto value = fromJSON(item);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
        }
        return PropertyValue(std::move(array));
    }
    case nlohmann::json::value_t::object: {
        // Only an object whose sole member is the marker is bytes; with a second member beside it,
        // it is read as an ordinary dictionary.
        if (json.size() == 1 && json.contains(kDataMarker)) {
            const auto& text = json[kDataMarker];
            if (!text.is_string()) return std::nullopt;
            auto bytes = base64Decode(text.get_ref<const std::string&>());
            if (!bytes) return std::nullopt;
            return PropertyValue(std::move(*bytes));
        }
        Dictionary dictionary;
        for (const auto& [key, item] : json.items()) {
            auto value = fromJSON(item);
            if (!value) return std::nullopt;
            // Takes off the one "$" that toJSON added: "$$data" becomes "$data" again. A key with
            // a single "$" is kept as it stands.
            dictionary.insert_or_assign(key.starts_with("$$") ? key.substr(1) : key, std::move(*value));
        }
        return PropertyValue(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

}  // namespace cobblemere
