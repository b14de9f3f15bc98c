#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/JSONDeclarations.h"

namespace cobblemere {

struct SQLiteError;

// Raised by the record decoders: a required key is missing, a value has the wrong JSON type,
// or a value of the right type is unusable (bad Base64, integer out of range, invalid JSON).
class CMJSONDecodingError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, typeMismatch, dataCorrupted };
    CMJSONDecodingError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Raised when a record cannot be written as JSON (a non-finite floating-point number).
class CMJSONEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// JSON text of records (remote protocol replies, filter files) and the small decoding helpers
// every record's decoder uses, so that all of them fail the same way.
class CMJSONCoder {
public:
    CMJSONCoder() = delete;

    enum OutputFormatting : unsigned {
        compact = 0,
        prettyPrinted = 1u << 0,
        sortedKeys = 1u << 1,
        withoutEscapingSlashes = 1u << 2,
    };

    // Any record with a to_json(JSON&, const T&) found by argument-dependent lookup.
    template <typename T>
    static std::string encodeToJSONString(const T& value, unsigned outputFormatting = compact) {
        JSON json = value;
        return encodeJSON(json, outputFormatting);
    }

    // Compact output keeps the keys in encoding order, with no blank after separators; "/" is
    // written as "\/" unless withoutEscapingSlashes is given. Floating-point numbers always use
    // "." whatever the locale. Text that is not valid UTF-8 is written with U+FFFD in place of
    // the broken sequences, so the output is always valid JSON. Throws CMJSONEncodingError for
    // a non-finite number.
    static std::string encodeJSON(const JSON& json, unsigned outputFormatting = compact);

    // Parses JSON text; malformed text throws CMJSONDecodingError (dataCorrupted).
    static JSON parse(std::string_view text);

    // The error of a JSON document of the wrong kind (code -1, "Invalid File Format.").
    // Defined with the database error type.
    static const SQLiteError& invalidFileFormatError();

    // Decoding helpers. `object` must be a JSON object (else typeMismatch). Required readers
    // throw keyNotFound for a missing key (a null value counts as a type mismatch); optional
    // readers give no value for a missing or null key.
    static const JSON& requiredValue(const JSON& object, std::string_view key);
    static const JSON* optionalValue(const JSON& object, std::string_view key);
    static std::string decodeString(const JSON& object, std::string_view key);
    static std::optional<std::string> decodeOptionalString(const JSON& object, std::string_view key);
    static std::int64_t decodeInt64(const JSON& object, std::string_view key);
    static std::int32_t decodeInt32(const JSON& object, std::string_view key);
    static double decodeDouble(const JSON& object, std::string_view key);
    static bool decodeBool(const JSON& object, std::string_view key);
    static std::vector<std::uint8_t> decodeBytes(const JSON& object, std::string_view key);
    static std::optional<std::vector<std::uint8_t>> decodeOptionalBytes(const JSON& object, std::string_view key);

    // Value-level readers used by the helpers above and by decoders of arrays.
    static std::string stringValue(const JSON& value, std::string_view what);
    static std::int64_t int64Value(const JSON& value, std::string_view what);
    static double doubleValue(const JSON& value, std::string_view what);
    static std::vector<std::uint8_t> bytesValue(const JSON& value, std::string_view what);
    static void requireObject(const JSON& value, std::string_view what);
    static void requireArray(const JSON& value, std::string_view what);
};

}  // namespace cobblemere
